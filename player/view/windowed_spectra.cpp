/*
 * Analyses a column through four window lengths and builds each picture row from the shortest
 * window that gives it two bins. WindowedSpectra packs every window's dB bins into one array,
 * shortest first, keeping only low bins for the longer windows. WindowedAxis chooses a window for
 * each row once, then map fills the rows from that array.
 */
#include "player/view/windowed_spectra.h"

#include <algorithm>
#include <cmath>

WindowedSpectra::WindowedSpectra(double sample_rate) : sample_rate_(sample_rate) {
  for (size_t w = 0; w < kSizes.size(); ++w) {
    analyses_.push_back(std::make_unique<ColumnAnalysis>(kSizes[w]));
    const int all = analyses_.back()->bins();
    // The shortest window keeps every bin; the longer ones those up to
    // kLongWindowsUpToHz.
    const int kept =
        w == 0 ? all
               : std::min(all, static_cast<int>(kLongWindowsUpToHz / (sample_rate / kSizes[w])) + 2);
    offsets_[w + 1] = offsets_[w] + kept;
  }
}

void WindowedSpectra::analyse(const float* samples, float* levels, int windows) {
  for (int w = 0; w < static_cast<int>(kSizes.size()); ++w) {
    if (w < windows) {
      // Every window takes the last of the kLongest samples, so all of them end at the column's
      // time.
      analyses_[static_cast<size_t>(w)]->analyse(samples + (kLongest - kSizes[w]),
                                                 levels + offset(w), bins(w));
    } else {
      std::fill_n(levels + offset(w), bins(w), kSilentDb);
    }
  }
}

WindowedAxis::WindowedAxis(const FrequencyRange& range, int rows, const WindowedSpectra& spectra)
    : window_(static_cast<size_t>(rows), 0), row_db_(static_cast<size_t>(rows)) {
  const int windows = static_cast<int>(WindowedSpectra::kSizes.size());
  for (int w = 0; w < windows; ++w) {
    axes_.emplace_back(range, rows, spectra.bin_hz(w), spectra.bins(w));
    offsets_.push_back(spectra.offset(w));
  }
  const int most = WindowedSpectra::windows_for(range.scale);
  const FrequencyAxis& axis = axes_.front();
  for (int r = 0; r < rows; ++r) {
    const double width = axis.row_high_hz(r) - axis.row_low_hz(r);
    // Rows reaching above kLongWindowsUpToHz stay on window 0, since the longer windows hold no
    // bins that high.
    if (axis.row_high_hz(r) > WindowedSpectra::kLongWindowsUpToHz) continue;
    int w = 0;
    while (w + 1 < most && 2.0 * spectra.bin_hz(w) > width) ++w;
    window_[static_cast<size_t>(r)] = w;
  }
}

void WindowedAxis::map(const float* levels, float* row_db) {
  const int windows = static_cast<int>(axes_.size());
  for (int w = 0; w < windows; ++w) {
    if (std::find(window_.begin(), window_.end(), w) == window_.end()) continue;
    // Window 0 writes every row into row_db first; each longer window then maps into scratch space
    // and copies over only its own rows, so this order must hold.
    float* out = w == 0 ? row_db : row_db_.data();
    axes_[static_cast<size_t>(w)].map(levels + offsets_[static_cast<size_t>(w)], out);
    if (w == 0) continue;
    for (size_t r = 0; r < window_.size(); ++r)
      if (window_[r] == w) row_db[r] = row_db_[r];
  }
}
