#include <clocale>
#include <csignal>
#include <cstdio>

#include "synth/synth_program.h"

int main(int argc, char** argv) {
  // The text arrives in the terminal's character set.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away (synth | head -1) must not end the run before
  // the file is written: its lines are lost instead.
  std::signal(SIGPIPE, SIG_IGN);
  return synth_main(argc, argv, stdout, stderr);
}
