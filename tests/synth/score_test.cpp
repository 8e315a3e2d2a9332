/*
 * Checks the fixed score and the stroke font through their public calls. The score tests read
 * score_strokes, plan each stroke with plan_stroke to bound its times against the 60 s buffer, and
 * compare a shuffled render with compose_score to show that the sum does not depend on order. The
 * font tests lay out single characters with lay_out_text, measure the rows and columns their
 * strokes reach, and require every glyph to keep to its class's rows, to sound, and to differ from
 * every other. find_missing_glyph is checked for the index it returns.
 */
#include "synth/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "synth/stroke_font.h"

namespace {

// Exact float equality is enough here, because the score's coordinates are compared against whole
// numbers.
bool same_stroke(const Stroke& a, const Stroke& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST(Score, FixedStrokes) {
  const auto s = score_strokes();
  // At least 170 strokes, so that s[169] below is in range.
  ASSERT_GE(s.size(), 170u);
  EXPECT_TRUE(same_stroke(s[0], {1, 2, 1, 10}));
  EXPECT_TRUE(same_stroke(s[1], {1, 6, 6, 6}));
  EXPECT_TRUE(same_stroke(s[2], {6, 2, 6, 10}));
  // Both ends are equal here, so this stroke has no length.
  EXPECT_TRUE(same_stroke(s[169], {172, 5, 172, 5}));
  EXPECT_TRUE(same_stroke(s.back(), {581, 11, 581, 12}));
}

TEST(Score, StaysOnThePlaneAndInsideTheBuffer) {
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
  for (const Stroke& s : score_strokes()) {
    min_x = std::min({min_x, s.x1, s.x2});
    max_x = std::max({max_x, s.x1, s.x2});
    min_y = std::min({min_y, s.y1, s.y2});
    max_y = std::max({max_y, s.y1, s.y2});
    EXPECT_EQ(s.x1, static_cast<int>(s.x1));  // whole numbers only
    EXPECT_EQ(s.y2, static_cast<int>(s.y2));
    const StrokePlan plan = plan_stroke(s.x1, s.y1, s.x2, s.y2);
    // Only a stroke that sounds has times worth checking. It must start at or after 0 s and end
    // before 60 s, and its last sample must lie inside the buffer, so the score is never cut at
    // the buffer's end.
    if (plan.sounds) {
      EXPECT_GE(plan.t_start, 0.0f);
      EXPECT_LT(plan.t_end, 60.0f);
      EXPECT_LT(static_cast<double>(plan.t_end) * kSampleRate, kSampleCount);
    }
  }
  // The extremes match the first stroke (column 1, row 2) and the last stroke (column 581).
  EXPECT_EQ(min_x, 1);
  EXPECT_EQ(max_x, 581);
  EXPECT_EQ(min_y, 2);
  EXPECT_LE(max_y, 13);
}

std::vector<int16_t> render(const std::vector<Stroke>& strokes) {
  std::vector<int16_t> raw_samples(kSampleCount, 0);
  for (const Stroke& s : strokes) render_stroke(s.x1, s.y1, s.x2, s.y2, raw_samples);
  return raw_samples;
}

TEST(Score, SumDoesNotDependOnOrderAndStaysFarFromTheLimit) {
  std::vector<Stroke> strokes(score_strokes().begin(), score_strokes().end());
  std::vector<int16_t> in_order(kSampleCount, 0);
  compose_score(score_strokes(), in_order);

  std::vector<Stroke> shuffled = strokes;
  // A fixed seed of 7 makes the shuffle the same on every run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  EXPECT_EQ(render(shuffled), in_order);

  int peak = 0;
  for (int16_t v : in_order) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 1000);
  // The peak found through std::abs must stay between 1000 and 9000.
  EXPECT_LT(peak, 9000);  // so the 16-bit wrap-around never happens in the score
}

// Where a glyph's strokes reach, drawn alone: columns from the glyph's first
// column (the line starts at column 1), rows of the plane.
struct Reach {
  // The sentinels are overwritten by the first stroke, so a glyph without strokes keeps these
  // values and fails any check of its reach.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
};

Reach reach_of(char32_t ch) {
  Reach r;
  for (const Stroke& s : lay_out_text(std::u32string(1, ch)).strokes) {
    // Subtracting 1 turns the plane's columns into columns counted from the glyph's own first
    // column, since the laid-out line starts at column 1.
    r.left = std::min({r.left, s.x1 - 1, s.x2 - 1});
    r.right = std::max({r.right, s.x1 - 1, s.x2 - 1});
    r.top = std::min({r.top, s.y1, s.y2});
    r.bottom = std::max({r.bottom, s.y1, s.y2});
  }
  return r;
}

// Every glyph keeps to its class's rows (capitals and tall letters 2..10,
// lower-case bodies 5..10, descenders to 12, marks on rows 2..3 above a
// capital moved down to row 4), inside the score's rows and 6 columns.
TEST(Font, EveryGlyphKeepsToItsMetrics) {
  struct Class {
    std::u32string chars;
    float top, bottom;
  } classes[] = {
      {U"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789\u00C6\u00D0\u00D8\u00DE\u00DF", 2, 10},
      {U"Q", 2, 11},
      {U"bdfhiklt!?&%", 2, 10},
      {U"acemnorsuvwxz\u00E6\u00F8", 5, 10},
      {U"gpqy", 5, 12},
      {U"j\u00FE\u00FD\u00FF|", 2, 12},
      {U"_", 12, 12},
      {U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE"
       U"\u00CF\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D9\u00DA\u00DB\u00DC\u00DD",
       2, 10},
      {U"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE"
       U"\u00EF\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC",
       2, 10},
      {U"\u00C7", 2, 12},
      {U"\u00E7", 5, 12},
  };
  for (const Class& c : classes) {
    for (char32_t ch : c.chars) {
      const Reach r = reach_of(ch);
      EXPECT_EQ(r.top, c.top) << "U+" << std::hex << static_cast<unsigned>(ch);
      EXPECT_EQ(r.bottom, c.bottom) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
  }
  // Marks above: on rows 2..3, the letter below from row 4 (capitals) or 5 down.
  for (char32_t ch = 0xC0; ch <= 0xFF; ++ch) {
    // Ç and ç reach below the line, so they are skipped, as is any character without a glyph
    // (find_missing_glyph returns 0 for it).
    if (ch == 0xC7 || ch == 0xE7 || find_missing_glyph(std::u32string(1, ch)) == 0) continue;
    for (const Stroke& s : lay_out_text(std::u32string(1, ch)).strokes) {
      // Each stroke must lie wholly within rows 2..3 (the mark) or wholly from row 4 down (the
      // body). A stroke crossing between the two fails, unless the character is one of the listed
      // letters.
      const bool mark = s.y1 <= 3 && s.y2 <= 3;
      const bool body = s.y1 >= 4 && s.y2 >= 4;
      const bool tall = ch == 0xD0 || ch == 0xDE || ch == 0xDF || ch == 0xF0 || ch == 0xFE ||
                        ch == 0xC6 || ch == 0xD8;  // no mark: drawn like their base
      EXPECT_TRUE(mark || body || tall) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
  }
  for (char32_t ch : font_characters()) {
    // The space has no strokes and would keep the sentinel reach.
    if (ch == U' ') continue;
    const Reach r = reach_of(ch);
    EXPECT_GE(r.left, 0) << "U+" << std::hex << static_cast<unsigned>(ch);
    EXPECT_LE(r.right, 6) << "U+" << std::hex << static_cast<unsigned>(ch);
    EXPECT_GE(r.top, 2) << "U+" << std::hex << static_cast<unsigned>(ch);
    EXPECT_LE(r.bottom, 12) << "U+" << std::hex << static_cast<unsigned>(ch);
  }
}

// All printable ASCII and the Latin-1 letters are there, each sounds, and no
// two glyphs are drawn alike.
TEST(Font, DrawsEveryCharacterItPromisesAndEachOneDifferently) {
  std::u32string wanted;
  for (char32_t ch = 0x20; ch < 0x7F; ++ch) wanted += ch;
  // All of 0xC0..0xFF except 0xD7 and 0xF7, which find_missing_glyph reports as missing in the
  // cases further down.
  for (char32_t ch = 0xC0; ch <= 0xFF; ++ch)
    if (ch != 0xD7 && ch != 0xF7) wanted += ch;
  EXPECT_EQ(find_missing_glyph(wanted), std::u32string::npos);

  std::vector<std::vector<std::array<float, 4>>> drawings;
  for (char32_t ch : font_characters()) {
    if (ch == U' ') continue;
    std::vector<std::array<float, 4>> strokes;
    bool sounds = false;
    for (const Stroke& s : lay_out_text(std::u32string(1, ch)).strokes) {
      // A stroke sounds the same drawn either way.
      strokes.push_back(s.x1 < s.x2 || (s.x1 == s.x2 && s.y1 <= s.y2)
                            ? std::array<float, 4>{s.x1, s.y1, s.x2, s.y2}
                            : std::array<float, 4>{s.x2, s.y2, s.x1, s.y1});
      sounds = sounds || plan_stroke(s.x1, s.y1, s.x2, s.y2).sounds;
    }
    // Sorting makes the comparison ignore the order in which a glyph's strokes are listed.
    std::sort(strokes.begin(), strokes.end());
    // U+00B7 is the one glyph allowed to make no sound.
    EXPECT_TRUE(sounds || ch == U'\u00B7') << "U+" << std::hex << static_cast<unsigned>(ch);
    for (size_t i = 0; i < drawings.size(); ++i)
      EXPECT_NE(drawings[i], strokes) << "U+" << std::hex << static_cast<unsigned>(ch)
                                      << " looks like character " << std::dec << i;
    drawings.push_back(strokes);
  }
}

TEST(Font, NamesTheFirstCharacterItHasNoGlyphFor) {
  struct Case {
    std::u32string text;
    size_t missing;
  } cases[] = {{U"", std::u32string::npos},          {U"Ab c!", std::u32string::npos},
               {U"caf\u0101", 3},                     {U"\t", 0},
               {U"a\u00D7b", 1},                      {U"\u00A0", 0},
               {U"x\U0001F600", 1}};
  for (const Case& c : cases) EXPECT_EQ(find_missing_glyph(c.text), c.missing);
}

}  // namespace
