#include <csignal>
#include <cstdio>

#include "synth/synth_program.h"

int main() {
  // A reader that goes away (synth | head -1) must not end the run before
  // the file is written: its lines are lost instead.
  std::signal(SIGPIPE, SIG_IGN);
  return run_synth(stdout, stderr);
}
