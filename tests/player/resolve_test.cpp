/*
 * Tests the frame resolve, which blends each visible cell's scene colour into the persistence
 * buffer, shades the result into the console frame's glyph and attribute, and then clears the
 * scene colour and depth. The fixture builds the colour table once for the suite, because shading
 * looks colours up in it, and resets the shared buffers and console frame before each test so that
 * no blend carries over from one test to the next. The tests cover the blend's approach to one,
 * out-of-range and NaN values, which cells are touched, and whether column shading agrees with
 * shade_cell.
 */
#include "player/render/resolve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player/console/color_table.h"
#include "player/render/default_picture.h"

namespace {

class ResolveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { build_color_table(); }
  void SetUp() override {
    persist_buffer = PersistBuffer{};
    scene_buffer = SceneBuffer{};
    clear_frame();
    console_frame = ConsoleFrame{};
  }
  static void draw(int x, int y, float r, float g, float b) {
    float* c = scene_buffer.at(x, y);
    c[0] = r;
    c[1] = g;
    c[2] = b;
  }
};

TEST_F(ResolveTest, HeldWhiteApproachesOneAndStaysThere) {
  // Each frame stores 0.25 times the old value plus 0.75 times the drawn one: 0.75, then 0.25 *
  // 0.75 + 0.75 = 0.9375, then 0.984375.
  const float want[] = {0.75f, 0.9375f, 0.984375f};
  for (float w : want) {
    draw(3, 4, 1, 1, 1);
    resolve_frame(style_marks);
    EXPECT_EQ(persist_buffer.at(3, 4)[0], w);
  }
  for (int k = 0; k < 40; ++k) {
    draw(3, 4, 1, 1, 1);
    resolve_frame(style_marks);
    ASSERT_LE(persist_buffer.at(3, 4)[1], 1.0f);
  }
  EXPECT_EQ(persist_buffer.at(3, 4)[2], 1.0f);
}

TEST_F(ResolveTest, OutOfRangeBlendKeepsTheCellAndFadesBackIn) {
  draw(5, 6, 0.2f, 0, 0);
  resolve_frame(style_marks);
  // Console cells are numbered row by row, 80 to a row.
  const int n = 5 + 80 * 6;
  const uint8_t glyph = console_frame.glyphs[n];
  const uint16_t attribute = console_frame.attributes[n];
  draw(5, 6, 1.4f, 0, 0);  // blends to 0.25 * 0.15 + 1.05: out of range
  resolve_frame(style_marks);
  EXPECT_EQ(console_frame.glyphs[n], glyph);
  EXPECT_EQ(console_frame.attributes[n], attribute);
  // The out-of-range value is still stored (0.0375 + 1.05), while the console cell keeps its glyph
  // and attribute from the frame before.
  EXPECT_FLOAT_EQ(persist_buffer.at(5, 6)[0], 1.0875f);
  // With no new drawing, 0.25 * 1.0875 gives 0.271875, which is back in range, so the cell is
  // shaded again.
  resolve_frame(style_marks);  // nothing drawn: 0.271875, shaded again
  EXPECT_FLOAT_EQ(persist_buffer.at(5, 6)[0], 0.271875f);
  EXPECT_EQ(console_frame.attributes[n], 0x40);
}

TEST_F(ResolveTest, NaNSticksAndFreezesTheCell) {
  draw(0, 0, 0.5f, 0.5f, 0.5f);
  resolve_frame(style_marks);
  const uint16_t attribute = console_frame.attributes[0];
  // Once a NaN is stored, 0.25 * NaN plus any drawn value stays NaN, so the cell is never shaded
  // again.
  draw(0, 0, NAN, 0, 0);
  for (int k = 0; k < 5; ++k) {
    resolve_frame(style_marks);
    draw(0, 0, 0, 1, 0);
  }
  EXPECT_TRUE(std::isnan(persist_buffer.at(0, 0)[0]));
  EXPECT_EQ(console_frame.attributes[0], attribute);
}

TEST_F(ResolveTest, EveryVisibleCellOnceAndNothingElse) {
  // Each visible cell gets its own grey from its position; the stored-only
  // column 80 and row 50 get values the resolve must leave alone.
  for (int x = 0; x < (kShowSize.columns + 1); ++x) {
    for (int y = 0; y < (kShowSize.rows + 1); ++y) {
      // The largest grey, at cell (79, 49), is 3999 / 4000, so every visible cell gets a different
      // value below one.
      const float v = (x < kShowSize.columns && y < kShowSize.rows) ? (x * 50 + y) / 4000.0f : 7.0f;
      draw(x, y, v, v, v);
      depth_buffer.at(x, y) = 5.0f;
    }
  }
  resolve_frame(style_marks);
  for (int x = 0; x < (kShowSize.columns + 1); ++x) {
    for (int y = 0; y < (kShowSize.rows + 1); ++y) {
      if (x < kShowSize.columns && y < kShowSize.rows) {
        const float blend = 0.75f * ((x * 50 + y) / 4000.0f);
        ASSERT_FLOAT_EQ(persist_buffer.at(x, y)[0], blend);
        ASSERT_EQ(scene_buffer.at(x, y)[1], 0.0f);
        ASSERT_EQ(depth_buffer.at(x, y), kEmptyDepth);
        // The cell at column x, row y of the console, numbered row by row.
        const int q = static_cast<int>(static_cast<double>(blend) * 63);
        const int i = q * 4096 + q * 64 + q;
        ASSERT_EQ(console_frame.attributes[x + 80 * y],
                  color_table.background[i] | color_table.foreground[i])
            << x << "," << y;
      } else {
        ASSERT_EQ(scene_buffer.at(x, y)[0], 7.0f);
        ASSERT_EQ(depth_buffer.at(x, y), 5.0f);
        ASSERT_EQ(persist_buffer.at(x, y)[0], 0.0f);
      }
    }
  }
}

}  // namespace

namespace {

// The resolve shades a whole column at a time; every style must give exactly
// what shade_cell gives for each cell, in range or not.
TEST_F(ResolveTest, ColumnShadingMatchesShadeCellInEveryStyle) {
  for (CellStyle style : {0, 1, 6, 7, 10, 11, 13, 14, -1}) {
    persist_buffer = PersistBuffer{};
    for (int x = 0; x < kShowSize.columns; ++x) {
      for (int y = 0; y < kShowSize.rows; ++y) {
        // Covers the grid, plus an out-of-range cell and a NaN now and then.
        const float r = (x % 9) / 8.0f, g = (y % 7) / 6.0f, b = ((x + y) % 5) / 4.0f;
        // Red is 1.5 wherever x * y % 97 == 3, and green is NaN wherever x * y % 89 == 5.
        draw(x, y, (x * y) % 97 == 3 ? 1.5f : r, (x * y) % 89 == 5 ? NAN : g, b);
      }
    }
    // Both runs start from the same console frame, so a cell that either run leaves unshaded
    // compares equal.
    const ConsoleFrame before = console_frame;
    for (int x = 0; x < kShowSize.columns; ++x) {
      for (int y = 0; y < kShowSize.rows; ++y) {
        const float* s = scene_buffer.at(x, y);
        float c[3];
        // The persistence buffer was just reset, so the blend reduces to 0.75 times the scene
        // value, rounded to float.
        for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(0.75 * static_cast<double>(s[k]));
        shade_cell(x + 80 * y, c[0], c[1], c[2], style);
      }
    }
    const ConsoleFrame expected = console_frame;
    console_frame = before;
    resolve_frame(style);
    for (int n = 0; n < kShowSize.cells(); ++n) {
      ASSERT_EQ(console_frame.glyphs[n], expected.glyphs[n]) << "style " << style << " cell " << n;
      ASSERT_EQ(console_frame.attributes[n], expected.attributes[n])
          << "style " << style << " cell " << n;
    }
  }
}

}  // namespace
