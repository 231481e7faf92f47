/*
 * Stores raw pointers in one tracked array, trading a stable order for cheap removal.
 */
#include "base/m_smartpointerlist.h"

#include "base/d_morvel.h"

namespace quarn {

TSmartPointerList::~TSmartPointerList() { Clear(); }

void TSmartPointerList::Add(void* pointer) {
  if (Count >= Capacity) {
    // Fine steps while small, coarse ones once the list is large.
    int32_t step = Capacity <= 15 ? 4 : Capacity <= 127 ? 16 : Capacity <= 1023 ? 128 : 256;
    // The old byte size is needed here, so Capacity is raised only afterwards.
    ReallocTracked(Items, static_cast<size_t>(Capacity) * sizeof(void*),
                   static_cast<size_t>(Capacity + step) * sizeof(void*));
    Capacity += step;
  }
  Items[Count++] = pointer;
}

bool TSmartPointerList::Remove(const void* pointer) {
  for (int32_t i = 0; i < Count; ++i) {
    if (Items[i] == pointer) {
      // Order changes: a caller walking forward must look at index i again.
      Items[i] = Items[Count - 1];
      --Count;
      return true;
    }
  }
  return false;
}

// Repeated calls halve the index: 9, 4, 2, 1, 0.
void TSmartPointerList::Promote(int32_t i) {
  if (i <= 0 || i >= Count) return;
  void* t = Items[i];
  Items[i] = Items[i / 2];
  Items[i / 2] = t;
}

void TSmartPointerList::Clear() {
  FreeTracked(Items, static_cast<size_t>(Capacity) * sizeof(void*));
  Count = 0;
  Capacity = 0;
}

}  // namespace quarn
