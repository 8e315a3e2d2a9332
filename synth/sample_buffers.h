// The two sample buffers of synth: raw_samples (the strokes) and wav_image (the
// file), allocated zero-filled and kept until the process ends.
#pragma once

#include <string>

// Maps both buffers anew, all zero, and releases any earlier pair. False, with
// the reason, when the memory cannot be had; the earlier pair is then kept.
bool allocate_sample_buffers(std::string& error);
