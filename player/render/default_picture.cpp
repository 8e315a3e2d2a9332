/*
 * Defines the default 80 x 50 picture objects and forwards the free functions to the versions that
 * take buffers, table and frame explicitly; the reference globals alias the members of one hidden
 * FrameBuffers.
 */
#include "player/render/default_picture.h"

#include "player/render/resolve.h"

namespace {
FrameBuffers buffers{kShowSize};
}  // namespace

SceneBuffer& scene_buffer = buffers.scene;
PersistBuffer& persist_buffer = buffers.persist;
DepthBuffer& depth_buffer = buffers.depth;
ConsoleFrame console_frame{kShowSize};
// Sized but zeroed, so shading before build_color_table reads all-zero entries.
ColorTable color_table = ColorTable::all_zero();

void clear_frame() {
  buffers.clear();
}

void build_color_table() {
  clear_frame();
  color_table.build();
}

void shade_cell(int32_t n, float r, float g, float b, CellStyle style) {
  shade_cell(color_table, console_frame, n, r, g, b, style);
}

void resolve_frame(CellStyle style) {
  resolve_frame(buffers, color_table, console_frame, style);
}
