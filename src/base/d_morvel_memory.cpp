// Tracked heap blocks and the fast fills.
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/d_morvel.h"
#include "platform/sys_memory.h"

namespace quarn {

bool UseMMX = false;
int64_t TrackedMemory = 0;

void MemCopy(void* dest, const void* source, int32_t count) {
  if (count <= 0) return;
  std::memmove(dest, source, static_cast<size_t>(count));
}

void* MemCopyDst(void* dest, const void* source, int32_t count) {
  MemCopy(dest, source, count);
  return dest;
}

void* FillBytes(void* dest, uint8_t value, int32_t count) {
  if (count > 0) std::memset(dest, value, static_cast<size_t>(count));
  return dest;
}

void* FillLongs(void* dest, uint32_t value, int32_t count) {
  if (count <= 0) return dest;
  unsigned char* p = static_cast<unsigned char*>(dest);
  if (UseMMX && (reinterpret_cast<uintptr_t>(p) & 7) == 0) {
    // Two words per 8-byte store, then the odd word.
    uint64_t pair = (static_cast<uint64_t>(value) << 32) | value;
    int32_t pairs = count / 2;
    for (int32_t i = 0; i < pairs; ++i) std::memcpy(p + 8 * static_cast<size_t>(i), &pair, 8);
    if (count & 1) std::memcpy(p + 8 * static_cast<size_t>(pairs), &value, 4);
    return dest;
  }
  for (int32_t i = 0; i < count; ++i) std::memcpy(p + 4 * static_cast<size_t>(i), &value, 4);
  return dest;
}

void ZeroBytes(void* dest, int32_t count) {
  if (count > 0) std::memset(dest, 0, static_cast<size_t>(count));
}

void* AllocTracked(size_t size) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  TrackedMemory += static_cast<int64_t>(size);
  // Large blocks get large pages before anything touches them.
  if (size >= SYS_LARGEBLOCK) Sys_AdviseLargeBlock(p, size);
  return p;
}

void* AllocZeroed(size_t size) {
  if (size == 0) return nullptr;
  // The C library hands large blocks over as fresh zero pages: the parts
  // never written (a buffer sized for the largest screen, the HUD's needle
  // cells) stay unresident. No large pages here: one touched byte would
  // make 2 MB of such a block resident.
  void* p = std::calloc(1, size);
  if (p == nullptr) throw std::bad_alloc();
  TrackedMemory += static_cast<int64_t>(size);
  return p;
}

void* AllocAligned(size_t& size, size_t alignment, void*& raw) {
  size += alignment;
  raw = AllocTracked(size);
  if (raw == nullptr) return nullptr;
  uintptr_t a = reinterpret_cast<uintptr_t>(raw);
  a = (a & ~(static_cast<uintptr_t>(alignment) - 1)) + alignment;
  return reinterpret_cast<void*>(a);
}

void ReallocTracked(void*& pointer, size_t oldsize, size_t newsize) {
  if (newsize == 0) {
    FreeTracked(pointer, oldsize);
    return;
  }
  if (pointer != nullptr && oldsize == newsize) return;
  const bool fresh = pointer == nullptr;
  void* p = std::realloc(pointer, newsize);
  if (p == nullptr) throw std::bad_alloc();
  // The advice is renewed when the block moves or grows past another 2 MB,
  // not on every small step of a growing stream.
  if (newsize >= SYS_LARGEBLOCK && (p != pointer || (newsize >> 21) != (oldsize >> 21)))
    Sys_AdviseLargeBlock(p, newsize);
  pointer = p;
  TrackedMemory += static_cast<int64_t>(newsize) - static_cast<int64_t>(fresh ? 0 : oldsize);
}

void FreeTracked(void*& pointer, size_t size) {
  if (pointer == nullptr) return;
  std::free(pointer);
  pointer = nullptr;
  TrackedMemory -= static_cast<int64_t>(size);
}

int64_t ProgramMemoryAllocated() { return Sys_HeapBytesInUse(); }

}  // namespace quarn
