/*
 * Reports and tunes the C library's heap, and asks the kernel for huge pages behind large blocks.
 */
#include "platform/sys_memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace quarn {

int64_t Sys_HeapBytesInUse() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void Sys_AdviseLargeBlock(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLargePage = 2 << 20;
  if (block == nullptr || size < SYS_LARGEBLOCK) return;
  // Rounds inwards to whole 2 MiB pages: 4 MiB starting at 1 MiB advises only 2 MiB to 4 MiB.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLargePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

void Sys_KeepFreedHeap() { mallopt(M_TRIM_THRESHOLD, static_cast<int>(SYS_HEAPKEEP)); }

}  // namespace quarn
