// What both programs say of an option getopt_long refused.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <string>

#include "common/quote.h"

// "program: unknown option '-x'" (or '--long'), after getopt_long returned '?'.
// The option is the user's: shown with its control characters escaped.
inline void say_unknown_option(const char* program, char** argv, std::FILE* err) {
  // A long option is named as it was written (getopt_long's optopt then holds
  // the option's own value, "--help=x" gives 'h'); a short one by its letter.
  const char* word = argv[::optind - 1];
  const bool long_option = word[0] == '-' && word[1] == '-';
  const std::string option = ::optopt != 0 && !long_option
                                 ? std::string("-") + static_cast<char>(::optopt)
                                 : std::string(word);
  std::fprintf(err, "%s: unknown option '%s'\n", program, quote_for_terminal(option).c_str());
}
