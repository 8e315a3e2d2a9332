// The second stage of every frame: blend, shade, reset.
#pragma once

#include "player/console/cell_shader.h"

// For every visible cell, column by column: blends 0.25 of persist_buffer with
// 0.75 of scene_buffer, shades the blend into console_frame with style, then
// empties the cell's depth, keeps the blend and makes the scene black.
void resolve_frame(CellStyle style);
