#pragma once
// The renderer's palette-derived tables and its colour helpers. Colours are
// 0x00RRGGBB; every helper leaves the top byte of its result 0.
#include <cstdint>

namespace quarn {

// Each channel min(a + b, 255).
uint32_t R_ColorAdd(uint32_t a, uint32_t b);
// Each channel (a + b) shr 1.
uint32_t R_ColorAverage(uint32_t a, uint32_t b);
// Each channel (w x b + (0xFFFF - w) x a) shr 16, w in 0..0xFFFF.
uint32_t R_ColorBlend(uint32_t a, uint32_t b, uint32_t w);

}  // namespace quarn
