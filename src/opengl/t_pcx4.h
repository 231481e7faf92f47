#pragma once
// The older PCX reader: any version, 1 bit in 1 to 4 planes (16-colour
// pictures), 8 bits in one plane (256 colours from the file's last 768
// bytes) or three planes (true colour). Palette colours are kept in 6 bits
// and lifted as 4c + 3.
#include <cstdint>

#include "opengl/t_main.h"

namespace quarn {

// The 16 colours of version-3 files, 6-bit components, in index order.
extern const uint8_t PCX_DefaultPalette16[16][3];

// Fills the bitmap (24-bit colours 0x00RRGGBB) or leaves it empty.
void T_ReadPCXToBitmap(const uint8_t* data, int32_t size, tbitmap32_t& bitmap);

}  // namespace quarn
