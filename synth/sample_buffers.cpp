#include "synth/sample_buffers.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "synth/stroke_renderer.h"
#include "synth/wav_output.h"

namespace {

constexpr size_t kRawBytes = sizeof(int16_t) * kSampleCount;

// Fresh anonymous pages are zero, so nothing has to clear them; MAP_POPULATE
// faults all of them in with the one call instead of page by page.
void* map_zeroed(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

bool allocate_sample_buffers(std::string& error) {
  void* raw = map_zeroed(kRawBytes);
  void* wav = raw == nullptr ? nullptr : map_zeroed(sizeof(WavImage));
  if (wav == nullptr) {
    error = std::strerror(errno);
    if (raw != nullptr) ::munmap(raw, kRawBytes);
    return false;
  }
  if (raw_samples != nullptr) ::munmap(raw_samples, kRawBytes);
  if (wav_image != nullptr) ::munmap(wav_image, sizeof(WavImage));
  raw_samples = static_cast<int16_t*>(raw);
  wav_image = static_cast<WavImage*>(wav);
  return true;
}
