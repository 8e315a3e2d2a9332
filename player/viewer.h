// The picture of a user's sound: it fills the screen, whatever its size, with
// the spectrum scrolling from right to left on the viewer's frequency axis,
// level scale and palette, two rows a cell where the half blocks show, and a
// status line at the bottom.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/console/console_device.h"
#include "player/console/console_frame.h"
#include "player/view/column_painter.h"
#include "player/view/frequency_axis.h"
#include "player/view/level.h"
#include "player/view/palette.h"
#include "player/view/windowed_spectra.h"

// The smallest screen that shows a picture; a smaller one shows a notice.
inline constexpr FrameSize kSmallestViewerScreen{20, 8};

struct ViewerSettings {
  // The frequencies shown (the command line puts the sound's defaults here).
  FrequencyRange range{30.0, 16000.0, FrequencyScale::kLog};
  LevelSettings level;
  PaletteName palette = PaletteName::kShow;
  // The colours the terminal shows: above 16, a smooth palette's colours go
  // to the terminal as they are (the frame's colour plane).
  ColorDepth colors = ColorDepth::k16;
  bool status_line = true;
  double columns_per_second = 50.0;
  std::string name;      // in the status line: escaped, in code page 850
  double seconds = 0.0;  // the sound's length; 0 where it is not known
};

class Viewer {
 public:
  explicit Viewer(const ViewerSettings& settings);

  // The frame for screen at t seconds into the sound: the columns due since
  // the last call (at most a screen's width) enter at the right edge with
  // the spectrum of samples (WindowedSpectra::kLongest samples at 44100 Hz
  // up to where the sound stands, as the audio engine gives them; null for
  // silence).
  const ConsoleFrame& draw(const ScreenInfo& screen, const float* samples, double t);

  // The status line's text for t seconds in.
  std::string status_text(double t) const;
  // What the status line says from now on: where playback stands in the
  // sound (negative: t, as draw gets it), whether it is paused, and the keys
  // instead when help is on.
  void set_status(double sound_seconds, bool paused, bool help) {
    sound_seconds_ = sound_seconds;
    paused_ = paused;
    help_ = help;
  }

 private:
  void lay_out(const ScreenInfo& screen);
  void paint(int slot);
  // A colour of the palette (a 256-colour index or 0xRRGGBB) in the plane.
  uint32_t plane_color(uint32_t color) const;
  int picture_rows() const { return painter_ ? painter_->rows() : 0; }

  ViewerSettings settings_;
  ScreenInfo screen_{{0, 0}, false};
  ConsoleFrame frame_{FrameSize{0, 0}};
  int columns_ = 0;               // picture columns: the screen's width
  WindowedSpectra analysis_{44100.0};
  std::unique_ptr<WindowedAxis> axis_;
  std::vector<float> levels_;     // the newest columns' spectra, a ring of columns_
  std::vector<float> now_;        // the spectrum of the samples drawn with, as levels
  std::vector<float> row_db_;
  std::vector<double> entered_;   // the time each entered, -1 for none yet
  std::vector<uint32_t> colors_;  // their colours, picture_rows() a column
  // Where the palette has more than the 16 colours: the nearest of the 16 to
  // each of colors_, for the frame's attributes (its plane has colors_).
  std::vector<uint8_t> console_colors_;
  int newest_ = -1;               // slot of the newest column
  int64_t last_step_ = 0;         // step (of 1 / columns_per_second) of the newest column
  std::unique_ptr<ColumnPainter> painter_;
  std::vector<float> values_;
  double sound_seconds_ = -1.0;
  bool paused_ = false;
  bool help_ = false;
};
