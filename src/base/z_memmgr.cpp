/*
 * Allocates zone blocks from the tracked heap and lists them in a table without gaps, in slots 0
 * to count_ - 1. Each header stores its block's slot, so Malloc appends and Free removes without a
 * search. Free relies on the header just before the user pointer, so it must be given a pointer
 * that Malloc returned and that has not been freed since.
 */
#include "base/z_memmgr.h"

#include "base/d_morvel.h"

namespace quarn {

TMemManager::~TMemManager() {
  for (int32_t i = 0; i < count_; ++i) {
    zoneblock_t* b = table_[i];
    FreeTracked(b, ZONEHEADERSIZE + static_cast<size_t>(b->size));
  }
  FreeTracked(table_, static_cast<size_t>(capacity_) * sizeof(zoneblock_t*));
  count_ = 0;
  capacity_ = 0;
}

// About a third more plus 64 slots, a multiple of 8: 64, 144, 256, 400, ...
void TMemManager::Grow() {
  const int32_t newcapacity = ((capacity_ * 4) / 3 + 64) & ~7;
  ReallocTracked(table_, static_cast<size_t>(capacity_) * sizeof(zoneblock_t*),
                 static_cast<size_t>(newcapacity) * sizeof(zoneblock_t*));
  for (int32_t i = capacity_; i < newcapacity; ++i) table_[i] = nullptr;
  capacity_ = newcapacity;
}

void* TMemManager::Malloc(int32_t size, int32_t tag, void** owner) {
  if (count_ >= capacity_) Grow();
  zoneblock_t* b = static_cast<zoneblock_t*>(AllocTracked(ZONEHEADERSIZE + static_cast<size_t>(size)));
  b->size = size;
  b->owner = owner;
  b->tag = tag;
  b->index = count_;
  table_[count_++] = b;
  void* user = Z_BlockUser(b);
  if (owner != nullptr) *owner = user;
  return user;
}

void TMemManager::Free(void* block) {
  zoneblock_t* b = Z_BlockHeader(block);
  const int32_t slot = b->index;
  if (b->owner != nullptr) *b->owner = nullptr;
  FreeTracked(b, ZONEHEADERSIZE + static_cast<size_t>(b->size));
  const int32_t last = count_ - 1;
  if (slot != last) {
    // With A, B and C in slots 0 to 2, freeing A moves C to slot 0. Its index must follow, or
    // freeing C later would work on the wrong slot.
    table_[slot] = table_[last];
    table_[slot]->index = slot;
  }
  table_[last] = nullptr;
  count_ = last;
}

// Downwards, so that the entry moved into a freed slot is one already seen.
void TMemManager::FreeTags(int32_t lo, int32_t hi) {
  for (int32_t i = count_ - 1; i >= 0; --i) {
    const int32_t tag = table_[i]->tag;
    if (tag >= lo && tag <= hi) Free(Z_BlockUser(table_[i]));
  }
}

}  // namespace quarn
