#include "player/clock.h"

#include <atomic>
#include <chrono>

namespace {

const Clock* current = nullptr;

const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();
std::atomic<uint32_t> stopped_ms{0};

uint32_t steady_ms() {
  const auto since = std::chrono::steady_clock::now() - program_start;
  return static_cast<uint32_t>(
             std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) -
         stopped_ms.load(std::memory_order_relaxed);
}

const Clock kMonotonic{steady_ms};

}  // namespace

void use_clock(const Clock* clock) {
  current = clock;
}
const Clock& clock_source() {
  return *current;
}
const Clock* monotonic_clock() {
  return &kMonotonic;
}
void leave_out_of_clock(uint32_t ms) {
  stopped_ms.fetch_add(ms, std::memory_order_relaxed);
}
