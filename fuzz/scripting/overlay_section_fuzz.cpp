// Any bytes given to the overlay's savegame block reader either load (and
// save again to a block of 4 + 292 x count bytes that loads to the same
// items) or are refused with a warning; the same bytes drawn as a picture,
// plain and stretched, never touch memory outside the picture or the canvas.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/d_morvel.h"
#include "scripting/psi_overlay.h"

namespace {
void Quiet(const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  quarn::OutputHook = Quiet;
  static quarn::TOverlayDrawer* drawer = new quarn::TOverlayDrawer();
  const uint8_t* p = data;
  if (drawer->LoadFromBuffer(p, static_cast<int32_t>(size))) {
    if (p < data || p > data + size) __builtin_trap();
    std::vector<uint8_t> saved;
    drawer->SaveToBuffer(saved);
    if (saved.size() != static_cast<size_t>(4 + 292 * drawer->Count())) __builtin_trap();
    const uint8_t* q = saved.data();
    if (!drawer->LoadFromBuffer(q, static_cast<int32_t>(saved.size()))) __builtin_trap();
    std::vector<uint8_t> again;
    drawer->SaveToBuffer(again);
    if (again != saved) __builtin_trap();
    drawer->Redraw();
  }
  drawer->Clear();
  const int32_t x = size > 0 ? static_cast<int8_t>(data[0]) * 3 : 0;
  drawer->PutPatch(x, x, data, static_cast<int32_t>(size));
  drawer->PutPatchStretched(x, -x, 2 * x + 1, 330, data, static_cast<int32_t>(size));
  drawer->ClearCanvas();
  return 0;
}
