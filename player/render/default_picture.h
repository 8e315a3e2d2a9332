// The default picture: one instance of each picture object, 80 x 50, under
// the names the rest of the documentation gives them (scene_buffer,
// console_frame, color_table, ...), and the free functions over it.
//
// The player owns its own objects (run_player's ShowPicture) and does not use
// these; they serve code written to those names: the 3D toolkit, its demo,
// fuzzer and benchmark, and the tests of the picture's steps.
#pragma once

#include <cstdint>

#include "player/console/cell_shader.h"
#include "player/console/color_table.h"
#include "player/console/console_frame.h"
#include "player/render/frame_buffers.h"

extern SceneBuffer& scene_buffer;
extern PersistBuffer& persist_buffer;
extern DepthBuffer& depth_buffer;
extern ConsoleFrame console_frame;
extern ColorTable color_table;

// Makes the visible scene_buffer black and the visible depth_buffer empty.
void clear_frame();

// Clears the frame (clear_frame), then fills every entry of color_table.
void build_color_table();

// shade_cell through color_table into console_frame.
void shade_cell(int32_t n, float r, float g, float b, CellStyle style);

// resolve_frame of the default buffers into console_frame through color_table.
void resolve_frame(CellStyle style);
