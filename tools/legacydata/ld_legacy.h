#pragma once
// Writers of the legacy game's picture formats: IS2 run-line pictures (row or
// column lines), PIX rows with or without their PAL palette, and the 768-byte
// palette, from pictures drawn by code.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// An 8-bit picture stored by rows: pixel (x, y) at y * width + x; 255 is
// transparent.
struct ldpicture_t {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  uint8_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// IS2 with one line per row (rows) or per column. Sides are 1..65534; a run of
// more than 255 non-transparent pixels along a line cannot be written. False
// with the reason in error otherwise.
bool LD_EncodeIS2(const ldpicture_t& picture, bool rows, std::vector<uint8_t>& out, std::string& error);
// PIX: the rows of a 320-wide picture.
bool LD_EncodePIX(const ldpicture_t& picture, std::vector<uint8_t>& out, std::string& error);
// PAL: 256 x (R, G, B) with 6-bit components, from an 8-bit palette.
std::vector<uint8_t> LD_EncodePAL(const uint8_t* palette);
// The 768-byte palette, 6-bit components (sixbit) or the 8-bit ones as given.
std::vector<uint8_t> LD_EncodePalette(const uint8_t* palette, bool sixbit);

// The project's palette: index 0 black, 1..15 greys, then fourteen ramps of
// sixteen shades of one hue each, dark to light, and 240..255 a light grey ramp.
void LD_MakePalette(uint8_t* palette);

// Names of the pictures LD_DrawPicture draws.
const std::vector<std::string>& LD_PictureNames();
// Draws a named picture of the given size; false for an unknown name or a
// size outside 1..65534.
bool LD_DrawPicture(const std::string& name, int32_t width, int32_t height, ldpicture_t& out);

}  // namespace quarn
