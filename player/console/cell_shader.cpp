#include "player/console/cell_shader.h"

#include "common/cpu_clones.h"

namespace {

// Glyph ramps, code page 850 bytes, from "the colour is the background" to
// "halfway to the foreground". Each keeps its terminating zero, never chosen.
constexpr uint8_t ramp_marks[] = {0x20, 0xF9, 0xFA, 0xFB, 0xFB, 0xFD, 0xFE, 0};
constexpr uint8_t ramp_ascii[] = {0x20, 0x2E, 0x82, 0x3A, 0x5E, 0x2B, 0x2A, 0x2F, 0x5B, 0x6F, 0x33,
                                  0x74, 0x70, 0x6C, 0x65, 0x6B, 0x49, 0x41, 0x57, 0x4D, 0xB0, 0};
constexpr uint8_t ramp_digits[] = " 1234567890";
constexpr uint8_t ramp_half_block[] = {0x20, 0xDC, 0};
constexpr uint8_t ramp_triangles[] = {0x20, 0x10, 0x11, 0x1E, 0x1F, 0};
constexpr uint8_t ramp_shade[] = {0x20, 0xB0, 0xB1, 0xB2, 0};
constexpr uint8_t ramp_box[] = {0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF, 0xC0,
                                0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8, 0xC9, 0xCA,
                                0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD9, 0xDA, 0};
constexpr uint8_t ramp_word[] = " cleaner";
constexpr uint8_t ramp_letters[] = " AdinpsZ";

// trunc(count - count * ratio), in double, where it is exact.
int step(int count, double ratio) {
  return static_cast<int>(count - count * ratio);
}

// Ramp lookup by its length (the terminating zero not counted).
template <int N>
uint8_t from_ramp(const uint8_t (&ramp)[N], double ratio) {
  return ramp[step(N - 1, ratio)];
}

uint8_t arrows(double ratio) {
  return static_cast<uint8_t>(static_cast<int>(29 - 6 * ratio));
}

// Styles 10 and 11: four rules laid out as a checkerboard of size x size blocks.
uint8_t checker(int32_t n, int columns, int size, double ratio) {
  const int a = (n % columns / size) % 2;
  const int b = (n / columns / size) % 2;
  if (a == 0 && b == 0) return arrows(ratio);
  if (a == 1 && b == 0) return ramp_ascii[step(20, ratio)];  // 20, not the ramp's 21
  if (a == 0) return from_ramp(ramp_triangles, ratio);
  return from_ramp(ramp_shade, ratio);
}

uint8_t glyph_for(CellStyle style, int32_t n, int columns, double ratio) {
  switch (style) {
    case style_ascii:
      return from_ramp(ramp_ascii, ratio);
    case style_digits:
      return from_ramp(ramp_digits, ratio);
    case style_half_block:
      return from_ramp(ramp_half_block, ratio);
    case style_triangles:
      return from_ramp(ramp_triangles, ratio);
    case style_shade:
      return from_ramp(ramp_shade, ratio);
    case style_box:
      return from_ramp(ramp_box, ratio);
    case style_accents:
      return static_cast<uint8_t>(static_cast<int>(165 - 36 * ratio));
    case style_symbols:
      return static_cast<uint8_t>(static_cast<int>(7 - 6 * ratio));
    case style_arrows:
      return arrows(ratio);
    case style_checker_2:
      return checker(n, columns, 2, ratio);
    case style_checker_10:
      return checker(n, columns, 10, ratio);
    case style_word:
      return from_ramp(ramp_word, ratio);
    case style_letters:
      return from_ramp(ramp_letters, ratio);
    default:
      return from_ramp(ramp_marks, ratio);
  }
}

int quantise(float c) {
  return static_cast<int>(static_cast<double>(c) * 63);
}

// A column at a time, for the resolve, in runs of up to 50 rows. The loops
// over a run's channels have no branches, so the compiler vectorises them:
// one marks which channels are in range (NaN is not) and zeroes the others so
// that only in-range values are converted, one quantises and weighs each
// channel by its place in the table index (4096, 64, 1). A cell's index is
// then the sum of its three. The glyph rule is chosen once per column, not
// per cell.
constexpr int kRunRows = 50;
constexpr int kRunChannels = 3 * kRunRows;

// The weights are powers of two: a shift by 12, 6 or 0.
struct ChannelShifts {
  int bits[kRunChannels];
  constexpr ChannelShifts() : bits() {
    for (int k = 0; k < kRunChannels; ++k) bits[k] = k % 3 == 0 ? 12 : (k % 3 == 1 ? 6 : 0);
  }
};
constexpr ChannelShifts kShifts;

// Writes cell n from table entry i: Rule is either the packed style-0 lookup
// or the general glyph rule. They hold plain pointers, taken once: a glyph is a
// byte, whose store could otherwise change any vector's own pointer as far as
// the compiler knows, and have it loaded again for every cell.
struct FrameCells {
  uint8_t* glyphs;
  uint16_t* attributes;
  int columns, rows;
  explicit FrameCells(ConsoleFrame& frame)
      : glyphs(frame.glyphs.data()),
        attributes(frame.attributes.data()),
        columns(frame.columns()),
        rows(frame.rows()) {}
};

struct MarksRule {
  const uint32_t* marks;
  FrameCells cells;
  void shade(int32_t n, int i) const {
    const uint32_t v = marks[i];
    cells.attributes[n] = static_cast<uint16_t>(v);
    cells.glyphs[n] = static_cast<uint8_t>(v >> 16);
  }
};

struct StyleRule {
  const ColorTable& table;
  FrameCells cells;
  CellStyle style;
  void shade(int32_t n, int i) const {
    const size_t e = static_cast<size_t>(i);
    cells.attributes[n] = static_cast<uint16_t>(table.background[e] | table.foreground[e]);
    cells.glyphs[n] = glyph_for(style, n, cells.columns, static_cast<double>(table.ratio[e]));
  }
};

// Shades rows first .. first + rows - 1 (rows at most kRunRows) of column x.
template <typename GlyphRule>
[[gnu::always_inline]] inline void shade_run(int x, int first, int rows, const float* rgb,
                                             const GlyphRule& rule) {
  // A channel out of range weighs so much below zero that its cell's sum is
  // negative whatever the other two add (and far from overflowing).
  constexpr int kOutOfRange = -(1 << 29);
  const int channels = 3 * rows;
  int in_range[kRunChannels];
  float safe[kRunChannels];
  for (int k = 0; k < channels; ++k) {
    in_range[k] = (rgb[k] >= 0.0f) & (rgb[k] <= 1.0f);
    safe[k] = in_range[k] ? rgb[k] : 0.0f;
  }
  int part[kRunChannels];
  for (int k = 0; k < channels; ++k) {
    const int weighed = static_cast<int>(static_cast<double>(safe[k]) * 63) << kShifts.bits[k];
    part[k] = in_range[k] ? weighed : kOutOfRange;
  }
  const int columns = rule.cells.columns;
  for (int y = 0; y < rows; ++y) {
    const int i = part[3 * y] + part[3 * y + 1] + part[3 * y + 2];
    if (i >= 0) rule.shade(x + columns * (first + y), i);
  }
}

template <typename GlyphRule>
[[gnu::always_inline]] inline void shade_column_with(int x, const float* rgb,
                                                     const GlyphRule& rule) {
  const int rows = rule.cells.rows;
  for (int first = 0; first < rows; first += kRunRows) {
    // A whole run has a constant length: the loops above are unrolled for it.
    if (rows - first >= kRunRows) {
      shade_run(x, first, kRunRows, rgb + 3 * first, rule);
    } else {
      shade_run(x, first, rows - first, rgb + 3 * first, rule);
    }
  }
}

PLUMATIDE_CPU_CLONES void shade_visible_column(const ColorTable& table, ConsoleFrame& frame, int x,
                                               const float* rgb, CellStyle style) {
  if (style == style_marks || style < 0 || style > style_letters) {
    shade_column_with(x, rgb, MarksRule{table.marks.data(), FrameCells(frame)});
  } else {
    shade_column_with(x, rgb, StyleRule{table, FrameCells(frame), style});
  }
}

}  // namespace

uint8_t marks_glyph(double ratio) {
  return from_ramp(ramp_marks, ratio);
}

void shade_cell(const ColorTable& table, ConsoleFrame& frame, int32_t n, float r, float g, float b,
                CellStyle style) {
  if (!(r >= 0 && g >= 0 && b >= 0 && r <= 1 && g <= 1 && b <= 1)) return;
  const size_t i = static_cast<size_t>(quantise(r) * 4096 + quantise(g) * 64 + quantise(b));
  frame.attributes[static_cast<size_t>(n)] =
      static_cast<uint16_t>(table.background[i] | table.foreground[i]);
  frame.glyphs[static_cast<size_t>(n)] = glyph_for(style, n, frame.columns(), table.ratio[i]);
}

void shade_column(const ColorTable& table, ConsoleFrame& frame, int x, const float* rgb,
                  CellStyle style) {
  shade_visible_column(table, frame, x, rgb, style);
}
