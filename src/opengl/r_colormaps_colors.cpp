/*
 * Combines two 0x00RRGGBB colours one channel at a time at shifts 0, 8 and 16, so no channel
 * carries into its neighbour.
 */
#include "opengl/r_colormaps.h"

namespace quarn {

uint32_t R_ColorAdd(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t v = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= (v > 255 ? 255u : v) << shift;
  }
  return out;
}

uint32_t R_ColorAverage(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8)
    out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
  return out;
}

uint32_t R_ColorBlend(uint32_t a, uint32_t b, uint32_t w) {
  if (w > 0xFFFF) w = 0xFFFF;
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF;
    const uint32_t cb = (b >> shift) & 0xFF;
    // The weights sum to 65535 while the shift divides by 65536: w = 0xFFFF with b = 255 yields
    // 254.
    out |= ((w * cb + (0xFFFF - w) * ca) >> 16) << shift;
  }
  return out;
}

}  // namespace quarn
