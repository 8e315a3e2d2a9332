// Reads a sound file into what the player plays and analyses: mono float
// samples at 44100 Hz, piece by piece, or whole (at most its first 60
// seconds) for the tools and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/wav_format.h"

// A sound read as a stream: any format and rate libsndfile reads, mixed down
// to mono (channels averaged), clamped to [-1, 1] (non-finite samples are 0)
// and converted to kSampleRate.
class SoundReader {
 public:
  SoundReader();
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // A file on disk. Only a regular file is read unless streams is true; then
  // a pipe or device is read as a stream too. A file that is not there yet
  // or a pipe with nothing in it is waited for while keep_going (when not
  // null, asked every 10 ms) says yes.
  bool open_file(const char* path, bool streams, std::string& error,
                 const std::function<bool()>& keep_going = nullptr);
  // An open descriptor read as a stream from where it stands (standard
  // input); it is not closed.
  bool open_stream(int fd, std::string& error, const std::function<bool()>& keep_going = nullptr);
  // Bytes in memory, which must outlive the reader (tests and fuzzing).
  bool open_memory(const uint8_t* data, size_t size, std::string& error);

  // Up to max samples into out; 0 at the end of the sound, or where reading or
  // resampling failed, which error() then says.
  size_t read(float* out, size_t max);
  // Why the sound ended before its end, or empty.
  const std::string& error() const;
  // Goes to the given time of a regular file (clamped to its length), so that
  // the next read starts there; false, with nothing changed, for a stream or
  // a file that cannot seek.
  bool seek(double seconds);
  // The sound's length in seconds where its file says it; negative for a
  // stream or a length not known.
  double length_seconds() const;
  // The sound comes through a pipe, socket or device as it is made, not from
  // a regular file: it is read in smaller pieces, so that what arrives is
  // handed on at once.
  bool is_stream() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct DecodedSound {
  std::vector<float> samples;  // mono, kSampleRate per second, at most kSampleCount
};

// The first 60 seconds of a regular file, read whole. False, with the
// reason, when the file cannot be opened or is not a sound file.
// keep_going, when set, is asked between pieces (every few milliseconds);
// when it says no, decoding stops with false and the error "interrupted".
bool decode_sound_file(const char* path, DecodedSound& out, std::string& error,
                       const std::function<bool()>& keep_going = nullptr);

// From bytes in memory (the same decoding, for tests and fuzzing).
bool decode_sound_memory(const uint8_t* data, size_t size, DecodedSound& out, std::string& error);
