// Turns the colour of one console cell into a glyph and an attribute.
#pragma once

#include <cstdint>

#include "player/console/color_table.h"
#include "player/console/console_frame.h"

// The glyph rule of a cell, 0..13; any other value acts as 0.
using CellStyle = int32_t;
enum : CellStyle {
  style_marks = 0,
  style_ascii = 1,
  style_digits = 2,
  style_half_block = 3,
  style_triangles = 4,
  style_shade = 5,
  style_box = 6,
  style_accents = 7,
  style_symbols = 8,
  style_arrows = 9,
  style_checker_2 = 10,
  style_checker_10 = 11,
  style_word = 12,
  style_letters = 13,
};

// The style-0 glyph of a colour table ratio: what ColorTable::build stores.
uint8_t marks_glyph(double ratio);

// Shades cell n of frame (0..cells - 1, not checked) with the colour (r, g, b)
// looked up in table, each channel in [0, 1]. A channel outside that range,
// or NaN, leaves the cell as it was; -0.0 counts as 0.
void shade_cell(const ColorTable& table, ConsoleFrame& frame, int32_t n, float r, float g, float b,
                CellStyle style);

// shade_cell for the visible cells of console column x, top to bottom, from
// frame.rows() consecutive (r, g, b) triples: the resolve's pass over one
// stored column.
void shade_column(const ColorTable& table, ConsoleFrame& frame, int x, const float* rgb,
                  CellStyle style);
