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

// Freed memory at the top of the C heap that is kept for the next
// allocations instead of being handed back to the system.
constexpr size_t SYS_HEAPKEEP = 64 << 20;
// Keeps up to SYS_HEAPKEEP bytes freed at the top of the heap. The software
// GL driver builds every frame in fresh blocks (a copy of its fragment state
// of some 40 KB for each change of texture or texturing between two draws)
// and frees them all when the frame is done; with the C library's default,
// the heap top went back to the system after each frame and the next one
// faulted the same pages in again, zeroed. Called once at start-up.
void Sys_KeepFreedHeap();

}  // namespace quarn
