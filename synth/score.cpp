/*
 * Lays a line of text out as strokes on the score plane, from the stroke font's glyph outlines,
 * and renders strokes into the raw samples. lay_out_text feeds both the cached default score
 * (score_strokes) and any other line; compose_score then hands each stroke to render_stroke in
 * order.
 */
#include "synth/score.h"

#include <vector>

#include "synth/stroke_font.h"

namespace {

constexpr std::u32string_view kText =
    U"Hello viewer, see a plume of sound \u00B7 each stroke in this text is one sine sweep, "
    U"and your terminal reads it in colours \u2712";

constexpr float kFirstColumn = 1;
constexpr float kGlyphGap = 2;  // next glyph starts this many columns after the last one's end
constexpr float kWordGap = 5;   // next word likewise

}  // namespace

TextLayout lay_out_text(std::u32string_view text) {
  TextLayout layout;
  layout.last_columns.reserve(text.size());
  float column = kFirstColumn;
  float last_column = column;
  for (char32_t ch : text) {
    // A space draws nothing and repeats the previous right edge; several spaces in a row still
    // give one gap of 5, since each restarts from last_column.
    if (ch == U' ') {
      column = last_column + kWordGap;
      layout.last_columns.push_back(last_column);
      continue;
    }
    // Throws std::out_of_range for a character without a glyph, through the font map's at.
    const GlyphOutline& glyph = glyph_outline(ch);
    for (const auto& path : glyph.paths) {
      auto stroke_to = [&](GlyphPoint a, GlyphPoint b) {
        layout.strokes.push_back(Stroke{column + a.x, a.y, column + b.x, b.y});
      };
      // A one-point path becomes a zero-length stroke, such as the silent raised point.
      if (path.size() == 1) stroke_to(path[0], path[0]);
      for (size_t k = 1; k < path.size(); ++k) stroke_to(path[k - 1], path[k]);
    }
    // Example: a glyph of width 5 at column 1 ends at column 6, so the next glyph starts at 8.
    last_column = column + glyph.width;
    column = last_column + kGlyphGap;
    layout.last_columns.push_back(last_column);
  }
  return layout;
}

std::span<const Stroke> score_strokes() {
  // Laid out once, on first use (thread-safely), and never changed after.
  static const std::vector<Stroke> strokes = lay_out_text(kText).strokes;
  return strokes;
}

void compose_score(std::span<const Stroke> strokes, std::span<int16_t> raw_samples) {
  for (const Stroke& s : strokes) render_stroke(s.x1, s.y1, s.x2, s.y2, raw_samples);
}
