#pragma once
#include <cstddef>
#include <cstdint>

namespace quarn {

// Bytes the C heap has currently handed out to the process.
int64_t Sys_HeapBytesInUse();

// Blocks at least this large are worth backing with large pages.
constexpr size_t SYS_LARGEBLOCK = 4 << 20;
// Asks the system to back the whole large pages inside the block with large
// pages as they are first touched, where it offers them; a hint that never
// changes the block's contents. Fresh multi-megabyte blocks (converted data,
// map flats) are then filled with a few hundred page faults instead of
// thousands.
void Sys_AdviseLargeBlock(void* block, size_t size);

}  // namespace quarn
