// The synth program: title, banner, score, filter, file, progress lines. The
// default sound is what synth writes without arguments: the score's line as
// 60 seconds of 16-bit mono WAV, plumatide.WAV in the current directory, byte
// for byte the same on every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "synth/stroke_renderer.h"

// What one run writes: these strokes, into a sound of so many samples, to path.
struct SynthJob {
  std::span<const Stroke> strokes;
  int64_t samples;
  const char* path;
  std::FILE* stream;  // where the path "-" writes
};

// The default sound's job: the score's strokes, 60 seconds, plumatide.WAV in the
// current directory.
SynthJob default_job();

// Sets the terminal title (only when out is a terminal that can give its own
// back, which it then does at the end), prints the banner and runs
// synthesize. Returns the process exit status.
int run_synth(std::FILE* out, std::FILE* err, const SynthJob& job = default_job());

// The whole road of the sound, top to bottom: sample buffers for the job's
// length, the strokes rendered into their raw samples, smoothed into their
// WAV image, and the image written; a line after each stage. Returns 0, or 1
// with one line on err when the buffers cannot be had or the file cannot be
// written.
int synthesize(std::FILE* out, std::FILE* err, const SynthJob& job = default_job());

// The default sound's samples as the player hears them, without a file: the
// score rendered and smoothed as synthesize does it, each sample as a float
// (sample / 32768). For the player's headless show and its benchmarks.
std::vector<float> default_sound_samples();

// The whole program: reads the command line (see --help), then run_synth.
// Exit status 0, 1 when the file cannot be written, 2 for a bad command line.
int synth_main(int argc, char** argv, std::FILE* out, std::FILE* err);
