// Writes the show's frames to standard output the way the player draws them,
// through the encoder or the reference encoder, as fast as they come, and
// stops after the last one with its picture on the screen: for comparing what
// real terminals show for the two byte streams (tmux capture-pane, GNU screen,
// a screenshot of xterm, rxvt-unicode or st).
//
// Usage: encoder_replay [--reference] [seconds of the show, default 12]
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/terminal/ansi_encoder.h"
#include "support/reference_encoder.h"
#include "support/show_frames.h"

int main(int argc, char** argv) {
  bool reference = false;
  double seconds = 12;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reference") == 0) {
      reference = true;
    } else {
      seconds = std::atof(argv[i]);
    }
  }
  const std::vector<ConsoleFrame> frames = record_show_frames(seconds);
  std::vector<char> bytes(kEncodeBufferSize);
  AnsiEncoder encoder;
  const std::string setup = "\033[?25l\033[?7l\033[0m\033[2J\033[H";
  ::write(STDOUT_FILENO, setup.data(), setup.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const ConsoleFrame* previous = i == 0 ? nullptr : &frames[i - 1];
    const size_t n = reference
                         ? reference_encode_frame(previous, frames[i], EncodeArea{}, bytes.data())
                         : encoder.encode(previous, frames[i], EncodeArea{}, bytes.data());
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, bytes.data() + done, n - done);
      if (w <= 0) return 1;
      done += static_cast<size_t>(w);
    }
  }
  const std::string end = "\033[0m\033[?7h";
  ::write(STDOUT_FILENO, end.data(), end.size());
  ::pause();  // keeps the picture until the terminal is closed
}
