// The in-memory image of plumatide.WAV, the smoothing filter that fills its
// samples, and the writer.
#pragma once

#include <cstdint>
#include <string>

#include "common/wav_format.h"

struct WavImage {
  uint8_t header[kWavHeaderSize];
  int16_t samples[kSampleCount];
};
static_assert(sizeof(WavImage) == kWavFileSize, "the image is the file, byte for byte");

// Allocated by allocate_sample_buffers.
extern WavImage* wav_image;

// Stores the 13 header fields (RIFF/WAVE, PCM, mono, 44100 Hz, 16-bit).
void fill_wav_header();

// One-pole low-pass y <- (x + 5y) / 6 over the even samples of raw_samples
// into wav_image.samples. The odd samples are left untouched (zero).
void smooth_samples();

// Writes wav_image to path through a temporary file in the same directory that
// is renamed over path only after a complete write and close. On failure path
// is left as it was, no temporary file remains, and error says why.
bool write_wav(const char* path, std::string& error);
