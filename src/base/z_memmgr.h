#pragma once
// The block manager behind zone memory: every block is a tracked heap block
// with a header that knows its size, tag, owner variable and table slot.
#include <cstddef>
#include <cstdint>

namespace quarn {

// The header placed immediately before the user data of every block. Its
// size is whatever the compiler makes of it, padded so that the user data
// keeps the heap's alignment.
struct alignas(alignof(std::max_align_t)) zoneblock_t {
  int32_t size;  // user bytes
  void** owner;  // receives the user pointer, and nullptr when freed
  int32_t tag;
  int32_t index;  // slot in the manager's table
};

constexpr size_t ZONEHEADERSIZE = sizeof(zoneblock_t);

inline zoneblock_t* Z_BlockHeader(void* user) { return static_cast<zoneblock_t*>(user) - 1; }
inline void* Z_BlockUser(zoneblock_t* block) { return block + 1; }

class TMemManager {
 public:
  TMemManager() = default;
  // Releases every block (owner variables untouched) and the table.
  ~TMemManager();
  TMemManager(const TMemManager&) = delete;
  TMemManager& operator=(const TMemManager&) = delete;

  // An uninitialised block of size user bytes, also stored in *owner.
  void* Malloc(int32_t size, int32_t tag, void** owner);
  // Clears the owner variable and releases the block; the last table entry
  // moves into the freed slot.
  void Free(void* block);
  // Frees every block whose tag lies in [lo, hi].
  void FreeTags(int32_t lo, int32_t hi);

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // The block in a table slot; nullptr outside 0 .. Count() - 1.
  zoneblock_t* Block(int32_t slot) const {
    return slot >= 0 && slot < count_ ? table_[slot] : nullptr;
  }

 private:
  void Grow();

  zoneblock_t** table_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace quarn
