#include "player/view/frequency_axis.h"

#include <algorithm>
#include <cmath>

#include "player/view/option_text.h"

namespace {

constexpr double kHighestHz = 1e6;
// A windowed sine's top lies at most about 1.4 dB above its loudest bin; a
// fit that reaches further is noise, not a peak.
constexpr float kMostOvershootDb = 1.5f;

double mel(double hz) {
  return 2595.0 * std::log10(1.0 + hz / 700.0);
}

double mel_to_hz(double m) {
  return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0);
}

}  // namespace

double scale_position(const FrequencyRange& r, double hz) {
  switch (r.scale) {
    case FrequencyScale::kLog:
      return std::log(hz / r.low_hz) / std::log(r.high_hz / r.low_hz);
    case FrequencyScale::kMel:
      return (mel(hz) - mel(r.low_hz)) / (mel(r.high_hz) - mel(r.low_hz));
    case FrequencyScale::kLinear:
      break;
  }
  return (hz - r.low_hz) / (r.high_hz - r.low_hz);
}

double scale_frequency(const FrequencyRange& r, double position) {
  switch (r.scale) {
    case FrequencyScale::kLog:
      return r.low_hz * std::pow(r.high_hz / r.low_hz, position);
    case FrequencyScale::kMel:
      return mel_to_hz(mel(r.low_hz) + position * (mel(r.high_hz) - mel(r.low_hz)));
    case FrequencyScale::kLinear:
      break;
  }
  return r.low_hz + position * (r.high_hz - r.low_hz);
}

bool parse_frequency_range(const char* text, double& low_hz, double& high_hz, std::string& why) {
  const std::string_view s(text);
  const size_t colon = s.find(':');
  double low = 0.0, high = 0.0;
  if (colon == std::string_view::npos || !parse_number(s.substr(0, colon), 0.0, kHighestHz, low) ||
      !parse_number(s.substr(colon + 1), 0.0, kHighestHz, high) || low >= high) {
    why = option_complaint("--range", "LOW:HIGH in Hz, LOW below HIGH", s);
    return false;
  }
  low_hz = low;
  high_hz = high;
  return true;
}

namespace {

constexpr NamedValue<FrequencyScale> kScales[] = {
    {"lin", FrequencyScale::kLinear}, {"log", FrequencyScale::kLog}, {"mel", FrequencyScale::kMel}};

}  // namespace

bool parse_frequency_scale(const char* text, FrequencyScale& scale, std::string& why) {
  if (parse_name(text, kScales, scale)) return true;
  why = option_complaint("--scale", "lin, log or mel", text);
  return false;
}

const char* frequency_scale_text(FrequencyScale scale) {
  return name_of(scale, kScales);
}

bool check_range_for_scale(const FrequencyRange& range, std::string& why) {
  if (range.scale == FrequencyScale::kLog && range.low_hz <= 0.0) {
    why = "--scale log needs a --range whose LOW is above 0 Hz";
    return false;
  }
  return true;
}

FrequencyAxis::FrequencyAxis(const FrequencyRange& range, int rows, double bin_hz, int bins)
    : range_(range), rows_(rows), bin_hz_(bin_hz), bins_(bins) {
  edge_bins_.resize(static_cast<size_t>(rows) + 1);
  for (int e = 0; e <= rows; ++e) {
    edge_bins_[e] = scale_frequency(range, static_cast<double>(e) / rows) / bin_hz;
  }
  plan_.resize(static_cast<size_t>(rows));
  for (int b = 0; b < rows; ++b) {
    Row& row = plan_[b];
    // Bins k with edge_bins_[b] <= k < edge_bins_[b + 1].
    row.first_bin = static_cast<int>(std::ceil(edge_bins_[b]));
    row.last_bin = std::min(static_cast<int>(std::ceil(edge_bins_[b + 1])) - 1, bins - 1);
    row.centre_bin =
        static_cast<float>(scale_frequency(range, (b + 0.5) / rows) / bin_hz);
  }
}

// The level at fractional bin `at`: on the straight line (in dB) between the
// two bins around it, or, within a bin of a peak, on the parabola through the
// peak and its neighbours. A windowed sine's main lobe follows that parabola
// closely in dB, and a peak's parabola lies above the chords it spans, so the
// level rises smoothly to the fitted top and falls away on both sides.
float FrequencyAxis::between_bins(const float* db, float at) const {
  const int k = std::min(static_cast<int>(at), bins_ - 2);
  if (k < 0) return db[0];
  const float t = at - static_cast<float>(k);
  float v = db[k] + t * (db[k + 1] - db[k]);
  for (int peak = std::max(k, 1); peak <= std::min(k + 1, bins_ - 2); ++peak) {
    const float a = db[peak - 1], b = db[peak], c = db[peak + 1];
    if (!(b > a && b >= c)) continue;
    const float x = at - static_cast<float>(peak);
    const float fitted = b + 0.5f * x * (c - a) + 0.5f * x * x * (a - 2.0f * b + c);
    v = std::max(v, std::min(fitted, b + kMostOvershootDb));
  }
  return v;
}

void FrequencyAxis::map(const float* db, float* row_db) const {
  const float last = static_cast<float>(bins_ - 1);
  for (int b = 0; b < rows_; ++b) {
    const Row& row = plan_[b];
    float v = kSilentDb;
    for (int k = std::max(row.first_bin, 0); k <= row.last_bin; ++k) v = std::max(v, db[k]);
    if (row.centre_bin >= 0.0f && row.centre_bin <= last) v = std::max(v, between_bins(db, row.centre_bin));
    row_db[rows_ - 1 - b] = v;
  }
  // Each peak's top, at its fitted frequency: b above a, at least c.
  const double low_edge = edge_bins_.front(), high_edge = edge_bins_.back();
  const int first = std::max(1, static_cast<int>(low_edge) - 1);
  const int end = std::min(bins_ - 1, static_cast<int>(high_edge) + 2);
  for (int k = first; k < end; ++k) {
    const float a = db[k - 1], b = db[k], c = db[k + 1];
    if (!(b > a && b >= c)) continue;
    const float curve = a - 2.0f * b + c;  // below 0 at a peak
    const float x = 0.5f * (a - c) / curve;
    const float top = std::min(b - 0.25f * (a - c) * x, b + kMostOvershootDb);
    const double at = k + static_cast<double>(x);
    if (at < low_edge || at > high_edge) continue;
    const auto edge = std::upper_bound(edge_bins_.begin(), edge_bins_.end(), at);
    const int from_bottom = std::min(static_cast<int>(edge - edge_bins_.begin()) - 1, rows_ - 1);
    float& shown = row_db[rows_ - 1 - from_bottom];
    shown = std::max(shown, top);
  }
}

double FrequencyAxis::row_low_hz(int row) const {
  return edge_bins_[rows_ - 1 - row] * bin_hz_;
}

double FrequencyAxis::row_high_hz(int row) const {
  return edge_bins_[rows_ - row] * bin_hz_;
}

int FrequencyAxis::row_of(double hz) const {
  if (!(hz >= range_.low_hz && hz <= range_.high_hz)) return -1;
  const int from_bottom = std::min(static_cast<int>(scale_position(range_, hz) * rows_), rows_ - 1);
  return rows_ - 1 - std::max(from_bottom, 0);
}
