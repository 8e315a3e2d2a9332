/*
 * Each column's samples are multiplied by a precomputed Hann window and sent through a real FFT
 * planned once at construction. The magnitudes are scaled so that a sine's amplitude reads
 * directly, then converted to dB by magnitudes_to_db. fft_size_for_rate picks the size from the
 * sample rate.
 */
#include "player/view/column_analysis.h"

#include <kiss_fftr.h>

#include <cmath>
#include <new>
#include <numbers>

#include "player/view/level.h"

int fft_size_for_rate(int sample_rate) {
  // 44100 Hz gives 1024 samples (exponent 10), 96000 Hz gives 2229 samples, which rounds to 2048,
  // and 8000 Hz gives 186 samples, which rounds to 256. The result stays between 16 and 65536.
  const double samples = sample_rate * (1024.0 / 44100.0);
  const int exponent = static_cast<int>(std::lround(std::log2(std::max(samples, 16.0))));
  return 1 << std::min(exponent, 16);
}

struct ColumnAnalysis::Plan {
  // A real FFT of size n yields n / 2 + 1 complex bins, from DC to Nyquist.
  explicit Plan(int size) : fft(kiss_fftr_alloc(size, 0, nullptr, nullptr)), out(size / 2 + 1) {
    if (fft == nullptr) throw std::bad_alloc();
  }
  ~Plan() { kiss_fftr_free(fft); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  kiss_fftr_cfg fft;
  std::vector<kiss_fft_cpx> out;
};

ColumnAnalysis::ColumnAnalysis(int fft_size)
    : size_(fft_size), plan_(std::make_unique<Plan>(fft_size)), hann_(fft_size), in_(fft_size),
      magnitude_(fft_size / 2 + 1) {
  for (int n = 0; n < size_; ++n)
    hann_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / size_));
}

ColumnAnalysis::~ColumnAnalysis() = default;

void ColumnAnalysis::analyse(const float* window, float* bin_db, int count) {
  if (count < 0 || count > bins()) count = bins();
  // window must hold size_ samples; every one is read.
  for (int n = 0; n < size_; ++n) in_[n] = window[n] * hann_[n];
  kiss_fftr(plan_->fft, in_.data(), plan_->out.data());
  // A periodic Hann window sums to size / 2, so a sine of amplitude A reads
  // A * size / 4 at its bin: 4 / size makes it read A.
  const float scale = 4.0f / static_cast<float>(size_);
  for (int k = 0; k < count; ++k) {
    const float re = plan_->out[k].r, im = plan_->out[k].i;
    magnitude_[k] = std::sqrt(re * re + im * im) * scale;
  }
  magnitudes_to_db(magnitude_.data(), count, bin_db);
}
