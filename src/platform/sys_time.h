#pragma once
#include <cstdint>

namespace quarn {

// Monotonic clock in integer nanoseconds; the origin is arbitrary but fixed
// for the life of the process.
int64_t Sys_MonotonicNanoseconds();

// Blocks the calling thread for at least the milliseconds; 0 or less only
// gives the rest of its time slice to other threads (Sys_Yield).
void Sys_SleepMilliseconds(int32_t milliseconds);

// Lets other ready threads run before the calling thread goes on.
void Sys_Yield();

}  // namespace quarn
