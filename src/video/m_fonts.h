#pragma once
// The ten bitmap fonts and text drawn and measured with them. A font is 95
// glyph pictures for the characters 33 ("!") to 127; text goes onto screen 3
// in the virtual 320x200 space.
#include <cstdint>
#include <string>

#include "video/v_video.h"

namespace quarn {

constexpr int32_t NUMFONTS = 10;
constexpr int32_t FONTGLYPHS = 95;

// Fonts 0..4 the small ones (SFNTA..SFNTE), 5..9 the big ones (BFNTA..BFNTE).
extern patchref_t HU_Fonts[NUMFONTS][FONTGLYPHS];

// Alignment in bits 0..1, case in bits 2..3.
constexpr int32_t FONT_ALIGNLEFT = 0;
constexpr int32_t FONT_ALIGNRIGHT = 1;
constexpr int32_t FONT_ALIGNCENTER = 2;
constexpr int32_t FONT_UPPERCASE = 4;
constexpr int32_t FONT_LOWERCASE = 8;

// The font part of the heads-up start-up: all 950 glyph lumps by name, glyph
// by glyph with the ten fonts side by side; a missing glyph is fatal. The
// console then draws with the first small font.
void HU_InitFonts();
// The console's glyphs: font 0, characters 33..127, onto screen 2 unscaled.
int32_t HU_ConsoleGlyphWidth(int32_t c);
void HU_DrawConsoleGlyph(int32_t x, int32_t y, int32_t c);
// The lump name of a font's glyph for character c: prefix and three digits.
std::string HU_FontGlyphName(int32_t font, int32_t c);

// Draws text on screen 3 at (x, y); shadowfont -1 for none. The end position
// is where the text stopped, so that a caller can go on from there.
void M_DrawFontText(int32_t x, int32_t y, const std::string& text, int32_t flags, int32_t font,
                    int32_t shadowfont, int32_t& endx, int32_t& endy);
int32_t M_FontTextWidth(const std::string& text, int32_t flags, int32_t font);
// Line height times (1 + carriage returns).
int32_t M_FontTextHeight(const std::string& text, int32_t font);

}  // namespace quarn
