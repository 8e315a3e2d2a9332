/*
 * Checks how shade_cell turns an RGB colour into a glyph and an attribute in the global
 * console_frame. It covers a colour halfway between two palette entries in each of the 14 styles,
 * the palette extremes, out-of-range input, unknown styles, and the checker styles that pick
 * glyphs by cell position. The colour table must be built before any cell is shaded.
 */
#include "player/console/cell_shader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player/console/color_table.h"
#include "player/render/default_picture.h"

namespace {

class CellShaderTest : public ::testing::Test {
 protected:
  // Builds the colour table once for the whole suite, before any test shades a cell.
  static void SetUpTestSuite() { build_color_table(); }
  // console_frame is global, so each test starts from an empty frame.
  void SetUp() override { console_frame = ConsoleFrame{}; }

  // Shades cell n, which defaults to 0, and reads back only its glyph; callers check attributes
  // separately.
  static uint8_t glyph_of(float r, float g, float b, CellStyle style, int n = 0) {
    shade_cell(n, r, g, b, style);
    return console_frame.glyphs[n];
  }
};

TEST_F(CellShaderTest, HalfwayColourInEveryStyle) {
  // 0.26, 0, 0 quantises to grid (16, 0, 0): black and dark red tie, ratio 0.5.
  const uint8_t want[] = {0xFB, 0x33, 0x35, 0xDC, 0x11, 0xB1, 0xC4,
                          0x93, 0x04, 0x1A, 0x1A, 0x1A, 'a',  'n'};
  for (CellStyle style = 0; style < 14; ++style) {
    EXPECT_EQ(glyph_of(0.26f, 0, 0, style), want[style]) << "style " << style;
    // Every style gives attribute 0x40: background 4 with foreground 0.
    EXPECT_EQ(console_frame.attributes[0], 0x40);
  }
}

TEST_F(CellShaderTest, PaletteExtremes) {
  EXPECT_EQ(glyph_of(0, 0, 0, style_marks), 0x20);
  // Black comes out as a blank on attribute 0x04, and white as a blank on 0xF7.
  EXPECT_EQ(console_frame.attributes[0], 0x04);
  EXPECT_EQ(glyph_of(1, 1, 1, style_marks), 0x20);
  EXPECT_EQ(console_frame.attributes[0], 0xF7);
  EXPECT_EQ(glyph_of(0, 0, 0, style_box), 0xB3);  // no blank in the box ramp
}

TEST_F(CellShaderTest, OutOfRangeLeavesTheCellNegativeZeroDoesNot) {
  // This seeds cell 7. The out-of-range calls below must leave these values in place.
  shade_cell(7, 0.26f, 0, 0, style_marks);
  const float bad[][3] = {{1.0000001f, 0, 0}, {0, -0.0001f, 0}, {0, 0, NAN}, {NAN, NAN, NAN}};
  for (const auto& c : bad) {
    shade_cell(7, c[0], c[1], c[2], style_ascii);
    EXPECT_EQ(console_frame.glyphs[7], 0xFB);
    EXPECT_EQ(console_frame.attributes[7], 0x40);
  }
  // -0 compares equal to 0, so it is in range and is shaded as black.
  shade_cell(7, -0.0f, 0, 0, style_marks);
  EXPECT_EQ(console_frame.glyphs[7], 0x20);
  EXPECT_EQ(console_frame.attributes[7], 0x04);
}

TEST_F(CellShaderTest, UnknownStylesActAsStyleZero) {
  // These styles give the same glyphs as style_marks, including 0xFB for the halfway colour.
  for (CellStyle style : {14, -1, 1000}) {
    EXPECT_EQ(glyph_of(0.26f, 0, 0, style), 0xFB) << style;
    EXPECT_EQ(glyph_of(0.1f, 0.2f, 0.05f, style), glyph_of(0.1f, 0.2f, 0.05f, style_marks));
  }
}

TEST_F(CellShaderTest, CheckerStylesByPosition) {
  // 0.23, 0, 0: grid (14, 0, 0), ratio 0.5625. The four rules then give the
  // style-9 arrow, ramp_ascii with count 20 (index 8, not style 1's 9), a
  // triangle and a shade.
  EXPECT_EQ(glyph_of(0.23f, 0, 0, style_ascii), 0x6F);
  EXPECT_EQ(console_frame.attributes[0], 0x04);  // background black, foreground dark red
  struct Case {
    CellStyle style;
    int cells[4];
  } cases[] = {{style_checker_2, {0, 2, 160, 162}}, {style_checker_10, {0, 10, 800, 810}}};
  const uint8_t want[4] = {0x19, 0x5B, 0x11, 0xB0};
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(glyph_of(0.23f, 0, 0, c.style, c.cells[k]), want[k])
          << "style " << c.style << " cell " << c.cells[k];
      EXPECT_EQ(console_frame.attributes[c.cells[k]], 0x04);
    }
  }
}

}  // namespace
