#include "synth/smoothing_filter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFilterKeep = 5.0f;
constexpr float kFilterDivisor = 6.0f;
constexpr double kNegligible = 1e-300;

}  // namespace

void smooth_samples(std::span<const int16_t> raw_samples, const WavImage& wav_image) {
  const int16_t* raw = raw_samples.data();
  const int64_t sample_count =
      std::min(static_cast<int64_t>(raw_samples.size()), wav_image.sample_count);
  double y = 0.0;
  for (int64_t n = 0; n < sample_count; n += 2) {
    y = (static_cast<double>(raw[n]) + kFilterKeep * y) / kFilterDivisor;
    // In silence y decays towards 0 through subnormal numbers, which cost the
    // processor a hundred times more. Below 1e-300 it cannot change any output:
    // it truncates to 0, and the next non-zero input (at least 1) absorbs 5y
    // whole when it is added. So it is set to 0 there, with identical results.
    if (std::fabs(y) < kNegligible) y = 0.0;
    wav_image.samples[n] = static_cast<int16_t>(y);  // truncates toward zero; |y| <= 32768
  }
}
