#include "synth/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "synth/sample_buffers.h"

namespace {

bool same_stroke(const Stroke& a, const Stroke& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST(Score, FixedStrokes) {
  const auto s = score_strokes();
  ASSERT_GE(s.size(), 170u);
  EXPECT_TRUE(same_stroke(s[0], {1, 2, 1, 10}));
  EXPECT_TRUE(same_stroke(s[1], {1, 6, 6, 6}));
  EXPECT_TRUE(same_stroke(s[2], {6, 2, 6, 10}));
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
    if (plan.sounds) {
      EXPECT_GE(plan.t_start, 0.0f);
      EXPECT_LT(plan.t_end, 60.0f);
      EXPECT_LT(static_cast<double>(plan.t_end) * kSampleRate, kSampleCount);
    }
  }
  EXPECT_EQ(min_x, 1);
  EXPECT_EQ(max_x, 581);
  EXPECT_EQ(min_y, 2);
  EXPECT_LE(max_y, 13);
}

void fresh_buffers() {
  std::string error;
  ASSERT_TRUE(allocate_sample_buffers(error)) << error;
}

std::vector<int16_t> render(const std::vector<Stroke>& strokes) {
  fresh_buffers();
  for (const Stroke& s : strokes) render_stroke(s.x1, s.y1, s.x2, s.y2);
  return {raw_samples, raw_samples + kSampleCount};
}

TEST(Score, SumDoesNotDependOnOrderAndStaysFarFromTheLimit) {
  std::vector<Stroke> strokes(score_strokes().begin(), score_strokes().end());
  fresh_buffers();
  compose_score();
  const std::vector<int16_t> in_order(raw_samples, raw_samples + kSampleCount);

  std::vector<Stroke> shuffled = strokes;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  EXPECT_EQ(render(shuffled), in_order);

  int peak = 0;
  for (int16_t v : in_order) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 9000);  // so the 16-bit wrap-around never happens in the piece
}

}  // namespace
