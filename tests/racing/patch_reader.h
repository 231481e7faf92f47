/*
 * Decodes one picture for the tests to compare. Each column is found through its offset in the
 * header and its posts are copied over a background of 255. When a length, offset or row check
 * fails, the result goes back with ok still false and the pixels read so far; ok is set after the
 * last column has met its end byte.
 */
#pragma once
// Reads a column-picture lump back into pixels stored by columns (255 where
// no post covers a pixel), following the tall-picture rule for post starts.
#include <cstdint>
#include <vector>

namespace quarn::test {

struct readpatch_t {
  bool ok = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
  std::vector<uint8_t> pixels;  // x * height + y
  int32_t posts = 0;
};

inline int32_t PatchInt16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

inline readpatch_t ReadPatch(const std::vector<uint8_t>& b) {
  readpatch_t p;
  if (b.size() < 8) return p;
  p.width = PatchInt16(b, 0);
  p.height = PatchInt16(b, 2);
  p.left = PatchInt16(b, 4);
  p.top = PatchInt16(b, 6);
  if (b.size() < 8 + 4 * static_cast<size_t>(p.width)) return p;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 255);
  for (int32_t x = 0; x < p.width; ++x) {
    size_t pos = b[8 + 4 * x] | (b[9 + 4 * x] << 8) | (b[10 + 4 * x] << 16) | (static_cast<size_t>(b[11 + 4 * x]) << 24);
    int32_t row = 0;
    bool relative = false;
    for (;;) {
      if (pos >= b.size()) return p;
      const int32_t delta = b[pos];
      if (delta == 255) break;
      if (pos + 3 >= b.size()) return p;
      const int32_t length = b[pos + 1];
      if (pos + 4 + length > b.size()) return p;
      row += delta;
      for (int32_t i = 0; i < length; ++i) {
        if (row + i >= p.height) return p;
        p.pixels[static_cast<size_t>(x) * p.height + row + i] = b[pos + 3 + i];
      }
      ++p.posts;
      const size_t next = pos + length + 4;
      // Starts count from the top while they grow. The first that does not grow is added to the
      // row, as are those after it: starts 0, 254, 10 give rows 0, 254, 264.
      if (!relative) {
        if (next < b.size() && delta < b[next])
          row = 0;
        else
          relative = true;
      }
      pos = next;
    }
  }
  p.ok = true;
  return p;
}

}  // namespace quarn::test
