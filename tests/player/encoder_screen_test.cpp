// The encoder sends fewer bytes than it used to, for the same screens: real
// show frames (and frames made to hit its shortcuts) go through the encoder and
// through the reference it replaced, each byte stream into its own libvterm
// screen, and after every frame the two screens must show the same thing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "player/terminal/ansi_encoder.h"
#include "player/terminal/cp850.h"
#include "support/pty_session.h"
#include "support/reference_encoder.h"
#include "support/show_frames.h"

namespace {

// A cell shows ink when its character is not blank and its colours differ;
// otherwise it shows only its background.
bool shows_ink(const ScreenCell& c) {
  return c.ch != U' ' && c.ch != U'\u00A0' && c.fg != c.bg;
}

// The size of a terminal that holds the area's picture: its lines as wide as
// the area says, the picture's rows below its top.
int terminal_columns(EncodeArea area) {
  return std::max(area.line_width, area.left + area.columns);
}
int terminal_rows(EncodeArea area) {
  return std::max(kShowSize.rows, area.top + area.rows);
}

// The first cell of the whole terminal where the two screens show something
// different, as text, or "".
std::string first_difference(const VirtualTerminal& got, const VirtualTerminal& want,
                             EncodeArea area) {
  for (int y = 0; y < terminal_rows(area); ++y) {
    for (int x = 0; x < terminal_columns(area); ++x) {
      const ScreenCell g = got.cell(x, y), w = want.cell(x, y);
      if (g.reverse_of_equal_colours)
        return "cell (" + std::to_string(x) + ", " + std::to_string(y) +
               "): reverse video of two equal colours";
      const bool ink = shows_ink(w);
      if (g.bg == w.bg && shows_ink(g) == ink && (!ink || (g.ch == w.ch && g.fg == w.fg))) continue;
      return "cell (" + std::to_string(x) + ", " + std::to_string(y) + "): got U+" +
             std::to_string(static_cast<int>(g.ch)) + " fg " + std::to_string(g.fg) + " bg " +
             std::to_string(g.bg) + ", want U+" + std::to_string(static_cast<int>(w.ch)) + " fg " +
             std::to_string(w.fg) + " bg " + std::to_string(w.bg);
    }
  }
  return "";
}

// The first cell where the screen does not show what frame holds, its top-left
// cell at (left, top), as text, or "".
std::string difference_from_frame(const VirtualTerminal& screen, const ConsoleFrame& frame,
                                  int left = 0, int top = 0) {
  for (int y = 0; y < frame.rows(); ++y) {
    for (int x = 0; x < frame.columns(); ++x) {
      const int n = x + frame.columns() * y;
      const int attribute = frame.attributes[n] & 0xFF;
      const ScreenCell want{cp850_to_unicode[frame.glyphs[n]], ansi_color(attribute & 0xF),
                            ansi_color(attribute >> 4)};
      const ScreenCell got = screen.cell(left + x, top + y);
      const bool ink = shows_ink(want);
      const bool same_ink = !ink || (got.ch == want.ch && got.fg == want.fg);
      if (got.bg == want.bg && shows_ink(got) == ink && same_ink) continue;
      return "cell (" + std::to_string(x) + ", " + std::to_string(y) + "): got U+" +
             std::to_string(static_cast<int>(got.ch)) + " bg " + std::to_string(got.bg) +
             ", want U+" + std::to_string(static_cast<int>(want.ch)) + " bg " +
             std::to_string(want.bg);
    }
  }
  return "";
}

struct Totals {
  size_t encoder = 0, reference = 0;
};

// Replays frames through both encoders; full redraws where redraw_every says
// (as after Ctrl-L, a resize or a resume), and at the first frame.
// Where the area scrolls by margins, the terminal has its margin mode on.
Totals replay(const std::vector<ConsoleFrame>& frames, EncodeArea area, int redraw_every) {
  VirtualTerminal got(terminal_columns(area), terminal_rows(area)),
      want(terminal_columns(area), terminal_rows(area));
  const std::string setup = "\033[?7l\033[0m\033[2J\033[H";  // as the console device starts
  got.write(setup);
  want.write(setup);
  if (area.scroll_by_margins) got.write("\033[?69h");
  std::vector<char> bytes(kEncodeBufferSize);
  AnsiEncoder encoder;
  Totals totals;
  for (size_t i = 0; i < frames.size(); ++i) {
    const bool redraw = i == 0 || (redraw_every > 0 && i % static_cast<size_t>(redraw_every) == 0);
    const ConsoleFrame* previous = redraw ? nullptr : &frames[i - 1];
    size_t n = encoder.encode(previous, frames[i], area, bytes.data());
    got.write(bytes.data(), n);
    totals.encoder += n;
    n = reference_encode_frame(previous, frames[i], area, bytes.data());
    want.write(bytes.data(), n);
    totals.reference += n;
    const std::string diff = first_difference(got, want, area);
    if (!diff.empty()) {
      ADD_FAILURE() << "frame " << i << ": " << diff;
      break;
    }
  }
  return totals;
}

TEST(EncoderScreens, RealShowFramesLookTheSameAsWithTheReference) {
  const std::vector<ConsoleFrame> frames = record_show_frames(20.0);
  const Totals totals = replay(frames, EncodeArea{}, 701);
  EXPECT_LT(totals.encoder, totals.reference);
  // Where a line feed moves straight down (output post-processing off, as the
  // console device sets it), the same screens in fewer bytes.
  EncodeArea feeds;
  feeds.newline_moves_down = true;
  EXPECT_LT(replay(frames, feeds, 701).encoder, totals.encoder);
  // Presents dropped (every third frame shown, as on a slow link): rows that
  // scrolled by two or three columns are moved by that many, also where the
  // terminal's lines go on past the picture.
  std::vector<ConsoleFrame> late;
  for (size_t i = 0; i < frames.size(); i += 3) late.push_back(frames[i]);
  EncodeArea wide;
  wide.line_width = 100;
  replay(late, EncodeArea{}, 0);
  replay(late, wide, 0);
  // A frame that shows the same as the last one costs nothing.
  std::vector<char> bytes(kEncodeBufferSize);
  AnsiEncoder encoder;
  for (size_t i = 0; i < frames.size(); i += 97)
    EXPECT_EQ(encoder.encode(&frames[i], frames[i], EncodeArea{}, bytes.data()), 0u);
}

// Frames made of what the shortcuts act on: blanks of every kind whose
// foreground changes, glyphs drawn in their own background colour, short gaps
// between changes, one colour changing at a time, two- and three-byte glyphs;
// in the full area and clipped.
TEST(EncoderScreens, ShortcutFramesLookTheSameAsWithTheReference) {
  const uint8_t glyphs[] = {0x20, 0x00, 0xFF, 'x', 0xFA, 0xF9, 0xDB, 0x10};
  const uint16_t attributes[] = {0x00, 0x04, 0x40, 0x44, 0x0A, 0xA0, 0x4A, 0xF7, 0x7F, 0x11};
  std::mt19937 random(7);
  std::vector<ConsoleFrame> frames(300);
  ConsoleFrame f{};
  for (ConsoleFrame& frame : frames) {
    const int changes = static_cast<int>(random() % 400);
    for (int k = 0; k < changes; ++k) {
      const int n = static_cast<int>(random() % kShowSize.cells());
      switch (random() % 3) {
        case 0:
          f.glyphs[n] = glyphs[random() % sizeof glyphs];
          break;
        case 1:
          f.attributes[n] = attributes[random() % (sizeof attributes / sizeof attributes[0])];
          break;
        default:  // a short run of one look, to give the gaps between changes
          for (int r = 0; r < 3 && n + r < kShowSize.cells(); ++r) {
            f.glyphs[n + r] = glyphs[random() % 3];
            f.attributes[n + r] = 0x40 | (random() % 16);
          }
      }
    }
    frame = f;
  }
  replay(frames, EncodeArea{}, 50);
  replay(frames, EncodeArea{37, 21}, 0);
  EncodeArea feeds;
  feeds.newline_moves_down = true;
  replay(frames, feeds, 50);
  EncodeArea margins;
  margins.scroll_by_margins = true;
  replay(frames, margins, 50);
}

// Where the terminal has left/right margins (libvterm has them, and DECDC), a
// band of rows that scrolled is moved by the margins and one deleted column:
// the screens still show what the reference's do, in a terminal the picture
// fills and in a larger one that has it in its middle (the cells around it
// untouched), and in fewer bytes than a delete-character per row.
TEST(EncoderScreens, ScrolledByMarginsTheScreensStayTheSame) {
  const std::vector<ConsoleFrame> frames = record_show_frames(12.0);
  EncodeArea fills;
  fills.newline_moves_down = true;
  const size_t per_row = replay(frames, fills, 701).encoder;
  fills.scroll_by_margins = true;
  const size_t by_margins = replay(frames, fills, 701).encoder;
  EXPECT_LT(by_margins, per_row);
  // The reference draws at the top-left only: here each frame is compared
  // with the screen, and the cells around the picture must stay blank.
  EncodeArea middle = fills;
  middle.line_width = 100;
  middle.left = 10;
  middle.top = 3;
  VirtualTerminal screen(100, 56);
  screen.write("\033[?7l\033[0m\033[2J\033[H\033[?69h");
  AnsiEncoder encoder;
  std::vector<char> bytes(kEncodeBufferSize);
  for (size_t i = 0; i < frames.size(); ++i) {
    const ConsoleFrame* previous = i == 0 ? nullptr : &frames[i - 1];
    screen.write(bytes.data(), encoder.encode(previous, frames[i], middle, bytes.data()));
    ASSERT_EQ(difference_from_frame(screen, frames[i], middle.left, middle.top), "")
        << "frame " << i;
  }
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (x >= 10 && x < 90 && y >= 3 && y < 53) continue;
      const ScreenCell c = screen.cell(x, y);
      ASSERT_TRUE(c.ch == U' ' && c.bg == -1) << "cell (" << x << ", " << y << ")";
    }
  }
}

// A picture of another size than the show's: the whole road of a frame
// (spectrum, scroll, resolve, encode) at 120 x 40, and a terminal of that size
// shows each frame as it is, the spectrogram's 40 bands included.
TEST(EncoderScreens, APictureOfAnotherSizeShowsAsItIs) {
  constexpr FrameSize kSize{120, 40};
  const std::vector<ConsoleFrame> frames = record_show_frames(2.0, kSize);
  VirtualTerminal screen(kSize.columns, kSize.rows);
  screen.write("\033[?7l\033[0m\033[2J\033[H");
  AnsiEncoder encoder;
  std::vector<char> bytes(encode_buffer_size(kSize));
  EncodeArea area;
  area.columns = area.line_width = kSize.columns;
  area.rows = kSize.rows;
  for (size_t i = 0; i < frames.size(); ++i) {
    const ConsoleFrame* previous = i == 0 ? nullptr : &frames[i - 1];
    screen.write(bytes.data(), encoder.encode(previous, frames[i], area, bytes.data()));
    const std::string diff = difference_from_frame(screen, frames[i]);
    ASSERT_EQ(diff, "") << "frame " << i;
  }
  // The picture moved in from the right edge, a column per 1/50 s: the two
  // seconds' columns show the sound, the 20 further left are still black.
  const ConsoleFrame& last = frames.back();
  int lit_right = 0, lit_left = 0;
  for (int y = 0; y < kSize.rows; ++y) {
    for (int x = 0; x < kSize.columns; ++x) {
      const int n = x + kSize.columns * y;
      const bool lit = last.glyphs[n] != 0x20 || last.attributes[n] != 0x04;
      (x >= 20 ? lit_right : lit_left) += lit;
    }
  }
  EXPECT_GT(lit_right, 100);
  EXPECT_EQ(lit_left, 0);
}

}  // namespace
