#include "player/sound/sdl_output.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "common/wav_format.h"
#include "player/sound/sdl_device.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDeviceBuffer = 2048;  // samples per callback: 46 ms, no underrun on a busy machine

uint32_t micros_since(Clock::time_point origin) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count());
}

// Runs on SDL's audio thread.
void fill(void* user, Uint8* stream, int len) {
  hand_samples(*static_cast<SdlOutput::PlayState*>(user), reinterpret_cast<float*>(stream),
               static_cast<uint64_t>(len) / sizeof(float));
}

}  // namespace

// Copies the next samples and marks the position; nothing here allocates,
// locks or throws. A stream that has fallen behind (a live source) is waited
// for with silence until a whole buffer is there, rather than played in
// pieces; one that has run ahead of the device by more than a live sound may
// have waiting is skipped forward to the newest; at the end of the sound
// what is left plays.
void hand_samples(SdlOutput::PlayState& s, float* out, uint64_t n) {
  uint64_t start = s.next;
  uint64_t real = 0;
  if (s.ring != nullptr) {
    SampleRing& ring = *s.ring;
    const bool finished = ring.finished.load(std::memory_order_acquire);
    const uint64_t written = ring.written.load(std::memory_order_acquire);
    start = std::max(start, ring.jump_to.load(std::memory_order_acquire));  // a seek
    start = next_to_hand(start, written, n, ring.live.load(std::memory_order_relaxed));
    const uint64_t available = written - start;
    if (available >= n || finished) real = std::min(available, n);
    for (uint64_t i = 0; i < real; ++i) out[i] = ring.at(start + i);
    s.next = start + real;
    ring.handed.store(s.next, std::memory_order_release);
  }
  for (uint64_t i = real; i < n; ++i) out[i] = 0.0f;
  s.mark.store(
      (static_cast<uint64_t>(micros_since(s.origin)) << 32) | static_cast<uint32_t>(start),
      std::memory_order_release);
}

SdlOutput::~SdlOutput() {
  hold_callback_off(device_);
}

bool SdlOutput::open() {
  device_ = open_mono_device(nullptr, false, kDeviceBuffer, fill, &state_);
  return device_ != 0;
}

void SdlOutput::play(SampleRing* ring) {
  SDL_LockAudioDevice(device_);  // the callback is not running yet; this only orders the writes
  state_.ring = ring;
  state_.origin = Clock::now();
  state_.next = 0;
  state_.mark.store(0, std::memory_order_release);
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::pause() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void SdlOutput::resume() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::detach() {
  if (device_ != 0) SDL_LockAudioDevice(device_);
  state_.ring = nullptr;
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

// On a real device the sample heard trails the position by the output latency
// (about 35 ms on PulseAudio); the window that ends here and the 1/50 s column
// steps take that back, so picture and sound meet (bench/sync_offset measures
// it; taking the latency off here put the picture 50 ms behind the sound).
uint64_t SdlOutput::position(const SampleRing& ring) const {
  const uint64_t mark = state_.mark.load(std::memory_order_acquire);
  const uint64_t handed = ring.handed.load(std::memory_order_acquire);
  const uint64_t start =
      handed - static_cast<uint32_t>(static_cast<uint32_t>(handed) - static_cast<uint32_t>(mark));
  const uint32_t since_us = micros_since(state_.origin) - static_cast<uint32_t>(mark >> 32);
  auto ahead = static_cast<uint64_t>(static_cast<double>(since_us) * kSampleRate / 1e6);
  if (ahead > kDeviceBuffer) ahead = kDeviceBuffer;
  return std::min(start + ahead, handed);
}

void SdlOutput::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}
