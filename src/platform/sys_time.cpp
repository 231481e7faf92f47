#include "platform/sys_time.h"

#include <time.h>

namespace quarn {

int64_t Sys_MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace quarn
