/*
 * Derives a game's tinted palettes and colour maps from one palette of 256 RGB triples.
 * QB_BuildPlayPalette first brings the palette to 8 bits in place, since the blends and the
 * searches after it all read the scaled bytes. It then writes one plain copy, eight red, four
 * yellowish and one green blend, and fills the maps by looking up each darkened or inverted colour
 * among the palette's own entries. The remap and the colour table at the end stand apart from this
 * and work on buffers the caller passes.
 */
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
    // The division truncates toward zero, so both directions fall short of the target: at 1/9, 100
    // toward 255 gives 100 + 155 / 9 = 117, and 100 toward 0 gives 100 - 11 = 89.
    destination[i] = static_cast<uint8_t>(c + (target[i % 3] - c) * numerator / denominator);
  }
}

// memmove allows the two buffers to overlap or be the same.
void QB_CopyPalette(const uint8_t* source, uint8_t* destination) { std::memmove(destination, source, 768); }

uint8_t QB_NearestPaletteColor(int32_t r, int32_t g, int32_t b, const uint8_t* palette, int32_t first,
                               int32_t last) {
  // For black the bound is 0 and no distance is below it, so the answer is 0 even when black sits
  // at another index.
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

namespace {

// The nearest-colour search of QB_NearestPaletteColor over one palette, for
// the thousands of searches of the light levels: the channels side by side,
// every distance first and then the first smallest, which is the index the
// scan that stops at an exact match finds.
class TNearestColor {
 public:
  explicit TNearestColor(const uint8_t* palette) {
    for (int32_t i = 0; i < 256; ++i) {
      r_[i] = palette[3 * i];
      g_[i] = palette[3 * i + 1];
      b_[i] = palette[3 * i + 2];
    }
  }
  uint8_t Find(int32_t r, int32_t g, int32_t b) const {
    int32_t d[256];
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t dr = r - r_[i];
      const int32_t dg = g - g_[i];
      const int32_t db = b - b_[i];
      d[i] = dr * dr + dg * dg + db * db;
    }
    int32_t smallest = d[0];
    for (int32_t i = 1; i < 256; ++i) smallest = d[i] < smallest ? d[i] : smallest;
    // Nothing nearer than twice the colour's own size from black: index 0.
    if (smallest >= 2 * (r * r + g * g + b * b)) return 0;
    for (int32_t i = 0; i < 256; ++i)
      if (d[i] == smallest) return static_cast<uint8_t>(i);
    return 0;
  }

 private:
  int32_t r_[256], g_[256], b_[256];
};

}  // namespace

void QB_BuildPlayPalette(uint8_t* palette, uint8_t* playpal, uint8_t* colormaps) {
  uint8_t largest = 0;
  // The largest byte decides for the whole palette: 63 becomes 252, while a single byte of 64 or
  // more leaves every byte as it is.
  for (int32_t i = 0; i < 768; ++i) largest = palette[i] > largest ? palette[i] : largest;
  if (largest < 64)
    for (int32_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(palette[i] * 4);

  QB_CopyPalette(palette, playpal);
  for (int32_t k = 1; k <= 8; ++k) QB_BlendPalette(palette, playpal + 768 * k, 255, 0, 0, k, 9);
  for (int32_t k = 1; k <= 4; ++k) QB_BlendPalette(palette, playpal + 768 * (8 + k), 215, 186, 69, k, 8);
  // A target of 256 still fits a byte at 1/8: 255 stays 255 and 248 becomes 249.
  QB_BlendPalette(palette, playpal + 768 * 13, 0, 256, 0, 1, 8);

  const TNearestColor nearest(palette);
  for (int32_t level = 0; level < 32; ++level) {
    // The factor runs from 32 down to 1, and adding 16 rounds to nearest: 255 stays 255 at level 0
    // and becomes 271 >> 5 = 8 at level 31.
    const int32_t f = 32 - level;
    uint8_t* map = colormaps + 256 * level;
    for (int32_t i = 0; i < 256; ++i) {
      const uint8_t* c = palette + 3 * i;
      map[i] = nearest.Find((f * c[0] + 16) >> 5, (f * c[1] + 16) >> 5, (f * c[2] + 16) >> 5);
    }
  }
  uint8_t* grey = colormaps + 256 * 32;
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = palette + 3 * i;
    const double x = 0.299 * c[0] / 256 + 0.587 * c[1] / 256 + 0.114 * c[2] / 256;
    // Brightness is inverted: black gives 255, and white, with x = 255/256, truncates to 0.
    const int32_t v = static_cast<int32_t>(std::trunc((1 - x) * 255));
    grey[i] = nearest.Find(v, v, v);
  }
  std::memset(colormaps + 256 * 33, 0, 256);
}

void QB_RemapReservedColors(uint8_t* buffer, int32_t size, int32_t first, int32_t last) {
  last = IntMin(last, size - 1);
  // Ascending order lets a kept byte spread over a whole run: 20, 5, 250 becomes 20, 20, 20.
  for (int32_t i = IntMax(first, 1); i <= last; ++i)
    if (buffer[i] < 16 || buffer[i] > 239) buffer[i] = buffer[i - 1];
}

void QB_PaletteColorTable(const uint8_t* palette, uint32_t* table) {
  for (int32_t i = 0; i < 256; ++i)
    table[i] = (static_cast<uint32_t>(palette[3 * i]) << 16) | (static_cast<uint32_t>(palette[3 * i + 1]) << 8) |
               palette[3 * i + 2];
}

}  // namespace quarn
