// Reads a sound file into what the player plays and analyses: mono float
// samples at 44100 Hz, at most the 60 seconds that the show plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kPlayRate = 44100;
inline constexpr int kShowSamples = 60 * kPlayRate;

struct DecodedSound {
  std::vector<float> samples;  // mono, kPlayRate per second, at most kShowSamples
};

// From a file on disk, read as a stream: only the frames the show needs are
// read, whatever the file's size. False, with the reason, when the file
// cannot be opened or is not a sound file.
// keep_going, when not null, is asked between chunks (every few
// milliseconds); when it says no, decoding stops with false and the error
// "interrupted".
bool decode_sound_file(const char* path, DecodedSound& out, std::string& error,
                       bool (*keep_going)() = nullptr);

// From bytes in memory (the same decoding, for tests and fuzzing).
bool decode_sound_memory(const uint8_t* data, size_t size, DecodedSound& out, std::string& error);
