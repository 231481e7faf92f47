// Font text with test fonts of solid blocks: glyph c of font 0 is a block
// 2 + c mod 4 wide and 6 high in index c; font 1 has the same blocks in index
// 200, as a shadow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/i_system.h"
#include "screens_fixture.h"
#include "video/m_fonts.h"

namespace quarn {

using test::MakePatch;
using test::TLayerFixture;

namespace {

int32_t BlockWidth(int32_t c) { return 2 + c % 4; }

class TBlockFonts {
 public:
  TBlockFonts() : f(800, 600) {
    for (int32_t font = 0; font < 2; ++font)
      for (int32_t c = 33; c <= 127; ++c) {
        const int32_t w = BlockWidth(c);
        glyphs.push_back(MakePatch(std::vector<uint8_t>(w * 6, font == 0 ? c : 200), w, 6, 0, 0));
      }
    for (int32_t font = 0; font < 2; ++font)
      for (int32_t c = 33; c <= 127; ++c) {
        const std::vector<uint8_t>& g = glyphs[font * 95 + (c - 33)];
        HU_Fonts[font][c - 33] = {g.data(), static_cast<int32_t>(g.size())};
      }
    f.FillScreen(3, 0);
  }
  ~TBlockFonts() {
    for (auto& font : HU_Fonts)
      for (patchref_t& g : font) g = patchref_t();
  }

  // The text as it should land: (x, y, character) of each glyph.
  struct placed_t {
    int32_t x, y;
    char c;
  };
  void ExpectScreen(const std::vector<placed_t>& placed, bool shadow) const {
    std::vector<uint8_t> want(64000, 0);
    const auto block = [&](int32_t x0, int32_t y0, int32_t w, uint8_t v) {
      for (int32_t y = y0; y < y0 + 6; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
          if (x >= 0 && x < 320 && y >= 0 && y < 200) want[y * 320 + x] = v;
    };
    // Each shadow goes down just before its own glyph.
    for (const placed_t& p : placed) {
      const int32_t c = static_cast<uint8_t>(p.c);
      if (shadow) block(p.x + 1, p.y + 1, BlockWidth(c), 200);
      block(p.x, p.y, BlockWidth(c), static_cast<uint8_t>(c));
    }
    for (int32_t i = 0; i < 64000; ++i)
      ASSERT_EQ(V_Screens[3][i], want[i]) << "at " << i % 320 << "," << i / 320;
  }

  TLayerFixture f;
  std::vector<std::vector<uint8_t>> glyphs;
};

}  // namespace

TEST(FontText, AlignmentPlacesTheText) {
  // "NAME": N(78) 4, A(65) 3, M(77) 3, E(69) 3 wide = 13.
  struct Case {
    int32_t flags;
    int32_t startx;
  };
  const Case cases[] = {{FONT_ALIGNLEFT, 100}, {FONT_ALIGNRIGHT, 87}, {FONT_ALIGNCENTER, 94}, {3, 94}};
  for (const Case& c : cases) {
    TBlockFonts fonts;
    EXPECT_EQ(M_FontTextWidth("NAME", c.flags, 0), 13);
    int32_t endx, endy;
    M_DrawFontText(100, 50, "NAME", c.flags, 0, -1, endx, endy);
    const int32_t x = c.startx;
    fonts.ExpectScreen({{x, 50, 'N'}, {x + 4, 50, 'A'}, {x + 7, 50, 'M'}, {x + 10, 50, 'E'}}, false);
    EXPECT_EQ(endx, x + 13) << c.flags;
    EXPECT_EQ(endy, 50);
  }
  // Centring truncates toward zero: "A!" is 3 + 3 = 6 wide, "AN" 7 (3.5 -> 3).
  TBlockFonts fonts;
  int32_t endx, endy;
  M_DrawFontText(10, 0, "AN", FONT_ALIGNCENTER, 0, -1, endx, endy);
  fonts.ExpectScreen({{7, 0, 'A'}, {10, 0, 'N'}}, false);
  EXPECT_EQ(M_FontTextWidth("A!", 0, 0), 6);
}

TEST(FontText, BlanksLineBreaksAndTheRightEdge) {
  {
    // A blank advances 4, whatever the font; CR moves down the line height + 2,
    // LF returns to the given x.
    TBlockFonts fonts;
    int32_t endx, endy;
    M_DrawFontText(20, 30, "A B\r\nE", 0, 0, -1, endx, endy);
    fonts.ExpectScreen({{20, 30, 'A'}, {27, 30, 'B'}, {20, 38, 'E'}}, false);
    EXPECT_EQ(endx, 23);
    EXPECT_EQ(endy, 38);
    EXPECT_EQ(M_FontTextWidth("A B\r\nE", 0, 0), 3 + 4 + 4 + 4 + 4 + 3);
    EXPECT_EQ(M_FontTextHeight("A\rB\rC", 0), 18);
    EXPECT_EQ(M_FontTextHeight("ABC", 0), 6);
  }
  {
    // Characters from 128 advance 4 too; a NUL ends the text.
    TBlockFonts fonts;
    int32_t endx, endy;
    M_DrawFontText(0, 0, std::string("A\xE9" "B\0E", 5), 0, 0, -1, endx, endy);
    fonts.ExpectScreen({{0, 0, 'A'}, {7, 0, 'B'}}, false);
    EXPECT_EQ(endx, 11);
  }
  {
    // The text ends before the first glyph that does not fit by x + w + 1 <= 320.
    TBlockFonts fonts;
    int32_t endx, endy;
    M_DrawFontText(310, 100, "EAN", 0, 0, -1, endx, endy);  // E at 310..312, A 313..315, N would need 321
    fonts.ExpectScreen({{310, 100, 'E'}, {313, 100, 'A'}}, false);
    EXPECT_EQ(endx, 316);
    EXPECT_EQ(endy, 100);
  }
  {
    TBlockFonts fonts;
    int32_t endx = -1, endy = -1;
    M_DrawFontText(5, 6, "", 0, 0, -1, endx, endy);
    EXPECT_EQ(endx, 5);
    EXPECT_EQ(endy, 6);
    fonts.ExpectScreen({}, false);
  }
}

TEST(FontText, CaseFlagsAndShadows) {
  {
    TBlockFonts fonts;
    int32_t endx, endy;
    M_DrawFontText(0, 0, "aB", FONT_UPPERCASE, 0, 1, endx, endy);
    fonts.ExpectScreen({{0, 0, 'A'}, {3, 0, 'B'}}, true);
    EXPECT_EQ(M_FontTextWidth("aB", FONT_UPPERCASE, 0), 7);
    EXPECT_EQ(M_FontTextWidth("aB", 0, 0), BlockWidth('a') + 4);
  }
  {
    TBlockFonts fonts;
    int32_t endx, endy;
    M_DrawFontText(0, 194, "Ab", FONT_LOWERCASE | FONT_ALIGNLEFT, 0, 1, endx, endy);
    fonts.ExpectScreen({{0, 194, 'a'}, {BlockWidth('a'), 194, 'b'}}, true);
  }
}

TEST(FontText, FontsLoadByGlyphName) {
  TLayerFixture f(800, 600);
  const std::vector<uint8_t> glyph = MakePatch(std::vector<uint8_t>(8, 40), 2, 4, 0, 0);
  for (int32_t c = 33; c <= 127; ++c)
    for (int32_t font = 0; font < NUMFONTS; ++font) f.lumps.Add(HU_FontGlyphName(font, c), glyph);
  EXPECT_EQ(HU_FontGlyphName(0, 33), "SFNTA033");
  EXPECT_EQ(HU_FontGlyphName(9, 127), "BFNTE127");
  HU_InitFonts();
  EXPECT_EQ(M_FontTextHeight("x", 7), 4);
  EXPECT_EQ(M_FontTextWidth("!~", 0, 9), 4);
  f.lumps.names[f.lumps.names.size() - 1] = "RENAMED";
  EXPECT_THROW(HU_InitFonts(), TFatalError);
  for (auto& font : HU_Fonts)
    for (patchref_t& g : font) g = patchref_t();
}

}  // namespace quarn
