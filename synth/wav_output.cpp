#include "synth/wav_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "synth/stroke_renderer.h"

static_assert(std::endian::native == std::endian::little,
              "samples are written straight from memory as little-endian");

WavImage* wav_image = nullptr;

namespace {

constexpr float kFilterKeep = 5.0f;
constexpr float kFilterDivisor = 6.0f;
constexpr double kNegligible = 1e-300;

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;  // what fopen would have given a new file
}

}  // namespace

void fill_wav_header() {
  uint8_t* h = wav_image->header;
  std::memcpy(h + 0, "RIFF", 4);
  put_u32(h + 4, kWavFileSize - 8);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put_u32(h + 16, 16);               // fmt chunk size
  put_u16(h + 20, 1);                // integer PCM
  put_u16(h + 22, 1);                // one channel
  put_u32(h + 24, kSampleRate);      // samples per second
  put_u32(h + 28, kSampleRate * 2);  // bytes per second
  put_u16(h + 32, 2);                // block alignment: one 16-bit mono frame
  put_u16(h + 34, 16);               // bits per sample
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, 2 * kSampleCount);
}

void smooth_samples() {
  double y = 0.0;
  for (int n = 0; n < kSampleCount; n += 2) {
    y = (static_cast<double>(raw_samples[n]) + kFilterKeep * y) / kFilterDivisor;
    // In silence y decays towards 0 through subnormal numbers, which cost the
    // processor a hundred times more. Below 1e-300 it cannot change any output:
    // it truncates to 0, and the next non-zero input (at least 1) absorbs 5y
    // whole when it is added. So it is set to 0 there, with identical results.
    if (std::fabs(y) < kNegligible) y = 0.0;
    wav_image->samples[n] = static_cast<int16_t>(y);  // truncates toward zero; |y| <= 32768
  }
}

bool write_wav(const char* path, std::string& error) {
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, creation_mode()) == 0 &&
            write_all(fd, reinterpret_cast<const uint8_t*>(wav_image), sizeof *wav_image);
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), path) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = std::strerror(saved);
  }
  return ok;
}
