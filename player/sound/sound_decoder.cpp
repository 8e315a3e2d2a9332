#include "player/sound/sound_decoder.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;
// Below this the resampler cannot work in bounded memory: it holds back a few
// hundred frames of the file before it gives anything, and at 1 Hz those
// become tens of millions of samples at once (180 MB). Nothing people listen
// to is recorded below telephone rates (8000 Hz).
constexpr int kMinRate = 1000;
constexpr sf_count_t kChunkFrames = 4096;
constexpr sf_count_t kStreamChunkFrames = 1024;  // 23 ms at 44100 Hz

struct MemoryFile {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t at;
};

sf_count_t mem_length(void* user) {
  return static_cast<MemoryFile*>(user)->size;
}

sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = m->at + offset;
  if (whence == SEEK_END) to = m->size + offset;
  if (to < 0 || to > m->size) return -1;
  m->at = to;
  return m->at;
}

sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m->size - m->at));
  std::memcpy(ptr, m->data + m->at, static_cast<size_t>(n));
  m->at += n;
  return n;
}

sf_count_t mem_write(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t mem_tell(void* user) {
  return static_cast<MemoryFile*>(user)->at;
}

// Waits until fd has something to read (or its writer is gone), asking
// keep_going every 10 ms.
bool wait_readable(int fd, const std::function<bool()>& keep_going, std::string& error) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, 10);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) {
      error = std::strerror(errno);
      return false;
    }
    if (keep_going != nullptr && !keep_going()) {
      error = "interrupted";
      return false;
    }
  }
}

// Mixes count interleaved frames down to mono. A float file may hold
// anything; what plays and is analysed is full scale at most.
void mix_down(const float* frames, sf_count_t count, int channels, float* out) {
  for (sf_count_t f = 0; f < count; ++f) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) sum += frames[f * channels + c];
    const float v = static_cast<float>(sum / channels);
    out[f] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
  }
}

}  // namespace

struct SoundReader::Impl {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  MemoryFile memory{};
  SDL_AudioStream* resampler = nullptr;  // null when the file is at kSampleRate
  std::vector<float> frames;             // chunk interleaved frames
  std::vector<float> mono;               // what the last read of the file gave
  sf_count_t chunk = kChunkFrames;        // frames read at a time, at most
  sf_count_t mono_frames = kChunkFrames;  // frames read at a time when resampling
  bool stream = false;                    // not a regular file
  bool file_done = false;
  std::string error;  // why reading or resampling stopped early
  // A file of one's own whose header tells its length: read to that length,
  // or the end is reported as the file being cut short.
  bool check_length = false;
  sf_count_t frames_read = 0;

  ~Impl() {
    if (resampler != nullptr) SDL_FreeAudioStream(resampler);
    if (file != nullptr) sf_close(file);
  }

  bool start(SNDFILE* opened, std::string& error) {
    file = opened;
    if (file == nullptr) {
      error = sf_strerror(nullptr);
      return false;
    }
    if (info.channels < 1 || info.channels > kMaxChannels) {
      error = "it has " + std::to_string(info.channels) + " channels; at most " +
              std::to_string(kMaxChannels) + " are read";
      return false;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
      error = "its sample rate is " + std::to_string(info.samplerate) + " Hz; " +
              std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz are read";
      return false;
    }
    if (info.samplerate != kSampleRate) {
      resampler =
          SDL_NewAudioStream(AUDIO_F32SYS, 1, info.samplerate, AUDIO_F32SYS, 1, kSampleRate);
      if (resampler == nullptr) {
        error = SDL_GetError();
        return false;
      }
    }
    chunk = stream ? kStreamChunkFrames : kChunkFrames;
    frames.resize(static_cast<size_t>(chunk * info.channels));
    mono.reserve(static_cast<size_t>(chunk));
    // What one piece becomes at the play rate stays near chunk however
    // low the file's rate: at 1 Hz a piece of 4096 frames would become 180
    // million samples, and the resampler would want gigabytes for them.
    mono_frames = std::clamp<sf_count_t>(chunk * info.samplerate / kSampleRate, 1, chunk);
    // SDL's resampler gives the whole samples a piece makes and drops the
    // fraction: pieces of whole periods of the two rates lose nothing (at
    // 48000 Hz, 160 frames make 147 samples; 1024 frames would lose 0.8 of a
    // sample each, 2.6 s an hour).
    const sf_count_t period = info.samplerate / std::gcd(info.samplerate, kSampleRate);
    if (period <= mono_frames) mono_frames -= mono_frames % period;
    return true;
  }

  // The file gave less than asked: its end, or an error, which is kept.
  void end_of_file() {
    file_done = true;
    if (sf_error(file) != SF_ERR_NO_ERROR) {
      error = sf_strerror(file);
    } else if (check_length && info.frames > 0 && info.frames != SF_COUNT_MAX &&
               frames_read < info.frames) {
      char what[128];
      std::snprintf(what, sizeof what,
                    "the file ends after %.1f s of the %.1f s its header announces",
                    static_cast<double>(frames_read) / info.samplerate,
                    static_cast<double>(info.frames) / info.samplerate);
      error = what;
    }
  }

  // The next piece of the file, mixed down to mono at its own rate; empty at its end.
  void read_mono() {
    mono.clear();
    if (file_done) return;
    const sf_count_t got = sf_readf_float(file, frames.data(), mono_frames);
    if (got <= 0) {
      end_of_file();
      return;
    }
    frames_read += got;
    mono.resize(static_cast<size_t>(got));
    mix_down(frames.data(), got, info.channels, mono.data());
  }

  size_t read(float* out, size_t max) {
    if (resampler == nullptr) {
      // At the play rate the file's frames go straight out, max at a time.
      size_t n = 0;
      while (n < max) {
        const sf_count_t want = std::min<sf_count_t>(chunk, static_cast<sf_count_t>(max - n));
        if (file_done) break;
        const sf_count_t got = sf_readf_float(file, frames.data(), want);
        if (got <= 0) {
          end_of_file();
          break;
        }
        frames_read += got;
        mix_down(frames.data(), got, info.channels, out + n);
        n += static_cast<size_t>(got);
        if (got < want) break;  // a pipe gave what it had
      }
      return n;
    }
    const int want_bytes = static_cast<int>(std::min<size_t>(max, 1 << 20) * sizeof(float));
    for (;;) {
      if (SDL_AudioStreamAvailable(resampler) > 0) {
        const int got = SDL_AudioStreamGet(resampler, out, want_bytes);
        return got > 0 ? static_cast<size_t>(got) / sizeof(float) : 0;
      }
      if (file_done) return 0;
      read_mono();
      if (mono.empty()) {
        SDL_AudioStreamFlush(resampler);  // the last samples held back for the filter
        continue;
      }
      if (SDL_AudioStreamPut(resampler, mono.data(), static_cast<int>(mono.size() * sizeof(float))) !=
          0) {
        file_done = true;
        error = std::string("resampling failed: ") + SDL_GetError();
        return 0;
      }
    }
  }
};

SoundReader::SoundReader() : impl_(std::make_unique<Impl>()) {}
SoundReader::~SoundReader() = default;

bool SoundReader::open_file(const char* path, bool streams, std::string& error,
                            const std::function<bool()>& keep_going) {
  // Non-blocking, so that a named pipe cannot hang the open.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!streams && !S_ISREG(st.st_mode))) {
    error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  // A terminal (/dev/stdin or /dev/tty where the player runs) would hand
  // over the keys typed at it as sound.
  if (::isatty(fd)) {
    error = "it is a terminal; pipe a sound into it";
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode) && !wait_readable(fd, keep_going, error)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  impl_->check_length = streams && S_ISREG(st.st_mode);
  impl_->stream = !S_ISREG(st.st_mode);
  return impl_->start(sf_open_fd(fd, SFM_READ, &impl_->info, SF_TRUE), error);  // closes fd
}

bool SoundReader::open_stream(int fd, std::string& error, const std::function<bool()>& keep_going) {
  if (::isatty(fd)) {
    error = "it is a terminal; pipe a sound into it";
    return false;
  }
  if (!wait_readable(fd, keep_going, error)) return false;
  struct stat st {};
  impl_->stream = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  return impl_->start(sf_open_fd(fd, SFM_READ, &impl_->info, SF_FALSE), error);
}

bool SoundReader::open_memory(const uint8_t* data, size_t size, std::string& error) {
  impl_->memory = MemoryFile{data, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  return impl_->start(sf_open_virtual(&io, SFM_READ, &impl_->info, &impl_->memory), error);
}

size_t SoundReader::read(float* out, size_t max) {
  return impl_->file == nullptr ? 0 : impl_->read(out, max);
}

const std::string& SoundReader::error() const {
  return impl_->error;
}

bool SoundReader::is_stream() const {
  return impl_->stream;
}

bool SoundReader::seek(double seconds) {
  Impl& d = *impl_;
  if (d.file == nullptr || d.stream || !d.info.seekable || !(seconds >= 0.0)) return false;
  const auto frame = std::min<sf_count_t>(
      static_cast<sf_count_t>(std::min(seconds * d.info.samplerate, 9.0e18)), d.info.frames);
  if (sf_seek(d.file, frame, SEEK_SET) < 0) return false;
  d.frames_read = frame;
  d.file_done = false;
  d.error.clear();
  if (d.resampler != nullptr) SDL_AudioStreamClear(d.resampler);  // what it held was before
  return true;
}

double SoundReader::length_seconds() const {
  const Impl& d = *impl_;
  if (d.file == nullptr || d.stream || d.info.frames <= 0 || d.info.frames == SF_COUNT_MAX)
    return -1.0;
  return static_cast<double>(d.info.frames) / d.info.samplerate;
}

namespace {

// Reads the first 60 seconds whole, a piece at a time so that it can be stopped.
bool read_whole(SoundReader& reader, DecodedSound& out, std::string& error,
                const std::function<bool()>& keep_going) {
  out.samples.clear();
  constexpr size_t kPiece = 1 << 14;
  while (out.samples.size() < static_cast<size_t>(kSampleCount)) {
    if (keep_going != nullptr && !keep_going()) {
      error = "interrupted";
      return false;
    }
    const size_t at = out.samples.size();
    out.samples.resize(std::min(at + kPiece, static_cast<size_t>(kSampleCount)));
    const size_t got = reader.read(out.samples.data() + at, out.samples.size() - at);
    out.samples.resize(at + got);
    if (got == 0) break;
  }
  if (!reader.error().empty()) {
    error = reader.error();
    return false;
  }
  return true;
}

}  // namespace

bool decode_sound_file(const char* path, DecodedSound& out, std::string& error,
                       const std::function<bool()>& keep_going) {
  SoundReader reader;
  return reader.open_file(path, false, error, keep_going) &&
         read_whole(reader, out, error, keep_going);
}

bool decode_sound_memory(const uint8_t* data, size_t size, DecodedSound& out, std::string& error) {
  SoundReader reader;
  return reader.open_memory(data, size, error) && read_whole(reader, out, error, nullptr);
}
