/*
 * Parses and checks the --floor and --ceiling levels, turns spectrum magnitudes into dB, and
 * places dB levels between 0 and 1 on a floor-to-ceiling scale. LevelScale keeps the ceiling:
 * fixed when given, else moved by track for each new column. track therefore runs before value or
 * values read that column. The floor is the given one or the ceiling less kShownSpanDb.
 */
#include "player/view/level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/view/frequency_axis.h"
#include "player/view/option_text.h"

namespace {
constexpr double kLowestDb = -200.0, kHighestDb = 50.0;
}  // namespace

bool parse_level(const char* option, const char* text, double& db, std::string& why) {
  if (!parse_number(text, kLowestDb, kHighestDb, db)) {
    why = option_complaint(option, "dB from -200 to 50", text);
    return false;
  }
  return true;
}

bool check_levels(const LevelSettings& s, std::string& why) {
  if (s.floor_db && s.ceiling_db && *s.floor_db >= *s.ceiling_db) {
    char text[128];
    std::snprintf(text, sizeof text, "--floor (%g dB) must lie below --ceiling (%g dB)", *s.floor_db,
                  *s.ceiling_db);
    why = text;
    return false;
  }
  return true;
}

void magnitudes_to_db(const float* magnitude, int count, float* db) {
  for (int k = 0; k < count; ++k) {
    // NaN and negative magnitudes (never delivered) read as silence too.
    const float m = magnitude[k] > 0.0f ? magnitude[k] : 0.0f;
    // log10 of a zero magnitude is minus infinity, which the max lifts to kSilentDb; 0.5 gives
    // about -6.02 dB.
    db[k] = std::max(kSilentDb, 20.0f * std::log10(m));
  }
}

LevelScale::LevelScale(const LevelSettings& settings)
    : settings_(settings), ceiling_(settings.ceiling_db.value_or(kLowestCeilingDb)) {
  // With only a floor given, the automatic ceiling starts at least 1 dB above it, so ceiling less
  // floor stays positive.
  if (!settings_.ceiling_db && settings_.floor_db)
    ceiling_ = std::max(ceiling_, *settings_.floor_db + 1.0);
}

void LevelScale::track(const float* row_db, int rows, double seconds) {
  if (settings_.ceiling_db) return;
  double loudest = kSilentDb;
  for (int r = 0; r < rows; ++r) loudest = std::max(loudest, static_cast<double>(row_db[r]));
  double lowest = kLowestCeilingDb;
  if (settings_.floor_db) lowest = std::max(lowest, *settings_.floor_db + 1.0);
  if (loudest >= ceiling_) {
    ceiling_ = loudest;
  } else {
    // Ceiling -10 dB, loudest row -40 dB, 0.5 seconds: the ceiling sinks to max(-40, -13) = -13.
    ceiling_ = std::max(loudest, ceiling_ - kReleaseDbPerSecond * seconds);
  }
  ceiling_ = std::max(ceiling_, lowest);
}

double LevelScale::floor_db() const {
  return settings_.floor_db.value_or(ceiling_ - kShownSpanDb);
}

float LevelScale::value(float db) const {
  const double floor = floor_db();
  // Floor -70, ceiling -10, level -40: (-40 + 70) / 60 = 0.5.
  const double v = (static_cast<double>(db) - floor) / (ceiling_ - floor);
  return v > 0.0 ? static_cast<float>(std::min(v, 1.0)) : 0.0f;
}

void LevelScale::values(const float* row_db, int rows, float* out) const {
  const double floor = floor_db();
  const double scale = 1.0 / (ceiling_ - floor);
  for (int r = 0; r < rows; ++r) {
    const double v = (row_db[r] - floor) * scale;
    out[r] = v > 0.0 ? static_cast<float>(std::min(v, 1.0)) : 0.0f;
  }
}
