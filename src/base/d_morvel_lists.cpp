// Number, byte, pair, pointer and text lists.
#include <cstring>

#include "base/d_morvel.h"

namespace quarn {

namespace {

// Reserve steps of the byte, number and pointer lists.
int32_t GrownCapacity(int32_t c) {
  // Starting from empty, the capacity goes 8, 32, 64, 96, 128, 192 and then rises by 64 each time.
  if (c < 8) return 8;
  if (c < 32) return 32;
  if (c < 128) return c + 32;
  return c + 64;
}

// The pair list starts smaller.
int32_t GrownPairCapacity(int32_t c) { return c < 4 ? 4 : GrownCapacity(c); }

// The tracked allocator is told the old size as well as the new, so capacity must match what was
// really allocated. It is updated only after the call.
template <class T>
void ResizeItems(T*& items, int32_t& capacity, int32_t newcapacity) {
  ReallocTracked(items, static_cast<size_t>(capacity) * sizeof(T),
                 static_cast<size_t>(newcapacity) * sizeof(T));
  capacity = newcapacity;
}

// The size to release is worked out from capacity, so capacity may be zeroed only after the block
// has been freed.
template <class T>
void FreeItems(T*& items, int32_t& count, int32_t& capacity) {
  FreeTracked(items, static_cast<size_t>(capacity) * sizeof(T));
  count = 0;
  capacity = 0;
}

}  // namespace

// ---- TDByteList ----

TDByteList::~TDByteList() { Clear(); }

// An index outside the list reads as 0, which cannot be told from a stored 0.
uint8_t TDByteList::Get(int32_t i) const { return i >= 0 && i < Count ? Items[i] : 0; }

// Checks against Capacity rather than Count, because Add writes the new slot before counting it.
// Get does not return a value put beyond Count until Count grows past it.
void TDByteList::Put(int32_t i, uint8_t value) {
  if (i >= 0 && i < Capacity) Items[i] = value;
}

int32_t TDByteList::Add(uint8_t value) {
  // Room is made before Put, which would otherwise silently ignore the index.
  if (Count >= Capacity) ResizeItems(Items, Capacity, GrownCapacity(Capacity));
  Put(Count, value);
  return Count++;
}

int32_t TDByteList::IndexOf(uint8_t value) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i] == value) return i;
  return -1;
}

void TDByteList::Clear() { FreeItems(Items, Count, Capacity); }

// ---- TDNumberList ----

TDNumberList::~TDNumberList() { Clear(); }

int32_t TDNumberList::Get(int32_t i) const { return i >= 0 && i < Count ? Items[i] : 0; }

void TDNumberList::Put(int32_t i, int32_t value) {
  if (i >= 0 && i < Capacity) Items[i] = value;
}

void TDNumberList::Grow() { ResizeItems(Items, Capacity, GrownCapacity(Capacity)); }

int32_t TDNumberList::Add(int32_t value) {
  if (Count >= Capacity) Grow();
  Put(Count, value);
  return Count++;
}

void TDNumberList::AddList(const TDNumberList& other) {
  // The other list's count is taken once, so a list added to itself doubles.
  const int32_t n = other.Count;
  // Each value is fetched through Get, so a self-add still works after growth has moved the
  // buffer.
  for (int32_t i = 0; i < n; ++i) Add(other.Get(i));
}

int32_t TDNumberList::IndexOf(int32_t value) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i] == value) return i;
  return -1;
}

void TDNumberList::Sort() { SortInts(Items, Count); }

bool TDNumberList::Delete(int32_t i) {
  if (i < 0 || i >= Count) return false;
  // Closes the gap and keeps the order. Deleting the last item moves zero bytes, and the capacity
  // stays as it was.
  std::memmove(Items + i, Items + i + 1, static_cast<size_t>(Count - i - 1) * sizeof(int32_t));
  --Count;
  return true;
}

void TDNumberList::Clear() { FreeItems(Items, Count, Capacity); }

// ---- TDLimitNumberList ----

int32_t TDLimitNumberList::Add(int32_t value) {
  if (Count < Limit) return TDNumberList::Add(value);
  // A full list drops its oldest value by moving the rest down one place. With Limit 3, adding 4
  // to 1, 2, 3 leaves 2, 3, 4 and returns index 2.
  for (int32_t i = 1; i < Count; ++i) Put(i - 1, Get(i));
  Put(Count - 1, value);
  return Count - 1;
}

// ---- TDHashNumberList ----

TDHashNumberList::TDHashNumberList() { std::memset(Cache, 0, sizeof Cache); }

void TDHashNumberList::Put(int32_t i, int32_t value) {
  if (i < 0 || i >= Capacity) return;
  Items[i] = value;
  // A value put between two others must keep the order on both sides, or
  // the binary search would miss items.
  if (Sorted && i > 0 && i - 1 < Count && Items[i] < Items[i - 1]) Sorted = false;
  // The right neighbour is checked only if it is a counted item, so an append is compared with the
  // item before it alone. Equal neighbours still count as sorted.
  if (Sorted && i + 1 < Count && Items[i + 1] < Items[i]) Sorted = false;
  // The low 11 bits choose one of 2048 slots. Values 5 and 2053 share slot 5, and the later Put
  // takes it over.
  Cache[static_cast<uint32_t>(value) & 2047] = i;
}

// Tries the cached index first, then a binary search if the list is sorted, or else a linear scan.
// When a value occurs more than once, the index returned need not be the first.
int32_t TDHashNumberList::IndexOf(int32_t value) const {
  const uint32_t slot = static_cast<uint32_t>(value) & 2047;
  const int32_t j = Cache[slot];
  // A slot may be left over from another value or from a removed item, so both the range and the
  // stored value are checked before it is used.
  if (j >= 0 && j < Count && Items[j] == value) return j;
  // The cache is a hint only: every hit above was verified, so writing a
  // found index back changes no result.
  int32_t* cache = Cache;
  if (!Sorted) {
    for (int32_t i = 0; i < Count; ++i) {
      if (Items[i] == value) {
        cache[slot] = i;
        return i;
      }
    }
    return -1;
  }
  // The search range includes both ends. An empty list starts with high at -1, skips the loop and
  // returns -1.
  int32_t low = 0, high = Count - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    if (Items[middle] == value) {
      cache[slot] = middle;
      return middle;
    }
    if (Items[middle] < value) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

void TDHashNumberList::Sort() {
  if (Sorted) return;
  TDNumberList::Sort();
  Sorted = true;
  // Sorting moves items without going through Put, so the cached indexes no longer match their
  // values and are filled in again.
  RebuildCache();
}

void TDHashNumberList::RebuildCache() {
  // Where several items share a slot, the one with the highest index keeps it.
  for (int32_t i = 0; i < Count; ++i) Cache[static_cast<uint32_t>(Items[i]) & 2047] = i;
}

// ---- T2DNumberList ----

T2DNumberList::~T2DNumberList() { Clear(); }

T2DNumberItem T2DNumberList::Get(int32_t i) const {
  return i >= 0 && i < Count ? Items[i] : T2DNumberItem{};
}

void T2DNumberList::Put(int32_t i, const T2DNumberItem& pair) {
  if (i >= 0 && i < Capacity) Items[i] = pair;
}

int32_t T2DNumberList::Add(int32_t x, int32_t y) {
  // Capacity goes 4, 8, 32 and then follows the steps of the other lists.
  if (Count >= Capacity) ResizeItems(Items, Capacity, GrownPairCapacity(Capacity));
  Put(Count, T2DNumberItem{x, y});
  return Count++;
}

void T2DNumberList::AddList(const T2DNumberList& other) {
  const int32_t n = other.Count;
  // As in the number list, the count is fixed beforehand, so adding a list to itself ends after
  // one copy.
  for (int32_t i = 0; i < n; ++i) AddPair(other.Get(i));
}

int32_t T2DNumberList::IndexOf(const T2DNumberItem& pair) const {
  // Both halves must match, so (1, 2) and (2, 1) are different pairs.
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i].x == pair.x && Items[i].y == pair.y) return i;
  return -1;
}

bool T2DNumberList::Delete(int32_t i) {
  if (i < 0 || i >= Count) return false;
  std::memmove(Items + i, Items + i + 1, static_cast<size_t>(Count - i - 1) * sizeof(T2DNumberItem));
  --Count;
  return true;
}

void T2DNumberList::Clear() { FreeItems(Items, Count, Capacity); }

// ---- TDPointerList ----

TDPointerList::~TDPointerList() { Clear(); }

// Null means either an index outside the list or a stored null pointer; Count tells them apart.
void* TDPointerList::Get(int32_t i) const { return i >= 0 && i < Count ? Items[i] : nullptr; }

void TDPointerList::Put(int32_t i, void* value) {
  if (i >= 0 && i < Capacity) Items[i] = value;
}

int32_t TDPointerList::Add(void* value) {
  if (Count >= Capacity) ResizeItems(Items, Capacity, GrownCapacity(Capacity));
  Put(Count, value);
  return Count++;
}

void TDPointerList::AddList(const TDPointerList& other) {
  const int32_t n = other.Count;
  for (int32_t i = 0; i < n; ++i) Add(other.Get(i));
}

int32_t TDPointerList::IndexOf(const void* value) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i] == value) return i;
  return -1;
}

// Releases only the array of pointers. The objects they point to are left alone and remain the
// business of whoever owns them.
void TDPointerList::Clear() { FreeItems(Items, Count, Capacity); }

// ---- TDTextList ----

TDTextList::~TDTextList() { Clear(); }

std::string TDTextList::Get(int32_t i) const {
  if (i < 0 || i >= Count) return std::string();
  // Each text fills a fixed-size cell: one length byte, then the characters without a terminator.
  const uint8_t* cell = Items + static_cast<size_t>(i) * kCellSize;
  return std::string(reinterpret_cast<const char*>(cell + 1), cell[0]);
}

void TDTextList::Put(int32_t i, std::string_view text) {
  // Bounded by Count, since this list keeps no spare capacity. That is why Add raises Count before
  // it calls Put.
  if (i < 0 || i >= Count) return;
  uint8_t* cell = Items + static_cast<size_t>(i) * kCellSize;
  // The length must fit in one byte, so longer text is cut to its first 255 bytes.
  const size_t n = text.size() < 255 ? text.size() : 255;
  cell[0] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(cell + 1, text.data(), n);
}

void TDTextList::Add(std::string_view text) {
  // Grows by exactly one cell per call, so the block size is always Count times kCellSize.
  ReallocTracked(Items, static_cast<size_t>(Count) * kCellSize, static_cast<size_t>(Count + 1) * kCellSize);
  ++Count;
  Put(Count - 1, text);
}

void TDTextList::AddList(const TDTextList& other) {
  const int32_t n = other.Count;
  // Get returns a string of its own, so the text stays valid when Add moves the cells during a
  // self-add.
  for (int32_t i = 0; i < n; ++i) Add(other.Get(i));
}

int32_t TDTextList::IndexOf(std::string_view text) const {
  for (int32_t i = 0; i < Count; ++i) {
    const uint8_t* cell = Items + static_cast<size_t>(i) * kCellSize;
    // Lengths are compared first, then the bytes, so case matters. A search text over 255 bytes
    // matches nothing, because no length byte can equal its size.
    if (cell[0] == text.size() && std::memcmp(cell + 1, text.data(), text.size()) == 0) return i;
  }
  return -1;
}

void TDTextList::Clear() {
  // Count gives the size of the block here, so it is reset only afterwards.
  FreeTracked(Items, static_cast<size_t>(Count) * kCellSize);
  Count = 0;
}

}  // namespace quarn
