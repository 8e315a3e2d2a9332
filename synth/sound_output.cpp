/*
 * Writes a sound made in memory to a file or to standard output, with the format chosen from the
 * file name's suffix. encode_sound drives libsndfile through the MemoryFile callbacks, which grow
 * one byte vector. The bytes then go out through write_file_bytes, or straight to the stream's
 * descriptor for "-". write_wav_image passes synth's prepared WAV image through unchanged for "-"
 * and WAV names, and re-encodes its samples for the others.
 */
#include "synth/sound_output.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "synth/wav_output.h"

namespace {

// Only ASCII capitals are folded, so the suffix must be lower case; "song.FLAC" matches ".flac".
bool ends_with(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = name[name.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) return false;
  }
  return true;
}

// libsndfile writes through these into a growing buffer, seeking back to
// finish the header as it would in a file.
struct MemoryFile {
  // The caller's buffer; at is the current position and may lie past its end after a seek.
  std::vector<uint8_t>* bytes;
  sf_count_t at;
};

sf_count_t memory_length(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = f->at;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(f->bytes->size());
  // A seek before the start fails with -1 and leaves the position unchanged.
  if (base + offset < 0) return -1;
  f->at = base + offset;
  return f->at;
}

sf_count_t memory_read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(f->bytes->size());
  // Clamped to zero past the end: with size 100, at 90 and count 20, only 10 bytes are read.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->at));
  std::memcpy(ptr, f->bytes->data() + f->at, static_cast<size_t>(n));
  f->at += n;
  return n;
}

sf_count_t memory_write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<size_t>(f->at + count);
  // A write after a seek past the end grows the buffer, and resize zero-fills the gap.
  if (end > f->bytes->size()) f->bytes->resize(end);
  std::memcpy(f->bytes->data() + f->at, ptr, static_cast<size_t>(count));
  f->at += count;
  return count;
}

sf_count_t memory_tell(void* user) {
  return static_cast<MemoryFile*>(user)->at;
}

// Sound is not written onto a terminal: it would only scramble it.
bool refuse_terminal(std::FILE* stream, std::string& error) {
  // True means the check passed: the stream is not a terminal.
  if (!::isatty(::fileno(stream))) return true;
  error = "standard output is a terminal";
  return false;
}

// Straight to the descriptor, after whatever the stream holds.
bool write_stream(std::FILE* stream, const uint8_t* data, size_t size, std::string& error) {
  // Flushed first, so buffered text comes out before the raw bytes; the loop resumes after short
  // writes and EINTR.
  std::fflush(stream);
  const int fd = ::fileno(stream);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SoundFormat format_for_name(const std::string& name) {
  if (ends_with(name, ".flac")) return SoundFormat::kFlac;
  if (ends_with(name, ".ogg") || ends_with(name, ".oga")) return SoundFormat::kOgg;
  return SoundFormat::kWav;
}

const char* format_name(SoundFormat format) {
  switch (format) {
    case SoundFormat::kFlac:
      return "FLAC";
    case SoundFormat::kOgg:
      return "Ogg Vorbis";
    case SoundFormat::kWav:
      break;
  }
  return "WAV";
}

bool encode_sound(const Sound& sound, SoundFormat format, std::vector<uint8_t>& bytes,
                  std::string& error) {
  SF_INFO info{};
  info.samplerate = sound.rate;
  info.channels = sound.channels;
  switch (format) {
    case SoundFormat::kWav:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      break;
    case SoundFormat::kFlac:
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
    case SoundFormat::kOgg:
      info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      break;
  }
  bytes.clear();
  // A WAV needs about 2 bytes a sample plus its header; other formats get no estimate.
  bytes.reserve(format == SoundFormat::kWav ? 64 + 2 * sound.samples.size() : 0);
  MemoryFile file{&bytes, 0};
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sf == nullptr) {
    // With no handle, sf_strerror reports why the open failed.
    error = sf_strerror(nullptr);
    return false;
  }
  // Floats beyond full scale become the largest sample, not a wrapped one.
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t written = sf_writef_float(sf, sound.samples.data(), sound.frames());
  const bool ok = written == sound.frames();
  if (!ok) error = sf_strerror(sf);
  // Closing lets libsndfile seek back and finish the header, so the band chunk can only be
  // appended afterwards.
  sf_close(sf);
  if (ok && sound.band && format == SoundFormat::kWav) append_band_chunk(bytes, *sound.band);
  return ok;
}

bool write_sound(const std::string& path, const Sound& sound, std::FILE* stream,
                 std::string& error) {
  std::vector<uint8_t> bytes;
  // "-" always streams WAV, whatever the format.
  if (path == "-") {
    return refuse_terminal(stream, error) && encode_sound(sound, SoundFormat::kWav, bytes, error) &&
           write_stream(stream, bytes.data(), bytes.size(), error);
  }
  if (!encode_sound(sound, format_for_name(path), bytes, error)) return false;
  return write_file_bytes(path.c_str(), FileBytes{bytes.data(), bytes.size()}, error);
}

std::vector<float> samples_as_floats(std::span<const int16_t> samples) {
  std::vector<float> floats(samples.size());
  // -32768 maps to exactly -1 and 32767 to just under 1.
  for (size_t i = 0; i < samples.size(); ++i) floats[i] = static_cast<float>(samples[i]) / 32768.0f;
  return floats;
}

bool write_wav_image(const char* path, std::FILE* stream, const WavImage& wav_image,
                     std::string& error) {
  const std::string name = path;
  const SoundFormat format = format_for_name(name);
  // The image's header and samples are one contiguous block, so its bytes stream out as they are.
  if (name == "-")
    return refuse_terminal(stream, error) &&
           write_stream(stream, wav_image.header, wav_image.size(), error);
  if (format == SoundFormat::kWav) return write_wav(path, wav_image, error);
  Sound sound;
  // Mono at the fixed rate, with no band, so no band chunk is written.
  sound.rate = kSampleRate;
  sound.samples = samples_as_floats(wav_image.sample_span());
  std::vector<uint8_t> bytes;
  if (!encode_sound(sound, format, bytes, error)) return false;
  return write_file_bytes(path, FileBytes{bytes.data(), bytes.size()}, error);
}
