#include "player/view/folded_picture.h"

#include <gtest/gtest.h>

#include "player/view/half_blocks.h"
#include "player/view/palette.h"

namespace {

// A picture whose row y is one console colour, (y % 15) + 1, so that no two
// neighbouring rows match and every row can be told from the cell it lands in.
FrameBuffers striped(FrameSize size) {
  FrameBuffers buffers(size);
  for (int y = 0; y < size.rows; ++y) {
    const Rgb rgb = console_color_rgb(y % 15 + 1);
    for (int x = 0; x < size.columns; ++x) {
      float* cell = buffers.persist.at(x, y);
      cell[0] = rgb.r / 255.0f;
      cell[1] = rgb.g / 255.0f;
      cell[2] = rgb.b / 255.0f;
    }
  }
  return buffers;
}

int row_of_color(int color) { return color - 1; }  // for rows below 15

// The rows a folded column shows, upper then lower half of each cell.
std::vector<int> shown_colors(const ConsoleFrame& folded, int x) {
  std::vector<int> colors;
  for (int r = 0; r < folded.rows(); ++r) {
    const int n = x + folded.columns() * r;
    const int fg = folded.attributes[n] & 15, bg = folded.attributes[n] >> 4 & 15;
    colors.push_back(folded.glyphs[n] == kUpperHalfBlock ? fg : bg);
    colors.push_back(folded.glyphs[n] == kLowerHalfBlock ? fg : bg);
  }
  return colors;
}

TEST(FoldedPicture, TheDemoInHalfTheRowsShowsEveryRowInItsPlace) {
  const FrameBuffers buffers = striped(kShowSize);
  ConsoleFrame folded({kShowSize.columns, folded_rows(kShowSize.rows)});
  fold_picture(buffers, folded);
  ASSERT_EQ(folded.rows(), 25);
  for (int x : {0, 40, 79}) {
    const std::vector<int> colors = shown_colors(folded, x);
    for (int y = 0; y < kShowSize.rows; ++y) EXPECT_EQ(colors[y], y % 15 + 1) << x << " " << y;
  }
  EXPECT_EQ(folded.glyphs[0], kUpperHalfBlock);
}

TEST(FoldedPicture, FewerRowsTakeRowsEvenlyFromTopToBottom) {
  const FrameSize tall{4, 14};
  const FrameBuffers buffers = striped(tall);
  ConsoleFrame folded({4, 3});  // six half rows for fourteen rows
  fold_picture(buffers, folded);
  std::vector<int> rows;
  for (int c : shown_colors(folded, 2)) rows.push_back(row_of_color(c));
  EXPECT_EQ(rows, (std::vector<int>{1, 3, 5, 8, 10, 12}));
}

TEST(FoldedPicture, EqualRowsMakeABlankAndOddRowsEndOnBlack) {
  FrameBuffers buffers({2, 3});
  for (int y = 0; y < 3; ++y) buffers.persist.at(0, y)[1] = 1.0f;  // column 0 bright green
  buffers.persist.at(1, 0)[0] = 2.0f;                                // out of range: clamped
  ConsoleFrame folded({2, 2});
  fold_picture(buffers, folded);
  EXPECT_EQ(folded.glyphs[0], kBlankGlyph);  // rows 0 and 1 alike
  EXPECT_EQ(folded.attributes[0] >> 4, 10);
  EXPECT_EQ(folded.glyphs[2], kUpperHalfBlock);  // row 2 over black
  EXPECT_EQ(folded.attributes[2], 10);
  EXPECT_EQ(folded.attributes[1] & 15, 12);  // bright red
}

}  // namespace
