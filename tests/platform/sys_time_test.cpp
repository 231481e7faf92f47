#include "platform/sys_time.h"

#include <gtest/gtest.h>

namespace quarn {

TEST(SysTime, MonotonicClockNeverGoesBack) {
  int64_t last = Sys_MonotonicNanoseconds();
  for (int i = 0; i < 10000; ++i) {
    int64_t now = Sys_MonotonicNanoseconds();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace quarn
