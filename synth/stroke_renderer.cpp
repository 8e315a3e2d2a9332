#include "synth/stroke_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mathlib/vec_math.h"

int16_t raw_samples[kSampleCount];
float stroke_envelope = 0.0f;

namespace {

constexpr float kTimeScale = 10.0f;    // score columns per second
constexpr float kPitchOrigin = 15.0f;  // the row whose pitch is 0
constexpr float kPitchScale = 1200.0f;
constexpr float kPi = 3.14159274f;
constexpr float kHalf = 0.5f;
constexpr float kRate = 44100.0f;
constexpr float kEnvelopeWeight = 40.0f;
constexpr float kEnvelopeDivisor = 41.0f;
constexpr float kGain = 10000.0f;
constexpr float kTurn = 0.01f;

struct EndPoint {
  float t;   // seconds
  double p;  // rate parameter, 600 * pi * pitch units, radians per second
};

EndPoint map_end(float x, float y, const Mat3& turn) {
  const float seconds = static_cast<float>((static_cast<double>(x) + 1.0) / kTimeScale);
  const float pitch = static_cast<float>(static_cast<double>(kPitchOrigin) - y);
  const Vec3 turned = mat3_mul_vec3(vec3_make(seconds, pitch, 0.0f), turn);
  const double rate =
      static_cast<double>(turned.y) * kPitchScale * (static_cast<double>(kPi) * kHalf);
  return EndPoint{turned.x, rate};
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

// Sample index of a time, truncated toward zero, limited to the buffer.
int64_t sample_index(double position) {
  if (position >= static_cast<double>(kSampleCount)) return kSampleCount;
  return static_cast<int64_t>(position);
}

void add_chirp(const EndPoint& start, const EndPoint& end) {
  const double ts = start.t;
  const double te = end.t;
  const double k = static_cast<float>((end.p - start.p) / (te - ts));
  const double s1 = static_cast<float>(ts * kRate);
  const double s2 = static_cast<float>(te * kRate);
  const double d = static_cast<float>(te * kRate - ts * kRate);
  const int64_t first = sample_index(ts * kRate);
  const int64_t last = std::min<int64_t>(sample_index(te * kRate), kSampleCount - 1);
  for (int64_t i = first; i <= last; ++i) {
    stroke_envelope = static_cast<float>(
        (static_cast<double>(stroke_envelope) * kEnvelopeWeight + 1.0) / kEnvelopeDivisor);
    const double e = stroke_envelope;
    const double since = static_cast<double>(i) - s1;
    const double h = (since / kRate) * kHalf;
    const double phase = h * (start.p + k * h);
    const double window = static_cast<float>(((since * (e / d)) / d) * (s2 - static_cast<double>(i)));
    const double shaped = static_cast<float>(window * std::sin(phase));
    const int16_t v = to_sample(shaped * kGain);
    raw_samples[i] = static_cast<int16_t>(static_cast<uint16_t>(raw_samples[i]) +
                                          static_cast<uint16_t>(v));
  }
}

}  // namespace

void render_stroke(float x1, float y1, float x2, float y2) {
  const Mat3 turn = rotation_matrix(0.0f, 0.0f, kTurn);
  const bool finite =
      std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
  if (finite) {
    const EndPoint a = map_end(x1, y1, turn);
    const EndPoint b = map_end(x2, y2, turn);
    if (!(a.t == b.t) && !(a.t < 0.0f) && !(b.t < 0.0f)) {
      if (a.t > b.t) {
        add_chirp(b, a);
      } else {
        add_chirp(a, b);
      }
    }
  }
  stroke_envelope = 0.0f;
}
