#include "player/view/frequency_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "player/view/column_analysis.h"
#include "player/view/windowed_spectra.h"

namespace {

// size samples of a sine of amplitude 0.5 at hz, at the given rate.
std::vector<float> tone(double hz, int rate, int size) {
  std::vector<float> s(static_cast<size_t>(size));
  for (int n = 0; n < size; ++n)
    s[n] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * n / rate + 0.3));
  return s;
}

std::vector<float> rows_of(const std::vector<float>& samples, const FrequencyAxis& axis,
                           ColumnAnalysis& analysis) {
  std::vector<float> bins(static_cast<size_t>(analysis.bins())), rows(static_cast<size_t>(axis.rows()));
  analysis.analyse(samples.data(), bins.data());
  axis.map(bins.data(), rows.data());
  return rows;
}

int loudest(const std::vector<float>& rows) {
  return static_cast<int>(std::max_element(rows.begin(), rows.end()) - rows.begin());
}

// Whether row shows hz, or lies next to it with their shared edge within a
// twentieth of a bin of hz: closer than a 1024-point analysis can tell a
// tone's frequency (a tone on an edge may light either row).
bool shows(const FrequencyAxis& axis, int row, double hz, double bin_hz) {
  if (row == axis.row_of(hz)) return true;
  const double edge = std::abs(axis.row_low_hz(row) - hz) < std::abs(axis.row_high_hz(row) - hz)
                          ? axis.row_low_hz(row)
                          : axis.row_high_hz(row);
  return std::abs(axis.row_of(hz) - row) == 1 && std::abs(edge - hz) < 0.05 * bin_hz;
}

// Tones an octave apart from 110 Hz to 7 kHz each light the row their scale
// puts them on: in every scale, at the terminal's 46 rows and at a picture's
// 300 (rows of 2 Hz at 110 Hz), from the player's 1024-point analysis at
// 44.1 kHz and from a 2048-point one at 48 kHz.
TEST(FrequencyAxis, EachToneLightsTheRowItsScalePutsItOn) {
  const FrequencyRange ranges[] = {{0.0, 8000.0, FrequencyScale::kLinear},
                                   {30.0, 16000.0, FrequencyScale::kLog},
                                   {30.0, 16000.0, FrequencyScale::kMel}};
  const struct {
    int rate, size;
  } analyses[] = {{44100, 1024}, {48000, 2048}};
  for (const auto& a : analyses) {
    ColumnAnalysis analysis(a.size);
    const double bin_hz = static_cast<double>(a.rate) / a.size;
    for (const FrequencyRange& range : ranges) {
      for (int rows : {46, 300}) {
        const FrequencyAxis axis(range, rows, bin_hz, analysis.bins());
        for (double hz = 110.0; hz < 7100.0; hz *= 2.0) {
          const int row = loudest(rows_of(tone(hz, a.rate, a.size), axis, analysis));
          EXPECT_TRUE(rows == 46 ? row == axis.row_of(hz) : shows(axis, row, hz, bin_hz))
              << hz << " Hz lit " << axis.row_low_hz(row) << " to " << axis.row_high_hz(row)
              << " Hz, scale " << static_cast<int>(range.scale) << ", " << rows << " rows, "
              << a.size << " points at " << a.rate << " Hz";
        }
      }
    }
  }
}

// Rows narrower than a bin (the low rows of a pitch scale: 110 Hz falls where
// a row is 3 Hz and a bin 43 Hz) still show the tone's shape: the levels fall
// away from its row step by step on both sides, with no run of equal rows
// that taking the nearest bin would make, and no row left silent.
TEST(FrequencyAxis, RowsNarrowerThanABinAreNeitherBlockyNorEmpty) {
  ColumnAnalysis analysis(1024);
  const FrequencyAxis axis({30.0, 16000.0, FrequencyScale::kLog}, 300, 44100.0 / 1024, 513);
  const std::vector<float> rows = rows_of(tone(110.0, 44100, 1024), axis, analysis);
  const int peak = loudest(rows);
  ASSERT_LE(std::abs(peak - axis.row_of(110.0)), 1);
  for (int r = peak - 12; r < peak; ++r) EXPECT_LT(rows[r], rows[r + 1]) << "row " << r;
  for (int r = peak; r < peak + 12; ++r) EXPECT_GT(rows[r], rows[r + 1]) << "row " << r;
  for (int r = 0; r < axis.rows(); ++r) EXPECT_GT(rows[r], kSilentDb) << "row " << r;
}

// The rows tile the range without gaps, from the top row's top edge at HIGH to
// the bottom row's bottom edge at LOW; rows past the last bin read silence.
TEST(FrequencyAxis, RowsTileTheRangeAndRowsPastTheLastBinAreSilent) {
  const FrequencyAxis axis({100.0, 30000.0, FrequencyScale::kMel}, 40, 44100.0 / 1024, 512);
  EXPECT_NEAR(axis.row_high_hz(0), 30000.0, 1e-6);
  EXPECT_NEAR(axis.row_low_hz(39), 100.0, 1e-9);
  for (int r = 0; r + 1 < axis.rows(); ++r) EXPECT_EQ(axis.row_low_hz(r), axis.row_high_hz(r + 1));
  EXPECT_EQ(axis.row_of(99.0), -1);
  EXPECT_EQ(axis.row_of(30000.0), 0);
  std::vector<float> bins(512, -20.0f), rows(40);
  axis.map(bins.data(), rows.data());
  EXPECT_EQ(rows[0], kSilentDb);  // above 22 kHz: nothing was analysed
  EXPECT_EQ(rows[39], -20.0f);
}

TEST(FrequencyAxis, OptionTextsAreCheckedAndQuotedInMessages) {
  const struct {
    const char* text;
    bool ok;
    double low, high;
    const char* why;
  } ranges[] = {
      {"30:16000", true, 30.0, 16000.0, ""},
      {"0:2150.5", true, 0.0, 2150.5, ""},
      {"2000:100", false, 0, 0, "--range wants LOW:HIGH in Hz, LOW below HIGH, not \"2000:100\""},
      {"100", false, 0, 0, "--range wants LOW:HIGH in Hz, LOW below HIGH, not \"100\""},
      {"-5:100", false, 0, 0, "--range wants LOW:HIGH in Hz, LOW below HIGH, not \"-5:100\""},
      {"1:nan", false, 0, 0, "--range wants LOW:HIGH in Hz, LOW below HIGH, not \"1:nan\""},
      {":100", false, 0, 0, "--range wants LOW:HIGH in Hz, LOW below HIGH, not \":100\""},
      {"1:\x1b[2J", false, 0, 0, "--range wants LOW:HIGH in Hz, LOW below HIGH, not \"1:\\e[2J\""},
  };
  for (const auto& c : ranges) {
    double low = -1, high = -1;
    std::string why;
    EXPECT_EQ(parse_frequency_range(c.text, low, high, why), c.ok) << c.text;
    EXPECT_EQ(why, c.why);
    if (c.ok) {
      EXPECT_EQ(low, c.low);
      EXPECT_EQ(high, c.high);
    }
  }
  FrequencyScale scale{};
  std::string why;
  EXPECT_TRUE(parse_frequency_scale("mel", scale, why));
  EXPECT_EQ(scale, FrequencyScale::kMel);
  EXPECT_FALSE(parse_frequency_scale("Log", scale, why));
  EXPECT_EQ(why, "--scale wants lin, log or mel, not \"Log\"");
  EXPECT_FALSE(check_range_for_scale({0.0, 100.0, FrequencyScale::kLog}, why));
  EXPECT_EQ(why, "--scale log needs a --range whose LOW is above 0 Hz");
  EXPECT_TRUE(check_range_for_scale({0.0, 100.0, FrequencyScale::kMel}, why));
}

// The viewer's windows of several lengths. Two low tones a semitone apart,
// each alone, at the terminal's 46 rows of a pitch scale (a row is 2.4
// semitones there, so the two sit a quarter tone either side of the row edge
// nearest 110 Hz) and at 118 (a 200 x 60 terminal): each lights its own row
// and few beside it; one 1024-sample window lit a dozen rows within 20 dB of
// its peak. The high rows keep the 1024-sample window; a linear scale reads
// at most 2048 samples.
TEST(WindowedSpectra, LowTonesASemitoneApartLandOnRowsOfTheirOwn) {
  WindowedSpectra spectra(44100.0);
  std::vector<float> levels(static_cast<size_t>(spectra.levels()));
  const double quarter_tone = std::pow(2.0, 1.0 / 24.0);
  for (const FrequencyScale scale : {FrequencyScale::kLog, FrequencyScale::kMel}) {
    for (const int rows : {46, 118}) {
      SCOPED_TRACE(std::string(frequency_scale_text(scale)) + " " + std::to_string(rows));
      WindowedAxis axis({30.0, 16000.0, scale}, rows, spectra);
      const FrequencyAxis& a = axis.axis();
      const double edge = a.row_high_hz(a.row_of(110.0));
      const double low = edge / quarter_tone, high = edge * quarter_tone;
      ASSERT_NE(a.row_of(low), a.row_of(high));
      for (const double hz : {low, high}) {
        SCOPED_TRACE(hz);
        const std::vector<float> samples = tone(hz, 44100, WindowedSpectra::kLongest);
        spectra.analyse(samples.data(), levels.data());
        std::vector<float> row_db(static_cast<size_t>(rows));
        axis.map(levels.data(), row_db.data());
        const int peak = loudest(row_db);
        EXPECT_EQ(peak, a.row_of(hz));
        const auto near_peak = std::count_if(row_db.begin(), row_db.end(),
                                             [&](float db) { return db >= row_db[peak] - 20.0f; });
        EXPECT_LE(near_peak, rows == 46 ? 2 : 3);
      }
      EXPECT_EQ(axis.window_of_row(0), 0) << "16 kHz";
    }
  }
  // The piece's band: 46 rows of 47 Hz read 2048 samples (two bins of 21.5
  // Hz a row), 118 rows of 18 Hz no more than that.
  for (const int rows : {46, 118}) {
    WindowedAxis linear({0.5 * 44100 / 1024, 50.5 * 44100 / 1024, FrequencyScale::kLinear}, rows,
                        spectra);
    for (int r = 0; r < linear.rows(); ++r) EXPECT_EQ(linear.window_of_row(r), 1) << r;
  }
}

}  // namespace
