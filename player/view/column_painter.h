// One picture column from one spectrum: the rows' levels on the frequency
// axis, placed on the level scale (which follows the sound), then coloured.
// The viewer keeps one painter for as long as the range, the size and the
// palette stay the same; a new size or range makes a new one.
#pragma once

#include <cstdint>
#include <vector>

#include "player/view/frequency_axis.h"
#include "player/view/level.h"
#include "player/view/palette.h"

class ColumnPainter {
 public:
  ColumnPainter(const FrequencyAxis& axis, const LevelSettings& level, const Palette& palette);

  const FrequencyAxis& axis() const { return axis_; }
  const LevelScale& level() const { return level_; }
  const Palette& palette() const { return palette_; }
  int rows() const { return axis_.rows(); }

  // values: rows() levels in [0, 1], row 0 the top, of a column that stands
  // for step_seconds of sound, from the spectrum's bins in dB or as
  // magnitudes (a full-scale sine reads 1 at its bin, as the player's
  // analysis delivers them).
  void values_from_db(const float* bin_db, double step_seconds, float* values);
  void values_from_magnitudes(const float* magnitudes, double step_seconds, float* values);
  // The same from the rows' levels in dB, made elsewhere (the viewer's
  // windows of several lengths).
  void values_from_row_db(const float* row_db, double step_seconds, float* values);

  // The palette's colours of values, for a column that entered at seconds.
  void colors(const float* values, double seconds, uint32_t* colors) const;

 private:
  FrequencyAxis axis_;
  LevelScale level_;
  Palette palette_;
  std::vector<float> bin_db_, row_db_;
};
