// The per-cell buffers that every frame is composed in.
//
// Grid: 81 columns by 51 rows, stored column by column: cell (x, y) is element
// x * 51 + y. The console shows columns 0..79 and rows 0..49; column 80 and
// row 50 exist in storage only (the rasterizers may write them, nothing shows,
// clears or resets them). Colour buffers hold three floats per cell, red,
// green, blue, so channel k of cell (x, y) is float (x * 51 + y) * 3 + k.
#pragma once

inline constexpr int kGridColumns = 81;
inline constexpr int kGridRows = 51;
inline constexpr int kGridCells = kGridColumns * kGridRows;
inline constexpr int kVisibleColumns = 80;
inline constexpr int kVisibleRows = 50;
inline constexpr float kEmptyDepth = -10000.0f;

inline constexpr int grid_index(int x, int y) {
  return x * kGridRows + y;
}

// Three floats per cell, 0 black .. 1 full intensity.
struct ColorGrid {
  float values[kGridCells * 3];
  float* at(int x, int y) { return values + 3 * grid_index(x, y); }
  const float* at(int x, int y) const { return values + 3 * grid_index(x, y); }
};

// What the producers draw in the current frame; black where nothing was drawn.
struct SceneBuffer : ColorGrid {};
// The blend that the last resolve showed.
struct PersistBuffer : ColorGrid {};

// Depth of the nearest thing drawn this frame; larger is nearer, -10000 empty.
struct DepthBuffer {
  float values[kGridCells];
  float& at(int x, int y) { return values[grid_index(x, y)]; }
  float at(int x, int y) const { return values[grid_index(x, y)]; }
};

extern SceneBuffer scene_buffer;
extern PersistBuffer persist_buffer;
extern DepthBuffer depth_buffer;

// Makes the visible scene black and the visible depth empty. The persisted
// blend is kept.
void clear_frame();
