// The spectrum of one viewer column through windows of several lengths, and
// the picture rows made from it. One window of 1024 samples (23 ms at
// 44100 Hz) has bins 43 Hz apart: on a pitch scale the rows of the low notes
// are narrower than that, so a low note spread over several rows, and a
// text's steady strokes were three to five rows thick. Each row now reads
// the shortest window that gives it at least two bins: on a pitch scale (log,
// mel) up to 8192 samples (186 ms, bins 5.4 Hz apart), the low notes sharp in
// pitch and the high ones sharp in time; on a linear scale up to 2048 (46 ms,
// two columns at 50 a second), so that a text's strokes stay sharp in time.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "player/view/column_analysis.h"
#include "player/view/frequency_axis.h"

class WindowedSpectra {
 public:
  static constexpr std::array<int, 4> kSizes{1024, 2048, 4096, 8192};
  static constexpr int kLongest = 8192;
  static constexpr int kLongestLinear = 2048;  // what a linear scale reads at most
  // The longer windows' bins are kept up to here: above it a row narrower
  // than two 1024-sample bins would take a pitch scale of hundreds of rows.
  static constexpr double kLongWindowsUpToHz = 4000.0;

  explicit WindowedSpectra(double sample_rate);  // plans the FFTs once

  // How many of the windows, shortest first, rows of a scale may read.
  static constexpr int windows_for(FrequencyScale scale) {
    int n = 1;
    while (scale == FrequencyScale::kLinear ? kSizes[n - 1] < kLongestLinear
                                            : n < static_cast<int>(kSizes.size()))
      ++n;
    return n;
  }

  double sample_rate() const { return sample_rate_; }
  // The dB levels of a column: each window's bins, shortest window first.
  int levels() const { return offsets_.back(); }
  int bins(int window) const { return offsets_[window + 1] - offsets_[window]; }
  int offset(int window) const { return offsets_[window]; }
  double bin_hz(int window) const { return sample_rate_ / kSizes[window]; }

  // samples: kLongest samples ending at the column's time. Writes levels()
  // values, in dB (a full-scale sine reads 0 at its bin), through the first
  // `windows` windows (the rest read silent: a linear scale needs one).
  void analyse(const float* samples, float* levels, int windows = kSizes.size());

 private:
  double sample_rate_;
  std::vector<std::unique_ptr<ColumnAnalysis>> analyses_;
  std::array<int, kSizes.size() + 1> offsets_{};
};

// A frequency axis over the levels of WindowedSpectra: each row from the
// window it reads (see above).
class WindowedAxis {
 public:
  WindowedAxis(const FrequencyRange& range, int rows, const WindowedSpectra& spectra);

  int rows() const { return static_cast<int>(window_.size()); }
  // The 1024-sample window's axis: the rows' frequencies.
  const FrequencyAxis& axis() const { return axes_.front(); }
  // Which of WindowedSpectra::kSizes row (0 the top) reads.
  int window_of_row(int row) const { return window_[static_cast<size_t>(row)]; }

  // Row levels (dB, row 0 the top) from a column's levels.
  void map(const float* levels, float* row_db);

 private:
  std::vector<FrequencyAxis> axes_;  // one per window
  std::vector<int> offsets_;         // where each window's bins start in the levels
  std::vector<int> window_;          // by row
  std::vector<float> row_db_;        // one window's rows
};
