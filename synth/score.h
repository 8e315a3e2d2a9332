// The score: the line of text synth draws without arguments, laid out with the
// stroke font on the score plane; and the layout of any other line.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "synth/stroke_renderer.h"

// Every stroke of the score, in the order compose_score issues them: glyph by
// glyph from left to right, each glyph in pen order.
std::span<const Stroke> score_strokes();

// Renders every stroke of the score (or of another text's layout) into
// raw_samples, one render_stroke each, in order.
void compose_score(std::span<const Stroke> strokes, std::span<int16_t> raw_samples);

// A line of text laid out as the score's is: the first glyph at column 1, the
// next one 2 columns after the last column of the previous one, and the first
// glyph of a word 5 columns after. Every character must have a glyph.
struct TextLayout {
  std::vector<Stroke> strokes;
  // last_columns[i]: the last column drawn by characters 0..i (the line's
  // right edge once character i is drawn).
  std::vector<float> last_columns;
};
TextLayout lay_out_text(std::u32string_view text);
