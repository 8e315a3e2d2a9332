// What both programs say of an option getopt_long refused.
#pragma once

#include <getopt.h>

#include <cstdio>

// "program: unknown option '-x'" (or '--long'), after getopt_long returned '?'.
inline void say_unknown_option(const char* program, char** argv, std::FILE* err) {
  if (::optopt != 0)
    std::fprintf(err, "%s: unknown option '-%c'\n", program, ::optopt);
  else
    std::fprintf(err, "%s: unknown option '%s'\n", program, argv[::optind - 1]);
}
