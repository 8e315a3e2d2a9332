// The sound file that synth writes and player reads: 60 seconds of 16-bit mono
// PCM at 44100 Hz behind a plain 44-byte RIFF/WAVE header.
#pragma once

#include <cstdint>

inline constexpr const char* kWavFileName = "plumatide.WAV";
inline constexpr int kSampleRate = 44100;
inline constexpr int kSampleCount = 2646000;  // 60 s at 44100 Hz
inline constexpr int kWavHeaderSize = 44;
inline constexpr int kWavFileSize = kWavHeaderSize + 2 * kSampleCount;  // 5,292,044 bytes
