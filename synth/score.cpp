#include "synth/score.h"

#include <cstdlib>
#include <vector>

namespace {

// Font metrics, in score rows (a row is 150 Hz; smaller rows sound higher):
//   2      top of capitals and tall letters; 2..3 holds dots and accents
//   5      top of the lower-case bodies (x-height)
//   7      the usual height of inner bars
//   10     baseline
//   11, 12 descenders
// A glyph is drawn from column 0 of its own; its width is its largest column.
// Curves turn corners with one-column, one-row diagonals.
//
// Each glyph is a list of pen paths separated by ';'. A path is a list of
// "column,row" points joined by straight strokes. A path of one point is a
// stroke of no length: it has no duration and so sounds as silence.
struct Glyph {
  char32_t ch;
  const char* paths;
};

constexpr Glyph kFont[] = {
    {U'H', "0,2 0,10; 0,6 5,6; 5,2 5,10"},
    {U'a', "0,6 1,5 3,5 4,6 4,10; 4,7 1,7 0,8 0,9 1,10 3,10 4,9"},
    {U'b', "0,2 0,10; 0,6 1,5 3,5 4,6 4,9 3,10 1,10 0,9"},
    {U'c', "4,6 3,5 1,5 0,6 0,9 1,10 3,10 4,9"},
    {U'd', "4,6 3,5 1,5 0,6 0,9 1,10 3,10 4,9; 4,2 4,10"},
    {U'e', "0,7 4,7 4,6 3,5 1,5 0,6 0,9 1,10 3,10 4,9"},
    {U'f', "3,2 2,2 1,3 1,10; 0,5 3,5"},
    {U'g', "4,6 3,5 1,5 0,6 0,9 1,10 3,10 4,9; 4,5 4,11 3,12 1,12 0,11"},
    {U'h', "0,2 0,10; 0,6 1,5 3,5 4,6 4,10"},
    {U'i', "0,2 0,3; 0,5 0,10"},
    {U'j', "2,2 2,3; 2,5 2,11 1,12 0,12"},
    {U'k', "0,2 0,10; 3,5 0,8; 1,7 4,10"},
    {U'l', "0,2 0,10"},
    {U'm', "0,5 0,10; 0,6 1,5 2,5 3,6 3,10; 3,6 4,5 5,5 6,6 6,10"},
    {U'n', "0,5 0,10; 0,6 1,5 3,5 4,6 4,10"},
    {U'o', "1,5 3,5 4,6 4,9 3,10 1,10 0,9 0,6 1,5"},
    {U'p', "0,5 0,12; 0,6 1,5 3,5 4,6 4,9 3,10 1,10 0,9"},
    {U'q', "4,6 3,5 1,5 0,6 0,9 1,10 3,10 4,9; 4,5 4,12"},
    {U'r', "0,5 0,10; 0,7 2,5 3,5 4,6"},
    {U's', "4,6 3,5 1,5 0,6 1,7 3,8 4,9 3,10 1,10 0,9"},
    {U't', "1,2 1,9 2,10 3,10; 0,5 3,5"},
    {U'u', "0,5 0,9 1,10 3,10 4,9; 4,5 4,10"},
    {U'v', "0,5 2,10 4,5"},
    {U'w', "0,5 1,10 2,7 3,10 4,5"},
    {U'x', "0,5 4,10; 4,5 0,10"},
    {U'y', "0,5 0,9 1,10 3,10 4,9; 4,5 4,11 3,12 1,12 0,11"},
    {U'z', "0,5 4,5 0,10 4,10"},
    {U',', "0,9 0,11"},
    {U'.', "0,9 0,10"},
    {U'!', "0,2 0,7; 0,9 0,10"},
    {U'I', "0,2 0,10"},
    // A raised point between the two halves of the line: a silent pause.
    {U'\u00B7', "0,5"},
    // A quill, the closing mark: feather, shaft, and the nib touching down last.
    {U'\u2712', "1,2 3,2 4,3 4,5 3,7 2,8 1,7 0,5 0,3 1,2; 2,8 4,10 4,11; 4,11 4,12"},
};

constexpr std::u32string_view kText =
    U"Hello viewer, see a plume of sound \u00B7 each stroke in this text is one sine sweep, "
    U"and your terminal reads it in colours \u2712";

constexpr int kFirstColumn = 1;
constexpr int kGlyphGap = 2;  // next glyph starts this many columns after the last one's end
constexpr int kWordGap = 5;   // next word likewise

const Glyph& find_glyph(char32_t ch) {
  for (const Glyph& g : kFont) {
    if (g.ch == ch) return g;
  }
  std::abort();  // the text uses only characters of the font; a test checks it
}

struct Point {
  int x, y;
};

// Parses one glyph into its pen paths.
std::vector<std::vector<Point>> parse_paths(const char* text) {
  std::vector<std::vector<Point>> paths(1);
  const char* p = text;
  while (*p != '\0') {
    if (*p == ';') {
      paths.emplace_back();
      ++p;
    } else if (*p == ' ') {
      ++p;
    } else {
      char* end = nullptr;
      const long x = std::strtol(p, &end, 10);
      const long y = std::strtol(end + 1, &end, 10);  // skips the comma
      paths.back().push_back(Point{static_cast<int>(x), static_cast<int>(y)});
      p = end;
    }
  }
  return paths;
}

std::vector<Stroke> lay_out(std::u32string_view text) {
  std::vector<Stroke> strokes;
  int column = kFirstColumn;
  int last_column = column;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U' ') {
      column = last_column + kWordGap;
      continue;
    }
    int width = 0;
    for (const auto& path : parse_paths(find_glyph(text[i]).paths)) {
      auto stroke_to = [&](Point a, Point b) {
        strokes.push_back(Stroke{static_cast<float>(column + a.x), static_cast<float>(a.y),
                                 static_cast<float>(column + b.x), static_cast<float>(b.y)});
      };
      if (path.size() == 1) stroke_to(path[0], path[0]);
      for (size_t k = 0; k < path.size(); ++k) {
        if (k > 0) stroke_to(path[k - 1], path[k]);
        width = std::max(width, path[k].x);
      }
    }
    last_column = column + width;
    column = last_column + kGlyphGap;
  }
  return strokes;
}

}  // namespace

std::u32string_view score_text() {
  return kText;
}

std::span<const Stroke> score_strokes() {
  static const std::vector<Stroke> strokes = lay_out(kText);
  return strokes;
}

void compose_score() {
  for (const Stroke& s : score_strokes()) render_stroke(s.x1, s.y1, s.x2, s.y2);
}
