#include "synth/stroke_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/cpu_clones.h"
#include "mathlib/vec_math.h"

namespace {

constexpr float kTimeScale = 10.0f;    // score columns per second
constexpr float kPitchOrigin = 15.0f;  // the row whose pitch is 0
constexpr float kPitchScale = 1200.0f;
constexpr float kPi = 3.14159274f;
constexpr float kHalf = 0.5f;
constexpr float kRate = kSampleRate;  // exact in a float
constexpr float kEnvelopeWeight = 40.0f;
constexpr float kEnvelopeDivisor = 41.0f;
constexpr float kGain = 10000.0f;
constexpr float kTurn = 0.01f;
constexpr int kBlock = 256;  // samples per pass of add_block

struct EndPoint {
  float t;      // seconds
  float pitch;  // pitch units, positive upwards
  double rate;  // 600 * pi * pitch, radians per second
};

EndPoint map_end(float x, float y, const Mat3& turn) {
  const float seconds = static_cast<float>((static_cast<double>(x) + 1.0) / kTimeScale);
  const float pitch = static_cast<float>(static_cast<double>(kPitchOrigin) - y);
  const Vec3 turned = mat3_mul_vec3(vec3_make(seconds, pitch, 0.0f), turn);
  const double rate =
      static_cast<double>(turned.y) * kPitchScale * (static_cast<double>(kPi) * kHalf);
  return EndPoint{turned.x, turned.y, rate};
}

// Truncates toward zero and saturates, so a window that leaves the 16-bit range
// (only for strokes shorter than a sample) cannot wrap or overflow. NaN, which
// only absurdly large strokes produce, adds nothing.
int16_t to_sample(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  if (v >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(v);
}

// Sample index of a position, truncated toward zero; positions past the buffer
// give sample_count, which the caller cuts to the last sample.
int64_t sample_index(double position, int64_t sample_count) {
  if (position >= static_cast<double>(sample_count)) return sample_count;
  return static_cast<int64_t>(position);
}

// The attack envelope e <- (40 e + 1) / 41, rounded to float at every step,
// starts from 0 for every stroke, so its sequence is the same for all of them:
// it is computed once, up to the step where it stops changing. The table is
// built on first use (thread-safely, as every function-local static) and never
// changes after.
struct EnvelopeTable {
  std::vector<float> values;  // values[n] is e at the (n + 1)-th sample of a stroke
  int64_t settles_after;      // values[n] == values[settles_after] for n >= settles_after
};

const EnvelopeTable& envelope_table() {
  static const EnvelopeTable table = [] {
    EnvelopeTable t;
    float e = 0.0f;
    for (;;) {
      const float next =
          static_cast<float>((static_cast<double>(e) * kEnvelopeWeight + 1.0) / kEnvelopeDivisor);
      if (!t.values.empty() && next == e) break;
      t.values.push_back(next);
      e = next;
    }
    t.settles_after = static_cast<int64_t>(t.values.size()) - 1;
    return t;
  }();
  return table;
}

// Adds samples first .. first + count - 1 of a chirp into out[0 .. count - 1].
// e_over_d[n] is the envelope of sample first + n divided by the stroke's
// length in samples.
// The arithmetic runs in two passes per block: everything but the sine in a
// loop the compiler vectorises (divisions included, with the same IEEE results),
// then the sines.
struct Chirp {
  double rate_start, k, s1, s2, d;
};

PLUMATIDE_CPU_CLONES void add_block(const Chirp& c, int16_t* out, int64_t first, int count,
                                    const double* e_over_d) {
  double phase[kBlock];
  double window[kBlock];
  const double base = static_cast<double>(first);
  for (int n = 0; n < count; ++n) {
    const double i = base + n;  // exact: whole numbers far below 2^53
    const double since = i - c.s1;
    const double h = (since / kRate) * kHalf;
    phase[n] = h * (c.rate_start + c.k * h);
    // e * (i - S1) * (S2 - i) / D^2: 0 at both ends, e / 4 in the middle.
    window[n] = static_cast<float>(((since * e_over_d[n]) / c.d) * (c.s2 - i));
  }
  for (int n = 0; n < count; ++n) {
    const double shaped = static_cast<float>(window[n] * std::sin(phase[n]));
    const int16_t v = to_sample(shaped * kGain);
    out[n] = static_cast<int16_t>(static_cast<uint16_t>(out[n]) + static_cast<uint16_t>(v));
  }
}

}  // namespace

StrokePlan plan_stroke(float x1, float y1, float x2, float y2, int64_t sample_count) {
  StrokePlan plan{};
  const bool finite =
      std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
  if (!finite) return plan;
  const Mat3 turn = rotation_matrix(0.0f, 0.0f, kTurn);
  EndPoint start = map_end(x1, y1, turn);
  EndPoint end = map_end(x2, y2, turn);
  if (start.t == end.t || start.t < 0.0f || end.t < 0.0f) return plan;
  if (start.t > end.t) std::swap(start, end);
  plan.t_start = start.t;
  plan.t_end = end.t;
  plan.pitch_start = start.pitch;
  plan.pitch_end = end.pitch;
  plan.rate_start = start.rate;
  plan.rate_end = end.rate;
  plan.first_sample = sample_index(static_cast<double>(start.t) * kRate, sample_count);
  plan.last_sample = std::min<int64_t>(
      sample_index(static_cast<double>(end.t) * kRate, sample_count), sample_count - 1);
  plan.sounds = plan.first_sample <= plan.last_sample;
  return plan;
}

void render_stroke(float x1, float y1, float x2, float y2, std::span<int16_t> raw_samples) {
  const StrokePlan plan = plan_stroke(x1, y1, x2, y2, static_cast<int64_t>(raw_samples.size()));
  if (plan.sounds) {
    int16_t* out = raw_samples.data() + plan.first_sample;
    const double ts = plan.t_start;
    const double te = plan.t_end;
    const double k = static_cast<float>((plan.rate_end - plan.rate_start) / (te - ts));
    const double s1 = static_cast<float>(ts * kRate);
    const double s2 = static_cast<float>(te * kRate);
    const double d = static_cast<float>(te * kRate - ts * kRate);
    const Chirp chirp{plan.rate_start, k, s1, s2, d};
    const EnvelopeTable& envelope = envelope_table();
    const int64_t count = plan.last_sample - plan.first_sample + 1;
    const int64_t settles = envelope.settles_after;
    // The envelope divided by D: per sample while it rises, one value after.
    double settled[kBlock];
    std::fill_n(settled, kBlock, envelope.values[settles] / d);
    double rising[kBlock];
    for (int64_t n0 = 0; n0 < count; n0 += kBlock) {
      const int block = static_cast<int>(std::min<int64_t>(kBlock, count - n0));
      if (n0 >= settles) {
        add_block(chirp, out + n0, plan.first_sample + n0, block, settled);
        continue;
      }
      for (int n = 0; n < block; ++n) {
        rising[n] = n0 + n < settles ? envelope.values[n0 + n] / d : settled[n];
      }
      add_block(chirp, out + n0, plan.first_sample + n0, block, rising);
    }
  }
}
