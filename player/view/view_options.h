// The viewer's options on the player's command line: the frequencies shown
// (--range, --scale), the levels (--floor, --ceiling), the colours
// (--palette), and a picture of the whole sound written to a PNG file
// (--png, --size) instead of the show.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "player/view/frequency_axis.h"
#include "player/view/level.h"
#include "player/view/palette.h"

struct ViewOptions {
  std::string png;  // --png FILE: the picture to write
  int width = 0;    // --size WxH; 0: a column per 1/50 s (at most kMostColumns)
  int height = 0;   // 0: kDefaultPictureRows
  std::optional<double> low_hz, high_hz;  // --range
  std::optional<FrequencyScale> scale;
  LevelSettings level;
  std::optional<PaletteName> palette;
  std::string given;  // the first option given, for messages ("--scale")
};

inline constexpr int kDefaultPictureRows = 256;
inline constexpr int kMostColumns = 6000;  // two minutes at a column per 1/50 s
inline constexpr int kMostPictureSide = 20000;
// A picture of more pixels than this is refused: at 20000 x 20000 the export
// held 5 GB and took a minute and a half.
inline constexpr int64_t kMostPicturePixels = 25'000'000;

// getopt_long's entries of the viewer's options (values from 2000 up), added
// to a program's own.
std::vector<option> with_view_options(std::initializer_list<option> own);
bool is_view_option(int value);
// The value, checked, into options; false with why (the text quoted) when it is
// not a value the option takes.
bool take_view_option(int value, const char* text, ViewOptions& options, std::string& why);
// "option --png needs a value" where getopt_long refused one of ours for want
// of its value (optopt holds its value).
bool view_option_lacks_value(int optopt, std::string& why);
// Checks that hold between options (the floor below the ceiling).
bool check_view_options(const ViewOptions& options, std::string& why);
// The lines of --help that describe them.
const char* view_options_help();

// The range a sound is shown in: the defaults for the sound, with what the
// options set put over them. False with why where the result does not suit
// its scale, or lies wholly above the highest frequency the sound holds.
struct SoundFacts;
bool shown_range(const ViewOptions& options, const SoundFacts& facts, FrequencyRange& range,
                 std::string& why);
