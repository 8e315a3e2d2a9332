// The sound file that synth writes and player reads: 16-bit mono PCM at 44100
// Hz behind a plain 44-byte RIFF/WAVE header; 60 seconds for the demo.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* kWavFileName = "plumatide.WAV";
inline constexpr int kSampleRate = 44100;
inline constexpr int kSampleCount = 2646000;  // 60 s at 44100 Hz
inline constexpr int kWavHeaderSize = 44;
inline constexpr int kWavFileSize = kWavHeaderSize + 2 * kSampleCount;  // 5,292,044 bytes

// The size of such a file holding samples samples.
constexpr size_t wav_file_size(int64_t samples) {
  return static_cast<size_t>(kWavHeaderSize + 2 * samples);
}
