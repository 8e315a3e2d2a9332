/*
 * Reports milliseconds elapsed on the steady clock since construction, minus the stopped time that
 * leave_out accumulates atomically.
 */
#include "player/clock.h"

uint32_t MonotonicClock::now_ms() {
  const auto since = std::chrono::steady_clock::now() - start_;
  return static_cast<uint32_t>(
             std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) -
         stopped_ms_.load(std::memory_order_relaxed);
}

void MonotonicClock::leave_out(uint32_t ms) {
  stopped_ms_.fetch_add(ms, std::memory_order_relaxed);
}
