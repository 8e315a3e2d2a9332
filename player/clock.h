// The millisecond clock seam: milliseconds since the program started, from a
// monotonic clock, as an unsigned 32-bit count.
#pragma once

#include <cstdint>

struct Clock {
  uint32_t (*now_ms)();
};

void use_clock(const Clock* clock);
const Clock& clock_source();

// The real clock.
const Clock* monotonic_clock();
