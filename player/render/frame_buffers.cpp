#include "player/render/frame_buffers.h"

SceneBuffer scene_buffer;
PersistBuffer persist_buffer;
DepthBuffer depth_buffer;

void clear_frame() {
  for (int x = 0; x < kVisibleColumns; ++x) {
    for (int y = 0; y < kVisibleRows; ++y) {
      float* c = scene_buffer.at(x, y);
      c[0] = c[1] = c[2] = 0.0f;
      depth_buffer.at(x, y) = kEmptyDepth;
    }
  }
}
