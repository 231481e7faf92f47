#include "racing/quarn_palette.h"

#include <cmath>
#include <cstring>

#include "base/d_morvel.h"

namespace quarn {

void QB_BlendPalette(const uint8_t* source, uint8_t* destination, int32_t r, int32_t g, int32_t b,
                     int32_t numerator, int32_t denominator) {
  if (denominator == 0) {
    QB_CopyPalette(source, destination);
    return;
  }
  const int32_t target[3] = {r, g, b};
  for (int32_t i = 0; i < 768; ++i) {
    const int32_t c = source[i];
    destination[i] = static_cast<uint8_t>(c + (target[i % 3] - c) * numerator / denominator);
  }
}

void QB_CopyPalette(const uint8_t* source, uint8_t* destination) { std::memmove(destination, source, 768); }

uint8_t QB_NearestPaletteColor(int32_t r, int32_t g, int32_t b, const uint8_t* palette, int32_t first,
                               int32_t last) {
  int32_t bound = 2 * (r * r + g * g + b * b);
  int32_t answer = 0;
  for (int32_t i = IntMax(first, 0); i <= IntMin(last, 255); ++i) {
    const int32_t dr = r - palette[3 * i];
    const int32_t dg = g - palette[3 * i + 1];
    const int32_t db = b - palette[3 * i + 2];
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bound) {
      if (d == 0) return static_cast<uint8_t>(i);
      bound = d;
      answer = i;
    }
  }
  return static_cast<uint8_t>(answer);
}

void QB_BuildPlayPalette(uint8_t* palette, uint8_t* playpal, uint8_t* colormaps) {
  uint8_t largest = 0;
  for (int32_t i = 0; i < 768; ++i) largest = palette[i] > largest ? palette[i] : largest;
  if (largest < 64)
    for (int32_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(palette[i] * 4);

  QB_CopyPalette(palette, playpal);
  for (int32_t k = 1; k <= 8; ++k) QB_BlendPalette(palette, playpal + 768 * k, 255, 0, 0, k, 9);
  for (int32_t k = 1; k <= 4; ++k) QB_BlendPalette(palette, playpal + 768 * (8 + k), 215, 186, 69, k, 8);
  QB_BlendPalette(palette, playpal + 768 * 13, 0, 256, 0, 1, 8);

  for (int32_t level = 0; level < 32; ++level) {
    const int32_t f = 32 - level;
    uint8_t* map = colormaps + 256 * level;
    for (int32_t i = 0; i < 256; ++i) {
      const uint8_t* c = palette + 3 * i;
      map[i] = QB_NearestPaletteColor((f * c[0] + 16) >> 5, (f * c[1] + 16) >> 5, (f * c[2] + 16) >> 5, palette,
                                      0, 255);
    }
  }
  uint8_t* grey = colormaps + 256 * 32;
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = palette + 3 * i;
    const double x = 0.299 * c[0] / 256 + 0.587 * c[1] / 256 + 0.114 * c[2] / 256;
    const int32_t v = static_cast<int32_t>(std::trunc((1 - x) * 255));
    grey[i] = QB_NearestPaletteColor(v, v, v, palette, 0, 255);
  }
  std::memset(colormaps + 256 * 33, 0, 256);
}

void QB_RemapReservedColors(uint8_t* buffer, int32_t size, int32_t first, int32_t last) {
  last = IntMin(last, size - 1);
  for (int32_t i = IntMax(first, 1); i <= last; ++i)
    if (buffer[i] < 16 || buffer[i] > 239) buffer[i] = buffer[i - 1];
}

void QB_PaletteColorTable(const uint8_t* palette, uint32_t* table) {
  for (int32_t i = 0; i < 256; ++i)
    table[i] = (static_cast<uint32_t>(palette[3 * i]) << 16) | (static_cast<uint32_t>(palette[3 * i + 1]) << 8) |
               palette[3 * i + 2];
}

}  // namespace quarn
