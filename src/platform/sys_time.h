#pragma once
#include <cstdint>

namespace quarn {

// Monotonic clock in integer nanoseconds; the origin is arbitrary but fixed
// for the life of the process.
int64_t Sys_MonotonicNanoseconds();

}  // namespace quarn
