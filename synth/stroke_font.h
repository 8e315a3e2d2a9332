// The stroke font: every character synth can draw, as pen paths on the score
// plane (columns of a tenth of a second, rows of 150 Hz), with the metrics
// below (see stroke_font.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A point of a glyph: its column from the glyph's own column 0, and its row.
struct GlyphPoint {
  float x, y;
};

// A glyph ready to lay out: its pen paths, each a list of points joined by
// straight strokes (a path of one point is a stroke of no length), and its
// last column.
struct GlyphOutline {
  std::vector<std::vector<GlyphPoint>> paths;
  float width = 0;
};

// The glyph of ch, which must have one (see find_missing_glyph; the space has
// none: it is a gap in the layout, not a glyph). std::out_of_range otherwise.
const GlyphOutline& glyph_outline(char32_t ch);

// Every character the stroke font draws (the space included), in code order.
std::u32string font_characters();

// The position of the first character of text that the font has no glyph
// for, or npos when it draws them all.
size_t find_missing_glyph(std::u32string_view text);
