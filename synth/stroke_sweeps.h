// Strokes of the score plane as sine sweeps in a band and at a speed of the
// user's choosing, into float samples at any rate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "synth/placement_defaults.h"
#include "synth/stroke_renderer.h"

// Where the plane lands: column x sounds at (x + 1) * column_seconds, row 14
// at low_hz and row 2 (the top of the capitals) at high_hz, linearly between.
// The default sound's plane is 0.1 s per column and 150 Hz per row, 150 Hz to
// 1950 Hz.
struct StrokePlacement {
  double column_seconds = kDefaultColumnSeconds;
  double low_hz = kDefaultLowHz;
  double high_hz = kDefaultHighHz;
  int rate = kDefaultRate;
};

// Adds every stroke as a chirp into samples (mono, at placement.rate), cut at
// its end. Each stroke has the stroke renderer's shape and loudness: an attack
// of about 2 ms and a parabolic window peaking at 10000/32768 / 4 of full scale.
// As in the renderer, a stroke's end sounds later by a tenth of a column per row above
// row 15, so vertical strokes sound as quick upward sweeps; the pitch is not
// turned, so a long text stays inside the band.
void add_stroke_sweeps(std::span<const Stroke> strokes, const StrokePlacement& placement,
                       std::vector<float>& samples);
