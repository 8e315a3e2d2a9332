/*
 * A picture is folded into a console frame with fewer rows, where each console cell stands for two
 * picture rows. The upper and lower colours are reduced to the nearest console colours from the
 * persist buffer and combined into one glyph with a foreground and a background by pair_rows.
 */
#include "player/view/folded_picture.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "player/view/half_blocks.h"
#include "player/view/palette.h"

namespace {

// NaN becomes 0, and anything else is clamped to [0, 1] before the colour lookup.
float channel(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The console colour of picture row y of column x; black past the picture.
uint32_t row_color(const FrameBuffers& buffers, int x, int y) {
  if (y >= buffers.size().rows) return 0;
  const float* rgb = buffers.persist.at(x, y);
  return static_cast<uint32_t>(
      nearest_console_color(channel(rgb[0]), channel(rgb[1]), channel(rgb[2])));
}

}  // namespace

void fold_picture(const FrameBuffers& buffers, ConsoleFrame& folded) {
  const FrameSize picture = buffers.size();
  assert(folded.columns() == picture.columns && folded.rows() < picture.rows);
  const int half_rows = 2 * folded.rows();
  const bool exact = folded.rows() >= folded_rows(picture.rows);
  // Half row j of the folded picture shows picture row source(j).
  auto source = [&](int j) {
    // When enough rows exist, half rows map one to one, and half rows past the picture read black.
    if (exact) return j;
    // Otherwise each half row samples the middle of its share: 50 rows into 10 folded rows gives
    // 20 half rows, so j = 0 reads row 1 and j = 19 reads row 48.
    return static_cast<int>((static_cast<int64_t>(2 * j + 1) * picture.rows) / (2 * half_rows));
  };
  for (int r = 0; r < folded.rows(); ++r) {
    const int upper = source(2 * r), lower = source(2 * r + 1);
    for (int x = 0; x < picture.columns; ++x) {
      const PairedCell cell = pair_rows(row_color(buffers, x, upper), row_color(buffers, x, lower));
      const int n = x + folded.columns() * r;
      folded.glyphs[n] = cell.glyph;
      // The foreground goes in the low four bits and the background in the next four.
      folded.attributes[n] = static_cast<uint16_t>(cell.foreground | cell.background << 4);
    }
  }
}
