// Font glyph lumps of any bytes: the input's first part (up to the separator
// line) is a text, each further part a glyph lump of the small and the big
// font in turn, for A, B, C and on. The glyphs are cached as the fonts are
// set up, and the text is measured and drawn in every alignment and case,
// near every edge of the screen; nothing is read outside the lumps nor
// written outside the screens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lumps_2d.h"
#include "video/m_fonts.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  fuzz::QuietOutput();
  fuzz::StartLayerOnce();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz::SplitInput(input, "\n--glyph--\n", 1 + 2 * 26);
  auto& lumps = fuzz::Lumps2D();
  lumps.resize(1);
  for (size_t k = 1; k < parts.size(); k++) {
    const int32_t font = (k - 1) % 2 == 0 ? 0 : 5;
    const int32_t c = 'A' + static_cast<int32_t>((k - 1) / 2);
    lumps.push_back({HU_FontGlyphName(font, c), std::string(parts[k])});
  }
  const std::string text(parts[0].substr(0, 256));
  fuzz::Guarded([&] {
    HU_InitFonts();
    for (int32_t font : {0, 5})
      for (int32_t flags : {FONT_ALIGNLEFT, FONT_ALIGNRIGHT | FONT_UPPERCASE, FONT_ALIGNCENTER | FONT_LOWERCASE}) {
        M_FontTextWidth(text, flags, font);
        M_FontTextHeight(text, font);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{160, 100}, std::pair{318, 198}, std::pair{-40, -40}}) {
          int32_t endx = 0, endy = 0;
          M_DrawFontText(x, y, text, flags, font, font == 0 ? 5 : 0, endx, endy);
        }
      }
    for (int32_t c = 'A'; c <= 'Z'; c++) {
      HU_ConsoleGlyphWidth(c);
      HU_DrawConsoleGlyph(c * 7 % 320, c * 3 % 200, c);
    }
  });
  for (auto& glyphs : HU_Fonts)
    for (patchref_t& g : glyphs) g = patchref_t();
  lumps.resize(1);
  return 0;
}
