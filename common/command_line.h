// What both programs say of an option getopt_long refused.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <string>

#include "common/quote.h"

// "program: unknown option '-x'" (or '--long'), after getopt_long returned '?'.
// The option is the user's: shown with its control characters escaped.
inline void say_unknown_option(const char* program, char** argv, std::FILE* err) {
  const std::string option =
      ::optopt != 0 ? std::string("-") + static_cast<char>(::optopt) : std::string(argv[::optind - 1]);
  std::fprintf(err, "%s: unknown option '%s'\n", program, quote_for_terminal(option).c_str());
}
