#include "player/clock.h"

#include <gtest/gtest.h>

namespace {

// Time spent stopped is left out of the show's clock, from then on.
TEST(Clock, StoppedTimeIsLeftOut) {
  MonotonicClock clock;
  const uint32_t before = clock.now_ms();
  clock.leave_out(1500);
  const uint32_t after = clock.now_ms();
  // 1.5 s earlier than it would have read, give or take the time between reads.
  EXPECT_LE(static_cast<int32_t>(after - before), -1400);
  EXPECT_GE(static_cast<int32_t>(after - before), -1500);
}

}  // namespace
