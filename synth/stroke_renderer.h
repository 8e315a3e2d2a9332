// Turns one stroke of the score into a sine sweep added into raw_samples.
#pragma once

#include <cstdint>

#include "synth/wav_format.h"

// A straight segment on the score plane: x is the column (a tenth of a second
// per column), y the row (150 Hz per row, row 15 is 0 Hz, rows grow downwards).
struct Stroke {
  float x1, y1, x2, y2;
};

// Sample i sounds at i / 44100 s. Strokes add into it with 16-bit wrap-around.
extern int16_t raw_samples[kSampleCount];

// Attack envelope, advanced once per written sample and back to 0 whenever
// render_stroke returns, so each stroke starts its envelope from 0.
extern float stroke_envelope;

// Adds the stroke's chirp into raw_samples. The plane is turned clockwise by
// 0.01 rad first. Strokes with equal end times, an end before 0 s or a
// non-finite coordinate write nothing; a stroke reaching past 60 s is cut at
// the end of the buffer.
void render_stroke(float x1, float y1, float x2, float y2);
