// Writing a file without ever leaving it partial or damaged: the WAV image of
// synth's run, or any encoded sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "synth/wav_image.h"

// How the new file is kept out of sight until it is whole.
enum class WavTempFile {
  kUnnamed,  // an unnamed file in the target's directory, linked in at the end
  kNamed,    // a named temporary file: what filesystems without unnamed files get
};

// Writes wav_image (header and samples) to path, replacing an existing file the
// way opening it for writing would, but never leaving it partial or damaged:
// the new file is written out of sight in the same directory and renamed over
// path only after a complete write and close. A symlink at path is followed and its target
// replaced (the link stays a link); the replaced file's mode (and owner, where
// permitted) is kept. Where the directory does not allow a new file but the
// existing file is writable, the file is rewritten in place after its whole
// size has been reserved. The ending signals are held back only while a name
// that could be left behind exists or the file is being rewritten in place.
// On failure path is left as it was, no temporary file remains, and error
// says why. A file the user may not write is not replaced (root excepted, as
// for opening it). Only a regular file is ever replaced: a device or a pipe at
// path is written into, and anything else there (a directory, a socket) is
// refused.
bool write_wav(const char* path, const WavImage& wav_image, std::string& error,
               WavTempFile temp_file = WavTempFile::kUnnamed);

// Any file's bytes, written to path the way write_wav writes the image.
struct FileBytes {
  const uint8_t* data;
  size_t size;
};
bool write_file_bytes(const char* path, FileBytes bytes, std::string& error,
                      WavTempFile temp_file = WavTempFile::kUnnamed);
