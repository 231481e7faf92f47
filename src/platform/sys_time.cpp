#include "platform/sys_time.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace quarn {

int64_t Sys_MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Sys_SleepMilliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) {
    Sys_Yield();
    return;
  }
  // An absolute deadline, so that signals interrupting the sleep do not
  // stretch or shorten it.
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  int64_t nanoseconds = until.tv_nsec + static_cast<int64_t>(milliseconds % 1000) * 1000000;
  until.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000;
  until.tv_nsec = nanoseconds % 1000000000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void Sys_Yield() { sched_yield(); }

}  // namespace quarn
