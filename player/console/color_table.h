// Maps any RGB colour to what a 16-colour console cell can show: the nearest
// console colour as background, the second nearest as foreground, and how far
// the colour lies from the background towards the foreground.
#pragma once

#include <cstdint>
#include <vector>

// The 16 console colours (bit 0 blue, bit 1 green, bit 2 red, bit 3 bright) on
// a scale where 64 is full intensity.
struct PaletteColor {
  float r, g, b;
};
extern const PaletteColor console_palette[16];

inline constexpr int kColorTableSize = 64 * 64 * 64;

// One entry per colour of a 64-level RGB grid, at R * 4096 + G * 64 + B.
// Constant once built.
class ColorTable {
 public:
  // Without entries until built: the program makes its table, 4 MB, only once
  // the terminal is ready to say that memory ran out.
  ColorTable() = default;
  // A table whose every entry is zero, as one that was never built reads.
  static ColorTable all_zero();

  // Fills every entry. Among equal distances the highest palette index wins,
  // for both searches.
  void build();

  std::vector<float> ratio;         // d2 / (d1 + d2), in 0.5 .. 1.0
  std::vector<int32_t> background;  // nearest palette index << 4
  std::vector<int32_t> foreground;  // second-nearest palette index
  // Derived from the three above: each entry's attribute (bits 0-15) and
  // style-0 glyph (bits 16-23), so that the frame loop's shading is one lookup.
  std::vector<uint32_t> marks;
};
