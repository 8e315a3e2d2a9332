#include "player/sound/spectrum_analyzer.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>

namespace {
// A periodic Hann window sums to kWindow / 2; a sine of amplitude A centred in
// a band then reads A * kWindow / 4 there. This makes it read A.
constexpr float kScale = 4.0f / SpectrumAnalyzer::kWindow;
}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer(float gain)
    : in_(fftwf_alloc_real(kWindow)),
      out_(fftwf_alloc_complex(kWindow / 2 + 1)),
      plan_(fftwf_plan_dft_r2c_1d(kWindow, in_, static_cast<fftwf_complex*>(out_), FFTW_ESTIMATE)) {
  for (int n = 0; n < kWindow; ++n) {
    window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kWindow));
  }
  for (float& b : bands_) b = 0.0f;
  scale_ = kScale * gain;
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
  fftwf_destroy_plan(plan_);
  fftwf_free(out_);
  fftwf_free(in_);
}

const float* SpectrumAnalyzer::analyse(const float* samples, long count, long position) {
  const long first = position - kWindow;
  for (int n = 0; n < kWindow; ++n) {
    const long i = first + n;
    in_[n] = (i >= 0 && i < count) ? samples[i] * window_[n] : 0.0f;
  }
  fftwf_execute(plan_);
  const auto* out = static_cast<const fftwf_complex*>(out_);
  for (int k = 0; k < kSpectrumBands; ++k) {
    const float re = out[k][0], im = out[k][1];
    bands_[k] = std::sqrt(re * re + im * im) * scale_;  // samples are within [-1, 1]: no overflow
  }
  return bands_;
}

const float* SpectrumAnalyzer::silence() {
  for (float& b : bands_) b = 0.0f;
  return bands_;
}
