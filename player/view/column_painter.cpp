/*
 * One column is painted along one of two paths: bin magnitudes become dB, or dB is given directly.
 * The axis maps the bins to rows, and the level scale first follows the rows and then turns them
 * into values. Colouring is a separate call. The buffers are sized once and reused for each
 * column.
 */
#include "player/view/column_painter.h"

ColumnPainter::ColumnPainter(const FrequencyAxis& axis, const LevelSettings& level,
                             const Palette& palette)
    : axis_(axis), level_(level), palette_(palette),
      bin_db_(static_cast<size_t>(axis.bins())), row_db_(static_cast<size_t>(axis.rows())) {}

void ColumnPainter::values_from_db(const float* bin_db, double step_seconds, float* values) {
  axis_.map(bin_db, row_db_.data());
  values_from_row_db(row_db_.data(), step_seconds, values);
}

void ColumnPainter::values_from_row_db(const float* row_db, double step_seconds, float* values) {
  // Tracking comes first, so this column's levels already move the scale that places them.
  level_.track(row_db, rows(), step_seconds);
  level_.values(row_db, rows(), values);
}

void ColumnPainter::values_from_magnitudes(const float* magnitudes, double step_seconds,
                                           float* values) {
  magnitudes_to_db(magnitudes, axis_.bins(), bin_db_.data());
  values_from_db(bin_db_.data(), step_seconds, values);
}

void ColumnPainter::colors(const float* values, double seconds, uint32_t* colors) const {
  // colors must have room for rows() entries, one per row.
  for (int r = 0; r < rows(); ++r) colors[r] = palette_.color(values[r], seconds);
}
