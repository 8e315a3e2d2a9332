// The per-cell buffers that every frame is composed in.
//
// Grid: for a picture of C columns by R rows, C + 1 columns by R + 1 rows,
// stored column by column: cell (x, y) is element x * (R + 1) + y (for the
// show's 80 x 50, 81 x 51 and x * 51 + y). The console shows columns 0..C-1
// and rows 0..R-1; column C and row R exist in storage only (the rasterizers
// may write them, nothing shows, clears or resets them). Colour buffers hold
// three floats per cell, red, green, blue, so channel k of cell (x, y) is
// float (x * (R + 1) + y) * 3 + k.
#pragma once

#include <cstddef>
#include <vector>

#include "player/console/console_frame.h"

inline constexpr float kEmptyDepth = -10000.0f;

// The storage of a picture of a given visible size.
class FrameGrid {
 public:
  explicit FrameGrid(FrameSize visible) : visible_(visible) {}
  FrameSize visible() const { return visible_; }
  int stored_columns() const { return visible_.columns + 1; }
  int stored_rows() const { return visible_.rows + 1; }
  int stored_cells() const { return stored_columns() * stored_rows(); }
  int index(int x, int y) const { return x * stored_rows() + y; }

 private:
  FrameSize visible_;
};

// Three floats per cell, 0 black .. 1 full intensity; all 0 at construction.
class ColorGrid : public FrameGrid {
 public:
  explicit ColorGrid(FrameSize visible = kShowSize)
      : FrameGrid(visible), values(static_cast<std::size_t>(stored_cells()) * 3) {}
  float* at(int x, int y) { return values.data() + 3 * index(x, y); }
  const float* at(int x, int y) const { return values.data() + 3 * index(x, y); }

  std::vector<float> values;
};

// What the producers draw in the current frame; black where nothing was drawn.
struct SceneBuffer : ColorGrid {
  using ColorGrid::ColorGrid;
};
// The blend that the last resolve showed.
struct PersistBuffer : ColorGrid {
  using ColorGrid::ColorGrid;
};

// Depth of the nearest thing drawn this frame; larger is nearer, -10000 empty.
// All 0 at construction.
class DepthBuffer : public FrameGrid {
 public:
  explicit DepthBuffer(FrameSize visible = kShowSize)
      : FrameGrid(visible), values(static_cast<std::size_t>(stored_cells())) {}
  float& at(int x, int y) { return values[static_cast<std::size_t>(index(x, y))]; }
  float at(int x, int y) const { return values[static_cast<std::size_t>(index(x, y))]; }

  std::vector<float> values;
};

// The three buffers of one picture, of one size.
struct FrameBuffers {
  explicit FrameBuffers(FrameSize visible = kShowSize)
      : scene(visible), persist(visible), depth(visible) {}
  FrameSize size() const { return scene.visible(); }

  // Makes the visible scene black and the visible depth empty. The persisted
  // blend is kept.
  void clear();

  SceneBuffer scene;
  PersistBuffer persist;
  DepthBuffer depth;
};
