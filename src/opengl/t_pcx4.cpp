/*
 * A second, more lenient reader that takes one to four one-bit planes, 8-bit palette pictures and
 * three 8-bit planes, whatever the version byte says. It builds a palette in 6-bit components,
 * widens it into a table of colours, then unpacks line by line and looks up each pixel. Every
 * refusal comes before the bitmap gets its size, so an empty bitmap is the only sign of failure.
 */
#include "opengl/t_pcx4.h"

#include <cstring>
#include <vector>

#include "opengl/t_pcx.h"

namespace quarn {

// Components run from 0 to 63, the scale of the palette it replaces for version 3.
const uint8_t PCX_DefaultPalette16[16][3] = {
    {0, 0, 0},    {0, 0, 32},   {0, 32, 0},   {0, 32, 32},  {32, 0, 0},   {32, 0, 32},
    {32, 32, 0},  {42, 42, 42}, {21, 21, 21}, {0, 0, 63},   {0, 63, 0},   {0, 63, 63},
    {63, 0, 0},   {63, 0, 63},  {63, 63, 0},  {63, 63, 63},
};

namespace {

int32_t Word(const uint8_t* p) { return static_cast<int32_t>(p[0] | (p[1] << 8)); }

}  // namespace

void T_ReadPCXToBitmap(const uint8_t* data, int32_t size, tbitmap32_t& bitmap) {
  bitmap = tbitmap32_t();
  if (data == nullptr || size < 128 || data[0] != 10) return;
  const int32_t version = data[1];
  const int32_t bitsperplane = data[3];
  const int32_t planes = data[65];
  const int32_t linebytes = Word(data + 66);
  switch (bitsperplane) {
    case 1: case 4: case 8: case 16: case 24: case 32:
      break;
    default:
      return;
  }
  const bool planar = bitsperplane == 1 && planes >= 1 && planes <= 4;
  const bool indexed = bitsperplane == 8 && planes == 1;
  const bool truecolour = bitsperplane == 8 && planes == 3;
  if (!planar && !indexed && !truecolour) return;
  const int32_t width = Word(data + 8) - Word(data + 4) + 1;
  const int32_t height = Word(data + 10) - Word(data + 6) + 1;
  const int32_t needed = planar ? (width + 7) / 8 : width;
  if (width <= 0 || height <= 0 || height > PCXMAXHEIGHT || linebytes < needed || linebytes > PCXMAXLINEBYTES ||
      !T_PictureSizeFits(width, height, 4))
    return;

  // Palette in 6-bit components.
  uint8_t palette[256][3] = {};
  for (int32_t i = 0; i < 16; ++i)
    for (int32_t c = 0; c < 3; ++c) {
      int32_t v = data[16 + i * 3 + c];
      // Stretches components of 0..3 to the full byte: 1, 2 and 3 become 85, 170 and 255, then 21,
      // 42 and 63 after the shift.
      if (version == 2 && v < 4) v *= 85;
      palette[i][c] = static_cast<uint8_t>((v & 0xFF) >> 2);
    }
  if (version == 3) std::memcpy(palette, PCX_DefaultPalette16, sizeof(PCX_DefaultPalette16));
  // A single one-bit plane is black and white whatever the header palette holds, so this must
  // follow the two palette sources above.
  if (bitsperplane == 1 && planes == 1) {
    std::memset(palette[0], 0, 3);
    std::memset(palette[1], 63, 3);
  }
  int32_t end = size;
  if (indexed) {
    // The last 768 bytes, whatever the marker before them holds.
    if (size < 128 + 769) return;
    // Replaces all 256 entries, including the 16 taken from the header.
    for (int32_t i = 0; i < 256; ++i)
      for (int32_t c = 0; c < 3; ++c) palette[i][c] = data[size - 768 + i * 3 + c] >> 2;
    end = size - 769;
  }
  uint32_t colours[256];
  // Widens 6 bits to 8 as v * 4 + 3, so 63 becomes 255 and 0 becomes 3.
  for (int32_t i = 0; i < 256; ++i)
    colours[i] = (static_cast<uint32_t>(palette[i][0] * 4 + 3) << 16) |
                 (static_cast<uint32_t>(palette[i][1] * 4 + 3) << 8) | static_cast<uint32_t>(palette[i][2] * 4 + 3);

  T_ClearPCXBitmap(bitmap, width, height);
  const int32_t total = planes * linebytes;
  std::vector<uint8_t> line(static_cast<size_t>(total));
  int32_t p = 128;
  // When the data runs out, the rows not reached stay black.
  for (int32_t y = 0; y < height && p < end; ++y) {
    const int32_t filled = T_UnpackPCXLine(data, p, end, line.data(), total);
    uint32_t* out = bitmap.pixels.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      if (planar) {
        // Tests the last plane's byte, the furthest into the line: with 4 planes of 40 bytes, x =
        // 16 needs byte 122 filled.
        if ((planes - 1) * linebytes + x / 8 >= filled) break;
        int32_t index = 0;
        // Plane 0 supplies the lowest bit of the index: bits 1, 0, 1, 0 from planes 0 to 3 give
        // colour 5.
        for (int32_t plane = 0; plane < planes; ++plane)
          index |= ((line[plane * linebytes + x / 8] >> (7 - (x & 7))) & 1) << plane;
        out[x] = colours[index];
      } else if (indexed) {
        if (x >= filled) break;
        out[x] = colours[line[x]];
      } else {
        if (2 * linebytes + x >= filled) break;
        // These bytes are full colours already and bypass the table.
        out[x] = T_PCXPlanesColour(line.data(), linebytes, x);
      }
    }
  }
}

}  // namespace quarn
