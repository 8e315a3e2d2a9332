// Writes the show's frames to standard output the way the player draws them,
// through the encoder or the reference encoder, as fast as they come, and
// stops after the last one with its picture on the screen: for comparing what
// real terminals show for the two byte streams (tmux capture-pane, GNU screen,
// a screenshot of xterm, rxvt-unicode or st).
//
// With --margins, the way it draws where the terminal has left/right margins
// (xterm): the picture scrolled by margins and a column deleted, the margin
// mode turned on first. With --line-feeds, line feeds move down (the player
// turns the terminal's output post-processing off; a terminal here must too).
//
// Usage: encoder_replay [--reference | [--margins] [--line-feeds]] [seconds, default 12]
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
  EncodeArea area;
  double seconds = 12;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reference") == 0) {
      reference = true;
    } else if (std::strcmp(argv[i], "--margins") == 0) {
      area.scroll_by_margins = true;
    } else if (std::strcmp(argv[i], "--line-feeds") == 0) {
      area.newline_moves_down = true;  // as where output post-processing is off
    } else {
      seconds = std::atof(argv[i]);
    }
  }
  const std::vector<ConsoleFrame> frames = record_show_frames(seconds);
  std::vector<char> bytes(kEncodeBufferSize);
  AnsiEncoder encoder;
  const std::string setup = std::string("\033[?25l\033[?7l\033[0m\033[2J\033[H") +
                            (area.scroll_by_margins ? "\033[?69h" : "");
  ::write(STDOUT_FILENO, setup.data(), setup.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const ConsoleFrame* previous = i == 0 ? nullptr : &frames[i - 1];
    const size_t n = reference
                         ? reference_encode_frame(previous, frames[i], EncodeArea{}, bytes.data())
                         : encoder.encode(previous, frames[i], area, bytes.data());
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, bytes.data() + done, n - done);
      if (w <= 0) return 1;
      done += static_cast<size_t>(w);
    }
  }
  const std::string end =
      std::string("\033[0m\033[?7h") + (area.scroll_by_margins ? "\033[?69l" : "");
  ::write(STDOUT_FILENO, end.data(), end.size());
  ::pause();  // keeps the picture until the terminal is closed
}
