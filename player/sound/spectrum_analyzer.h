// The spectrum of a sound at a playback position: the FFT of the 1024 samples
// up to it, through a Hann window, as 512 bands of 44100 / 1024 Hz (band 0 is
// DC), scaled so that a sine of amplitude A (full scale 1.0) reads about
// gain * A at its band.
#pragma once

#include <memory>

#include "player/sound/audio_engine.h"

// The spectrum's scale: a sine of amplitude A reads 1.4 A. Measured over the
// whole show (tools/show_picture): at 1.0 the cells that the strokes light
// read 0.21 at the median, 0.47 at the 90th and 0.71 at the 99th percentile
// once the scroller's gain of 30 is applied, so the picture stayed dim and the
// short vertical strokes nearly vanished. At 1.4 the brightest 1% reach 1.0;
// the rest stay inside [0, 1], where the console can show them.
inline constexpr float kSpectrumGain = 1.4f;

class SpectrumAnalyzer {
 public:
  static constexpr int kWindow = 1024;

  explicit SpectrumAnalyzer(float gain = 1.0f);  // makes the FFT plan, once
  ~SpectrumAnalyzer();
  SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
  SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

  // Analyses samples[position - 1024, position), reading zeros outside
  // [0, count); returns kSpectrumBands values.
  const float* analyse(const float* samples, long count, long position);
  // All zeros: before playback, after the end, analysis off.
  const float* silence();

 private:
  struct Fft;  // the real-input plan (KissFFT, 32-bit floats) and its output
  std::unique_ptr<Fft> fft_;
  float in_[kWindow];  // the windowed samples
  float window_[kWindow];
  float bands_[kSpectrumBands];
  float scale_;
};
