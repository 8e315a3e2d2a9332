// The two sample buffers of synth: raw_samples (the strokes) and wav_image (the
// file), allocated zero-filled and kept until the process ends.
#pragma once

#include <cstdint>
#include <string>

#include "common/wav_format.h"

// Maps both buffers anew for count samples (60 s by default), all zero, sets
// sample_count and releases any earlier pair. False, with the reason, when
// the memory cannot be had; the earlier pair is then kept.
bool allocate_sample_buffers(std::string& error, int64_t count = kSampleCount);
