#include "synth/sample_buffers.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "synth/stroke_renderer.h"
#include "synth/wav_output.h"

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

bool allocate_sample_buffers(std::string& error, int64_t count) {
  void* raw = map_zeroed(raw_bytes(count));
  void* wav = raw == nullptr ? nullptr : map_zeroed(wav_file_size(count));
  if (wav == nullptr) {
    error = std::strerror(errno);
    if (raw != nullptr) ::munmap(raw, raw_bytes(count));
    return false;
  }
  if (raw_samples != nullptr) ::munmap(raw_samples, raw_bytes(sample_count));
  if (wav_image.header != nullptr) ::munmap(wav_image.header, wav_image.size());
  raw_samples = static_cast<int16_t*>(raw);
  sample_count = count;
  wav_image.header = static_cast<uint8_t*>(wav);
  // The samples follow the 44-byte header: 2-byte aligned, as int16_t needs.
  wav_image.samples = reinterpret_cast<int16_t*>(wav_image.header + kWavHeaderSize);
  return true;
}
