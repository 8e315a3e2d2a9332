// The frequency axis of a spectrogram picture: which band of frequencies each
// picture row shows, on an even, logarithmic or mel scale, and the levels of
// those rows made from the bins of an FFT of any size and sample rate.
#pragma once

#include <string>
#include <vector>

enum class FrequencyScale { kLinear, kLog, kMel };

// The band shown, lowest frequency at the bottom edge of the lowest row,
// highest at the top edge of the highest row.
struct FrequencyRange {
  double low_hz = 0.0;
  double high_hz = 0.0;
  FrequencyScale scale = FrequencyScale::kLinear;
};

// Where frequency hz lies on the scale between the range's edges: 0 at the
// low edge, 1 at the high edge; and back.
double scale_position(const FrequencyRange& range, double hz);
double scale_frequency(const FrequencyRange& range, double position);

// "LOW:HIGH" in Hz: both finite, 0 <= LOW < HIGH <= 1 MHz. False, with why (the
// option's text quoted), otherwise.
bool parse_frequency_range(const char* text, double& low_hz, double& high_hz, std::string& why);
// "lin", "log" or "mel".
bool parse_frequency_scale(const char* text, FrequencyScale& scale, std::string& why);
// The word --scale takes for scale.
const char* frequency_scale_text(FrequencyScale scale);
// Whether a range suits its scale: a logarithmic scale needs LOW above 0 Hz.
bool check_range_for_scale(const FrequencyRange& range, std::string& why);

class FrequencyAxis {
 public:
  // rows picture rows over range (valid for its scale), from the bins of a
  // spectrum whose bin k is centred on k * bin_hz (bin 0 at DC); bins counts
  // the bins delivered (an FFT of size n gives n / 2 + 1, the player's
  // analysis 512).
  FrequencyAxis(const FrequencyRange& range, int rows, double bin_hz, int bins);

  int rows() const { return rows_; }
  int bins() const { return bins_; }
  const FrequencyRange& range() const { return range_; }

  // Row levels from bin levels, both in dB. bin_db: bins() values. row_db:
  // rows() values, row 0 the top (highest frequencies). A row wider than a
  // bin takes the loudest bin centred in it; a row narrower than a bin, as
  // the low rows of a logarithmic scale are, reads the spectrum between bins,
  // fitted as a parabola through three bins (in dB, which a windowed sine's
  // peak follows closely), so those rows are neither blocky nor empty. A
  // peak's top, placed at its fitted frequency, lights the row of that
  // frequency, so a tone lands on its own row whatever the scale. Rows
  // beyond the last bin read kSilentDb.
  void map(const float* bin_db, float* row_db) const;

  // The frequencies row (0 the top) spans, and the row that shows hz (-1
  // outside the range; the top edge belongs to the top row).
  double row_low_hz(int row) const;
  double row_high_hz(int row) const;
  int row_of(double hz) const;

 private:
  struct Row {
    int first_bin, last_bin;  // the bins centred in the row; none where first > last
    float centre_bin;         // the row's centre frequency, in bins
  };
  float between_bins(const float* bin_db, float at) const;

  FrequencyRange range_;
  int rows_;
  double bin_hz_;
  int bins_;
  std::vector<Row> plan_;          // by row from the bottom
  std::vector<double> edge_bins_;  // rows + 1 edges from the bottom, in bins
};

// The level a row reads where nothing sounds: far below any floor.
inline constexpr float kSilentDb = -240.0f;
