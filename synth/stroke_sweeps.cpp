#include "synth/stroke_sweeps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double kPitchOrigin = 15.0;  // the row of pitch 0
constexpr double kLowRow = 14.0;       // sounds at low_hz
constexpr double kHighRow = 2.0;       // sounds at high_hz
constexpr double kSkewPerRow = 0.1;    // columns of delay per pitch unit, as the renderer's turn

struct End {
  double t;  // seconds
  double hz;
};

End place(float x, float y, const StrokePlacement& p) {
  const double pitch = kPitchOrigin - static_cast<double>(y);
  const double columns = static_cast<double>(x) + 1.0 + kSkewPerRow * pitch;
  const double hz_per_row = (p.high_hz - p.low_hz) / (kLowRow - kHighRow);
  const double hz = p.low_hz + (kLowRow - static_cast<double>(y)) * hz_per_row;
  return End{columns * p.column_seconds, std::max(0.0, hz)};
}

}  // namespace

void add_stroke_sweeps(std::span<const Stroke> strokes, const StrokePlacement& placement,
                       std::vector<float>& samples) {
  const double rate = placement.rate;
  const auto count = static_cast<int64_t>(samples.size());
  // The renderer's attack, e <- (40 e + 1) / 41 per sample at kSampleRate, as
  // a time constant so that it lasts as long at any rate.
  const double attack = -std::log(40.0 / 41.0) * kSampleRate / rate;
  for (const Stroke& s : strokes) {
    if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) ||
        !std::isfinite(s.y2))
      continue;
    End a = place(s.x1, s.y1, placement);
    End b = place(s.x2, s.y2, placement);
    if (a.t == b.t || a.t < 0.0 || b.t < 0.0) continue;
    if (a.t > b.t) std::swap(a, b);
    const double s1 = a.t * rate;
    const double s2 = b.t * rate;
    const double length = s2 - s1;
    const double sweep = (b.hz - a.hz) / (b.t - a.t);  // Hz per second
    const auto first = static_cast<int64_t>(std::ceil(s1));
    const int64_t last = std::min(static_cast<int64_t>(std::floor(s2)), count - 1);
    for (int64_t i = first; i <= last; ++i) {
      const double tau = (static_cast<double>(i) - s1) / rate;
      const double phase = 2.0 * std::numbers::pi * tau * (a.hz + 0.5 * sweep * tau);
      const double since = static_cast<double>(i) - s1;
      const double window = 4.0 * since * (s2 - static_cast<double>(i)) / (length * length);
      const double envelope = 1.0 - std::exp(-attack * static_cast<double>(i - first + 1));
      samples[static_cast<size_t>(i)] +=
          static_cast<float>(kStrokePeak * envelope * window * std::sin(phase));
    }
  }
}
