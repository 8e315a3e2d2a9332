// The encoder sends fewer bytes than it used to, for the same screens: real
// show frames (and frames made to hit its shortcuts) go through the encoder and
// through the reference it replaced, each byte stream into its own libvterm
// screen, and after every frame the two screens must show the same thing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "player/terminal/ansi_encoder.h"
#include "player/terminal/cp850.h"
#include "player/view/half_blocks.h"
#include "player/view/windowed_spectra.h"
#include "player/sound/audio_engine.h"
#include "player/viewer.h"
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

// The colour cell n of frame shows, as the screen reports it: the plane's
// where it has one (a 256-colour index, or 0x02RRGGBB), else the attribute's
// as an ANSI index.
int shown_color(const ConsoleFrame& frame, int n, bool background) {
  const int attribute = frame.attributes[n] & 0xFF;
  const uint32_t plane = !frame.has_plane()  ? kNoPlaneColor
                         : background        ? frame.plane[n].background
                                             : frame.plane[n].foreground;
  if (plane == kNoPlaneColor) return ansi_color(background ? attribute >> 4 : attribute & 0xF);
  return is_indexed_color(plane) ? static_cast<int>(plane & 0xFF) : static_cast<int>(plane);
}

// The first cell where the screen does not show what frame holds, its top-left
// cell at (left, top), as text, or "".
std::string difference_from_frame(const VirtualTerminal& screen, const ConsoleFrame& frame,
                                  int left = 0, int top = 0) {
  for (int y = 0; y < frame.rows(); ++y) {
    for (int x = 0; x < frame.columns(); ++x) {
      const int n = x + frame.columns() * y;
      const ScreenCell want{cp850_to_unicode[frame.glyphs[n]], shown_color(frame, n, false),
                            shown_color(frame, n, true)};
      const ScreenCell got = screen.cell(left + x, top + y);
      const bool ink = shows_ink(want);
      const bool same_ink = !ink || (got.ch == want.ch && got.fg == want.fg);
      if (got.bg == want.bg && shows_ink(got) == ink && same_ink) continue;
      return "cell (" + std::to_string(x) + ", " + std::to_string(y) + "): got U+" +
             std::to_string(static_cast<int>(got.ch)) + " fg " + std::to_string(got.fg) + " bg " +
             std::to_string(got.bg) + ", want U+" + std::to_string(static_cast<int>(want.ch)) +
             " fg " + std::to_string(want.fg) + " bg " + std::to_string(want.bg);
    }
  }
  return "";
}

// What the console device writes as it starts.
constexpr const char* kStartScreen = "\033[?7l\033[0m\033[2J\033[H";

// The area of a terminal as large as a picture of size.
EncodeArea whole_screen(FrameSize size) {
  EncodeArea area;
  area.columns = area.line_width = size.columns;
  area.rows = size.rows;
  return area;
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
  const std::string setup = kStartScreen;  // as the console device starts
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
  screen.write(kStartScreen);
  AnsiEncoder encoder;
  std::vector<char> bytes(encode_buffer_size(kSize));
  const EncodeArea area = whole_screen(kSize);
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

// Frames with a colour plane: 256-colour and 24-bit colours in the plane,
// cells left to their attribute, half blocks, blanks whose plane foreground
// changes, reverse-video pairs; each encoded against the one before (and
// whole now and then) shows on the screen exactly as the frame says.
std::vector<ConsoleFrame> plane_frames(int count) {
  const uint8_t glyphs[] = {0x20, kUpperHalfBlock, 'x', 0xFF, 0xDB};
  const uint16_t attributes[] = {0x00, 0x04, 0x40, 0x4A, 0xF7, 0x11};
  const uint32_t colors[] = {kNoPlaneColor,       indexed_color(16),   indexed_color(196),
                             indexed_color(3),    indexed_color(255),  rgb_color(0),
                             rgb_color(0xFF8000), rgb_color(0x0A0B0C), rgb_color(0xFFFFFF)};
  std::mt19937 random(11);
  const auto any_color = [&] { return colors[random() % std::size(colors)]; };
  ConsoleFrame f{};
  f.add_plane();
  std::vector<ConsoleFrame> frames;
  for (int i = 0; i < count; ++i) {
    const int changes = static_cast<int>(random() % 300);
    for (int k = 0; k < changes; ++k) {
      const int n = static_cast<int>(random() % kShowSize.cells());
      switch (random() % 4) {
        case 0:
          f.glyphs[n] = glyphs[random() % std::size(glyphs)];
          break;
        case 1:
          f.attributes[n] = attributes[random() % std::size(attributes)];
          break;
        case 2:
          (random() % 2 ? f.plane[n].foreground : f.plane[n].background) = any_color();
          break;
        default:  // a pair of cells in swapped colours, for reverse video
          if (n + 1 < kShowSize.cells()) {
            const PlaneColors c{any_color(), any_color()};
            f.glyphs[n] = f.glyphs[n + 1] = kUpperHalfBlock;
            f.plane[n] = c;
            f.plane[n + 1] = PlaneColors{c.background, c.foreground};
          }
      }
    }
    frames.push_back(f);
  }
  return frames;
}

TEST(EncoderScreens, AColourPlaneShowsItsExactColours) {
  const std::vector<ConsoleFrame> frames = plane_frames(200);
  for (const bool feeds : {false, true}) {
    VirtualTerminal screen(kShowSize.columns, kShowSize.rows);
    screen.write(kStartScreen);
    AnsiEncoder encoder;
    std::vector<char> bytes(encode_buffer_size(kShowSize, true));
    EncodeArea area;
    area.newline_moves_down = feeds;
    for (size_t i = 0; i < frames.size(); ++i) {
      const ConsoleFrame* previous = i % 40 == 0 ? nullptr : &frames[i - 1];
      const size_t n = encoder.encode(previous, frames[i], area, bytes.data());
      ASSERT_LE(n, bytes.size());
      screen.write(bytes.data(), n);
      const std::string diff = difference_from_frame(screen, frames[i]);
      ASSERT_EQ(diff, "") << "frame " << i << (feeds ? " (line feeds)" : "");
    }
  }
}

// The worst a frame can ask of the buffer: every cell a new 24-bit
// foreground and background and a 3-byte glyph, alternating so that no two
// cells share a colour.
TEST(EncoderScreens, TheBufferHoldsAFrameOfEvery24BitColourChanging) {
  ConsoleFrame f{};
  f.add_plane();
  for (int n = 0; n < f.cells(); ++n) {
    f.glyphs[n] = 0xDB;  // a 3-byte glyph in UTF-8
    f.plane[n] = {rgb_color(n % 2 ? 0xFFFFFF : 0xFEFEFE), rgb_color(n % 3 ? 0xFDFDFD : 0xFCFCFC)};
  }
  std::vector<char> bytes(encode_buffer_size(kShowSize, true));
  AnsiEncoder encoder;
  const size_t n = encoder.encode(nullptr, f, EncodeArea{}, bytes.data());
  EXPECT_LE(n, bytes.size());
  VirtualTerminal screen(kShowSize.columns, kShowSize.rows);
  screen.write(bytes.data(), n);
  EXPECT_EQ(difference_from_frame(screen, f), "");
}

// Only what shows is written: cells whose plane colours changed, and nothing
// for a blank whose plane foreground changed or for a plane that holds no
// colour at all (that frame's bytes are those of the same frame without it).
TEST(EncoderScreens, OnlyTheCellsWhosePlaneColoursChangedAreWritten) {
  std::mt19937 random(5);
  ConsoleFrame before{};
  before.add_plane();
  for (int n = 0; n < before.cells(); ++n) {
    before.glyphs[n] = kUpperHalfBlock;
    before.plane[n] = {rgb_color(random() & 0xFFFFFF), rgb_color(random() & 0xFFFFFF)};
  }
  VirtualTerminal screen(kShowSize.columns, kShowSize.rows);
  screen.write(kStartScreen);
  AnsiEncoder encoder;
  std::vector<char> bytes(encode_buffer_size(kShowSize, true));
  screen.write(bytes.data(), encoder.encode(nullptr, before, EncodeArea{}, bytes.data()));
  // Every 13th cell changes one of its colours, 256-colour or 24-bit.
  ConsoleFrame after = before;
  const auto changed = [](int n) { return n % 13 == 0; };
  for (int n = 0; n < after.cells(); ++n) {
    if (!changed(n)) continue;
    if (n % 2)
      after.plane[n].foreground = indexed_color(16 + n % 200);
    else
      after.plane[n].background = rgb_color(static_cast<uint32_t>(n) * 2654435761u & 0xFFFFFF);
  }
  // Behind the encoder's back, every other cell now shows a mark; a cell the
  // encoder writes loses it.
  for (int n = 0; n < after.cells(); ++n) {
    if (changed(n)) continue;
    screen.write("\033[0m\033[" + std::to_string(n / kShowSize.columns + 1) + ";" +
                 std::to_string(n % kShowSize.columns + 1) + "H#");
  }
  screen.write(bytes.data(), encoder.encode(&before, after, EncodeArea{}, bytes.data()));
  for (int n = 0; n < after.cells(); ++n) {
    const ScreenCell c = screen.cell(n % kShowSize.columns, n / kShowSize.columns);
    if (changed(n)) {
      EXPECT_EQ(c.fg, shown_color(after, n, false)) << "cell " << n;
      EXPECT_EQ(c.bg, shown_color(after, n, true)) << "cell " << n;
    } else {
      ASSERT_EQ(c.ch, U'#') << "cell " << n << " was written";
    }
  }

  ConsoleFrame blank_fg = after;
  for (int n = 0; n < blank_fg.cells(); n += 7) blank_fg.glyphs[n] = ' ';
  ConsoleFrame blank_fg_changed = blank_fg;
  for (int n = 0; n < blank_fg.cells(); n += 7) blank_fg_changed.plane[n].foreground = rgb_color(1);
  EXPECT_EQ(encoder.encode(&blank_fg, blank_fg_changed, EncodeArea{}, bytes.data()), 0u);
  EXPECT_EQ(encoder.encode(&after, after, EncodeArea{}, bytes.data()), 0u);

  // A plane of no colours: the bytes of the show's own frames.
  const std::vector<ConsoleFrame> show = record_show_frames(3.0);
  std::vector<char> with_plane(encode_buffer_size(kShowSize, true));
  for (size_t i = 1; i < show.size(); ++i) {
    ConsoleFrame a = show[i - 1], b = show[i];
    a.add_plane();
    b.add_plane();
    const size_t n = encoder.encode(&show[i - 1], show[i], EncodeArea{}, bytes.data());
    ASSERT_EQ(encoder.encode(&a, b, EncodeArea{}, with_plane.data()), n) << "frame " << i;
    ASSERT_EQ(std::string(bytes.data(), n), std::string(with_plane.data(), n)) << "frame " << i;
  }
}

// The viewer at 256 and 24-bit colour: each cell of its frames shows the
// palette's own colours on the screen, one picture row in the foreground of a
// half block and the other in its background (one row a cell
// without half blocks), and the attributes keep the nearest of the 16; at 16
// colours the frame has no plane.
TEST(EncoderScreens, TheViewersPaletteShowsInTheTerminalsOwnColours) {
  constexpr FrameSize kSize{40, 12};
  // Tones at many levels across the range, so the palette's whole ramp shows.
  std::vector<float> samples(WindowedSpectra::kLongest, 0.0f);
  for (int k = 1; k <= 24; ++k) {
    const double hz = 40.0 * std::pow(2.0, k / 3.0), level = 0.4 / k;
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] += static_cast<float>(level * std::sin(2 * M_PI * hz * i / 44100.0));
  }
  for (const ColorDepth depth : {ColorDepth::k16, ColorDepth::k256, ColorDepth::k24Bit}) {
    for (const bool half_blocks : {true, false}) {
      ViewerSettings settings;
      settings.palette = PaletteName::kEmber;
      settings.colors = depth;
      settings.status_line = true;
      settings.name = "tone";
      Viewer viewer(settings);
      const Palette palette(PaletteName::kEmber, depth);
      VirtualTerminal screen(kSize.columns, kSize.rows);
      screen.write(kStartScreen);
      AnsiEncoder encoder;
      std::vector<char> bytes(encode_buffer_size(kSize, true));
      const EncodeArea area = whole_screen(kSize);
      ConsoleFrame last{kSize};
      int lit = 0;
      for (int i = 0; i < 30; ++i) {
        const ConsoleFrame& f =
            viewer.draw(ScreenInfo{kSize, half_blocks}, samples.data(), 0.02 * (i + 1));
        EXPECT_EQ(f.has_plane(), depth != ColorDepth::k16);
        screen.write(bytes.data(),
                     encoder.encode(i == 0 ? nullptr : &last, f, area, bytes.data()));
        ASSERT_EQ(difference_from_frame(screen, f), "") << "frame " << i;
        last = f;
      }
      if (depth == ColorDepth::k16) continue;
      for (int n = 0; n < last.cells() - kSize.columns; ++n) {  // above the status line
        const PlaneColors c = last.plane[n];
        if (c.background == kNoPlaneColor) continue;  // no column there yet
        ++lit;
        const auto palette_color = [](uint32_t plane) { return plane & 0xFF'FFFF; };
        const Rgb bg = palette.rgb(palette_color(c.background));
        EXPECT_EQ(last.attributes[n] >> 4, nearest_console_color(bg.r / 255.0f, bg.g / 255.0f,
                                                                 bg.b / 255.0f));
        EXPECT_EQ(depth == ColorDepth::k256 ? is_indexed_color(c.background)
                                            : is_rgb_color(c.background),
                  true);
        if (!half_blocks) {
          EXPECT_EQ(c.foreground, kNoPlaneColor);
        }
        if (c.foreground != kNoPlaneColor) {
          EXPECT_TRUE(last.glyphs[n] == kUpperHalfBlock || last.glyphs[n] == kLowerHalfBlock);
        }
      }
      EXPECT_GT(lit, 30 * (kSize.rows - 1) / 2) << static_cast<int>(depth) << half_blocks;
    }
  }
}

}  // namespace
