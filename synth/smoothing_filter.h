// The filter between the renderer and the file: it smooths the raw samples
// the strokes were added into and fills the WAV image's samples with them.
#pragma once

#include <cstdint>
#include <span>

#include "synth/wav_image.h"

// One-pole low-pass y <- (x + 5y) / 6 over the even samples of raw_samples
// into wav_image.samples (both of wav_image.sample_count samples). The odd
// samples are left untouched (zero).
void smooth_samples(std::span<const int16_t> raw_samples, const WavImage& wav_image);
