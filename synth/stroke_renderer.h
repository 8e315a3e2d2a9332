// Turns one stroke of the score into a sine sweep added into the raw samples.
#pragma once

#include <cstdint>
#include <span>

#include "common/wav_format.h"

// A straight segment on the score plane: x is the column (a tenth of a second
// per column), y the row (150 Hz per row, row 15 is 0 Hz, rows grow downwards).
struct Stroke {
  float x1, y1, x2, y2;
};

// How a stroke sounds once the plane is turned: its earlier and later end, in
// seconds and as the rate parameter (600 pi x pitch units, rad/s), and the
// sample range it writes, already cut at the end of a buffer of sample_count
// samples. sounds is false for a stroke that writes nothing.
struct StrokePlan {
  bool sounds;
  float t_start, t_end;
  float pitch_start, pitch_end;  // pitch units; 150 Hz each
  double rate_start, rate_end;
  int64_t first_sample, last_sample;
};
StrokePlan plan_stroke(float x1, float y1, float x2, float y2, int64_t sample_count = kSampleCount);

// Adds the stroke's chirp into raw_samples (sample i sounds at i / kSampleRate
// s) with 16-bit wrap-around. The plane is turned clockwise by 0.01 rad first.
// Strokes with equal end times, an end before 0 s or a non-finite coordinate
// write nothing; a stroke reaching past the end of the buffer is cut there.
// Each stroke starts its attack envelope afresh, so the order in which strokes
// are rendered does not change the sum.
void render_stroke(float x1, float y1, float x2, float y2, std::span<int16_t> raw_samples);
