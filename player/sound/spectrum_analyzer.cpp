#include "player/sound/spectrum_analyzer.h"

#include <kiss_fftr.h>

#include <cmath>
#include <new>
#include <numbers>

namespace {
// A periodic Hann window sums to kWindow / 2; a sine of amplitude A centred in
// a band then reads A * kWindow / 4 there. This makes it read A.
constexpr float kScale = 4.0f / SpectrumAnalyzer::kWindow;
}  // namespace

struct SpectrumAnalyzer::Fft {
  Fft() : plan(kiss_fftr_alloc(kWindow, 0, nullptr, nullptr)) {
    if (plan == nullptr) throw std::bad_alloc();
  }
  ~Fft() { kiss_fftr_free(plan); }
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  kiss_fftr_cfg plan;
  kiss_fft_cpx out[kWindow / 2 + 1];  // bins 0 (DC) to kWindow / 2
};

SpectrumAnalyzer::SpectrumAnalyzer(float gain) : fft_(std::make_unique<Fft>()) {
  for (int n = 0; n < kWindow; ++n) {
    window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kWindow));
  }
  for (float& b : bands_) b = 0.0f;
  scale_ = kScale * gain;
}

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

const float* SpectrumAnalyzer::analyse(const float* samples, long count, long position) {
  const long first = position - kWindow;
  for (int n = 0; n < kWindow; ++n) {
    const long i = first + n;
    in_[n] = (i >= 0 && i < count) ? samples[i] * window_[n] : 0.0f;
  }
  kiss_fftr(fft_->plan, in_, fft_->out);
  for (int k = 0; k < kSpectrumBands; ++k) {
    const float re = fft_->out[k].r, im = fft_->out[k].i;
    bands_[k] = std::sqrt(re * re + im * im) * scale_;  // samples are within [-1, 1]: no overflow
  }
  return bands_;
}

const float* SpectrumAnalyzer::silence() {
  for (float& b : bands_) b = 0.0f;
  return bands_;
}
