// Memory streams: owned and growable, or attached to the caller's memory.
#include <cstring>

#include "base/d_morvel.h"

namespace quarn {

namespace {

constexpr int64_t kMaxStreamSize = 2147483647;

// Every stream position lies in 0..2^31-1, whatever the offset and origin.
int32_t ClampPosition(int64_t position) {
  if (position < 0) return 0;
  if (position > kMaxStreamSize) return static_cast<int32_t>(kMaxStreamSize);
  return static_cast<int32_t>(position);
}

int32_t SeekTarget(int32_t offset, uint16_t origin, int32_t position, int32_t size) {
  switch (origin) {
    case sFromBeginning:
      return ClampPosition(offset);
    case sFromCurrent:
      return ClampPosition(static_cast<int64_t>(position) + offset);
    case sFromEnd:
      return ClampPosition(static_cast<int64_t>(size) - offset);
    default:
      return 0;
  }
}

// Bytes that can be read at the position: 0 at or beyond the end, and for
// a count that is not positive.
int32_t ReadableBytes(int32_t count, int32_t position, int32_t size) {
  if (count <= 0 || position >= size) return 0;
  return count < size - position ? count : size - position;
}

}  // namespace

// ---- TDMemoryStream ----

TDMemoryStream::~TDMemoryStream() { SetSize(0); }

namespace {

// The capacity a memory stream of the size holds, the content kept: 64
// bytes for small sizes, else the size rounded down to 256 plus 256.
void SetCapacityFor(uint8_t*& memory, int64_t& currentcapacity, int32_t newsize) {
  int64_t capacity = 0;
  if (newsize >= 64) {
    capacity = (static_cast<int64_t>(newsize) & ~int64_t{255}) + 256;
  } else if (newsize > 0) {
    capacity = 64;
  }
  if (capacity != currentcapacity) {
    void* block = memory;
    ReallocTracked(block, static_cast<size_t>(currentcapacity), static_cast<size_t>(capacity));
    memory = static_cast<uint8_t*>(block);
    currentcapacity = capacity;
  }
}

}  // namespace

void TDMemoryStream::SetSize(int32_t newsize) {
  if (newsize < 0) newsize = 0;
  if (newsize == FSize) return;
  SetCapacityFor(FMemory, FCapacity, newsize);
  // Whatever the allocator left in the new bytes must never reach a file.
  if (newsize > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(newsize - FSize));
  FSize = newsize;
  if (FPosition > newsize) FPosition = newsize;
}

int32_t TDMemoryStream::Read(void* buffer, int32_t count) {
  int32_t n = ReadableBytes(count, FPosition, FSize);
  if (n == 0) return 0;
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t TDMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // The stream never grows past 2^31-1 bytes.
  if (static_cast<int64_t>(FPosition) + count > kMaxStreamSize) {
    count = static_cast<int32_t>(kMaxStreamSize - FPosition);
    if (count <= 0) return 0;
  }
  if (FPosition + count > FSize) {
    // Only a gap between the end and the position is cleared: the rest is
    // written over at once.
    SetCapacityFor(FMemory, FCapacity, FPosition + count);
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = FPosition + count;
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int32_t TDMemoryStream::Seek(int32_t offset, uint16_t origin) {
  FPosition = SeekTarget(offset, origin, FPosition, FSize);
  return FPosition;
}

// ---- TAttachableMemoryStream ----

void TAttachableMemoryStream::Attach(void* memory, int32_t size) {
  FMemory = static_cast<uint8_t*>(memory);
  FSize = memory != nullptr && size > 0 ? size : 0;
  FPosition = 0;
}

int32_t TAttachableMemoryStream::Read(void* buffer, int32_t count) {
  int32_t n = ReadableBytes(count, FPosition, FSize);
  if (n == 0) return 0;
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t TAttachableMemoryStream::Write(const void* buffer, int32_t count) {
  int32_t n = ReadableBytes(count, FPosition, FSize);
  if (n == 0) return 0;
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t TAttachableMemoryStream::Seek(int32_t offset, uint16_t origin) {
  FPosition = SeekTarget(offset, origin, FPosition, FSize);
  return FPosition;
}

}  // namespace quarn
