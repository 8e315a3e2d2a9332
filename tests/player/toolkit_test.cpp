/*
 * Tests the drawing toolkit, which draws into shared global buffers: scene colour, persisted
 * colour and depth, each 81 by 51 cells, whose extra column 80 and row 50 keep a depth of 0.0.
 * Each case resets the buffers with empty_frame and puts a shape into SphereTable or TriangleTable
 * at some index. It then draws that entry and finds which cells were written by comparing each
 * depth with its starting value. The cases check coverage bounds, depth and shade at the centre,
 * non-finite input, depth ties, and that the fractal field writes only visible scene cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/render/default_picture.h"
#include "player/toolkit/fractal_field.h"
#include "player/toolkit/rasterizer.h"

namespace {

// An empty frame as the resolve leaves it, with column 80 and row 50 at the
// depth 0.0 they have from the start.
void empty_frame() {
  // The buffers are globals shared by every test, so they are value-initialised first and nothing
  // carries over from the previous case; clear_frame then gives the visible cells kEmptyDepth.
  scene_buffer = SceneBuffer{};
  persist_buffer = PersistBuffer{};
  depth_buffer = DepthBuffer{};
  clear_frame();
}

// The starting bounds, lo 99 and hi -1, lie outside every index (at most 80 and 50), so a draw
// that writes nothing leaves 0 cells with lo above hi.
struct Coverage {
  int cells = 0;
  int column_lo = 99, column_hi = -1, row_lo = 99, row_hi = -1;
};

// The cells that a draw wrote, found by their depth.
Coverage written() {
  Coverage c;
  for (int x = 0; x < (kShowSize.columns + 1); ++x) {
    for (int y = 0; y < (kShowSize.rows + 1); ++y) {
      // A cell counts as written only when its depth moved from its start: 0.0 in column 80 and
      // row 50, kEmptyDepth elsewhere.
      const bool stored_only = x == kShowSize.columns || y == kShowSize.rows;
      if (depth_buffer.at(x, y) == (stored_only ? 0.0f : kEmptyDepth)) continue;
      ++c.cells;
      c.column_lo = std::min(c.column_lo, x);
      c.column_hi = std::max(c.column_hi, x);
      c.row_lo = std::min(c.row_lo, y);
      c.row_hi = std::max(c.row_hi, y);
    }
  }
  return c;
}

// Radius 10 at z 0 spans columns 30 to 50 and rows 15 to 35 around the centre cell (40, 25). A
// negative radius covers the same cells, and radius 0 covers only the centre cell.
TEST(Sphere, CoverageDepthAndShade) {
  struct Case {
    Sphere sphere;
    int cells;  // 0: not checked
    int column_lo, column_hi, row_lo, row_hi;
  } cases[] = {
      {{0, 0, 0, 10}, 317, 30, 50, 15, 35},
      {{0, 0, 100, 10}, 0, 20, 60, 5, 45},  // twice as near: twice as large
      {{20, 10, 0, 5}, 0, 55, 65, 10, 20},  // world +y is up on the screen
      {{0, 0, 0, -10}, 317, 30, 50, 15, 35},
      {{0, 0, 0, 0}, 1, 40, 40, 25, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sphere " << c.sphere.x << "," << c.sphere.y << ","
                                    << c.sphere.z << " r " << c.sphere.radius);
    empty_frame();
    SphereTable[3] = c.sphere;
    draw_sphere(3, 1, 1, 1);
    const Coverage got = written();
    if (c.cells != 0) {
      EXPECT_EQ(got.cells, c.cells);
    }
    EXPECT_EQ(got.column_lo, c.column_lo);
    EXPECT_EQ(got.column_hi, c.column_hi);
    EXPECT_EQ(got.row_lo, c.row_lo);
    EXPECT_EQ(got.row_hi, c.row_hi);
  }
  empty_frame();
  SphereTable[0] = {0, 0, 0, 10};
  draw_sphere(0, 1, 1, 1);
  EXPECT_EQ(depth_buffer.at(40, 25), 10.0f);
  EXPECT_NEAR(scene_buffer.at(40, 25)[1], 3600.0 / 13400.0, 1e-5);  // 60^2 / (70^2 + 70^2 + 60^2)
  empty_frame();
  SphereTable[0] = {0, 0, 100, 10};
  draw_sphere(0, 1, 1, 1);
  EXPECT_EQ(depth_buffer.at(40, 25), 120.0f);
  empty_frame();
  SphereTable[0] = {0, 0, 0, 0};
  draw_sphere(0, 1, 1, 1);
  EXPECT_EQ(depth_buffer.at(40, 25), 0.0f);
  EXPECT_EQ(scene_buffer.at(40, 25)[0], 0.0f);  // a zero normal shades to black, not NaN
}

TEST(Triangle, SeparatedCoveredAndLit) {
  empty_frame();
  TriangleTable[7] = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
  draw_triangle(7, 1, 1, 1);
  // draw_triangle writes its nudged vertices back into TriangleTable, so the separation is read
  // from the table after the draw.
  const Triangle& t = TriangleTable[7];
  EXPECT_EQ(t.vertex_a.y, -9.999f);
  EXPECT_EQ(t.vertex_b.y, -10.0f);
  EXPECT_EQ(t.vertex_c.z, 0.002f);
  const Coverage got = written();
  EXPECT_EQ(got.column_lo, 31);
  EXPECT_EQ(got.column_hi, 49);
  EXPECT_EQ(got.row_lo, 15);
  EXPECT_EQ(got.row_hi, 34);
  EXPECT_NEAR(depth_buffer.at(40, 25), 0.001, 2e-4);
  const float shade = scene_buffer.at(40, 25)[0];
  EXPECT_NEAR(shade, 1.0 / 3, 0.01);

  // The other winding lights the same.
  empty_frame();
  // The same triangle with its vertices in reverse order must shade the centre cell within 1e-3 of
  // the first.
  TriangleTable[8] = {{0, 10, 0}, {10, -10, 0}, {-10, -10, 0}};
  draw_triangle(8, 1, 1, 1);
  EXPECT_NEAR(scene_buffer.at(40, 25)[0], shade, 1e-3);
}

TEST(Triangle, CoincidentVerticesDrawNothingButAreSeparated) {
  empty_frame();
  TriangleTable[9] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
  draw_triangle(9, 1, 1, 1);
  EXPECT_EQ(written().cells, 0);
  EXPECT_EQ(TriangleTable[9].vertex_b.y, 5.001f);
  EXPECT_EQ(TriangleTable[9].vertex_c.z, 5.002f);
}

// Shapes with NaN, infinite or huge coordinates: nothing fails, nothing is
// read or written outside the buffers, and a NaN depth writes nothing.
TEST(Toolkit, NonFiniteAndHugeShapesAreSafe) {
  // huge is close to the largest float. Only cases marked true are checked for writing nothing;
  // the others must merely run through.
  const float inf = INFINITY, huge = 3e38f;
  struct SphereCase {
    Sphere sphere;
    bool writes_nothing;
  } spheres[] = {
      {{NAN, 0, 0, 10}, true},       {{0, NAN, 0, 10}, true},
      {{0, 0, NAN, 10}, true},       {{0, 0, 0, NAN}, true},
      {{inf, 0, 0, 10}, true},       {{0, 0, inf, 10}, false},
      {{-inf, -inf, 0, inf}, false}, {{huge, -huge, huge, huge}, false},
      {{0, 0, -huge, 10}, false},    {{2e9f, 2e9f, 0, 1}, true},
  };
  for (const SphereCase& c : spheres) {
    SCOPED_TRACE(testing::Message() << "sphere " << c.sphere.x << "," << c.sphere.y << ","
                                    << c.sphere.z << " r " << c.sphere.radius);
    empty_frame();
    SphereTable[5] = c.sphere;
    draw_sphere(5, 1, 1, 1);
    if (c.writes_nothing) {
      EXPECT_EQ(written().cells, 0);
    }
  }
  const Triangle triangles[] = {
      {{NAN, 0, 0}, {10, 0, 0}, {0, 10, 0}},
      {{0, 0, NAN}, {10, 0, 0}, {0, 10, 0}},
      {{inf, 0, 0}, {-inf, 0, 0}, {0, inf, 0}},
      {{-huge, -huge, 0}, {huge, -huge, 0}, {0, huge, huge}},
      {{0, 0, -inf}, {10, 0, 0}, {0, 10, 0}},
  };
  for (const Triangle& t : triangles) {
    SCOPED_TRACE(testing::Message()
                 << "triangle from " << t.vertex_a.x << "," << t.vertex_a.y << "," << t.vertex_a.z);
    empty_frame();
    TriangleTable[6] = t;
    draw_triangle(6, 1, 1, 1);
    // Only the first two triangles, with a NaN x or z in vertex_a, are required to write nothing.
    if (std::isnan(t.vertex_a.x) || std::isnan(t.vertex_a.z)) {
      EXPECT_EQ(written().cells, 0);
    }
  }
}

TEST(DepthTest, EqualDepthLaterWinsAndStoredOnlyCellsKeepZero) {
  empty_frame();
  // Both points have depth 2.0, and the later one replaces the colour. Depth 1.0 counts as
  // farther, so it is ignored, and a NaN depth leaves 2.0 in place.
  plot_point(10, 10, 2.0f, 1, 0, 0);
  plot_point(10, 10, 2.0f, 0, 1, 0);
  plot_point(10, 10, 1.0f, 0, 0, 1);  // farther: ignored
  EXPECT_EQ(scene_buffer.at(10, 10)[1], 1.0f);
  EXPECT_EQ(scene_buffer.at(10, 10)[2], 0.0f);
  plot_point(10, 10, NAN, 1, 1, 1);
  EXPECT_EQ(depth_buffer.at(10, 10), 2.0f);

  // A sphere behind the screen plane reaching past column 80 and row 50:
  // their depth 0.0 is nearer than any of its points.
  SphereTable[1] = {70, -40, -50, 40};
  // The sphere's depths lie between kEmptyDepth and 0.0, so it fills (79, 40) while column 80 and
  // row 50 keep their 0.0.
  draw_sphere(1, 1, 1, 1);
  for (int y = 0; y < (kShowSize.rows + 1); ++y) EXPECT_EQ(depth_buffer.at(80, y), 0.0f);
  for (int x = 0; x < (kShowSize.columns + 1); ++x) EXPECT_EQ(depth_buffer.at(x, 50), 0.0f);
  EXPECT_LT(depth_buffer.at(79, 40), 0.0f);
  EXPECT_GT(depth_buffer.at(79, 40), kEmptyDepth);
}

TEST(FractalField, GreyWithinRangeAndWorkedCells) {
  empty_frame();
  for (int x = 0; x < (kShowSize.columns + 1); ++x) {
    for (int y = 0; y < (kShowSize.rows + 1); ++y) {
      // Red 7.0 in the stored-only cells and green 0.5 in every persist cell mark values that
      // render_fractal_field must leave alone; the loop at the end checks them.
      if (x == kShowSize.columns || y == kShowSize.rows) scene_buffer.at(x, y)[0] = 7.0f;
      persist_buffer.at(x, y)[1] = 0.5f;
    }
  }
  for (float phase : {0.0f, 1.5f, 3.0f, -2.0f}) {
    render_fractal_field(phase);
    for (int x = 0; x < kShowSize.columns; ++x) {
      for (int y = 0; y < kShowSize.rows; ++y) {
        const float* c = scene_buffer.at(x, y);
        ASSERT_EQ(c[0], c[1]);
        ASSERT_EQ(c[1], c[2]);
        // Each visible cell is grey, at least 1/82 and at most 1.0. The centre cell reads 0.0362
        // at every phase tried.
        ASSERT_GE(c[0], 1.0f / 82 - 1e-6f);
        ASSERT_LE(c[0], 1.0f);
      }
    }
    EXPECT_NEAR(scene_buffer.at(40, 25)[0], 0.0362, 5e-4) << "phase " << phase;
    if (phase == 0.0f) {
      EXPECT_NEAR(scene_buffer.at(0, 0)[0], 0.9999, 5e-4);
      EXPECT_NEAR(scene_buffer.at(79, 49)[0], 0.0170, 5e-4);
    }
    if (phase == 1.5f) {
      EXPECT_NEAR(scene_buffer.at(41, 25)[0], 0.915, 1e-3);
    }
  }
  // After all four phases, depth and persist are unchanged everywhere, and so is the stored-only
  // scene red.
  for (int x = 0; x < (kShowSize.columns + 1); ++x) {
    for (int y = 0; y < (kShowSize.rows + 1); ++y) {
      const bool stored_only = x == kShowSize.columns || y == kShowSize.rows;
      ASSERT_EQ(depth_buffer.at(x, y), stored_only ? 0.0f : kEmptyDepth);
      ASSERT_EQ(persist_buffer.at(x, y)[1], 0.5f);
      if (stored_only) {
        ASSERT_EQ(scene_buffer.at(x, y)[0], 7.0f);
      }
    }
  }
}

}  // namespace
