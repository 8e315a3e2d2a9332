#include <clocale>
#include <csignal>
#include <cstdio>
#include <new>

#include "common/standard_descriptors.h"
#include "synth/synth_program.h"

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  // The text arrives in the terminal's character set.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away (synth | head -1) must not end the run before
  // the file is written: its lines are lost instead.
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) makes the write fail with "File too large",
  // which is reported, instead of ending the process part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return synth_main(argc, argv, stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fputs("synth: out of memory\n", stderr);
    return 1;
  }
}
