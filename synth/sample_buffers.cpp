#include "synth/sample_buffers.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Fresh anonymous pages are zero, so nothing has to clear them; MAP_POPULATE
// faults all of them in with the one call instead of page by page.
void* map_zeroed(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

size_t raw_bytes(int64_t count) {
  return sizeof(int16_t) * static_cast<size_t>(count);
}

}  // namespace

SampleBuffers::~SampleBuffers() {
  release();
}

SampleBuffers::SampleBuffers(SampleBuffers&& other) noexcept
    : raw_(std::exchange(other.raw_, nullptr)), wav_(std::exchange(other.wav_, WavImage{})) {}

SampleBuffers& SampleBuffers::operator=(SampleBuffers&& other) noexcept {
  if (this != &other) {
    release();
    raw_ = std::exchange(other.raw_, nullptr);
    wav_ = std::exchange(other.wav_, WavImage{});
  }
  return *this;
}

void SampleBuffers::release() {
  if (raw_ != nullptr) ::munmap(raw_, raw_bytes(wav_.sample_count));
  if (wav_.header != nullptr) ::munmap(wav_.header, wav_.size());
  raw_ = nullptr;
  wav_ = WavImage{};
}

bool SampleBuffers::allocate(std::string& error, int64_t count) {
  void* raw = map_zeroed(raw_bytes(count));
  void* wav = raw == nullptr ? nullptr : map_zeroed(wav_file_size(count));
  if (wav == nullptr) {
    error = std::strerror(errno);
    if (raw != nullptr) ::munmap(raw, raw_bytes(count));
    return false;
  }
  release();
  raw_ = static_cast<int16_t*>(raw);
  wav_.header = static_cast<uint8_t*>(wav);
  // The samples follow the 44-byte header: 2-byte aligned, as int16_t needs.
  wav_.samples = reinterpret_cast<int16_t*>(wav_.header + kWavHeaderSize);
  wav_.sample_count = count;
  return true;
}
