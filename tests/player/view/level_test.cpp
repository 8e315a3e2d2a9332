#include "player/view/level.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/view/column_painter.h"
#include "player/view/frequency_axis.h"

namespace {

constexpr double kColumn = 0.02;

// A column of 10 rows: one row at peak_db, the rest 40 dB below it.
std::vector<float> column(float peak_db) {
  std::vector<float> rows(10, peak_db - 40.0f);
  rows[3] = peak_db;
  return rows;
}

// A quiet recording and a loud master both reach full colour at their
// loudest row within a column, and show the rest at the same place of the
// scale; silence stays black.
TEST(LevelScale, AutomaticGainFillsTheColoursForQuietAndLoudSoundsAlike) {
  for (float peak : {-3.0f, -45.0f}) {
    LevelScale level({});
    const std::vector<float> rows = column(peak);
    level.track(rows.data(), 10, kColumn);
    std::vector<float> v(10);
    level.values(rows.data(), 10, v.data());
    EXPECT_EQ(v[3], 1.0f) << peak;
    EXPECT_NEAR(v[0], 1.0 - 40.0 / kShownSpanDb, 1e-6) << peak;
  }
  LevelScale level({});
  const std::vector<float> silence(10, kSilentDb);
  for (int i = 0; i < 500; ++i) level.track(silence.data(), 10, kColumn);
  EXPECT_EQ(level.ceiling_db(), kLowestCeilingDb);
  EXPECT_EQ(level.value(kSilentDb), 0.0f);
  // Faint noise of a quiet passage stays dark: the ceiling does not sink to it.
  EXPECT_LT(level.value(-100.0f), 0.35f);
}

// The ceiling rises at once to a louder column, and sinks at
// kReleaseDbPerSecond while the sound stays quieter, never below what sounds.
TEST(LevelScale, CeilingRisesAtOnceAndSinksSlowly) {
  LevelScale level({});
  const std::vector<float> loud = column(-6.0f), quiet = column(-36.0f);
  level.track(loud.data(), 10, kColumn);
  EXPECT_EQ(level.ceiling_db(), -6.0);
  for (int i = 0; i < 50; ++i) level.track(quiet.data(), 10, kColumn);  // one second
  EXPECT_NEAR(level.ceiling_db(), -6.0 - kReleaseDbPerSecond, 1e-9);
  for (int i = 0; i < 500; ++i) level.track(quiet.data(), 10, kColumn);
  EXPECT_EQ(level.ceiling_db(), -36.0);
  level.track(loud.data(), 10, kColumn);
  EXPECT_EQ(level.ceiling_db(), -6.0);
}

// Given levels stay where they are put; a floor alone keeps the ceiling
// automatic but above it.
TEST(LevelScale, FloorAndCeilingGivenAreKept) {
  LevelScale fixed({-80.0, -20.0});
  const std::vector<float> loud = column(0.0f);
  fixed.track(loud.data(), 10, kColumn);
  EXPECT_EQ(fixed.ceiling_db(), -20.0);
  EXPECT_EQ(fixed.value(-50.0f), 0.5f);
  EXPECT_EQ(fixed.value(-10.0f), 1.0f);
  EXPECT_EQ(fixed.value(-90.0f), 0.0f);

  LevelScale floor_only({-30.0, std::nullopt});
  const std::vector<float> quiet = column(-50.0f);
  floor_only.track(quiet.data(), 10, kColumn);
  EXPECT_EQ(floor_only.floor_db(), -30.0);
  EXPECT_GT(floor_only.ceiling_db(), -30.0);
  floor_only.track(loud.data(), 10, kColumn);
  EXPECT_EQ(floor_only.ceiling_db(), 0.0);
}

TEST(LevelScale, OptionTextsAreChecked) {
  double db = 0.0;
  std::string why;
  EXPECT_TRUE(parse_level("--floor", "-90.5", db, why));
  EXPECT_EQ(db, -90.5);
  EXPECT_FALSE(parse_level("--ceiling", "loud", db, why));
  EXPECT_EQ(why, "--ceiling wants dB from -200 to 50, not \"loud\"");
  EXPECT_FALSE(parse_level("--floor", "-inf", db, why));
  EXPECT_FALSE(check_levels({-10.0, -20.0}, why));
  EXPECT_EQ(why, "--floor (-10 dB) must lie below --ceiling (-20 dB)");
  EXPECT_TRUE(check_levels({-20.0, -10.0}, why));
}

TEST(LevelScale, MagnitudesReadInDecibelsOfFullScale) {
  const float magnitude[] = {1.0f, 0.5f, 0.0f, -1.0f};
  float db[4];
  magnitudes_to_db(magnitude, 4, db);
  EXPECT_EQ(db[0], 0.0f);
  EXPECT_NEAR(db[1], -6.0206f, 1e-4);
  EXPECT_EQ(db[2], kSilentDb);
  EXPECT_EQ(db[3], kSilentDb);
}

}  // namespace

namespace {

// From the player's spectrum (magnitudes, 512 bands of 44100 / 1024 Hz) to
// a column's colours: a full-scale band reads full colour on its row, and
// nothing black.
TEST(ColumnPainter, PaintsTheRowsOfTheSpectrumItIsGiven) {
  ColumnPainter painter(FrequencyAxis({0.0, 2000.0, FrequencyScale::kLinear}, 40, 44100.0 / 1024, 512),
                        {-60.0, 0.0}, Palette(PaletteName::kGrey, ColorDepth::k24Bit));
  std::vector<float> magnitudes(512, 0.0f);
  magnitudes[10] = 1.0f;
  std::vector<float> values(40);
  std::vector<uint32_t> colors(40);
  painter.values_from_magnitudes(magnitudes.data(), kColumn, values.data());
  painter.colors(values.data(), 0.0, colors.data());
  const int row = painter.axis().row_of(10 * 44100.0 / 1024);
  EXPECT_EQ(values[row], 1.0f);
  EXPECT_EQ(colors[row], 0xF5F5F5u);  // the grey palette's top: 0.97 of white's lightness
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(colors[0], 0u);
}

}  // namespace
