#include "player/render/resolve.h"

#include "common/cpu_clones.h"
#include "player/render/frame_buffers.h"

namespace {
constexpr float kKeep = 0.25f;  // weight of what was shown
constexpr float kNew = 0.75f;   // weight of what was drawn

PLUMATIDE_CPU_CLONES void resolve_visible(CellStyle style) {
  constexpr int kColumnFloats = 3 * kVisibleRows;  // a column's visible cells
  for (int x = 0; x < kVisibleColumns; ++x) {
    float* shown = persist_buffer.at(x, 0);
    float* drawn = scene_buffer.at(x, 0);
    // Each blend depends only on its own two channels, so it is kept in place
    // and the scene emptied in the same pass.
    for (int k = 0; k < kColumnFloats; ++k) {
      shown[k] = static_cast<float>(static_cast<double>(kKeep) * shown[k] +
                                    static_cast<double>(kNew) * drawn[k]);
      drawn[k] = 0.0f;
    }
    shade_column(x, shown, style);
    float* depth = &depth_buffer.at(x, 0);
    for (int y = 0; y < kVisibleRows; ++y) depth[y] = kEmptyDepth;
  }
}

}  // namespace

void resolve_frame(CellStyle style) { resolve_visible(style); }
