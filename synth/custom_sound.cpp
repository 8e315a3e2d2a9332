/*
 * Builds the sound a custom request asks for and writes it. The starting point is either a fresh
 * buffer at the requested or default rate, or a song read from a file. The drawing comes from a
 * picture through picture_to_sound, or from strokes added by add_stroke_sweeps into a silent
 * buffer whose length comes from stroke_seconds. It then replaces the buffer or is mixed into the
 * song. The band and the length are checked before any picture is read or buffer allocated, and
 * every failure prints one line through fail and returns 1.
 */
#include "synth/custom_sound.h"

#include <algorithm>
#include <cmath>

#include "common/quote.h"
#include "synth/image_input.h"
#include "synth/mix.h"
#include "synth/picture_sound.h"
#include "synth/sound_output.h"
#include "synth/stroke_sweeps.h"

namespace {

constexpr double kTailSeconds = 1.0;
constexpr double kTailColumns = 3.0;

// Returning 1 lets each caller end the run with a single return.
int fail(std::FILE* err, const std::string& what, const std::string& why) {
  std::fprintf(err, "synth: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

}  // namespace

std::string quoted_name(const std::string& name) {
  // Appended piece by piece: GCC 12 at -O3 takes "\"" + string + "\"" for
  // an overlapping copy (-Wrestrict, a known false alarm).
  std::string quoted = "\"";
  quoted += quote_for_terminal(name);
  quoted += '"';
  return quoted;
}

// Example: with a column of 0.1 s and last_column 9, the tail is max(1, 0.3) = 1 s, giving 9 + 1 +
// 10 = 20 columns, which is 2.0 s.
double stroke_seconds(float last_column, double column_seconds) {
  // A stroke on the top row sounds 1.3 columns after its column: the tail
  // covers that too.
  const double tail = std::max(kTailSeconds, kTailColumns * column_seconds);
  const double columns = static_cast<double>(last_column) + 1.0 + tail / column_seconds;
  // The 1e-9 keeps a count that rounding leaves just above a whole number from gaining an extra
  // column.
  return std::ceil(columns - 1e-9) * column_seconds;
}

int make_custom_sound(const CustomSoundRequest& r, std::FILE* err) {
  std::string error;
  Sound sound;
  if (!r.mix.empty()) {
    if (!read_song(r.mix, kMostSongSamples, sound, error))
      return fail(err, "cannot read " + quoted_name(r.mix), error);
  } else {
    sound.rate = r.rate > 0 ? r.rate : kDefaultRate;
  }
  // When mixing, the limit is half the song's own rate, not the requested one.
  if (r.high_hz > sound.rate / 2.0) {
    char why[128];
    std::snprintf(why, sizeof why, "%g Hz is above half the rate (%d Hz)", r.high_hz, sound.rate);
    return fail(err,
                r.mix.empty() ? "cannot place the mark" : "cannot mix into " + quoted_name(r.mix),
                why);
  }

  const double seconds =
      r.image.empty() ? stroke_seconds(r.last_column, r.column_seconds) : r.picture_seconds;
  // The sample count is checked here, before a picture or stroke buffer of that size is made.
  if (seconds * sound.rate > static_cast<double>(kMostCustomSamples)) {
    char why[128];
    std::snprintf(why, sizeof why, "%.1f s at %d Hz is more than %lld samples", seconds, sound.rate,
                  static_cast<long long>(kMostCustomSamples));
    return fail(err, "cannot make the sound", why);
  }
  std::vector<float> drawing;
  if (!r.image.empty()) {
    Picture picture;
    if (!read_picture(r.image, picture, error))
      return fail(err, "cannot read " + quoted_name(r.image), error);
    PicturePlacement p;
    p.seconds = r.picture_seconds;
    p.low_hz = r.low_hz;
    p.high_hz = r.high_hz;
    p.log_scale = r.log_scale;
    p.contrast_db = r.contrast_db;
    p.rate = sound.rate;
    drawing = picture_to_sound(picture, p);
  } else {
    const StrokePlacement p{r.column_seconds, r.low_hz, r.high_hz, sound.rate};
    // The strokes are added into silence of the rounded length.
    drawing.assign(static_cast<size_t>(std::llround(seconds * sound.rate)), 0.0f);
    add_stroke_sweeps(r.strokes, p, drawing);
  }

  if (r.mix.empty())
    sound.samples = std::move(drawing);
  else
    mix_into_song(sound, drawing, r.level_db);
  // Pictures record 0 for the column time, since they have no columns of strokes.
  sound.band = DrawnBand{static_cast<float>(r.low_hz), static_cast<float>(r.high_hz), r.log_scale,
                         r.image.empty() ? static_cast<float>(r.column_seconds) : 0.0f};

  if (!write_sound(r.output, sound, r.stream, error))
    return fail(err,
                "cannot write " + (r.output == "-" ? "standard output" : quoted_name(r.output)),
                error);
  if (!r.quiet) {
    std::fprintf(err, "synth: wrote %s: %.1f s, %d Hz, %d channel%s, %s\n",
                 r.output == "-" ? "standard output" : quoted_name(r.output).c_str(),
                 sound.seconds(), sound.rate, sound.channels, sound.channels == 1 ? "" : "s",
                 format_name(format_for_name(r.output)));
    // The line is flushed at once, so it shows even when err is buffered.
    std::fflush(err);
  }
  return 0;
}
