/*
 * Keeps a ring of the newest spectra, one slot per screen column, and turns it into a console
 * frame on each draw call. draw first lays out again whenever the screen size or half-block mode
 * changes: lay_out rebuilds the axis, painter and buffers and carries over the newest columns that
 * still fit. draw then enters one column for each step that has passed, and each column is painted
 * once by paint into colors_ (and into console_colors_ for palettes beyond 16 colours). Finally
 * draw reads the ring from the newest slot at the right edge back to the left, filling glyphs,
 * attributes and the colour plane, then writes the status line that set_status shapes.
 */
#include "player/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "player/view/half_blocks.h"

namespace {

constexpr uint16_t kStatusAttribute = 0x70;  // black on light grey

// Negative times clamp to 0 and fractions are dropped: 125.9 s gives s = 125, shown as "2:05".
std::string clock_text(double seconds) {
  const long s = static_cast<long>(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string hz_text(double hz) {
  char text[32];
  if (hz >= 1000.0)
    std::snprintf(text, sizeof text, "%.3g kHz", hz / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.0f Hz", hz);
  return text;
}

}  // namespace

Viewer::Viewer(const ViewerSettings& settings) : settings_(settings) {}

uint32_t Viewer::plane_color(uint32_t color) const {
  return painter_->palette().depth() == ColorDepth::k256 ? indexed_color(color) : rgb_color(color);
}

std::string Viewer::status_text(double t) const {
  // With help on, the key list replaces the whole line.
  if (help_) return " Space pause  Left/Right 5 s back/on  Ctrl-L redraw  q or Esc quit  ? back";
  // A position given to set_status (zero or more) wins over the draw time; the default -1 falls
  // back to t.
  std::string s = " " + settings_.name + "  " + clock_text(sound_seconds_ >= 0.0 ? sound_seconds_ : t);
  // The length is shown only when it is known, i.e. above 0.
  if (settings_.seconds > 0.0) s += " / " + clock_text(settings_.seconds);
  if (paused_) s += "  paused";
  s += "  " + hz_text(settings_.range.low_hz) + " - " + hz_text(settings_.range.high_hz) + " " +
       frequency_scale_text(settings_.range.scale) + "  ? keys";
  return s;
}

void Viewer::lay_out(const ScreenInfo& screen) {
  // The old ring is moved out before every buffer is reset, so the carry-over at the end can still
  // read it.
  const int old_columns = columns_;
  const int old_newest = newest_;
  std::vector<float> old_levels = std::move(levels_);
  std::vector<double> old_entered = std::move(entered_);
  screen_ = screen;
  frame_ = ConsoleFrame(screen.size);
  columns_ = 0;
  newest_ = -1;
  painter_.reset();
  axis_.reset();
  levels_.clear();
  entered_.clear();
  colors_.clear();
  console_colors_.clear();
  const FrameSize size = screen.size;
  // Below the smallest screen, columns_ stays 0 with no painter or axis, which draw takes as the
  // case for the enlarge notice.
  if (size.columns < kSmallestViewerScreen.columns || size.rows < kSmallestViewerScreen.rows)
    return;
  // The status line takes the bottom cell row away from the picture.
  const int cell_rows = size.rows - (settings_.status_line ? 1 : 0);
  const int rows = ::picture_rows(cell_rows, screen.half_blocks);
  columns_ = size.columns;
  axis_ = std::make_unique<WindowedAxis>(settings_.range, rows, analysis_);
  painter_ = std::make_unique<ColumnPainter>(axis_->axis(), settings_.level,
                                             Palette(settings_.palette, settings_.colors));
  values_.resize(static_cast<size_t>(rows));
  row_db_.resize(static_cast<size_t>(rows));
  const size_t levels = static_cast<size_t>(analysis_.levels());
  // Each slot holds analysis_.levels() floats, starting silent; an entered_ value of -1 marks a
  // slot never filled, which draw leaves blank.
  levels_.assign(static_cast<size_t>(columns_) * levels, kSilentDb);
  entered_.assign(static_cast<size_t>(columns_), -1.0);
  colors_.assign(static_cast<size_t>(columns_) * rows, 0u);
  // Only palettes beyond 16 colours get a plane and the console_colors_ fallback; paint skips that
  // conversion while console_colors_ is empty.
  if (painter_->palette().depth() != ColorDepth::k16) {
    frame_.add_plane();
    console_colors_.assign(colors_.size(), 0);
  }
  // The newest columns that still fit come along, painted anew for the new
  // rows, oldest first so the level scale follows them as it did.
  int keep = 0;
  // Walks back from the old newest slot (the double modulo keeps the index positive) until it
  // finds an unfilled slot or reaches the smaller width. For example, with an old width of 80,
  // newest slot 2 and a new width of 40, slots 2, 1, 0, 79 and onward are kept, at most 40 of
  // them.
  while (old_newest >= 0 && keep < std::min(old_columns, columns_)) {
    const int from = ((old_newest - keep) % old_columns + old_columns) % old_columns;
    if (old_entered[static_cast<size_t>(from)] < 0.0) break;
    ++keep;
  }
  // Columns land in slots 0 to keep-1 in time order, with the newest at keep-1; each is repainted
  // because the row count may have changed.
  for (int k = keep - 1; k >= 0; --k) {
    const int from = ((old_newest - k) % old_columns + old_columns) % old_columns;
    const int to = keep - 1 - k;
    std::copy_n(&old_levels[static_cast<size_t>(from) * levels], levels,
                &levels_[static_cast<size_t>(to) * levels]);
    entered_[static_cast<size_t>(to)] = old_entered[static_cast<size_t>(from)];
    paint(to);
    newest_ = to;
  }
}

// The slot's stored levels go through the axis into one dB value per picture row. The painter
// turns these into values over one column's duration (1 / columns_per_second) and then into
// colours, written to the slot's block of picture_rows() entries in colors_.
void Viewer::paint(int slot) {
  const size_t rows = static_cast<size_t>(picture_rows());
  const size_t levels = static_cast<size_t>(analysis_.levels());
  axis_->map(&levels_[static_cast<size_t>(slot) * levels], row_db_.data());
  painter_->values_from_row_db(row_db_.data(), 1.0 / settings_.columns_per_second,
                               values_.data());
  uint32_t* colors = &colors_[static_cast<size_t>(slot) * rows];
  painter_->colors(values_.data(), entered_[static_cast<size_t>(slot)], colors);
  if (console_colors_.empty()) return;
  const Palette& palette = painter_->palette();
  // Each palette colour, with channels scaled from 0-255 to 0-1, is reduced to its nearest console
  // colour for the attribute.
  for (size_t y = 0; y < rows; ++y) {
    const Rgb c = palette.rgb(colors[y]);
    console_colors_[static_cast<size_t>(slot) * rows + y] = static_cast<uint8_t>(
        nearest_console_color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f));
  }
}

const ConsoleFrame& Viewer::draw(const ScreenInfo& screen, const float* samples, double t) {
  // screen_ starts at 0 x 0, so the first call with any real screen lays out.
  if (!(screen.size == screen_.size) || screen.half_blocks != screen_.half_blocks) lay_out(screen);
  const int width = frame_.columns();
  if (columns_ == 0) {  // too small for a picture
    std::fill(frame_.glyphs.begin(), frame_.glyphs.end(), uint8_t{' '});
    std::fill(frame_.attributes.begin(), frame_.attributes.end(), uint16_t{0});
    // The notice goes on the top row, in attribute 0x07.
    if (frame_.rows() > 0)
      put_text(frame_, 0,
               "Enlarge to " + std::to_string(kSmallestViewerScreen.columns) + "x" +
                   std::to_string(kSmallestViewerScreen.rows),
               0x07);
    return frame_;
  }
  // Every step due since the last column enters, however few frames there
  // were, each with the spectrum of now (as the show does), so the time axis
  // keeps time with the sound.
  const double steps = std::floor(t * settings_.columns_per_second);
  // A NaN or infinite t, or a time that stands still or goes back, enters nothing, so last_step_
  // only grows.
  if (std::isfinite(steps) && steps > static_cast<double>(last_step_)) {
    const int64_t step = static_cast<int64_t>(steps);
    // Capped at the width, because a longer gap would only overwrite the same slots again.
    const int64_t due = std::min<int64_t>(step - last_step_, columns_);
    const size_t levels = static_cast<size_t>(analysis_.levels());
    now_.resize(levels);
    if (samples != nullptr) {
      // What the scale may read, at any size (a resize may need more).
      analysis_.analyse(samples, now_.data(), WindowedSpectra::windows_for(settings_.range.scale));
    } else {
      std::fill(now_.begin(), now_.end(), kSilentDb);
    }
    for (int64_t k = due - 1; k >= 0; --k) {
      // Each new column takes the slot after the newest, wrapping round the ring and overwriting
      // the oldest.
      const int slot = (newest_ + 1) % columns_;
      std::copy_n(now_.begin(), levels, &levels_[static_cast<size_t>(slot) * levels]);
      entered_[static_cast<size_t>(slot)] =
          static_cast<double>(step - k) / settings_.columns_per_second;
      paint(slot);
      newest_ = slot;
    }
    last_step_ = step;
  }
  const int rows = picture_rows();
  const int cell_rows = frame_.rows() - (settings_.status_line ? 1 : 0);
  for (int x = 0; x < width; ++x) {
    const int age = width - 1 - x;  // columns since this one entered: time runs right to left
    // Age 0 is the newest slot, at the right edge; with no column yet, slot 0 is read but never
    // shown.
    const int slot = newest_ < 0 ? 0 : ((newest_ - age) % columns_ + columns_) % columns_;
    // Slots never filled stay blank even after the ring has started.
    const bool shown = newest_ >= 0 && entered_[static_cast<size_t>(slot)] >= 0.0;
    const size_t first = static_cast<size_t>(slot) * static_cast<size_t>(rows);
    const uint32_t* c = &colors_[first];
    for (int y = 0; y < cell_rows; ++y) {
      // The picture rows the cell shows (two where half blocks pair them).
      const int upper = screen_.half_blocks ? 2 * y : y;
      const int lower = screen_.half_blocks ? 2 * y + 1 : y;
      PairedCell cell{kBlankGlyph, 0, 0};
      if (shown) {
        // Without half blocks, one picture row becomes a blank glyph on that row's colour as the
        // background.
        cell = screen_.half_blocks ? pair_rows(c[upper], c[lower])
                                   : PairedCell{kBlankGlyph, 0, c[lower]};
      }
      const size_t at = static_cast<size_t>(x + width * y);
      frame_.glyphs[at] = cell.glyph;
      if (frame_.has_plane()) {
        // The palette's colours in the plane, the nearest of the 16 in the
        // attribute; a blank's foreground shows nothing.
        const bool ink = shown && cell.glyph != kBlankGlyph;
        // Unfilled columns get a default PlaneColors.
        frame_.plane[at] = shown ? PlaneColors{ink ? plane_color(cell.foreground) : kNoPlaneColor,
                                               plane_color(cell.background)}
                                 : PlaneColors{};
        // The lower half block carries the lower row over the upper one.
        const bool lower_ink = cell.glyph == kLowerHalfBlock;
        // For the lower half block the foreground comes from the lower row and the background from
        // the upper one; for other glyphs it is the reverse.
        const size_t ink_row = first + static_cast<size_t>(lower_ink ? lower : upper);
        const size_t ground_row = first + static_cast<size_t>(lower_ink ? upper : lower);
        cell.foreground = ink ? console_colors_[ink_row] : 0;
        cell.background = shown ? console_colors_[ground_row] : 0;
      }
      // The foreground goes in the low 4 bits and the background in the next 4.
      frame_.attributes[at] =
          static_cast<uint16_t>((cell.foreground & 0xFu) | (cell.background & 0xFu) << 4);
    }
  }
  // The status line overwrites the bottom row after the picture.
  if (settings_.status_line) put_text(frame_, frame_.rows() - 1, status_text(t), kStatusAttribute);
  return frame_;
}
