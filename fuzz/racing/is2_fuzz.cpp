// The legacy pictures as the container conversion reads them: the first byte
// picks IS2 or PIX (with or without its palette) and the conversion's
// switches, the rest is the entry. An IS2 picture is decoded into a bitmap
// and encoded as a column picture; a picture the bytes cannot describe is
// refused before anything is allocated for it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "racing/quarn_pictures.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietOutput();
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  const uint8_t mode = data[0];
  const uint8_t* entry = data + 1;
  const int32_t length = static_cast<int32_t>(size - 1);
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x010305u) & 0xFFFFFF;
  fuzz::Guarded([&] {
    const bool opaque = (mode & 2) != 0;
    if ((mode & 1) == 0) {
      int32_t width = 0, height = 0;
      const std::vector<uint8_t> patch = QB_ConvertIS2Picture(entry, length, (mode & 4) != 0, opaque, width, height);
      if (patch.size() < 8) __builtin_trap();
      TQuarnBitmap bitmap;
      if (bitmap.LoadIS2(entry, length)) {
        bitmap.GetPixel(bitmap.Width() - 1, bitmap.Height() - 1);
        bitmap.SetWidth(bitmap.Width() - 1);
      }
    } else {
      // A PAL of 768 bytes at the front when asked, then the PIX.
      const bool pal = (mode & 4) != 0 && length >= 768;
      QB_ConvertPIXPicture(pal ? entry + 768 : entry, pal ? length - 768 : length, pal ? entry : nullptr,
                           pal ? 768 : 0, opaque, colours);
    }
  });
  return 0;
}
