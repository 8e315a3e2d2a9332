#include "synth/stroke_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// 60 seconds of raw samples, all zero.
std::vector<int16_t> silence() {
  return std::vector<int16_t>(kSampleCount, 0);
}

void render(Stroke s, std::vector<int16_t>& raw_samples) {
  render_stroke(s.x1, s.y1, s.x2, s.y2, raw_samples);
}

std::vector<int16_t> render_alone(Stroke s) {
  std::vector<int16_t> raw_samples = silence();
  render(s, raw_samples);
  return raw_samples;
}

bool all_zero(const std::vector<int16_t>& s) {
  return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
}

// The frequency around a sample, from the zero crossings of the written samples
// within +-w samples. Samples truncated to 0 near a crossing are stepped over.
double frequency_near(const std::vector<int16_t>& s, int64_t centre, int64_t w) {
  int crossings = 0;
  double first = -1, last = -1;
  int64_t prev = -1;  // last sample that was not 0
  for (int64_t i = centre - w; i <= centre + w; ++i) {
    if (s[i] == 0) continue;
    if (prev >= 0 && (s[prev] < 0) != (s[i] < 0)) {
      const double at = prev + (i - prev) * static_cast<double>(s[prev]) / (s[prev] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
    prev = i;
  }
  return (crossings - 1) / 2.0 / ((last - first) / kSampleRate);
}

TEST(StrokeRenderer, WorkedStrokes) {
  struct Case {
    Stroke stroke;
    int64_t first, last;
    double hz_start, hz_end;
  } cases[] = {
      // A vertical stroke sounds as a rising sweep from its lower to its upper end.
      {{1, 2, 1, 10}, 11024, 14552, 749.7, 1949.6},
      {{1, 6, 6, 6}, 12788, 34837, 1349.6, 1348.9},
  };
  for (const Case& c : cases) {
    const StrokePlan plan = plan_stroke(c.stroke.x1, c.stroke.y1, c.stroke.x2, c.stroke.y2);
    ASSERT_TRUE(plan.sounds);
    EXPECT_EQ(plan.first_sample, c.first);
    EXPECT_EQ(plan.last_sample, c.last);
    EXPECT_NEAR(plan.pitch_start * 150.0, c.hz_start, 0.1);
    EXPECT_NEAR(plan.pitch_end * 150.0, c.hz_end, 0.1);

    // Measured from the samples, a few hundred samples in from each end.
    const std::vector<int16_t> s = render_alone(c.stroke);
    const int64_t len = c.last - c.first;
    const int64_t w = std::min<int64_t>(200, len / 8);
    const double slope = (c.hz_end - c.hz_start) / len;
    const int64_t a = c.first + 2 * w, b = c.last - 2 * w;
    EXPECT_NEAR(frequency_near(s, a, w), c.hz_start + slope * (a - c.first), 15.0);
    EXPECT_NEAR(frequency_near(s, b, w), c.hz_start + slope * (b - c.first), 15.0);
    // Nothing outside the planned range.
    EXPECT_TRUE(std::all_of(s.begin(), s.begin() + c.first, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(s.begin() + c.last + 1, s.end(), [](int16_t v) { return v == 0; }));
  }
}

TEST(StrokeRenderer, ReversedStrokeWritesTheSameSamples) {
  const Stroke strokes[] = {{1, 2, 1, 10}, {1, 6, 6, 6}, {10, 5, 11, 6}, {40, 10, 38, 5}};
  for (const Stroke& s : strokes) {
    EXPECT_EQ(render_alone(s), render_alone({s.x2, s.y2, s.x1, s.y1}));
  }
}

TEST(StrokeRenderer, StrokesThatWriteNothing) {
  const Stroke strokes[] = {
      {172, 5, 172, 5},     // both ends equal
      {-3, 2, -3, 10},      // an end before 0 s
      {-30, 5, 3, 5},       // the first end before 0 s
      {NAN, 5, 3, 5},       // not a number
      {3, 5, INFINITY, 5},  // not finite
      {700, 5, 705, 5},     // wholly after the buffer
  };
  for (const Stroke& s : strokes) {
    EXPECT_TRUE(all_zero(render_alone(s))) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
  }
}

TEST(StrokeRenderer, EnvelopeStartsAfreshForEveryStroke) {
  const Stroke a{1, 6, 6, 6}, b{8, 5, 12, 9};
  const std::vector<int16_t> b_alone = render_alone(b);
  std::vector<int16_t> both = silence();
  render(a, both);
  const std::vector<int16_t> a_alone = both;
  render(b, both);
  for (size_t i = 0; i < both.size(); ++i) {
    ASSERT_EQ(both[i], static_cast<int16_t>(a_alone[i] + b_alone[i])) << i;
  }
}

TEST(StrokeRenderer, StrokeReachingPastTheBufferIsCut) {
  // Column 598 sounds at 59.9 s; the stroke runs on to 60.4 s.
  const StrokePlan plan = plan_stroke(598, 5, 603, 5);
  ASSERT_TRUE(plan.sounds);
  EXPECT_EQ(plan.last_sample, kSampleCount - 1);
  const std::vector<int16_t> s = render_alone({598, 5, 603, 5});  // ASan guards the bound
  EXPECT_NE(*std::max_element(s.end() - 2000, s.end()), 0);

  // A shorter buffer cuts the stroke at its own end, sample for sample the same.
  const Stroke st{1, 6, 6, 6};  // samples 12788 to 34837
  std::vector<int16_t> short_buffer(20000, 0);
  render(st, short_buffer);
  const std::vector<int16_t> whole = render_alone(st);
  EXPECT_TRUE(std::equal(short_buffer.begin(), short_buffer.end(), whole.begin()));
  EXPECT_NE(*std::max_element(short_buffer.end() - 200, short_buffer.end()), 0);
}

TEST(StrokeRenderer, StrokeShorterThanOneSampleSaturates) {
  // A vertical stroke 1/65536 of a row long spans well under one sample.
  const float y2 = 5.0f + 1.0f / 65536;
  const StrokePlan plan = plan_stroke(0, 5, 0, y2);
  ASSERT_TRUE(plan.sounds);
  ASSERT_LT((plan.t_end - plan.t_start) * kSampleRate, 1.0);
  const std::vector<int16_t> s = render_alone({0, 5, 0, y2});
  const int16_t first = s[plan.first_sample];
  EXPECT_TRUE(first == 32767 || first == -32768) << first;
}

TEST(StrokeRenderer, AdditionWrapsAroundAt16Bits) {
  const Stroke st{1, 6, 6, 6};
  const std::vector<int16_t> alone = render_alone(st);
  std::vector<int16_t> raw_samples(kSampleCount, int16_t{32000});
  render(st, raw_samples);
  int wrapped = 0;
  for (size_t i = 0; i < alone.size(); ++i) {
    ASSERT_EQ(raw_samples[i], static_cast<int16_t>(static_cast<uint16_t>(32000 + alone[i])));
    if (raw_samples[i] < 0) ++wrapped;
  }
  EXPECT_GT(wrapped, 0);
}

}  // namespace
