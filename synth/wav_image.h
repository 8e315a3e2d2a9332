// plumatide.WAV in memory: a plain 44-byte RIFF/WAVE header (16-bit mono PCM
// at kSampleRate) followed by the samples, byte for byte the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/wav_format.h"

// The file in one block: the 44-byte header, then the samples. A view: the
// bytes belong to the SampleBuffers it came from.
struct WavImage {
  uint8_t* header = nullptr;   // kWavHeaderSize bytes, followed by the samples
  int16_t* samples = nullptr;  // sample_count samples, at header + 44
  int64_t sample_count = 0;

  size_t size() const { return wav_file_size(sample_count); }  // bytes in the file
  std::span<int16_t> sample_span() const { return {samples, static_cast<size_t>(sample_count)}; }
};

// Stores the 13 header fields (RIFF/WAVE, PCM, mono, kSampleRate Hz, 16-bit)
// for wav_image.sample_count samples.
void fill_wav_header(const WavImage& wav_image);
