// A sound made in memory (a text, a picture, a mix) and how it leaves synth:
// a file whose name chooses the format, or a WAV stream on standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/band_chunk.h"
#include "common/wav_format.h"
#include "synth/sample_buffers.h"

// Samples in [-1, 1], frames of `channels` interleaved samples.
struct Sound {
  int rate = kSampleRate;
  int channels = 1;
  std::vector<float> samples;
  std::optional<DrawnBand> band;  // where a text or a picture was drawn: a WAV keeps it in a chunk

  int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
  double seconds() const { return static_cast<double>(frames()) / rate; }
};

enum class SoundFormat { kWav, kFlac, kOgg };

// The format a file name asks for: .flac, .ogg/.oga (Vorbis), and WAV for
// .wav and every other name, "-" included.
SoundFormat format_for_name(const std::string& name);
const char* format_name(SoundFormat format);

// The whole file in memory: 16-bit PCM for WAV and FLAC, Vorbis for OGG.
// Samples beyond [-1, 1] are clipped. False, with the reason, where libsndfile
// refuses (a rate FLAC cannot hold, for example).
bool encode_sound(const Sound& sound, SoundFormat format, std::vector<uint8_t>& bytes,
                  std::string& error);

// Writes the sound to path in the format its name asks for; "-" streams a WAV
// to stream (standard output), which must not be a terminal. A file is written
// the way write_wav writes one: out of sight, then renamed over the old one.
bool write_sound(const std::string& path, const Sound& sound, std::FILE* stream,
                 std::string& error);

// 16-bit samples as floats in [-1, 1): each divided by 32768.
std::vector<float> samples_as_floats(std::span<const int16_t> samples);

// The WAV image of synth's run (already smoothed) written to path: its own
// bytes for "-" (to stream) and for a WAV name, else its samples in the format
// the name asks for.
bool write_wav_image(const char* path, std::FILE* stream, const WavImage& wav_image,
                     std::string& error);
