// How loud a level must be to show, and how loud to show at full colour: a dB
// scale between a floor and a ceiling, fixed by the user or following the
// sound (an automatic gain, so that a quiet recording and a loud master both
// fill the colours).
#pragma once

#include <optional>
#include <string>

// dB relative to full scale: a full-scale sine reads 0 dB at its frequency.
struct LevelSettings {
  std::optional<double> floor_db;    // --floor; else the ceiling less kShownSpanDb
  std::optional<double> ceiling_db;  // --ceiling; else automatic
};

// The span of levels shown when the floor is not given.
inline constexpr double kShownSpanDb = 60.0;
// The automatic ceiling never sinks below this, so that silence and the faint
// noise of a quiet passage stay dark instead of being lifted to full colour.
inline constexpr double kLowestCeilingDb = -60.0;
// How fast the automatic ceiling sinks after the sound got quieter.
inline constexpr double kReleaseDbPerSecond = 6.0;

// "--floor" and "--ceiling": dB from -200 to 50.
bool parse_level(const char* option, const char* text, double& db, std::string& why);
// Both given: the floor must lie below the ceiling.
bool check_levels(const LevelSettings& settings, std::string& why);

// Magnitudes (a full-scale sine reads 1) to dB, never below kSilentDb.
void magnitudes_to_db(const float* magnitude, int count, float* db);

class LevelScale {
 public:
  explicit LevelScale(const LevelSettings& settings);

  // A new column of row levels (dB) that stands for `seconds` of sound. The
  // automatic ceiling rises at once to the column's loudest row, as a peak
  // meter does, so nothing shown is ever past full colour for long; and it
  // sinks by kReleaseDbPerSecond while the sound stays below it.
  void track(const float* row_db, int rows, double seconds);

  // Where a level lies between floor (0) and ceiling (1), clamped.
  float value(float db) const;
  void values(const float* row_db, int rows, float* out) const;

  double floor_db() const;
  double ceiling_db() const { return ceiling_; }

 private:
  LevelSettings settings_;
  double ceiling_;
};
