/*
 * Resets only the visible cells; the stored extra column and row, and the persisted blend, stay as
 * they were.
 */
#include "player/render/frame_buffers.h"

void FrameBuffers::clear() {
  const FrameSize visible = size();
  for (int x = 0; x < visible.columns; ++x) {
    for (int y = 0; y < visible.rows; ++y) {
      float* c = scene.at(x, y);
      c[0] = c[1] = c[2] = 0.0f;
      depth.at(x, y) = kEmptyDepth;
    }
  }
}
