#include "synth/picture_sound.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <memory>
#include <new>
#include <random>
#include <type_traits>
#include <vector>

namespace {

constexpr int kShortestFrame = 256;
constexpr int kWidestBinHz = 25;
constexpr int kLongestFrame = 16384;
constexpr float kPeak = 0.9f;
// A white pixel's tone: as loud as a stroke at its middle, which is what the
// player's picture is made for.
constexpr float kWhite = static_cast<float>(kStrokePeak);

int power_of_two_at_most(double n) {
  int p = 1;
  while (p * 2 <= n && p < kLongestFrame) p *= 2;
  return p;
}

// A span [first, first + count) of pixels along one axis, averaged into one
// value of the transform's grid.
struct Span {
  int first = 0;
  int count = 0;  // 0: outside the picture, silent
};

// Pixels covering [lo, hi) in pixel units, at least the one holding the middle.
Span pixels_between(double lo, double hi, int size) {
  const double middle = 0.5 * (lo + hi);
  if (middle < 0.0 || middle >= size) return {};
  int first = std::max(0, static_cast<int>(std::ceil(lo - 0.5)));
  int last = std::min(size - 1, static_cast<int>(std::ceil(hi - 0.5)) - 1);
  if (last < first) first = last = static_cast<int>(middle);
  return Span{first, last - first + 1};
}

// The fractional row (0 at the top edge) where frequency hz lies.
double row_of(double hz, const PicturePlacement& p, int rows) {
  if (p.log_scale) {
    if (hz <= 0.0) return rows + 1.0;
    return std::log(p.high_hz / hz) / std::log(p.high_hz / p.low_hz) * rows;
  }
  return (p.high_hz - hz) / (p.high_hz - p.low_hz) * rows;
}

// The frame length. A frame n samples long blurs time over about n samples
// and frequency over about rate / n Hz; a pixel is column_samples long and
// row_hz high. The length that blurs both alike, relative to a pixel, is
// rate * sqrt(column_samples / rate / row_hz); twice that is taken, for bins
// narrower than what a spectrogram shows (which then sees a smooth band, not
// separate tones), but never longer than two columns. Nor shorter than 40 ms:
// spectrograms look through windows of 20 to 50 ms (the player's is 23 ms,
// 43 Hz bands), which would see bins wider than about 25 Hz as separate
// lines with dark gaps between them, and cannot show shorter columns anyway.
int frame_length(const Picture& picture, const PicturePlacement& p) {
  const double column_samples = p.seconds * p.rate / picture.width;
  double row_hz = (p.high_hz - p.low_hz) / picture.height;
  if (p.log_scale) row_hz = p.low_hz * (std::pow(p.high_hz / p.low_hz, 1.0 / picture.height) - 1);
  const double balanced = std::sqrt(column_samples * p.rate / row_hz);
  const int n = power_of_two_at_most(std::min(2.0 * balanced, 2.0 * column_samples));
  int shortest = kShortestFrame;
  while (shortest < kLongestFrame && shortest < p.rate / kWidestBinHz) shortest *= 2;
  return std::max(shortest, n);
}

}  // namespace

float pixel_amplitude(float brightness, float opacity, double contrast_db) {
  if (brightness <= 0.0f || opacity <= 0.0f) return 0.0f;
  return opacity * static_cast<float>(std::pow(10.0, (brightness - 1.0) * contrast_db / 20.0));
}

std::vector<float> picture_to_sound(const Picture& picture, const PicturePlacement& p) {
  const auto total = static_cast<int64_t>(std::llround(p.seconds * p.rate));
  std::vector<float> out(static_cast<size_t>(std::max<int64_t>(total, 0)), 0.0f);
  if (total <= 0 || picture.width <= 0 || picture.height <= 0) return out;
  const int width = picture.width;
  const int height = picture.height;

  std::vector<float> amplitude(picture.brightness.size());
  for (size_t i = 0; i < amplitude.size(); ++i)
    amplitude[i] = pixel_amplitude(picture.brightness[i], picture.opacity[i], p.contrast_db);

  const int n = frame_length(picture, p);
  const int hop = n / 4;
  const int bins = n / 2 + 1;
  const double bin_hz = static_cast<double>(p.rate) / n;

  // Rows feeding each bin, and each bin's own starting phase (a fixed seed:
  // the same picture always makes the same sound).
  std::vector<Span> bin_rows(static_cast<size_t>(bins));
  std::vector<int> bin_phase(static_cast<size_t>(bins));
  std::mt19937 random(20111);
  for (int k = 1; k < bins - 1; ++k) {
    const double hz = k * bin_hz;
    if (hz < p.low_hz || hz >= p.high_hz) continue;
    bin_rows[k] = pixels_between(row_of(hz + 0.5 * bin_hz, p, height),
                                 row_of(hz - 0.5 * bin_hz, p, height), height);
    bin_phase[k] = static_cast<int>(random() % static_cast<unsigned>(n));
  }

  // e^(2 pi i j / n), so that phases stay exact whole steps of the frame.
  std::vector<std::complex<float>> turn(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const double a = 2.0 * std::numbers::pi * j / n;
    turn[j] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
  // A periodic Hann window at half height: four of them, a quarter frame
  // apart, add up to 1.
  std::vector<float> window(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j)
    window[j] = static_cast<float>(0.25 - 0.25 * std::cos(2.0 * std::numbers::pi * j / n));

  // KissFFT's inverse real transform: unnormalised, e^(+2 pi i jk / n), of the
  // n / 2 + 1 bins of a real frame of n (a power of two) samples.
  std::vector<kiss_fft_cpx> spectrum(static_cast<size_t>(bins));
  std::vector<float> frame(static_cast<size_t>(n));
  const std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, void (*)(void*)> plan(
      kiss_fftr_alloc(n, 1, nullptr, nullptr), kiss_fftr_free);
  if (plan == nullptr) throw std::bad_alloc();

  std::vector<float> column(static_cast<size_t>(height));  // amplitudes at the frame's time
  Span last_columns{-1, -1};
  const double columns_per_sample = static_cast<double>(width) / static_cast<double>(total);
  const int64_t frames = total / hop + 1;
  for (int64_t m = 0; m <= frames; ++m) {
    const int64_t centre = m * hop;  // the frame covers [centre - n/2, centre + n/2)
    const Span cols = pixels_between((centre - 0.5 * hop) * columns_per_sample,
                                     (centre + 0.5 * hop) * columns_per_sample, width);
    if (cols.count == 0) continue;
    if (cols.first != last_columns.first || cols.count != last_columns.count) {
      for (int y = 0; y < height; ++y) {
        const float* row = amplitude.data() + static_cast<size_t>(y) * width;
        float sum = 0.0f;
        for (int x = cols.first; x < cols.first + cols.count; ++x) sum += row[x];
        column[y] = sum / cols.count;
      }
      last_columns = cols;
    }
    std::fill(spectrum.begin(), spectrum.end(), kiss_fft_cpx{0.0f, 0.0f});
    // Frame sample j is the signal at time centre - n/2 + j: each bin's phase
    // advances k (centre - n/2) / n turns from time 0.
    const int64_t start = centre - n / 2;
    const int64_t start_mod = ((start % n) + n) % n;
    bool any = false;
    for (int k = 1; k < bins - 1; ++k) {
      const Span rows = bin_rows[k];
      if (rows.count == 0) continue;
      float sum = 0.0f;
      for (int y = rows.first; y < rows.first + rows.count; ++y) sum += column[y];
      if (sum == 0.0f) continue;
      any = true;
      // A bin holding a/2 becomes the sinusoid a cos(...) in the inverse
      // transform, and the windows add up to 1.
      const float a = 0.5f * kWhite * sum / rows.count;
      const auto j = static_cast<size_t>((k * start_mod + bin_phase[k]) % n);
      spectrum[static_cast<size_t>(k)] = {a * turn[j].real(), a * turn[j].imag()};
    }
    if (!any) continue;
    kiss_fftri(plan.get(), spectrum.data(), frame.data());
    const int64_t from = std::max<int64_t>(0, start);
    const int64_t to = std::min<int64_t>(total, start + n);
    for (int64_t i = from; i < to; ++i)
      out[static_cast<size_t>(i)] += window[static_cast<size_t>(i - start)] * frame[i - start];
  }

  float peak = 0.0f;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  if (peak > kPeak)
    for (float& v : out) v *= kPeak / peak;
  return out;
}
