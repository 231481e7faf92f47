#pragma once
// The two fonts the container conversion generates: a small 8x8 and a big
// 16x16 font, each in five colours, tinted with smooth noise so that the
// letters look metallic, from the two built-in glyph sheets.
#include <cstdint>
#include <string>

#include "racing/quarn_pictures.h"

namespace quarn {

constexpr int32_t SMALLGLYPHSHEETSIZE = 6144;  // 128 wide, 16 glyphs a row, 6 rows of 8 lines
constexpr int32_t BIGGLYPHSHEETSIZE = 24320;    // 95 glyphs of 16x16, row by row

// The colours of the fonts A..E, 0x00RRGGBB.
extern const uint32_t QB_FontColors[5];

// Fills the built-in sheets: one intensity a byte, 0 empty, 255 full. The big
// glyphs are the small ones drawn at twice the size with smoothed diagonals.
void QB_BuildGlyphSheets(uint8_t* smallsheet, uint8_t* bigsheet);

double QB_Noise(double x, double y);
double QB_SmoothNoise(double x, double y);
double QB_CosineInterpolate(double a, double b, double t);
double QB_InterpolatedNoise(double x, double y);
double QB_PerlinNoise(double x, double y);

// The colour of intensity p (1..255) with noise v in colour 0x00RRGGBB, before
// the palette search.
uint32_t QB_TintColor(int32_t p, double v, uint32_t colour);
// Its palette index: nearest in 16..239 of the colour table.
uint8_t QB_TintGlyphPixel(int32_t p, double v, uint32_t colour, const uint32_t* colourtable);

// SFNTc033.. and BFNTc033.. for font letter c: prefix, letter, three digits.
std::string QB_FontLumpName(bool big, int32_t colour, int32_t c);

// The ten font blocks: for each colour FN_START, the 95 small glyphs, FN_END;
// then the same for the big glyphs.
void QB_WriteFonts(const uint32_t* colourtable, TQuarnLumpSink& sink);
// The same from given sheets.
void QB_WriteFontsFromSheets(const uint8_t* smallsheet, const uint8_t* bigsheet, const uint32_t* colourtable,
                             TQuarnLumpSink& sink);

}  // namespace quarn
