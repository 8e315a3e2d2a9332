// The millisecond clock seam: milliseconds since the program started, from a
// monotonic clock, as an unsigned 32-bit count.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class Clock {
 public:
  Clock() = default;
  virtual ~Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  virtual uint32_t now_ms() = 0;
};

// The real clock: milliseconds since it was made, less the time the program
// spent stopped.
class MonotonicClock final : public Clock {
 public:
  uint32_t now_ms() override;

  // Time the program spent stopped (Ctrl-Z, SIGSTOP): left out from then on,
  // so a show that was stopped resumes where it stopped (its sound did not
  // play meanwhile either). Safe from any thread.
  void leave_out(uint32_t ms);

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<uint32_t> stopped_ms_{0};
};
