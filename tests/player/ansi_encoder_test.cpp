/*
 * Checks the terminal encoder byte for byte. It covers console-to-ANSI colour numbers,
 * glyph-to-UTF-8 conversion, and how a change between two frames is sent: cursor moves, colour
 * changes only where the colour differs, reverse video, and scrolling by deleting a character. It
 * also checks a full first frame, where previous is nullptr, and clipping to a smaller area.
 */
#include "player/terminal/ansi_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/terminal/cp850.h"
#include "player/terminal/terminal_console.h"

namespace {

// Each call builds a fresh encoder, so no cursor or colour state carries from one call to the
// next.
std::string encode(const ConsoleFrame* previous, const ConsoleFrame& next,
                   EncodeArea area = EncodeArea{}) {
  AnsiEncoder encoder;
  std::string out;
  encoder.encode(previous, next, area, out);
  return out;
}

// Fills every cell of the show size, which is 80 × 50 = 4000 cells according to the full-frame
// test.
ConsoleFrame filled(uint8_t glyph, uint16_t attribute) {
  ConsoleFrame f;
  for (int n = 0; n < kShowSize.cells(); ++n) {
    f.glyphs[n] = glyph;
    f.attributes[n] = attribute;
  }
  return f;
}

TEST(AnsiEncoder, ConsoleColoursMapToAnsiNumbers) {
  // Console: bit 0 blue, bit 2 red. ANSI: bit 0 red, bit 2 blue.
  const int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(ansi_color(c), want[c]) << c;
  // 0x1F: foreground 15 becomes ANSI 15, sent as 97; background 1 (blue) becomes ANSI 4, sent as
  // 44.
  EXPECT_EQ(ansi_colors(0x1F), "\033[97;44m");
  EXPECT_EQ(ansi_colors(0xC9), "\033[94;101m");
}

// set_text_color's attribute is the low 16 bits of fg + 16 x bg, not two
// masked nibbles: a foreground past 15 carries into the background.
TEST(TextColor, AttributeIsTheLow16BitsOfFgPlus16Bg) {
  struct Case {
    int fg, bg;
    uint16_t attribute;
    const char* sgr;  // what the terminal is sent: the low byte's colours
  } cases[] = {
      {15, 1, 0x1F, "\033[97;44m"},
      {16, 0, 0x10, "\033[30;44m"},
      {1, 16, 0x101, "\033[34;40m"},
      {-1, 0, 0xFFFF, "\033[97;107m"},
      {0x1000, 0x1000, 0x1000, "\033[30;40m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fg << ", " << c.bg);
    // For example, -1 + 0 wraps to 0xFFFF; 1 + 16 × 16 = 0x101, whose low byte gives foreground 1
    // as 34 and background 0 as 40; 0x1000 + 0x10000 keeps 0x1000, whose low byte is 0.
    EXPECT_EQ(text_attribute(c.fg, c.bg), c.attribute);
    EXPECT_EQ(ansi_colors(text_attribute(c.fg, c.bg)), c.sgr);
  }
}

TEST(AnsiEncoder, OneCellChangedGivesOnePositionOneColourOneGlyph) {
  const ConsoleFrame before = filled(0x20, 0x04);
  ConsoleFrame after = before;
  // Cursor positions are 1-based, so column 5, row 2 is sent as ESC[3;6H.
  const int n = 5 + 80 * 2;    // column 5, row 2
  after.glyphs[n] = 0xFA;      // middle dot
  after.attributes[n] = 0xC9;  // bright red on... background 12, foreground 9
  // Background 12 (red, bright) is ANSI 9 -> 101; foreground 9 (blue, bright) is ANSI 12 -> 94.
  EXPECT_EQ(encode(&before, after), "\033[3;6H\033[0;94;101m\u00B7");
  // Identical frames produce no output at all.
  EXPECT_EQ(encode(&after, after), "");
}

TEST(AnsiEncoder, GlyphsAreUtf8WithPcSymbolsBelowSpace) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0x10, "\u25BA"}, {0x18, "\u2191"}, {0x01, "\u263A"}, {0x7F, "\u2302"},
               {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0x82, "\u00E9"}, {0xDC, "\u2584"},
               {0x41, "A"},      {0x00, " "}};
  for (const Case& c : cases) {
    char out[3];
    // cp850_utf8 writes 1 to 3 bytes without a terminator and returns the count, so the string is
    // built from that count.
    EXPECT_EQ(std::string(out, static_cast<size_t>(cp850_utf8(c.byte, out))), c.utf8)
        << std::hex << int(c.byte);
  }
}

TEST(AnsiEncoder, RunsOfCellsShareOnePositionAndColourChangesOnlyWhereNeeded) {
  const ConsoleFrame before = filled(0x20, 0x04);
  ConsoleFrame after = before;
  for (int x = 10; x < 13; ++x) after.glyphs[x + 80 * 7] = 'A' + (x - 10);
  after.attributes[12 + 80 * 7] = 0x1F;
  // Cells x 10..12 on row 7 give ESC[8;11H. Attribute 0x04 is foreground red (ANSI 1, 31) on
  // black. Only the first colour change begins with the 0; reset, and C's 0x1F adds only its two
  // numbers.
  EXPECT_EQ(encode(&before, after), "\033[8;11H\033[0;31;40mAB\033[97;44mC");
}

// What shows is compared, not the bytes; colours and moves cost what they must.
TEST(AnsiEncoder, SendsOnlyWhatShowsInTheFewestBytes) {
  struct Cell {
    int x;
    uint8_t glyph;
    uint16_t attribute;
  };
  struct Case {
    const char* name;
    std::vector<Cell> before, after;  // on row 3 of a frame of middle dots, green on black
    const char* want;
    // The third field of the last case, 100, is the wider terminal its name describes.
    EncodeArea area = {};
  } cases[] = {
      {"a blank's foreground does not show",
       {{4, 0x20, 0x02}, {5, 0x00, 0x02}},
       {{4, 0x20, 0x0E}, {5, 0xFF, 0x01}},
       ""},
      {"a glyph in its background's colour is a blank",
       {},
       {{6, 0xFA, 0x44}},
       "\033[4;7H\033[0;41m "},
      {"one colour changed, one number",
       {},
       {{6, 0xFA, 0x0C}, {7, 0xFA, 0x1C}},
       "\033[4;7H\033[0;91;40m\u00B7\033[44m\u00B7"},
      {"a short gap in the same colours is rewritten",
       {},
       {{6, 'a', 0x02}, {8, 'b', 0x02}},
       "\033[4;7H\033[0;32;40ma\u00B7b"},
      {"a short gap in other colours is stepped over",
       {},
       {{6, 'a', 0x0A}, {8, 'b', 0x0A}},
       "\033[4;7H\033[0;92;40ma\033[Cb"},
      {"a long gap is stepped over",
       {},
       {{6, 'a', 0x02}, {40, 'b', 0x02}},
       "\033[4;7H\033[0;32;40ma\033[33Cb"},
      {"colours swapped: reverse video",
       {},
       {{6, 'a', 0x02}, {7, 'b', 0x20}},
       "\033[4;7H\033[0;32;40ma\033[7mb"},
      {"the cell below: backspace and index",
       {},
       {{6, 'a', 0x0A}, {6 + 80, 'b', 0x0A}},
       "\033[4;7H\033[0;92;40ma\033D\bb"},
      {"a row scrolled left: the terminal moves it, the last cell is written",
       {{10, 'a', 0x02}, {11, 'b', 0x02}, {12, 'c', 0x02}, {13, 'd', 0x02}},
       {{9, 'a', 0x02}, {10, 'b', 0x02}, {11, 'c', 0x02}, {12, 'd', 0x02}, {13, 0xFA, 0x02}},
       "\033[4;10H\033[P\033[70C\033[0;32;40m\u00B7"},
      {"the same in a wider terminal: its own colours enter at the far end",
       {{10, 'a', 0x02}, {11, 'b', 0x02}, {12, 'c', 0x02}, {13, 'd', 0x02}},
       {{9, 'a', 0x02}, {10, 'b', 0x02}, {11, 'c', 0x02}, {12, 'd', 0x02}, {13, 0xFA, 0x02}},
       "\033[4;10H\033[0m\033[P\033[70C\033[32;40m\u00B7",
       EncodeArea{80, 50, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Row 3 appears as ESC[4;…H in the expected output.
    ConsoleFrame before = filled(0xFA, 0x02);
    for (const Cell& cell : c.before) {
      before.glyphs[cell.x + 80 * 3] = cell.glyph;
      before.attributes[cell.x + 80 * 3] = cell.attribute;
    }
    ConsoleFrame after = before;
    for (const Cell& cell : c.after) {
      after.glyphs[cell.x + 80 * 3] = cell.glyph;
      after.attributes[cell.x + 80 * 3] = cell.attribute;
    }
    EXPECT_EQ(encode(&before, after, c.area), c.want);
  }
}

TEST(AnsiEncoder, FullFrameEndsAtTheBottomRightCellAndStartsEachRowWithTheShortestMove) {
  const auto count = [](const std::string& out, const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  // 4000 glyphs, one colour change; each row after the first is reached by a
  // carriage return and a move down: index, or a line feed where that moves
  // straight down.
  EncodeArea feeds;
  feeds.newline_moves_down = true;
  for (const EncodeArea& area : {EncodeArea{}, feeds}) {
    const std::string out = encode(nullptr, filled('x', 0x07), area);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 4000);
    // 50 rows give 49 moves between rows.
    EXPECT_EQ(count(out, area.newline_moves_down ? "x\r\n" : "x\r\033D"), 49u);
    // The output opens with a CSI sequence and ends on the last glyph, with no trailing move that
    // could scroll the terminal.
    EXPECT_EQ(out.find("\033["), 0u);
    EXPECT_EQ(out.substr(out.size() - 1), "x");
  }
}

TEST(AnsiEncoder, ClippedAreaDrawsOnlyWhatFits) {
  // With a 40 × 23 area, only 920 glyphs are drawn and row 24 is never addressed.
  const std::string out = encode(nullptr, filled('x', 0x07), EncodeArea{40, 23});
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 40 * 23);
  EXPECT_EQ(out.find("\033[24;"), std::string::npos);
}

}  // namespace
