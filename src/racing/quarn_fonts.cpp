/*
 * Generates the small and the big font as picture lumps in five colours. Each glyph pixel carries
 * an intensity, which is scaled by the font colour, shifted by smooth noise and matched to the
 * nearest palette entry. The noise is built up from an integer hash through smoothing and
 * interpolation to a sum of three octaves. It is worked out once per pixel and reused for the five
 * colours, and the palette matches are remembered, since both are costly to repeat.
 */
#include "racing/quarn_fonts.h"

#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "base/d_morvel.h"
#include "video/v_video.h"

namespace quarn {

const uint32_t QB_FontColors[5] = {0xE2CE4A, 0xF0F0F0, 0x0F0F0F, 0xF00000, 0xC0C0C0};

namespace {

// Converting a double beyond the int32 range is undefined in C++, so such values give 0. The
// negated test also catches a NaN, for which both comparisons are false.
int32_t TruncToInt32(double x) {
  if (!(x > -2147483648.0 && x < 2147483648.0)) return 0;
  return static_cast<int32_t>(x);
}

}  // namespace

double QB_Noise(double x, double y) {
  // The two coordinates fold into one integer, so points with equal x + 57y share a value: (57, 0)
  // and (0, 1) do.
  uint32_t n = static_cast<uint32_t>(TruncToInt32(x + 57 * y));
  n = n ^ (n << 13);
  // The arithmetic is unsigned and wraps, so the same point gives the same value each time. The
  // mask leaves 31 bits, which the next line maps to above -1 and up to 1: for n = 0 v is
  // 1376312589 and the result about -0.28.
  const uint32_t v = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0 - v / 1073741824.0;
}

double QB_SmoothNoise(double x, double y) {
  const double corners =
      (QB_Noise(x - 1, y - 1) + QB_Noise(x + 1, y - 1) + QB_Noise(x - 1, y + 1) + QB_Noise(x + 1, y + 1)) / 16;
  const double sides = (QB_Noise(x - 1, y) + QB_Noise(x + 1, y) + QB_Noise(x, y - 1) + QB_Noise(x, y + 1)) / 8;
  // The weights add up to 1 (4/16 for the corners, 4/8 for the sides, 1/4 for the centre), so the
  // result keeps the range of QB_Noise.
  return QB_Noise(x, y) / 4 + sides + corners;
}

double QB_CosineInterpolate(double a, double b, double t) {
  // f runs from 0 at t = 0 through 0.5 at t = 0.5 to 1 at t = 1, flat at both ends, so
  // neighbouring cells join without a crease.
  const double f = (1 - std::cos(std::numbers::pi * t)) / 2;
  return a * (1 - f) + b * f;
}

double QB_InterpolatedNoise(double x, double y) {
  const double ix = std::trunc(x);
  const double fx = x - ix;
  const double iy = std::trunc(y);
  const double fy = y - iy;
  // On a whole point both blends weigh the first corner alone (the cosine
  // of 0 is exactly 1): the same value without three corners and three cosines.
  if (fx == 0 && fy == 0) return QB_SmoothNoise(ix, iy);
  const double a = QB_CosineInterpolate(QB_SmoothNoise(ix, iy), QB_SmoothNoise(ix + 1, iy), fx);
  const double b = QB_CosineInterpolate(QB_SmoothNoise(ix, iy + 1), QB_SmoothNoise(ix + 1, iy + 1), fx);
  return QB_CosineInterpolate(a, b, fy);
}

double QB_PerlinNoise(double x, double y) {
  double total = 0;
  double amplitude = 1;
  double frequency = 1;
  // The weights 1, 0.5 and 0.25 add up to 1.75, so after the factor of 16 the noise lies within
  // -28 and 28. Whole coordinates stay whole when doubled, so they take the short way in all three
  // octaves.
  for (int32_t octave = 0; octave < 3; ++octave) {
    total += amplitude * QB_InterpolatedNoise(x * frequency, y * frequency);
    amplitude *= 0.5;
    frequency *= 2;
  }
  return 16 * total;
}

uint32_t QB_TintColor(int32_t p, double v, uint32_t colour) {
  uint32_t out = 0;
  for (int32_t shift = 16; shift >= 0; shift -= 8) {
    const int32_t c = static_cast<int32_t>((colour >> shift) & 0xFF);
    // The same noise is added to red, green and blue, so it mainly shifts brightness. For p = 255,
    // a channel of 226 and v = 10 this is 225.1 + 10, rounded to 235; sums outside 0..255 are
    // clamped.
    const double tinted = std::nearbyint(p * c / 256.0 + v);
    const int32_t value = tinted < 0 ? 0 : (tinted > 255 ? 255 : static_cast<int32_t>(tinted));
    out |= static_cast<uint32_t>(value) << shift;
  }
  return out;
}

uint8_t QB_TintGlyphPixel(int32_t p, double v, uint32_t colour, const uint32_t* colourtable) {
  return static_cast<uint8_t>(V_FindNearestColor(colourtable, QB_TintColor(p, v, colour), 16, 239));
}

std::string QB_FontLumpName(bool big, int32_t colour, int32_t c) {
  return std::string(big ? "BFNT" : "SFNT") + static_cast<char>('A' + colour) + IntToTextZeroPad(3, c);
}

void QB_WriteFonts(const uint32_t* colourtable, TQuarnLumpSink& sink) {
  std::vector<uint8_t> smallsheet(SMALLGLYPHSHEETSIZE);
  std::vector<uint8_t> bigsheet(BIGGLYPHSHEETSIZE);
  QB_BuildGlyphSheets(smallsheet.data(), bigsheet.data());
  QB_WriteFontsFromSheets(smallsheet.data(), bigsheet.data(), colourtable, sink);
}

namespace {

// The nearest-colour search of the glyph pixels, remembered per tinted
// colour: a few thousand colours recur over the 95 glyphs of ten fonts.
class TGlyphColours {
 public:
  // The table is kept as a pointer and the answers are remembered by tinted colour alone, so the
  // table must outlive this object and stay unchanged.
  explicit TGlyphColours(const uint32_t* colourtable) : colourtable_(colourtable) {}
  uint8_t Pixel(int32_t p, double v, uint32_t colour) {
    const uint32_t tinted = QB_TintColor(p, v, colour);
    // One lookup both finds the colour and reserves a place for it; the slow palette search runs
    // only for a colour not met before.
    const auto [at, added] = found_.try_emplace(tinted, 0);
    if (added) at->second = static_cast<uint8_t>(V_FindNearestColor(colourtable_, tinted, 16, 239));
    return at->second;
  }

 private:
  const uint32_t* colourtable_;
  std::unordered_map<uint32_t, uint8_t> found_;
};

}  // namespace

void QB_WriteFontsFromSheets(const uint8_t* smallsheet, const uint8_t* bigsheet, const uint32_t* colourtable,
                             TQuarnLumpSink& sink) {
  TGlyphColours colours(colourtable);
  // The noise depends on the pixel's place only, so it is the same in every colour.
  std::vector<double> smallnoise(95 * 64);
  for (int32_t c = 33; c <= 127; ++c) {
    // Cell 0 of the sheet belongs to character 32, which the fonts leave out. Character 65 gives d
    // = 33 and so column 1 of row 2.
    const int32_t d = c - 32;
    const int32_t sc = d % 16;
    const int32_t sr = d / 16;
    for (int32_t k = 0; k < 64; ++k)
      smallnoise[(c - 33) * 64 + k] = QB_PerlinNoise((8 * sc + k) % 128, (k * sr + 8 * sc) / 128);
  }
  for (int32_t colour = 0; colour < 5; ++colour) {
    sink.AddSeparator("FN_START");
    for (int32_t c = 33; c <= 127; ++c) {
      const int32_t d = c - 32;
      const int32_t sc = d % 16;
      const int32_t sr = d / 16;
      uint8_t glyph[64];
      // The sheet lies row by row, the glyph is gathered column by column. For character 65 the
      // first pixel comes from byte 16 * 128 + 8 = 2056.
      for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y) glyph[x * 8 + y] = smallsheet[(8 * sr + y) * 128 + 8 * sc + x];
      // 255 stands for an empty pixel; the palette search stays within 16..239, so no coloured
      // pixel can turn into it.
      for (int32_t k = 0; k < 64; ++k)
        glyph[k] = glyph[k] == 0 ? 255 : colours.Pixel(glyph[k], smallnoise[(c - 33) * 64 + k], QB_FontColors[colour]);
      const std::vector<uint8_t> lump = QB_EncodePatch(glyph, 8, 8, false, 0, 0);
      sink.AddData(QB_FontLumpName(false, colour, c), lump.data(), static_cast<int32_t>(lump.size()));
    }
    sink.AddSeparator("FN_END");
  }

  std::vector<double> bignoise(BIGGLYPHSHEETSIZE, 0.0);
  // Only full pixels get noise; the partly filled ones at the smoothed edges keep 0 and are tinted
  // by intensity alone.
  for (int32_t i = 0; i < BIGGLYPHSHEETSIZE; ++i)
    if (bigsheet[i] == 255) bignoise[i] = QB_PerlinNoise(i % 1520, i / 1520);
  std::vector<uint8_t> work(BIGGLYPHSHEETSIZE);
  for (int32_t colour = 0; colour < 5; ++colour) {
    for (int32_t i = 0; i < BIGGLYPHSHEETSIZE; ++i) {
      if (bigsheet[i] == 0) {
        work[i] = 255;
        continue;
      }
      const uint8_t index = colours.Pixel(bigsheet[i], bignoise[i], QB_FontColors[colour]);
      // A pixel whose palette entry is pure black becomes empty too. The mask ignores the top byte
      // of the entry.
      work[i] = (colourtable[index] & 0xFFFFFF) == 0 ? 255 : index;
    }
    sink.AddSeparator("FN_START");
    for (int32_t c = 33; c <= 127; ++c) {
      uint8_t glyph[256];
      for (int32_t i = 0; i < 256; ++i) glyph[i] = work[(c - 33) * 256 + i];
      // From here on the glyph lies by columns, 16 bytes each, so a byte index divided by 16 is
      // its column.
      QB_TransposeBytes(glyph, 16, 16);
      int32_t last = 255;
      while (last > 0 && glyph[last] == 255) --last;
      // The width is cut after the last column in use: last = 100 gives 7 columns. From 224 on,
      // columns 14 and 15, the full 16 are kept. The search above stops at 0, so a blank glyph
      // still has one column.
      const int32_t columns = last >= 224 ? 16 : last / 16 + 1;
      const std::vector<uint8_t> lump = QB_EncodePatch(glyph, columns, 16, false, 1, 3);
      sink.AddData(QB_FontLumpName(true, colour, c), lump.data(), static_cast<int32_t>(lump.size()));
    }
    sink.AddSeparator("FN_END");
  }
}

}  // namespace quarn
