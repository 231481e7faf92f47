#include "video/r_mmx.h"

#include "base/d_morvel.h"

namespace quarn {

namespace {

inline uint32_t AddSaturated(uint32_t a, uint32_t b) {
  // Per-byte add; a carry out of a byte marks that byte as saturated.
  const uint32_t sum = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
  const uint32_t top = (a ^ b) & 0x80808080u;
  const uint32_t carry = ((a & b) | (top & sum)) & 0x80808080u;
  const uint32_t mask = (carry >> 7) * 0xFFu;
  return ((sum ^ top) | mask);
}

}  // namespace

bool R_AddColorMMX(uint32_t* pixels, uint32_t colour, int32_t count) {
  if (!UseMMX) return false;
  if (colour == 0) return true;
  if ((count & 1) != 0) return false;
  for (int32_t i = 0; i < count; ++i) pixels[i] = AddSaturated(pixels[i], colour);
  return true;
}

}  // namespace quarn
