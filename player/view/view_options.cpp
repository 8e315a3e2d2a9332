/*
 * Parses the viewer's long options for getopt_long, checks them alone and together, and merges
 * them over a sound's default range. Option values start at 2000 and follow kViewOptions's order,
 * so take_view_option and view_option_lacks_value find an option's name by subtracting kPng. A
 * caller adds the options with with_view_options, passes each value in the range is_view_option
 * accepts to take_view_option, then calls check_view_options; shown_range runs per sound once its
 * facts are known.
 */
#include "player/view/view_options.h"

#include <cstdio>
#include <cstring>

#include "player/view/option_text.h"
#include "player/view/sound_facts.h"

namespace {

// From 2000 up so they cannot equal a short option's character. The order must match kViewOptions:
// the name is found at value - kPng. kEnd bounds is_view_option.
enum : int { kPng = 2000, kSize, kRange, kScale, kFloor, kCeiling, kPalette, kEnd };

constexpr option kViewOptions[] = {{"png", required_argument, nullptr, kPng},
                                   {"size", required_argument, nullptr, kSize},
                                   {"range", required_argument, nullptr, kRange},
                                   {"scale", required_argument, nullptr, kScale},
                                   {"floor", required_argument, nullptr, kFloor},
                                   {"ceiling", required_argument, nullptr, kCeiling},
                                   {"palette", required_argument, nullptr, kPalette}};

// "640x256" gives 640 by 256. Each side must be a whole number from 1 to kMostPictureSide, and
// both together at most kMostPicturePixels: 20000x2000 is 40 million and refused. width and height
// change only on success.
bool parse_size(const char* text, int& width, int& height) {
  const std::string_view s(text);
  const size_t x = s.find('x');
  double w = 0.0, h = 0.0;
  if (x == std::string_view::npos || !parse_number(s.substr(0, x), 1.0, kMostPictureSide, w) ||
      !parse_number(s.substr(x + 1), 1.0, kMostPictureSide, h) || w != static_cast<int>(w) ||
      h != static_cast<int>(h) || w * h > static_cast<double>(kMostPicturePixels))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace

std::vector<option> with_view_options(std::initializer_list<option> own) {
  std::vector<option> all(own);
  all.insert(all.end(), std::begin(kViewOptions), std::end(kViewOptions));
  // getopt_long needs a zero entry to find the end of the array.
  all.push_back({nullptr, 0, nullptr, 0});
  return all;
}

bool is_view_option(int value) {
  return value >= kPng && value < kEnd;
}

bool take_view_option(int value, const char* text, ViewOptions& o, std::string& why) {
  // Only the first viewer option is recorded, and before its value is checked, so given names it
  // even when its value is refused.
  if (o.given.empty()) o.given = std::string("--") + kViewOptions[value - kPng].name;
  double number = 0.0;
  switch (value) {
    case kPng:
      if (*text == '\0') {
        why = "the --png file name is empty";
        return false;
      }
      // A plain "-" would mean standard output, which --png does not write.
      if (std::strcmp(text, "-") == 0) {
        why = "--png writes a file, not standard output (\"./-\" names a file called -)";
        return false;
      }
      o.png = text;
      return true;
    case kSize:
      if (parse_size(text, o.width, o.height)) return true;
      why = option_complaint(
          "--size", "WIDTHxHEIGHT in pixels, each 1 to 20000, at most 25 million in all", text);
      return false;
    case kRange: {
      double low = 0.0, high = 0.0;
      // --range sets low_hz and high_hz together, so shown_range may test low_hz alone before
      // reading high_hz.
      if (!parse_frequency_range(text, low, high, why)) return false;
      o.low_hz = low;
      o.high_hz = high;
      return true;
    }
    case kScale: {
      FrequencyScale scale{};
      if (!parse_frequency_scale(text, scale, why)) return false;
      o.scale = scale;
      return true;
    }
    case kFloor:
    case kCeiling:
      if (!parse_level(value == kFloor ? "--floor" : "--ceiling", text, number, why)) return false;
      (value == kFloor ? o.level.floor_db : o.level.ceiling_db) = number;
      return true;
    case kPalette: {
      PaletteName name{};
      if (!parse_palette(text, name, why)) return false;
      o.palette = name;
      return true;
    }
    // Reached only for a value outside the viewer's; why is left unset.
    default:
      return false;
  }
}

bool view_option_lacks_value(int optopt, std::string& why) {
  // Returns false for the program's own options, leaving why alone for the caller to handle them.
  if (!is_view_option(optopt)) return false;
  why = std::string("option --") + kViewOptions[optopt - kPng].name + " needs a value";
  return true;
}

bool check_view_options(const ViewOptions& o, std::string& why) {
  if (!check_levels(o.level, why)) return false;
  // Refused only when both --scale log and --range are given; a default range starting at 0 Hz is
  // moved up in shown_range instead.
  if (o.scale == FrequencyScale::kLog && o.low_hz && *o.low_hz <= 0.0) {
    why = "--scale log needs a --range whose LOW is above 0 Hz";
    return false;
  }
  return true;
}

const char* view_options_help() {
  return "\n"
         "How a FILE is shown, in the terminal or as a picture (--png):\n"
         "      --png OUT.png     write the whole sound's spectrogram to OUT.png and\n"
         "                        exit, without the terminal (a column per 1/50 s)\n"
         "      --size WxH        the picture's size in pixels, at most 25 million\n"
         "                        (default: a column per 1/50 s, at most 6000, by\n"
         "                        256 rows); with --png\n"
         "      --range LOW:HIGH  the frequencies shown, in Hz (default: the band synth\n"
         "                        wrote a text in, the piece's 43 Hz to 2.15 kHz, or\n"
         "                        30 Hz to 16 kHz)\n"
         "      --scale lin|log|mel  rows evenly in Hz, in pitch, or in mel\n"
         "      --floor DB        the level shown black (default: 60 dB below the ceiling)\n"
         "      --ceiling DB      the level shown at full colour, in dB of full scale\n"
         "                        (default: follows the sound's loudness)\n"
         "      --palette NAME    show (the show's look, default), ember, ice or grey\n";
}

bool shown_range(const ViewOptions& o, const SoundFacts& facts, FrequencyRange& range,
                 std::string& why) {
  range = default_range(facts);
  // A given --range replaces both edges of the default, never one alone.
  if (o.low_hz) {
    range.low_hz = *o.low_hz;
    range.high_hz = *o.high_hz;
  }
  if (o.scale) {
    range.scale = *o.scale;
    // A default band that starts at 0 Hz starts where a pitch scale can.
    if (!o.low_hz && range.scale == FrequencyScale::kLog && range.low_hz <= 0.0)
      range.low_hz = std::min(30.0, range.high_hz / 2.0);
  }
  if (!check_range_for_scale(range, why)) return false;
  // A band wholly above what the sound holds would be a black picture.
  const double highest = facts.sample_rate / 2.0;
  // A rate of 0 skips this check. At 8000 Hz the highest is 4000 Hz, so --range 5000:6000 is
  // refused.
  if (facts.sample_rate > 0 && range.low_hz >= highest) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "--range starts at %g Hz, above all the sound holds (up to %g Hz, half its "
                  "sample rate)",
                  range.low_hz, highest);
    why = text;
    return false;
  }
  return true;
}
