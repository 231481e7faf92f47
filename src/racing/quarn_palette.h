#pragma once
// Play palettes and colour maps made from the legacy game's one palette, with
// their own nearest-colour search, and the reserved-colour remap of 8-bit
// screens.
#include <cstdint>

namespace quarn {

constexpr int32_t PLAYPALSIZE = 14 * 768;
constexpr int32_t COLORMAPSIZE = 34 * 256;

// Scales a 6-bit palette (largest byte below 64) to 8 bits in place, then
// fills the 14 play palettes and the 34 colour maps.
void QB_BuildPlayPalette(uint8_t* palette, uint8_t* playpal, uint8_t* colormaps);
// destination = c + (t - c) * numerator div denominator per component.
void QB_BlendPalette(const uint8_t* source, uint8_t* destination, int32_t r, int32_t g, int32_t b,
                     int32_t numerator, int32_t denominator);
void QB_CopyPalette(const uint8_t* source, uint8_t* destination);
// Nearest entry of first..last; an entry counts only when nearer than twice
// the colour's own distance from black, else the answer is 0.
uint8_t QB_NearestPaletteColor(int32_t r, int32_t g, int32_t b, const uint8_t* palette, int32_t first,
                               int32_t last);
// For i = max(first, 1)..last (within size): a byte below 16 or above 239
// takes the value of the byte before it.
void QB_RemapReservedColors(uint8_t* buffer, int32_t size, int32_t first, int32_t last);
// The palette as 256 colours 0x00RRGGBB.
void QB_PaletteColorTable(const uint8_t* palette, uint32_t* table);

}  // namespace quarn
