// Where a text or a picture lands when no option says otherwise, shared by the
// command line, the stroke sweeps and the picture's sound: the band and the
// speed of the score plane as synth draws it without arguments (150 Hz per
// row, 0.1 s per column), and how loud a stroke is at its peak.
#pragma once

#include "common/wav_format.h"

inline constexpr double kDefaultLowHz = 150.0;   // row 14 of the plane
inline constexpr double kDefaultHighHz = 1950.0;  // row 2, the top of the capitals
inline constexpr double kDefaultColumnSeconds = 0.1;
inline constexpr double kDefaultPictureSeconds = 10.0;
inline constexpr double kDefaultContrastDb = 50.0;
inline constexpr int kDefaultRate = kSampleRate;

// A stroke's loudest sample as a fraction of full scale: the renderer's gain
// of 10000 (of 32768) times its window's peak of 1/4.
inline constexpr double kStrokePeak = 10000.0 / 32768.0 / 4.0;
