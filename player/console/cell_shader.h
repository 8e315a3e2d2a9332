// Turns the colour of one console cell into a glyph and an attribute.
#pragma once

#include <cstdint>

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 50;
inline constexpr int kConsoleCells = kConsoleColumns * kConsoleRows;

// What the console shows. Cells are numbered row by row, n = x + 80 y.
// glyphs are code page 850 bytes; an attribute holds the foreground colour in
// bits 0-3 and the background colour in bits 4-7 (bit 0 blue, 1 green, 2 red,
// 3 bright). A cell never shaded is glyph 0 on black.
struct ConsoleFrame {
  uint8_t glyphs[kConsoleCells];
  uint16_t attributes[kConsoleCells];
};

extern ConsoleFrame console_frame;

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

// Shades cell n (0..3999, not checked) with the colour (r, g, b), each
// channel in [0, 1]. A channel outside that range, or NaN, leaves the cell as
// it was; -0.0 counts as 0.
void shade_cell(int32_t n, float r, float g, float b, CellStyle style);

// Derives, from the filled color_table, the attribute and style-0 glyph of
// every entry in one word, so that the frame loop's shading is one lookup.
// build_color_table calls it once it has filled the table.
void prepare_marks_lookup();

// shade_cell for the 50 visible cells of console column x, top to bottom, from
// 50 consecutive (r, g, b) triples: the resolve's pass over one stored column.
void shade_column(int x, const float* rgb, CellStyle style);
