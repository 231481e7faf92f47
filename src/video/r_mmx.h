#pragma once
// Saturated colour addition over 32-bit pixels.
#include <cstdint>

namespace quarn {

// Adds colour to count pixels, each byte saturating at 255. False (nothing
// done) when the 8-byte paths are off (UseMMX); then true at once for colour
// 0, and false (nothing done) for an odd count.
bool R_AddColorMMX(uint32_t* pixels, uint32_t colour, int32_t count);

}  // namespace quarn
