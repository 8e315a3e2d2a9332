/*
 * Tests the colour table that build_color_table fills, indexed by a colour of 64 levels per
 * channel, each entry holding a background attribute, a foreground attribute and a ratio. The
 * fixture builds the table once for its tests, which check chosen entries, counts over the whole
 * table and equality with a reference build. A separate test checks what the build does to the
 * frame buffers.
 */
#include "player/console/color_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "player/render/default_picture.h"
#include "support/color_table_reference.h"

namespace {

class ColorTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { build_color_table(); }
};

TEST_F(ColorTableTest, WorkedEntries) {
  struct Case {
    int r, g, b;
    int attribute;
    double ratio;
  } cases[] = {
      {0, 0, 0, 0x04, 1.0},      {16, 0, 0, 0x40, 0.5},      {0, 16, 16, 0x32, 0.5},
      {32, 32, 32, 0x87, 1.0},   {48, 48, 48, 0x7F, 1.0},    {56, 56, 56, 0xF7, 0.5},
      {8, 8, 8, 0x04, 0.65693},  {63, 63, 63, 0xF7, 0.9375}, {63, 0, 0, 0xC4, 0.96875},
      {0, 0, 63, 0x91, 0.96875},
  };
  for (const Case& c : cases) {
    // Index of (r, g, b) with each channel 0..63; for example (16, 0, 0) gives 16 * 4096 = 65536.
    const int i = c.r * 4096 + c.g * 64 + c.b;
    SCOPED_TRACE(testing::Message() << "(" << c.r << ", " << c.g << ", " << c.b << ")");
    // Background sits in the high nibble and foreground in the low one, so OR rebuilds the
    // attribute byte: 0x40 means background 4 on foreground 0.
    EXPECT_EQ(color_table.background[i] | color_table.foreground[i], c.attribute);
    EXPECT_NEAR(color_table.ratio[i], c.ratio, 1e-5);
  }
}

TEST_F(ColorTableTest, WholeTableCounts) {
  int exact = 0, half = 0, below = 0;
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i < kColorTableSize; ++i) {
    exact += color_table.ratio[i] == 1.0f;
    half += color_table.ratio[i] == 0.5f;
    below += color_table.ratio[i] < 0.5f;
    // No entry may pair a colour with itself as background and foreground.
    ASSERT_NE(color_table.background[i] >> 4, color_table.foreground[i]) << i;
    pairs.insert({color_table.background[i], color_table.foreground[i]});
  }
  EXPECT_EQ(exact, 9);
  EXPECT_EQ(half, 14868);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(pairs.size(), 70u);
}

TEST_F(ColorTableTest, MatchesTheStraightforwardBuildEntryForEntry) {
  auto reference = std::make_unique<ColorTable>();
  build_color_table_reference(*reference);
  for (int i = 0; i < kColorTableSize; ++i) {
    ASSERT_EQ(color_table.ratio[i], reference->ratio[i]) << i;
    ASSERT_EQ(color_table.background[i], reference->background[i]) << i;
    ASSERT_EQ(color_table.foreground[i], reference->foreground[i]) << i;
  }
}

TEST(ColorTableBuild, ClearsTheFrameFirst) {
  for (float& v : scene_buffer.values) v = 0.5f;
  for (float& v : persist_buffer.values) v = 0.25f;
  for (float& v : depth_buffer.values) v = 3.0f;
  build_color_table();
  // Goes one past each edge: cells outside kShowSize must keep their fill values, and
  // persist_buffer must stay unchanged everywhere.
  for (int x = 0; x < (kShowSize.columns + 1); ++x) {
    for (int y = 0; y < (kShowSize.rows + 1); ++y) {
      const bool visible = x < kShowSize.columns && y < kShowSize.rows;
      EXPECT_EQ(scene_buffer.at(x, y)[1], visible ? 0.0f : 0.5f);
      EXPECT_EQ(depth_buffer.at(x, y), visible ? kEmptyDepth : 3.0f);
      EXPECT_EQ(persist_buffer.at(x, y)[2], 0.25f);
    }
  }
}

}  // namespace
