#include "player/terminal/terminal_geometry.h"

#include <gtest/gtest.h>

namespace {

// Where a picture sits: centred in a larger terminal, clipped from the top-left
// in a smaller one (its last row kept for the notice), and never past the
// largest terminal the encoder positions in.
TEST(TerminalGeometry, PictureAreaCentresOrClips) {
  struct Case {
    FrameSize picture;
    int columns, rows;  // the terminal
    int area_columns, area_rows, left, top;
  } cases[] = {
      {kShowSize, 80, 50, 80, 50, 0, 0},
      {kShowSize, 100, 60, 80, 50, 10, 5},
      {kShowSize, 81, 51, 80, 50, 0, 0},
      {kShowSize, 70, 50, 70, 49, 0, 0},     // narrower: clipped, the last row for the notice
      {kShowSize, 80, 30, 80, 29, 0, 0},
      {{120, 40}, 200, 60, 120, 40, 40, 10},  // any picture size
      {{120, 40}, 100, 45, 100, 40, 0, 0},
      {kShowSize, 3000, 2000, 80, 50, 944, 462},  // within 1024 x 512
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.columns << "x" << c.picture.rows << " on "
                                    << c.columns << "x" << c.rows);
    TerminalGeometry g;
    g.columns = c.columns;
    g.rows = c.rows;
    const EncodeArea a = g.picture_area(c.picture);
    EXPECT_EQ(a.columns, c.area_columns);
    EXPECT_EQ(a.rows, c.area_rows);
    EXPECT_EQ(a.left, c.left);
    EXPECT_EQ(a.top, c.top);
    EXPECT_EQ(a.line_width, c.columns);
  }
}

// The restore puts the cursor under the picture and gives back the size it
// asked to change.
TEST(TerminalGeometry, RestoreBytesGiveBackTitleSizeAndCursor) {
  TerminalGeometry g;
  g.columns = 100;
  g.rows = 60;
  EXPECT_EQ(g.restore_bytes(kShowSize, false), "\x18\033[0m\033[?7h\033[?25h\033[56;1H\r\n");
  g.asked_size = true;
  g.old_columns = 70;
  g.old_rows = 40;
  EXPECT_EQ(g.restore_bytes(kShowSize, true),
            "\x18\033[0m\033[?7h\033[?25h\033[23;0t\033[8;40;70t\033[56;1H\r\n");
  EXPECT_EQ(TerminalGeometry::resize_request({120, 40}), "\033[8;40;120t");
}

}  // namespace
