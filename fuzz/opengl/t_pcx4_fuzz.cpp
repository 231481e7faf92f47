// The older PCX reader alone: it fills a bitmap of the header's size or
// leaves it empty, and never reads outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "opengl/t_pcx4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  quarn::tbitmap32_t bitmap;
  quarn::T_ReadPCXToBitmap(bytes.data(), static_cast<int32_t>(bytes.size()), bitmap);
  if (bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height) __builtin_trap();
  return 0;
}
