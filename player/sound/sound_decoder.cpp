#include "player/sound/sound_decoder.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;
constexpr sf_count_t kChunkFrames = 4096;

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

bool interrupted(bool (*keep_going)(), std::string& error) {
  if (keep_going == nullptr || keep_going()) return false;
  error = "interrupted";
  return true;
}

// Mixes the file down to mono, at its own rate, keeping at most 60 seconds.
bool read_mono(SNDFILE* file, const SF_INFO& info, std::vector<float>& mono, std::string& error,
               bool (*keep_going)()) {
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 ||
      info.samplerate > kMaxRate) {
    error = "unsupported channel count or sample rate";
    return false;
  }
  const sf_count_t wanted = static_cast<sf_count_t>(60) * info.samplerate;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames * info.channels));
  mono.clear();
  if (info.frames > 0) mono.reserve(static_cast<size_t>(std::min(info.frames, wanted)));
  while (static_cast<sf_count_t>(mono.size()) < wanted) {
    if (interrupted(keep_going, error)) return false;
    const sf_count_t want = std::min(kChunkFrames, wanted - static_cast<sf_count_t>(mono.size()));
    const sf_count_t got = sf_readf_float(file, chunk.data(), want);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      double sum = 0;
      for (int c = 0; c < info.channels; ++c)
        sum += chunk[static_cast<size_t>(f * info.channels + c)];
      const float v = static_cast<float>(sum / info.channels);
      // A float file may hold anything; what plays and is analysed is full scale at most.
      mono.push_back(std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f);
    }
  }
  return true;
}

// Converts mono samples at rate to kPlayRate with SDL's resampler, a piece at
// a time so that it can be stopped.
bool resample(std::vector<float>& mono, int rate, std::string& error, bool (*keep_going)()) {
  if (rate == kPlayRate || mono.empty()) return true;
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, 1, rate, AUDIO_F32SYS, 1, kPlayRate);
  if (stream == nullptr) {
    error = SDL_GetError();
    return false;
  }
  std::vector<float> out;
  constexpr size_t kPiece = 1 << 16;  // samples
  bool ok = true;
  for (size_t at = 0; ok && at < mono.size(); at += kPiece) {
    if (interrupted(keep_going, error)) {
      SDL_FreeAudioStream(stream);
      return false;
    }
    const size_t n = std::min(kPiece, mono.size() - at);
    ok = SDL_AudioStreamPut(stream, mono.data() + at, static_cast<int>(n * sizeof(float))) == 0;
  }
  ok = ok && SDL_AudioStreamFlush(stream) == 0;
  if (ok) {
    out.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(float));
    const int got =
        SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * sizeof(float)));
    ok = got >= 0;
    if (ok) out.resize(static_cast<size_t>(got) / sizeof(float));
  }
  SDL_FreeAudioStream(stream);
  if (!ok) {
    error = SDL_GetError();
    return false;
  }
  if (out.size() > static_cast<size_t>(kShowSamples)) out.resize(kShowSamples);
  mono.swap(out);
  return true;
}

bool finish(SNDFILE* file, const SF_INFO& info, DecodedSound& out, std::string& error,
            bool (*keep_going)()) {
  if (file == nullptr) {
    error = sf_strerror(nullptr);
    return false;
  }
  const bool ok = read_mono(file, info, out.samples, error, keep_going) &&
                  resample(out.samples, info.samplerate, error, keep_going);
  sf_close(file);
  return ok;
}

}  // namespace

bool decode_sound_file(const char* path, DecodedSound& out, std::string& error,
                       bool (*keep_going)()) {
  // Non-blocking, so that a named pipe in the file's place cannot hang the
  // open; only a regular file is read, in blocking mode again.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd
  return finish(file, info, out, error, keep_going);
}

bool decode_sound_memory(const uint8_t* data, size_t size, DecodedSound& out, std::string& error) {
  MemoryFile memory{data, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  return finish(file, info, out, error, nullptr);
}
