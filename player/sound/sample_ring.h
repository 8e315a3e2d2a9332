// Samples decoded ahead of playback, shared by three threads without a lock:
// the decoder thread writes them, SDL's audio thread hands them to the
// device, and the frame loop reads the last ones handed over (1024 for the
// spectrum, up to 8192 for the viewer's own analysis). Positions count samples from the start of the sound.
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
  // The sound arrives as it is made, paced by a clock of its own (a
  // recorder): what waits beyond what the device takes next is dropped, the
  // oldest first, so that what plays and shows stays close behind it.
  std::atomic<bool> live{false};
  // After a seek the decoder writes the sound from its new time on from ring
  // position jump_to, and the callback starts its next buffer there once it
  // stands before it.
  std::atomic<uint64_t> jump_to{0};

  float at(uint64_t i) const { return slots[i % kCapacity].load(std::memory_order_relaxed); }

  // The decoder's, after a seek: the sound from time (in samples) is written
  // from ring position at on.
  void jump(uint64_t at, uint64_t time) {
    jump_seq_.fetch_add(1, std::memory_order_relaxed);  // odd: being written
    std::atomic_thread_fence(std::memory_order_release);
    jump_origin_.store(at, std::memory_order_relaxed);
    jump_time_.store(time, std::memory_order_relaxed);
    jump_seq_.fetch_add(1, std::memory_order_release);
    jump_to.store(at, std::memory_order_release);
  }
  // The sound's own time, in samples, of ring position p (positions count
  // what was written, which a seek moves away from the sound's time); the
  // time sought until playback gets there.
  uint64_t sound_time(uint64_t p) const {
    for (;;) {
      const uint32_t seq = jump_seq_.load(std::memory_order_acquire);
      const uint64_t origin = jump_origin_.load(std::memory_order_relaxed);
      const uint64_t time = jump_time_.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (seq % 2 == 0 && seq == jump_seq_.load(std::memory_order_relaxed))
        return p >= origin ? time + (p - origin) : time;
    }
  }

 private:
  std::atomic<uint32_t> jump_seq_{0};  // odd while a jump is written (a sequence lock)
  std::atomic<uint64_t> jump_origin_{0};
  std::atomic<uint64_t> jump_time_{0};
};

// What a live sound may have waiting beyond the buffer the device takes, and
// what is left waiting once the oldest is dropped (44100 Hz samples: 100 ms
// and 46 ms). The picture then trails what arrived by one device buffer and
// that, 90 to 150 ms; the margin left covers a source that writes in pieces.
inline constexpr uint64_t kLiveMostWaiting = 4410;
inline constexpr uint64_t kLiveLeftWaiting = 2048;

// Where the device's next buffer of n samples starts: at next, unless a live
// sound has more than kLiveMostWaiting beyond it, written so far; then the
// oldest are skipped.
inline uint64_t next_to_hand(uint64_t next, uint64_t written, uint64_t n, bool live) {
  if (!live || written < next + n + kLiveMostWaiting) return next;
  return written - n - kLiveLeftWaiting;
}

// Whether a stream is live, judged in its first moments from how fast its
// sound arrives when read as it comes: a source paced by a clock cannot give
// much more than the time that has passed, while a program writing a sound
// into a pipe (a decoder, synth) gives seconds at once and then waits for
// its reader, and must keep every sample.
enum class StreamPace { kUndecided, kLive, kAsFastAsRead };

inline StreamPace judge_stream_pace(double seconds_since_open, double seconds_of_sound) {
  constexpr double kLook = 0.5;       // how long the arrivals are watched
  constexpr double kTooMuch = 1.5;    // sound in that time that no clock gives
  if (seconds_of_sound >= kTooMuch) return StreamPace::kAsFastAsRead;
  return seconds_since_open >= kLook ? StreamPace::kLive : StreamPace::kUndecided;
}
