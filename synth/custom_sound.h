// synth's run for a custom sound, the one the command line asks for with a
// text or options: a text (or the score's line) placed in a band and at a
// speed, or a picture, alone or into a song, written in the format the output
// name asks for. Without either, synth writes the default sound instead
// (synth_program.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "synth/placement_defaults.h"
#include "synth/stroke_renderer.h"

inline constexpr double kDefaultLevelDb = -20.0;
inline constexpr double kLongestCustomSeconds = 600.0;
// The most samples a custom sound may have: 400 MB of floats (10 minutes at 166 kHz).
inline constexpr int64_t kMostCustomSamples = 100LL * 1000 * 1000;
// 20 minutes of stereo at 48 kHz: 460 MB of floats.
inline constexpr int64_t kMostSongSamples = 20LL * 60 * 48000 * 2;

struct CustomSoundRequest {
  std::string output;
  std::FILE* stream = stdout;  // where the output "-" writes
  bool quiet = false;
  // A picture file, or else strokes whose last column is last_column.
  std::string image;
  std::span<const Stroke> strokes;
  float last_column = 0.0f;
  double low_hz = kDefaultLowHz;
  double high_hz = kDefaultHighHz;
  double column_seconds = kDefaultColumnSeconds;
  double picture_seconds = kDefaultPictureSeconds;
  bool log_scale = false;
  double contrast_db = kDefaultContrastDb;
  std::string mix;  // a song to write the drawing into
  double level_db = kDefaultLevelDb;
  int rate = 0;  // 0: kDefaultRate, or the song's rate
};

// Seconds of sound for strokes whose last column is last_column: to the end of
// that column, then a tail of a second (or three columns, when longer), in
// whole columns.
double stroke_seconds(float last_column, double column_seconds);

// Makes the sound and writes it, then one line on err naming the file and its
// length (none when quiet). Exit status: 0, or 1 with one line on err.
int make_custom_sound(const CustomSoundRequest& request, std::FILE* err);

// A name or setting from the command line as a message shows it: in double
// quotes, with control characters escaped.
std::string quoted_name(const std::string& name);
