#include "player/sound/sdl_capture.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "common/stderr_to_null.h"
#include "player/sound/sdl_device.h"

namespace {

// Samples a callback brings: 12 ms, so the picture's 20 ms columns each see
// new sound.
constexpr int kCaptureBuffer = 512;

// Runs on SDL's audio thread: the newest samples after the others. Nothing
// here allocates, locks or throws.
void take(void* user, uint8_t* stream, int len) {
  auto& ring = *static_cast<SampleRing*>(user);
  const auto* in = reinterpret_cast<const float*>(stream);
  const auto n = static_cast<uint64_t>(len) / sizeof(float);
  const uint64_t written = ring.written.load(std::memory_order_relaxed);
  for (uint64_t i = 0; i < n; ++i)
    ring.slots[(written + i) % SampleRing::kCapacity].store(in[i], std::memory_order_relaxed);
  ring.written.store(written + n, std::memory_order_release);
  ring.handed.store(written + n, std::memory_order_release);
}

}  // namespace

void capture_source_env(const std::string& source) {
  if (!source.empty()) ::setenv("PULSE_SOURCE", source.c_str(), 1);
}

SdlCapture::~SdlCapture() {
  hold_callback_off(device_);
}

bool SdlCapture::open(const std::string& source, SampleRing* ring, std::string& why) {
  QuietStderr quiet;
  // A name SDL lists is opened as such; any other is the server's own name
  // for the source, which its client library was given as the default.
  const char* name = nullptr;
  for (int i = 0; !source.empty() && i < SDL_GetNumAudioDevices(1); ++i) {
    const char* listed = SDL_GetAudioDeviceName(i, 1);
    if (listed != nullptr && source == listed) name = listed;
  }
  device_ = open_mono_device(name, true, kCaptureBuffer, take, ring);
  if (device_ == 0) why = SDL_GetError();
  return device_ != 0;
}

void SdlCapture::start() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

bool SdlCapture::lost() const {
  return device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

void SdlCapture::close() {
  QuietStderr quiet;
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}
