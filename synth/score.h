// The piece: one line of text, drawn with a stroke font on the score plane.
#pragma once

#include <span>
#include <string_view>

#include "synth/stroke_renderer.h"

// The line the score writes.
std::u32string_view score_text();

// Every stroke of the score, in the order compose_score issues them: glyph by
// glyph from left to right, each glyph in pen order.
std::span<const Stroke> score_strokes();

// Renders every stroke of the score into raw_samples, one render_stroke each.
void compose_score();
