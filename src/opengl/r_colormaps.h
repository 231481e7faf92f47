#pragma once
// The renderer's palette-derived tables and its colour helpers: the player
// and colour-range translations, the custom colour maps between C_START and
// C_END with their tint and fog, and the byte-replication tables. Colours
// are 0x00RRGGBB; every helper leaves the top byte of its result 0.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/r_main.h"

namespace quarn {

constexpr int32_t NUMPLAYERTRANSLATIONS = 3;
constexpr int32_t NUMCOLORRANGES = 11;

// Identity except the player colour ramp 112..127: table 0 maps it onto
// 0x60.., table 1 onto 0x40.., table 2 onto 0x20...
alignas(256) extern uint8_t translationtables[NUMPLAYERTRANSLATIONS][256];
// The eleven lumps after CR_START, 256 bytes each; identity without them.
extern uint8_t colorrangetranslations[NUMCOLORRANGES][256];

// The custom colour maps in index order (the last lump of a name wins and
// stands at the end).
extern std::vector<customcolormap_t> customcolormaps;
extern int32_t numcustomcolormaps;
// The palette index 1..255 nearest to black: stands for index 0, which
// means transparent.
extern uint8_t blackindex;

// Byte i repeated in four bytes and in two bytes.
extern int32_t precalc4bytes[256];
extern int32_t precalc2bytes[256];

void R_InitTranslationsTables();
void R_InitCustomColormaps();
void R_ShutDownCustomColormaps();
void R_InitPrecalc();
void R_ShutDownPrecalc();

// Custom colour map number n (0 .. count - 1), nullptr outside.
customcolormap_t* R_CustomColormapByNumber(int32_t n);
// The nearest palette index to black among 1..255 of 256 0xRRGGBB colours.
uint8_t R_NearestBlackIndex(const uint32_t* palette);
// Tint (0..1 per channel) and fog density factor of a map's row-0 colours.
void R_ColormapTintAndFog(const uint32_t* colors, float& red, float& green, float& blue, float& fog);

// Each channel min(a + b, 255).
uint32_t R_ColorAdd(uint32_t a, uint32_t b);
// Each channel (a + b) shr 1.
uint32_t R_ColorAverage(uint32_t a, uint32_t b);
// Each channel (w x b + (0xFFFF - w) x a) shr 16, w in 0..0xFFFF.
uint32_t R_ColorBlend(uint32_t a, uint32_t b, uint32_t w);

}  // namespace quarn
