// The spectrum of one picture column: an FFT of any size through a Hann
// window, as levels in dB that a full-scale sine reads as 0 at its bin.
#pragma once

#include <memory>
#include <vector>

// The FFT size that gives a sound of this rate the player's resolution (1024
// samples at 44100 Hz, about 23 ms): the power of two nearest to that time.
int fft_size_for_rate(int sample_rate);

class ColumnAnalysis {
 public:
  explicit ColumnAnalysis(int fft_size);  // plans the FFT once; fft_size even
  ~ColumnAnalysis();
  ColumnAnalysis(const ColumnAnalysis&) = delete;
  ColumnAnalysis& operator=(const ColumnAnalysis&) = delete;

  int size() const { return size_; }
  int bins() const { return size_ / 2 + 1; }  // bin 0 at DC

  // window: size() samples ending at the column's time. Writes the levels of
  // the lowest `count` bins (bins() where negative).
  void analyse(const float* window, float* bin_db, int count = -1);

 private:
  struct Plan;
  int size_;
  std::unique_ptr<Plan> plan_;
  std::vector<float> hann_, in_, magnitude_;
};
