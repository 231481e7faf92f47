#pragma once
// An unordered pointer list with removal by swapping in the last item and a
// promotion step that lets often-found items drift to the front of a linear
// search. The list never owns what it points to.
#include <cstdint>

namespace quarn {

class TSmartPointerList {
 public:
  TSmartPointerList() = default;
  ~TSmartPointerList();
  TSmartPointerList(const TSmartPointerList&) = delete;
  TSmartPointerList& operator=(const TSmartPointerList&) = delete;

  void Add(void* pointer);
  // The first match is overwritten by the last item; false when absent.
  bool Remove(const void* pointer);
  // For 0 < i < Count swaps item i with item i / 2; other i do nothing.
  void Promote(int32_t i);
  void Clear();

  // Walked directly by users; changed only through the methods.
  void** Items = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
};

}  // namespace quarn
