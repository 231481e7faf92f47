#pragma once
#include <cstdint>

namespace quarn {

// Bytes the C heap has currently handed out to the process.
int64_t Sys_HeapBytesInUse();

}  // namespace quarn
