#include "player/render/resolve.h"

#include <cassert>

#include "common/cpu_clones.h"

namespace {
constexpr float kKeep = 0.25f;  // weight of what was shown
constexpr float kNew = 0.75f;   // weight of what was drawn

// Each blend depends only on its own two channels, so it is kept in place and
// the scene emptied in the same pass.
[[gnu::always_inline]] inline void blend(float* shown, float* drawn, int floats) {
  for (int k = 0; k < floats; ++k) {
    shown[k] = static_cast<float>(static_cast<double>(kKeep) * shown[k] +
                                  static_cast<double>(kNew) * drawn[k]);
    drawn[k] = 0.0f;
  }
}

PLUMATIDE_CPU_CLONES void resolve_visible(FrameBuffers& buffers, const ColorTable& table,
                                          ConsoleFrame& frame, CellStyle style) {
  const FrameSize visible = buffers.size();
  const int column_floats = 3 * visible.rows;  // a column's visible cells
  for (int x = 0; x < visible.columns; ++x) {
    float* shown = buffers.persist.at(x, 0);
    float* drawn = buffers.scene.at(x, 0);
    // The show's column length as a constant, so that its loop is unrolled for it.
    if (column_floats == 3 * kShowSize.rows) {
      blend(shown, drawn, 3 * kShowSize.rows);
    } else {
      blend(shown, drawn, column_floats);
    }
    shade_column(table, frame, x, shown, style);
    float* depth = &buffers.depth.at(x, 0);
    for (int y = 0; y < visible.rows; ++y) depth[y] = kEmptyDepth;
  }
}

}  // namespace

void resolve_frame(FrameBuffers& buffers, const ColorTable& table, ConsoleFrame& frame,
                   CellStyle style) {
  assert(frame.size() == buffers.size());
  resolve_visible(buffers, table, frame, style);
}
