/*
 * Keeps the glyph pictures of the fonts in one table and measures and draws text with them.
 * HU_InitFonts fills the table; until then the console functions find font 0 empty and use a fixed
 * cell width or draw nothing. Measuring and drawing both pass a character through ConvertCase and
 * then Glyph, so that alignment is worked out from the glyphs really shown.
 */
#include "video/m_fonts.h"

#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/d_services.h"

namespace quarn {

patchref_t HU_Fonts[NUMFONTS][FONTGLYPHS];

namespace {
// The console's font is there once its first glyph is.
bool ConsoleFontLoaded() { return HU_Fonts[0][0].data != nullptr; }
}  // namespace

namespace {

const char* const kFontPrefixes[NUMFONTS] = {
    "SFNTA", "SFNTB", "SFNTC", "SFNTD", "SFNTE", "BFNTA", "BFNTB", "BFNTC", "BFNTD", "BFNTE",
};

bool ValidFont(int32_t font) { return font >= 0 && font < NUMFONTS; }

// The mask 12 picks the two case bits; with neither or both set the character stays as it is.
char ConvertCase(char c, int32_t flags) {
  switch (flags & 12) {
    case FONT_UPPERCASE:
      return CharUpperAscii(c);
    case FONT_LOWERCASE:
      return CharLowerAscii(c);
    default:
      return c;
  }
}

// Gives nullptr for a bad font number, a blank, a control character or a byte above 127. The cast
// to uint8_t keeps high bytes from turning into negative codes.
const patchref_t* Glyph(int32_t font, char c) {
  const int32_t code = static_cast<uint8_t>(c);
  if (!ValidFont(font) || code < 33 || code > 127) return nullptr;
  return &HU_Fonts[font][code - 33];
}

// A character without a glyph slot, such as the blank, takes 4 pixels, the same step
// M_DrawFontText makes.
int32_t CharWidth(int32_t font, char c) {
  const patchref_t* glyph = Glyph(font, c);
  return glyph != nullptr ? V_PatchWidth(*glyph) : 4;
}

// The font's first glyph, the one for "!", gives the height for the whole font.
int32_t LineHeight(int32_t font) { return ValidFont(font) ? V_PatchHeight(HU_Fonts[font][0]) : 0; }

}  // namespace

std::string HU_FontGlyphName(int32_t font, int32_t c) {
  return std::string(ValidFont(font) ? kFontPrefixes[font] : "") + IntToTextZeroPad(3, c);
}

void HU_InitFonts() {
  for (int32_t c = 33; c <= 127; ++c)
    for (int32_t font = 0; font < NUMFONTS; ++font) HU_Fonts[font][c - 33] = V_CacheLumpName(HU_FontGlyphName(font, c));
}

int32_t HU_ConsoleGlyphWidth(int32_t c) {
  // Before the fonts are read the console lays text out in its fixed cells.
  if (!ConsoleFontLoaded()) return 8;
  if (c < 33 || c > 127) return 0;
  return V_PatchWidth(HU_Fonts[0][c - 33]);
}

void HU_DrawConsoleGlyph(int32_t x, int32_t y, int32_t c) {
  if (!ConsoleFontLoaded() || c < 33 || c > 127) return;
  V_DrawPatchAt(x, y, 2, HU_Fonts[0][c - 33], false);
}

int32_t M_FontTextWidth(const std::string& text, int32_t flags, int32_t font) {
  int32_t width = 0;
  for (const char c : text) width += CharWidth(font, ConvertCase(c, flags));
  return width;
}

int32_t M_FontTextHeight(const std::string& text, int32_t font) {
  int32_t lines = 1;
  for (const char c : text)
    if (c == '\r') ++lines;
  return LineHeight(font) * lines;
}

void M_DrawFontText(int32_t x, int32_t y, const std::string& text, int32_t flags, int32_t font,
                    int32_t shadowfont, int32_t& endx, int32_t& endy) {
  endx = x;
  endy = y;
  if (text.empty()) return;
  int32_t cx = x;
  switch (flags & 3) {
    case FONT_ALIGNLEFT:
      break;
    case FONT_ALIGNRIGHT:
      cx = x - M_FontTextWidth(text, flags, font);
      break;
    default:
      cx = x - M_FontTextWidth(text, flags, font) / 2;
      break;
  }
  int32_t cy = y;
  for (const char raw : text) {
    if (raw == '\0') break;
    // A full line break needs both characters: '\n' goes back to x and '\r' moves down by the line
    // height plus 2.
    if (raw == '\n') {
      cx = x;
      continue;
    }
    if (raw == '\r') {
      cy += LineHeight(font) + 2;
      continue;
    }
    const char c = ConvertCase(raw, flags);
    const patchref_t* glyph = Glyph(font, c);
    if (glyph == nullptr) {
      cx += 4;
      continue;
    }
    const int32_t w = V_PatchWidth(*glyph);
    // The extra column is room for the shadow, which is shifted by 1: a glyph 8 wide still fits at
    // 311 but ends the text at 312.
    if (cx + w + 1 > 320) break;
    // A shadowfont of -1 fails ValidFont and so gives no shadow. The shadow is drawn first so that
    // the glyph covers it.
    const patchref_t* shadow = Glyph(shadowfont, c);
    if (shadow != nullptr) V_DrawPatchAt(cx + 1, cy + 1, 3, *shadow, false);
    V_DrawPatchAt(cx, cy, 3, *glyph, false);
    cx += w;
  }
  endx = cx;
  endy = cy;
}

}  // namespace quarn
