#pragma once
// The fixed palette of I3D models: 256 entries of 6-bit red, green, blue,
// used for the material colours of untextured faces and for the 8-bit
// texture pictures that follow a model block.
#include <cstdint>

namespace quarn {

struct i3dpalentry_t {
  uint8_t r, g, b;  // 0..63
};

extern const i3dpalentry_t i3dpalette[256];

// Red in the low byte, then green, then blue, each 4 x value + 2 (2..254);
// the top byte is 0.
uint32_t I3D_PaletteRGB(uint8_t index);

struct i3dcolor_t {
  float r, g, b;
};
// (value + 0.5) / 64 per channel.
i3dcolor_t I3D_PaletteColor(uint8_t index);

}  // namespace quarn
