#include "synth/stroke_font.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>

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
    // Punctuation and symbols.
    {U'!', "0,2 0,7; 0,9 0,10"},
    {U'"', "0,2 0,4; 2,2 2,4"},
    {U'#', "1,3 1,10; 3,3 3,10; 0,5 4,5; 0,8 4,8"},
    {U'$', "4,4 3,3 1,3 0,4 0,5 1,6 3,6 4,7 4,8 3,9 1,9 0,8; 2,2 2,10"},
    {U'%', "0,10 4,2; 0,2 1,2 1,4 0,4 0,2; 3,8 4,8 4,10 3,10 3,8"},
    {U'&', "4,10 1,5 1,3 2,2 3,3 3,4 0,7 0,9 1,10 2,10 4,7"},
    {U'\'', "0,2 0,4"},
    {U'(', "2,2 1,3 0,5 0,8 1,10 2,11"},
    {U')', "0,2 1,3 2,5 2,8 1,10 0,11"},
    {U'*', "2,3 2,7; 0,4 4,6; 0,6 4,4"},
    {U'+', "2,5 2,9; 0,7 4,7"},
    {U',', "0,9 0,11"},
    {U'-', "0,7 3,7"},
    {U'.', "0,9 0,10"},
    {U'/', "0,10 4,2"},
    {U':', "0,5 0,6; 0,9 0,10"},
    {U';', "0,5 0,6; 0,9 0,11"},
    {U'<', "4,4 0,7 4,10"},
    {U'=', "0,6 4,6; 0,8 4,8"},
    {U'>', "0,4 4,7 0,10"},
    {U'?', "0,3 1,2 3,2 4,3 4,5 2,7 2,8; 2,9 2,10"},
    {U'@', "3,7 3,5 2,5 1,6 1,7 2,8 4,8 5,7 5,3 4,2 1,2 0,3 0,9 1,10 4,10"},
    {U'[', "2,2 0,2 0,11 2,11"},
    {U'\\', "0,2 4,10"},
    {U']', "0,2 2,2 2,11 0,11"},
    {U'^', "0,4 2,2 4,4"},
    {U'_', "0,12 4,12"},
    {U'`', "0,2 1,3"},
    {U'{', "3,2 2,2 1,3 1,6 0,7 1,8 1,10 2,11 3,11"},
    {U'|', "0,2 0,12"},
    {U'}', "0,2 1,2 2,3 2,6 3,7 2,8 2,10 1,11 0,11"},
    {U'~', "0,7 1,6 2,7 3,8 4,7"},
    // Digits: capital height, one column narrower where they could pass for letters.
    {U'0', "1,2 2,2 3,3 3,9 2,10 1,10 0,9 0,3 1,2"},
    {U'1', "0,4 2,2 2,10; 0,10 4,10"},
    {U'2', "0,3 1,2 3,2 4,3 4,5 0,10 4,10"},
    {U'3', "0,3 1,2 3,2 4,3 4,5 3,6 1,6; 3,6 4,7 4,9 3,10 1,10 0,9"},
    {U'4', "3,10 3,2 0,7 4,7"},
    {U'5', "4,2 0,2 0,6 3,6 4,7 4,9 3,10 1,10 0,9"},
    {U'6', "4,3 3,2 1,2 0,3 0,9 1,10 3,10 4,9 4,7 3,6 0,6"},
    {U'7', "0,2 4,2 1,10"},
    {U'8', "1,6 0,5 0,3 1,2 3,2 4,3 4,5 3,6 1,6 0,7 0,9 1,10 3,10 4,9 4,7 3,6"},
    {U'9', "4,6 1,6 0,5 0,3 1,2 3,2 4,3 4,9 3,10 1,10 0,9"},
    // Capitals.
    {U'A', "0,10 2,2 4,10; 1,7 3,7"},
    {U'B', "0,2 0,10 3,10 4,9 4,7 3,6 0,6; 0,2 3,2 4,3 4,5 3,6"},
    {U'C', "4,3 3,2 1,2 0,3 0,9 1,10 3,10 4,9"},
    {U'D', "0,2 0,10 2,10 4,8 4,4 2,2 0,2"},
    {U'E', "4,2 0,2 0,10 4,10; 0,6 3,6"},
    {U'F', "4,2 0,2 0,10; 0,6 3,6"},
    {U'G', "4,3 3,2 1,2 0,3 0,9 1,10 3,10 4,9 4,7 2,7"},
    {U'H', "0,2 0,10; 0,6 5,6; 5,2 5,10"},
    {U'I', "0,2 2,2; 1,2 1,10; 0,10 2,10"},
    {U'J', "4,2 4,9 3,10 1,10 0,9"},
    {U'K', "0,2 0,10; 4,2 0,7; 1,6 4,10"},
    {U'L', "0,2 0,10 4,10"},
    {U'M', "0,10 0,2 3,6 6,2 6,10"},
    {U'N', "0,10 0,2 4,10 4,2"},
    {U'O', "1,2 3,2 4,3 4,9 3,10 1,10 0,9 0,3 1,2"},
    {U'P', "0,10 0,2 3,2 4,3 4,5 3,6 0,6"},
    {U'Q', "1,2 3,2 4,3 4,9 3,10 1,10 0,9 0,3 1,2; 2,8 4,11"},
    {U'R', "0,10 0,2 3,2 4,3 4,5 3,6 0,6; 2,6 4,10"},
    {U'S', "4,3 3,2 1,2 0,3 0,5 1,6 3,6 4,7 4,9 3,10 1,10 0,9"},
    {U'T', "0,2 4,2; 2,2 2,10"},
    {U'U', "0,2 0,9 1,10 3,10 4,9 4,2"},
    {U'V', "0,2 2,10 4,2"},
    {U'W', "0,2 1,10 3,4 5,10 6,2"},
    {U'X', "0,2 4,10; 4,2 0,10"},
    {U'Y', "0,2 2,6 4,2; 2,6 2,10"},
    {U'Z', "0,2 4,2 0,10 4,10"},
    // Lower case.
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
    // Latin-1 letters that are not a base letter with a mark.
    {U'\u00C6', "0,10 3,2 6,2; 3,2 3,10 6,10; 3,6 5,6; 1,7 3,7"},  // AE
    {U'\u00D0', "1,2 1,10 3,10 5,8 5,4 3,2 1,2; 0,6 2,6"},        // Eth
    {U'\u00D8', "1,2 3,2 4,3 4,9 3,10 1,10 0,9 0,3 1,2; 0,10 4,2"},  // O with stroke
    {U'\u00DE', "0,2 0,10; 0,4 3,4 4,5 4,7 3,8 0,8"},              // Thorn
    {U'\u00DF', "0,10 0,3 1,2 3,2 4,3 4,5 3,6 2,6; 3,6 4,7 4,9 3,10 2,10"},  // sharp s
    {U'\u00E6', "0,6 1,5 2,5 3,6 3,10; 3,7 1,7 0,8 0,9 1,10 3,10; 3,7 6,7 6,6 5,5 4,5 3,6; "
                "3,9 4,10 5,10 6,9"},                                   // ae
    {U'\u00F0', "1,5 3,5 4,6 4,9 3,10 1,10 0,9 0,6 1,5; 4,7 4,4 2,2; 2,4 4,2"},  // eth
    {U'\u00F8', "1,5 3,5 4,6 4,9 3,10 1,10 0,9 0,6 1,5; 0,10 4,5"},  // o with stroke
    {U'\u00FE', "0,2 0,12; 0,6 1,5 3,5 4,6 4,9 3,10 1,10 0,9"},     // thorn
    // A raised point between the two halves of the line: a silent pause.
    {U'\u00B7', "0,5"},
    // A quill, the closing mark: feather, shaft, and the nib touching down last.
    {U'\u2712', "1,2 3,2 4,3 4,5 3,7 2,8 1,7 0,5 0,3 1,2; 2,8 4,10 4,11; 4,11 4,12"},
};

// The marks of the accented letters, drawn on rows 2 and 3 around column 0
// (the middle of the letter below), and the cedilla under the baseline.
enum class Mark { kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kCedilla };

struct MarkShape {
  const char* paths;
  float half_width;  // columns either side of the middle
};

constexpr MarkShape mark_shape(Mark m) {
  switch (m) {
    case Mark::kGrave: return {"-1,2 1,3", 1};
    case Mark::kAcute: return {"-1,3 1,2", 1};
    case Mark::kCircumflex: return {"-1,3 0,2 1,3", 1};
    case Mark::kTilde: return {"-2,3 -1,2 1,3 2,2", 2};
    case Mark::kDiaeresis: return {"-1,2 -1,3; 1,2 1,3", 1};
    case Mark::kRing: return {"-1,2 1,2 1,3 -1,3 -1,2", 1};
    case Mark::kCedilla: return {"0,10 0,11 -1,12", 1};
  }
  return {"", 0};
}

// A Latin-1 letter drawn as a base letter and a mark. A capital under a mark
// above is drawn on rows 4 to 10 instead of 2 to 10, so the mark keeps the
// rows above it; a lower-case i loses its dot.
struct MarkedLetter {
  char32_t ch;
  char32_t base;
  Mark mark;
};

constexpr MarkedLetter kMarked[] = {
    {U'\u00C0', U'A', Mark::kGrave},     {U'\u00C1', U'A', Mark::kAcute},
    {U'\u00C2', U'A', Mark::kCircumflex}, {U'\u00C3', U'A', Mark::kTilde},
    {U'\u00C4', U'A', Mark::kDiaeresis}, {U'\u00C5', U'A', Mark::kRing},
    {U'\u00C7', U'C', Mark::kCedilla},   {U'\u00C8', U'E', Mark::kGrave},
    {U'\u00C9', U'E', Mark::kAcute},     {U'\u00CA', U'E', Mark::kCircumflex},
    {U'\u00CB', U'E', Mark::kDiaeresis}, {U'\u00CC', U'I', Mark::kGrave},
    {U'\u00CD', U'I', Mark::kAcute},     {U'\u00CE', U'I', Mark::kCircumflex},
    {U'\u00CF', U'I', Mark::kDiaeresis}, {U'\u00D1', U'N', Mark::kTilde},
    {U'\u00D2', U'O', Mark::kGrave},     {U'\u00D3', U'O', Mark::kAcute},
    {U'\u00D4', U'O', Mark::kCircumflex}, {U'\u00D5', U'O', Mark::kTilde},
    {U'\u00D6', U'O', Mark::kDiaeresis}, {U'\u00D9', U'U', Mark::kGrave},
    {U'\u00DA', U'U', Mark::kAcute},     {U'\u00DB', U'U', Mark::kCircumflex},
    {U'\u00DC', U'U', Mark::kDiaeresis}, {U'\u00DD', U'Y', Mark::kAcute},
    {U'\u00E0', U'a', Mark::kGrave},     {U'\u00E1', U'a', Mark::kAcute},
    {U'\u00E2', U'a', Mark::kCircumflex}, {U'\u00E3', U'a', Mark::kTilde},
    {U'\u00E4', U'a', Mark::kDiaeresis}, {U'\u00E5', U'a', Mark::kRing},
    {U'\u00E7', U'c', Mark::kCedilla},   {U'\u00E8', U'e', Mark::kGrave},
    {U'\u00E9', U'e', Mark::kAcute},     {U'\u00EA', U'e', Mark::kCircumflex},
    {U'\u00EB', U'e', Mark::kDiaeresis}, {U'\u00EC', U'i', Mark::kGrave},
    {U'\u00ED', U'i', Mark::kAcute},     {U'\u00EE', U'i', Mark::kCircumflex},
    {U'\u00EF', U'i', Mark::kDiaeresis}, {U'\u00F1', U'n', Mark::kTilde},
    {U'\u00F2', U'o', Mark::kGrave},     {U'\u00F3', U'o', Mark::kAcute},
    {U'\u00F4', U'o', Mark::kCircumflex}, {U'\u00F5', U'o', Mark::kTilde},
    {U'\u00F6', U'o', Mark::kDiaeresis}, {U'\u00F9', U'u', Mark::kGrave},
    {U'\u00FA', U'u', Mark::kAcute},     {U'\u00FB', U'u', Mark::kCircumflex},
    {U'\u00FC', U'u', Mark::kDiaeresis}, {U'\u00FD', U'y', Mark::kAcute},
    {U'\u00FF', U'y', Mark::kDiaeresis},
};

// Parses "column,row" points, ';' between paths; columns and rows may be
// fractional or negative (the marks are drawn around their middle).
std::vector<std::vector<GlyphPoint>> parse_paths(const char* text) {
  std::vector<std::vector<GlyphPoint>> paths(1);
  const char* p = text;
  while (*p != '\0') {
    if (*p == ';') {
      paths.emplace_back();
      ++p;
    } else if (*p == ' ') {
      ++p;
    } else {
      char* end = nullptr;
      const float x = std::strtof(p, &end);
      const float y = std::strtof(end + 1, &end);  // skips the comma
      paths.back().push_back(GlyphPoint{x, y});
      p = end;
    }
  }
  return paths;
}

GlyphOutline outline_of(const char* paths) {
  GlyphOutline o;
  o.paths = parse_paths(paths);
  for (const auto& path : o.paths)
    for (const GlyphPoint& pt : path) o.width = std::max(o.width, pt.x);
  return o;
}

// The base letter under a mark, the capitals moved down to rows 4 to 10 (a
// row r above the baseline goes to 10 - (10 - r) * 3/4) under a mark above.
GlyphOutline base_under_mark(char32_t base, Mark mark) {
  if (base == U'i') return outline_of("0,5 0,10");  // dotless
  const Glyph* glyph = std::find_if(std::begin(kFont), std::end(kFont),
                                    [&](const Glyph& g) { return g.ch == base; });
  GlyphOutline o = outline_of(glyph->paths);
  const bool capital = base >= U'A' && base <= U'Z';
  if (capital && mark != Mark::kCedilla) {
    for (auto& path : o.paths)
      for (GlyphPoint& pt : path)
        if (pt.y < 10) pt.y = 10 - (10 - pt.y) * 0.75f;
  }
  return o;
}

GlyphOutline marked_outline(const MarkedLetter& m) {
  GlyphOutline o = base_under_mark(m.base, m.mark);
  const MarkShape shape = mark_shape(m.mark);
  const float middle = o.width / 2;
  // A letter narrower than its mark moves right, so nothing reaches into the gap before it.
  const float shift = std::max(0.0f, shape.half_width - middle);
  for (auto& path : o.paths)
    for (GlyphPoint& pt : path) pt.x += shift;
  for (auto path : parse_paths(shape.paths)) {
    for (GlyphPoint& pt : path) pt.x += middle + shift;
    o.paths.push_back(std::move(path));
  }
  o.width = std::max(o.width + shift, middle + shift + shape.half_width);
  return o;
}

// Built once, on first use (thread-safely), and never changed after.
const std::map<char32_t, GlyphOutline>& font() {
  static const std::map<char32_t, GlyphOutline> outlines = [] {
    std::map<char32_t, GlyphOutline> f;
    for (const Glyph& g : kFont) f.emplace(g.ch, outline_of(g.paths));
    for (const MarkedLetter& m : kMarked) f.emplace(m.ch, marked_outline(m));
    return f;
  }();
  return outlines;
}

}  // namespace

const GlyphOutline& glyph_outline(char32_t ch) {
  return font().at(ch);
}

std::u32string font_characters() {
  std::u32string chars = U" ";
  for (const auto& [ch, outline] : font()) chars += ch;
  return chars;
}

size_t find_missing_glyph(std::u32string_view text) {
  const auto& f = font();
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != U' ' && f.find(text[i]) == f.end()) return i;
  return std::u32string_view::npos;
}
