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

// Time the program spent stopped (Ctrl-Z, SIGSTOP): the real clock leaves it
// out from then on, so a show that was stopped resumes where it stopped (its
// sound did not play meanwhile either). Safe from any thread.
void leave_out_of_clock(uint32_t ms);
