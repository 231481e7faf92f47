/*
 * Checks the font lumps that the racing code writes, by collecting them in memory through a lump
 * sink and reading the glyph patches back into pixels. One test goes over the whole set for order,
 * names and palette range. Another feeds in hand-made glyph sheets with a few inked pixels, so
 * that a wrong cell offset shows up as a wrong coordinate. The last one pins the colour and noise
 * arithmetic to exact values, since a small change there would alter the generated pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "legacydata/ld_legacy.h"
#include "patch_reader.h"
#include "racing/quarn_fonts.h"
#include "racing/quarn_palette.h"

namespace quarn {

namespace {

// Keeps every lump and marker in the order given.
class TLumpList : public TQuarnLumpSink {
 public:
  struct lump_t {
    std::string name;
    std::vector<uint8_t> data;
    bool marker;
  };
  void AddData(const std::string& name, const uint8_t* data, int32_t size) override {
    lumps.push_back({name, std::vector<uint8_t>(data, data + size), false});
  }
  void AddSeparator(const std::string& name) override { lumps.push_back({name, {}, true}); }
  // Returns the first lump of that name, or nullptr. FN_START and FN_END occur once per block, so
  // a search for them stops at the first block. The pointer is good until the list grows.
  const lump_t* Find(const std::string& name) const {
    for (const lump_t& l : lumps)
      if (l.name == name) return &l;
    return nullptr;
  }
  std::vector<lump_t> lumps;
};

// The colour table is derived from the palette, so the palette has to be filled first.
struct TPalette {
  uint8_t palette[768];
  uint32_t table[256];
  TPalette() {
    LD_MakePalette(palette);
    QB_PaletteColorTable(palette, table);
  }
};

}  // namespace

TEST(GeneratedFonts, TenBlocksOfNinetyFiveGlyphsInOrder) {
  TPalette pal;
  TLumpList out;
  QB_WriteFonts(pal.table, out);
  // Two sizes times five colours give ten blocks, each with 95 glyphs and two markers: 970 lumps.
  ASSERT_EQ(out.lumps.size(), 10u * 97);
  size_t i = 0;
  for (const bool big : {false, true}) {
    for (int32_t colour = 0; colour < 5; ++colour) {
      EXPECT_EQ(out.lumps[i].name, "FN_START");
      EXPECT_TRUE(out.lumps[i++].marker);
      for (int32_t c = 33; c <= 127; ++c) EXPECT_EQ(out.lumps[i++].name, QB_FontLumpName(big, colour, c));
      EXPECT_EQ(out.lumps[i].name, "FN_END");
      EXPECT_TRUE(out.lumps[i++].marker);
    }
  }
  // The colour becomes a letter, 0 to A and 4 to E, and the character code is padded to three
  // digits.
  EXPECT_EQ(QB_FontLumpName(false, 0, 33), "SFNTA033");
  EXPECT_EQ(QB_FontLumpName(true, 4, 127), "BFNTE127");

  // Glyph pixels keep to the play colours 16..239; 255 is transparent.
  for (const TLumpList::lump_t& l : out.lumps) {
    if (l.marker) continue;
    const test::readpatch_t p = test::ReadPatch(l.data);
    ASSERT_TRUE(p.ok) << l.name;
    EXPECT_EQ(p.height, l.name[0] == 'S' ? 8 : 16) << l.name;
    int32_t inked = 0;
    for (uint8_t b : p.pixels) {
      if (b == 255) continue;
      ++inked;
      EXPECT_TRUE(b >= 16 && b <= 239) << l.name << " uses index " << int(b);
    }
    EXPECT_GT(inked, 0) << l.name;
  }
  // Small glyphs are always 8 wide at (0, 0); big ones start one column in.
  const test::readpatch_t a = test::ReadPatch(out.Find("SFNTB065")->data);
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, 0);
  const test::readpatch_t biga = test::ReadPatch(out.Find("BFNTB065")->data);
  EXPECT_EQ(biga.left, 1);
  EXPECT_EQ(biga.top, 3);
  const test::readpatch_t bigi = test::ReadPatch(out.Find("BFNTB105")->data);
  EXPECT_LT(bigi.width, biga.width);  // "i" is narrower than "A"
}

TEST(GeneratedFonts, GlyphsComeFromTheirSheetCells) {
  TPalette pal;
  std::vector<uint8_t> smallsheet(SMALLGLYPHSHEETSIZE, 0);
  std::vector<uint8_t> bigsheet(BIGGLYPHSHEETSIZE, 0);
  // One pixel in the cell of "!" (column 1, row 0) at (2, 3), one in the cell
  // of 127 (column 15, row 5) at (7, 7).
  smallsheet[(0 + 3) * 128 + 8 + 2] = 255;
  // The small sheet has 128 bytes a row and 16 cells of 8 by 8 across, beginning at code 32. Code
  // 127 is cell 95, thus row 5 and column 15, and this pixel is byte 47 * 128 + 127 = 6143.
  smallsheet[(40 + 7) * 128 + 120 + 7] = 255;
  // Big glyph of "A" (65) inked in its first 3 columns only, "B" in column 14.
  uint8_t* biga = bigsheet.data() + (65 - 33) * 256;
  // Big glyphs lie one after another, 256 bytes each from code 33, with 16 bytes a row. "A" begins
  // at 32 * 256 = 8192.
  biga[5 * 16 + 0] = 255;
  // A faint value must still count as ink, both for the pixel and for the width.
  biga[9 * 16 + 2] = 40;
  bigsheet[(66 - 33) * 256 + 0 * 16 + 14] = 255;
  TLumpList out;
  QB_WriteFontsFromSheets(smallsheet.data(), bigsheet.data(), pal.table, out);

  // Patch pixels are stored column by column, so the list comes out ordered by x and then y. The
  // expected lists must use that order.
  const auto inked = [](const test::readpatch_t& p) {
    std::vector<std::pair<int32_t, int32_t>> at;
    for (int32_t x = 0; x < p.width; ++x)
      for (int32_t y = 0; y < p.height; ++y)
        if (p.pixels[static_cast<size_t>(x) * p.height + y] != 255) at.emplace_back(x, y);
    return at;
  };
  using at_t = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(inked(test::ReadPatch(out.Find("SFNTA033")->data)), at_t({{2, 3}}));
  EXPECT_EQ(inked(test::ReadPatch(out.Find("SFNTD127")->data)), at_t({{7, 7}}));
  EXPECT_EQ(inked(test::ReadPatch(out.Find("SFNTA034")->data)), at_t());

  struct Case {
    const char* name;
    int32_t width;
  };
  // Ink up to column 2 gives width 3, and ink in column 14 gives the full 16. Blank cells still
  // give a patch one column wide.
  const Case cases[] = {{"BFNTA065", 3}, {"BFNTA066", 16}, {"BFNTA033", 1}, {"BFNTE127", 1}};
  for (const Case& c : cases) EXPECT_EQ(test::ReadPatch(out.Find(c.name)->data).width, c.width) << c.name;
  EXPECT_EQ(inked(test::ReadPatch(out.Find("BFNTA065")->data)), at_t({{0, 5}, {2, 9}}));
}

TEST(GeneratedFonts, TintAndNoise) {
  struct Case {
    int32_t p;
    double v;
    uint32_t colour, want;
  };
  // Each channel is scaled by p, then v is added and the sum is held to 0..255: 0xF0 + 30 = 270
  // becomes 0xFF. The last two rows fix the rounding of v: 0.5 adds 0 and 1.5 adds 2, so halves go
  // to the even number before the addition.
  const Case cases[] = {
      {255, 0, 0x0F0F0F, 0x0F0F0F},   {255, 16, 0x0F0F0F, 0x1F1F1F}, {128, 0, 0xF00000, 0x780000},
      {255, 30, 0xF0F0F0, 0xFFFFFF},  {1, -20, 0xC0C0C0, 0x000000},  {255, 0.5, 0x000100, 0x000100},
      {255, 1.5, 0x000000, 0x020202},
  };
  for (const Case& c : cases) EXPECT_EQ(QB_TintColor(c.p, c.v, c.colour), c.want) << c.p << " " << c.v;

  // The noise wraps in 32 bits: these values come from the integer formula.
  struct NoiseCase {
    double x, y, want;
  };
  // The divisor is 2 to the power 30. The first row gives about 1 - 1.282 = -0.282.
  const NoiseCase noise[] = {
      {0, 0, 1.0 - 1376312589.0 / 1073741824.0},
      {1, 0, 1.0 - 1757122681.0 / 1073741824.0},
      {0, 1, 1.0 - 1701221769.0 / 1073741824.0},
  };
  for (const NoiseCase& n : noise) EXPECT_DOUBLE_EQ(QB_Noise(n.x, n.y), n.want) << n.x << "," << n.y;
  // A fraction is dropped before hashing, so 0.9 falls on the same point as 0.
  EXPECT_DOUBLE_EQ(QB_Noise(0.9, 0), QB_Noise(0, 0));
  EXPECT_DOUBLE_EQ(QB_CosineInterpolate(2, 6, 0.5), 4);
  EXPECT_DOUBLE_EQ(QB_InterpolatedNoise(3, 4), QB_SmoothNoise(3, 4));
  // On whole points (every point the fonts sample, at each octave) the
  // noise is bit for bit the two cosine blends of its four corners; between
  // them it still blends.
  auto blended = [](double x, double y) {
    const double a = QB_CosineInterpolate(QB_SmoothNoise(x, y), QB_SmoothNoise(x + 1, y), 0);
    const double b = QB_CosineInterpolate(QB_SmoothNoise(x, y + 1), QB_SmoothNoise(x + 1, y + 1), 0);
    return QB_CosineInterpolate(a, b, 0);
  };
  for (int32_t y = -2; y < 64; y += 3)
    for (int32_t x = -5; x < 6080; x += 41) {
      const double got = QB_InterpolatedNoise(x, y), want = blended(x, y);
      // Comparing the bytes is stricter than ==, which would let 0.0 pass for -0.0.
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << "," << y;
    }
  // A shortcut for whole points must not swallow the fraction in x or in y.
  EXPECT_NE(QB_InterpolatedNoise(3.5, 4), QB_SmoothNoise(3, 4));
  EXPECT_NE(QB_InterpolatedNoise(3, 4.5), QB_SmoothNoise(3, 4));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 1520; x += 37) EXPECT_LT(std::fabs(QB_PerlinNoise(x, y)), 64) << x << "," << y;
}

}  // namespace quarn
