// An independent, deliberately plain reference of the stroke arithmetic and of
// the smoothing filter, written step by step from their definitions with none
// of the renderer's organisation (no plan, no envelope table, no blocks, no
// vectorised set-up). Whole sample ranges of the real code must equal it
// exactly, so a wrong formula shows even where a hash of our own output would
// have been recorded from the fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "synth/sample_buffers.h"
#include "synth/score.h"
#include "synth/smoothing_filter.h"
#include "synth/stroke_renderer.h"

namespace {

// Adds one stroke into samples, each step as written: 64-bit intermediates,
// rounded to 32 bits where the step says so.
void reference_stroke(float x1, float y1, float x2, float y2, std::vector<int16_t>& samples) {
  // 1. The turn by 0.01 rad: rows (c, s, 0), (-s, c, 0), (0, 0, 1), as floats.
  const float angle = 0.01f;
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  const double pi = static_cast<double>(3.14159274f);

  // 2. Both end points: seconds and pitch units, turned, then the rate parameter.
  struct End {
    float t, u;
    double p;
  };
  const auto map = [&](float x, float y) {
    const float X = static_cast<float>((static_cast<double>(x) + 1.0) / 10.0);
    const float Y = static_cast<float>(15.0 - static_cast<double>(y));
    End e;
    e.t = static_cast<float>(static_cast<double>(c) * X + static_cast<double>(s) * Y + 0.0 * 0.0);
    e.u = static_cast<float>(-static_cast<double>(s) * X + static_cast<double>(c) * Y + 0.0 * 0.0);
    e.p = static_cast<double>(e.u) * 1200.0 * (pi * 0.5);
    return e;
  };
  End a = map(x1, y1);
  End b = map(x2, y2);

  // 3. Equal times, or an end before 0 s: nothing.
  if (a.t == b.t || a.t < 0.0f || b.t < 0.0f) return;
  // 4. The earlier end first.
  if (a.t > b.t) std::swap(a, b);

  // 5. Set-up.
  const float K = static_cast<float>((b.p - a.p) / (static_cast<double>(b.t) - a.t));
  const float S1 = static_cast<float>(static_cast<double>(a.t) * 44100.0);
  const float S2 = static_cast<float>(static_cast<double>(b.t) * 44100.0);
  const float D =
      static_cast<float>(static_cast<double>(b.t) * 44100.0 - static_cast<double>(a.t) * 44100.0);
  const int32_t iS = static_cast<int32_t>(static_cast<double>(a.t) * 44100.0);
  const int32_t iE = static_cast<int32_t>(static_cast<double>(b.t) * 44100.0);
  if (iE < iS) return;

  // 6. Every sample from iS to iE.
  float envelope = 0.0f;
  for (int32_t i = iS; i <= iE; ++i) {
    envelope = static_cast<float>((static_cast<double>(envelope) * 40.0 + 1.0) / 41.0);
    const double h = ((i - static_cast<double>(S1)) / 44100.0) * 0.5;
    const double phi = h * (a.p + static_cast<double>(K) * h);
    const float A = static_cast<float>(
        (((i - static_cast<double>(S1)) * (static_cast<double>(envelope) / D)) / D) *
        (static_cast<double>(S2) - i));
    const float shaped = static_cast<float>(static_cast<double>(A) * std::sin(phi));
    const int16_t v = static_cast<int16_t>(static_cast<double>(shaped) * 10000.0);
    samples[static_cast<size_t>(i)] =
        static_cast<int16_t>(static_cast<uint16_t>(samples[static_cast<size_t>(i)] + v));
  }
}

// y <- (x + 5 y) / 6 over the even samples, y never rounded, each output
// truncated toward zero; the odd samples stay 0.
std::vector<int16_t> reference_filter(const int16_t* raw) {
  std::vector<int16_t> out(kSampleCount, 0);
  double y = 0.0;
  for (int n = 0; n < kSampleCount; n += 2) {
    y = (static_cast<double>(raw[n]) + 5.0 * y) / 6.0;
    out[static_cast<size_t>(n)] = static_cast<int16_t>(y);
  }
  return out;
}

// The first index where two sample ranges differ, or -1.
long first_difference(const int16_t* got, const std::vector<int16_t>& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) return static_cast<long>(i);
  }
  return -1;
}

TEST(Reference, StrokesEqualTheStepByStepArithmeticSampleForSample) {
  const Stroke strokes[] = {
      {1, 2, 1, 10},      // the first stroke: vertical, drawn downwards
      {1, 6, 6, 6},       // horizontal
      {13, 6, 12, 5},     // a one-by-one diagonal, drawn right to left
      {20, 5, 22, 10},    // two columns, five rows
      {40, 10, 43, 7},    // three and three, rising
      {581, 11, 581, 12}  // the last stroke of the score
  };
  for (const Stroke& st : strokes) {
    SCOPED_TRACE(testing::Message()
                 << "(" << st.x1 << "," << st.y1 << ")-(" << st.x2 << "," << st.y2 << ")");
    std::vector<int16_t> raw_samples(kSampleCount, 0);
    render_stroke(st.x1, st.y1, st.x2, st.y2, raw_samples);
    std::vector<int16_t> want(kSampleCount, 0);
    reference_stroke(st.x1, st.y1, st.x2, st.y2, want);
    long written = 0;
    for (int16_t v : want) written += v != 0;
    EXPECT_GT(written, 400) << "the reference wrote the stroke";
    EXPECT_EQ(first_difference(raw_samples.data(), want), -1);
  }
}

TEST(Reference, TheWholeScoreAndTheFilterEqualTheReference) {
  // Overlapping strokes add with wrap-around, so the score is also checked
  // as a whole: every stroke through the reference, then the reference filter.
  std::string error;
  SampleBuffers buffers;
  ASSERT_TRUE(buffers.allocate(error)) << error;
  compose_score(score_strokes(), buffers.raw_samples());
  std::vector<int16_t> raw(kSampleCount, 0);
  for (const Stroke& st : score_strokes()) reference_stroke(st.x1, st.y1, st.x2, st.y2, raw);
  EXPECT_EQ(first_difference(buffers.raw_samples().data(), raw), -1);

  smooth_samples(buffers.raw_samples(), buffers.wav_image());
  EXPECT_EQ(first_difference(buffers.wav_image().samples, reference_filter(raw.data())), -1);
}

}  // namespace
