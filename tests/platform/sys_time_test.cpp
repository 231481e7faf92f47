/*
 * Checks that the monotonic clock does not step back over 10000 readings and that sleeps, timed
 * with that clock, last at least as long as asked.
 */
#include "platform/sys_time.h"

#include <gtest/gtest.h>

namespace quarn {

TEST(SysTime, MonotonicClockNeverGoesBack) {
  int64_t last = Sys_MonotonicNanoseconds();
  for (int i = 0; i < 10000; ++i) {
    int64_t now = Sys_MonotonicNanoseconds();
    // Equal readings pass, as two calls may fall within one clock step.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(SysTime, SleepLastsAtLeastTheTimeAsked) {
  for (int32_t ms : {1, 15, 40}) {
    int64_t start = Sys_MonotonicNanoseconds();
    Sys_SleepMilliseconds(ms);
    EXPECT_GE(Sys_MonotonicNanoseconds() - start, int64_t{ms} * 1000000) << ms;
  }
  // Zero and less only yield.
  Sys_SleepMilliseconds(0);
  Sys_SleepMilliseconds(-4);
  Sys_Yield();
}

}  // namespace quarn
