// The second stage of every frame: blend, shade, reset.
#pragma once

#include "player/console/cell_shader.h"
#include "player/render/frame_buffers.h"

// For every visible cell, column by column: blends 0.25 of buffers.persist
// with 0.75 of buffers.scene, shades the blend into frame (of the buffers'
// size) with style through table, then empties the cell's depth, keeps the
// blend and makes the scene black.
void resolve_frame(FrameBuffers& buffers, const ColorTable& table, ConsoleFrame& frame,
                   CellStyle style);
