// Samples decoded ahead of playback, shared by three threads without a lock:
// the decoder thread writes them, SDL's audio thread hands them to the
// device, and the frame loop reads the last 1024 handed over for the
// spectrum. Positions count samples from the start of the sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

struct SampleRing {
  static constexpr uint64_t kCapacity = uint64_t{1} << 17;  // 3 s, 512 KiB
  // What stays behind the samples handed over, for the analysis: its window
  // and the buffers the device may take while the frame loop reads it.
  static constexpr uint64_t kKept = uint64_t{1} << 14;

  std::unique_ptr<std::atomic<float>[]> slots{new std::atomic<float>[kCapacity]};
  std::atomic<uint64_t> written{0};    // decoded so far (the decoder's)
  std::atomic<uint64_t> handed{0};     // handed to the device so far (the callback's)
  std::atomic<bool> finished{false};   // the sound has no more samples than written

  float at(uint64_t i) const { return slots[i % kCapacity].load(std::memory_order_relaxed); }
};
