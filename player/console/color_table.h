// Maps any RGB colour to what a 16-colour console cell can show: the nearest
// console colour as background, the second nearest as foreground, and how far
// the colour lies from the background towards the foreground.
#pragma once

#include <cstdint>

// The 16 console colours (bit 0 blue, bit 1 green, bit 2 red, bit 3 bright) on
// a scale where 64 is full intensity.
struct PaletteColor {
  float r, g, b;
};
extern const PaletteColor console_palette[16];

inline constexpr int kColorTableSize = 64 * 64 * 64;

// One entry per colour of a 64-level RGB grid, at R * 4096 + G * 64 + B.
struct ColorTable {
  float ratio[kColorTableSize];         // d2 / (d1 + d2), in 0.5 .. 1.0
  int32_t background[kColorTableSize];  // nearest palette index << 4
  int32_t foreground[kColorTableSize];  // second-nearest palette index
};

extern ColorTable color_table;

// Clears the frame (clear_frame), then fills every entry of color_table. Among
// equal distances the highest palette index wins, for both searches.
void build_color_table();
