#include "player/console/color_table.h"

#include <cmath>

#include "common/cpu_clones.h"
#include "player/console/cell_shader.h"

const PaletteColor console_palette[16] = {
    {0, 0, 0},   {0, 0, 32},   {0, 32, 0},   {0, 32, 32},  {32, 0, 0}, {32, 0, 32},
    {32, 32, 0}, {48, 48, 48}, {32, 32, 32}, {0, 0, 64},   {0, 64, 0}, {0, 64, 64},
    {64, 0, 0},  {64, 0, 64},  {64, 64, 0},  {64, 64, 64},
};

namespace {

// A distance's 32-bit float square root is strictly increasing on these
// integer sums of squares (at most 3 * 64^2), so comparing the sums is the
// same as comparing the rounded distances, ties included.
float distance(int sum_of_squares) {
  return static_cast<float>(std::sqrt(static_cast<double>(sum_of_squares)));
}

// The 64 entries of one (R, G) row, all blue levels at once: one pass over the
// palette finds both the nearest and the second nearest. An entry at least as
// near as the nearest takes its place and pushes it to second; one at least as
// near as the second takes that place. Ascending order makes the highest index
// win among equals, as in two separate searches. The loops over blue have no
// branches, so the compiler vectorises them.
PLUMATIDE_CPU_CLONES void fill_row(ColorTable& table, int r, int g, int first) {
  // Sums of squares are at most 3 * 64^2 = 12288: 16-bit lanes hold them, so
  // a vector register carries twice as many entries.
  int16_t best_sq[64], best[64], second_sq[64], second[64];
  for (int b = 0; b < 64; ++b) {
    best_sq[b] = second_sq[b] = INT16_MAX;
    best[b] = second[b] = 0;
  }
  for (int p = 0; p < 16; ++p) {
    const int pr = static_cast<int>(console_palette[p].r);
    const int pg = static_cast<int>(console_palette[p].g);
    const int pb = static_cast<int>(console_palette[p].b);
    const int rg = (pr - r) * (pr - r) + (pg - g) * (pg - g);
    for (int b = 0; b < 64; ++b) {
      const int16_t d = static_cast<int16_t>(rg + (pb - b) * (pb - b));
      const bool nearest = d <= best_sq[b];
      const bool next = d <= second_sq[b];
      second_sq[b] = nearest ? best_sq[b] : (next ? d : second_sq[b]);
      second[b] = nearest ? best[b] : (next ? static_cast<int16_t>(p) : second[b]);
      best_sq[b] = nearest ? d : best_sq[b];
      best[b] = nearest ? static_cast<int16_t>(p) : best[b];
    }
  }
  for (int b = 0; b < 64; ++b) {
    const double d1 = distance(best_sq[b]);
    const double d2 = distance(second_sq[b]);
    const size_t e = static_cast<size_t>(first + b);
    table.ratio[e] = static_cast<float>(d2 / (d1 + d2));
    table.background[e] = best[b] * 16;
    table.foreground[e] = second[b];
  }
}

}  // namespace

ColorTable ColorTable::all_zero() {
  ColorTable table;
  table.ratio.resize(kColorTableSize);
  table.background.resize(kColorTableSize);
  table.foreground.resize(kColorTableSize);
  table.marks.resize(kColorTableSize);
  return table;
}

void ColorTable::build() {
  constexpr size_t kEntries = kColorTableSize;
  ratio.resize(kEntries);
  background.resize(kEntries);
  foreground.resize(kEntries);
  marks.resize(kEntries);
  for (int r = 0; r < 64; ++r) {
    for (int g = 0; g < 64; ++g) fill_row(*this, r, g, r * 4096 + g * 64);
  }
  for (size_t i = 0; i < kEntries; ++i) {
    const uint32_t attribute = static_cast<uint16_t>(background[i] | foreground[i]);
    marks[i] = attribute | static_cast<uint32_t>(marks_glyph(ratio[i])) << 16;
  }
}
