#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "legacydata/ld_legacy.h"
#include "racing/quarn_palette.h"

namespace quarn {

namespace {

struct TBuilt {
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
  std::vector<uint8_t> playpal = std::vector<uint8_t>(PLAYPALSIZE);
  std::vector<uint8_t> colormaps = std::vector<uint8_t>(COLORMAPSIZE);
  void Build() { QB_BuildPlayPalette(palette.data(), playpal.data(), colormaps.data()); }
  const uint8_t* Play(int32_t n, int32_t i) const { return playpal.data() + 768 * n + 3 * i; }
};

}  // namespace

TEST(PlayPalettes, SixBitPalettesAreScaledInPlace) {
  TBuilt six;
  six.palette[5] = 63;
  six.palette[6] = 1;
  six.Build();
  EXPECT_EQ(six.palette[5], 252);
  EXPECT_EQ(six.palette[6], 4);
  EXPECT_EQ(six.Play(0, 1)[2], 252);

  TBuilt eight;
  eight.palette[5] = 64;
  eight.palette[6] = 1;
  eight.Build();
  EXPECT_EQ(eight.palette[5], 64);
  EXPECT_EQ(eight.palette[6], 1);
}

TEST(PlayPalettes, TintsTowardTheirTargets) {
  TBuilt b;
  // Entry 0 black, entry 1 white, entry 2 mid grey (8-bit: 255 present).
  b.palette[3] = b.palette[4] = b.palette[5] = 255;
  b.palette[6] = b.palette[7] = b.palette[8] = 100;
  b.Build();
  struct Case {
    int32_t playpal, entry;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {0, 1, 255, 255, 255},  {1, 0, 28, 0, 0},      {8, 0, 226, 0, 0},     {8, 1, 255, 29, 29},
      {9, 0, 26, 23, 8},      {12, 0, 107, 93, 34},  {12, 2, 157, 143, 85}, {13, 1, 224, 255, 224},
      {13, 0, 0, 32, 0},      {4, 2, 168, 56, 56},
  };
  for (const Case& c : cases) {
    const uint8_t* e = b.Play(c.playpal, c.entry);
    EXPECT_EQ(e[0], c.r) << c.playpal << "/" << c.entry;
    EXPECT_EQ(e[1], c.g) << c.playpal << "/" << c.entry;
    EXPECT_EQ(e[2], c.b) << c.playpal << "/" << c.entry;
  }
}

TEST(PlayPalettes, NearestColourSearch) {
  // 0 (9,9,9), 1 and 2 both (200,0,0), 3 (0,200,0), 4 exact (50,50,50), 5 (50,50,50) again.
  std::vector<uint8_t> pal(768, 255);
  const uint8_t entries[6][3] = {{9, 9, 9}, {200, 0, 0}, {200, 0, 0}, {0, 200, 0}, {50, 50, 50}, {50, 50, 50}};
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t c = 0; c < 3; ++c) pal[3 * i + c] = entries[i][c];
  struct Case {
    int32_t r, g, b, first, last, want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 255, 0},       // bound 0: nothing is nearer than black itself
      {190, 10, 0, 0, 255, 1},    // equal candidates: the lower index
      {190, 10, 0, 2, 255, 2},    // the range leaves index 1 out
      {50, 50, 50, 0, 255, 4},    // exact: the first exact entry at once
      {50, 50, 50, 5, 5, 5},
      {10, 10, 10, 1, 3, 0},      // nothing within twice its own distance from black
      {10, 190, 10, 0, 255, 3},
      {255, 255, 255, 6, 255, 6}, // the rest of the palette is white
      {10, 190, 10, 4, 255, 4},   // the range leaves the nearest entry out
  };
  for (const Case& c : cases)
    EXPECT_EQ(QB_NearestPaletteColor(c.r, c.g, c.b, pal.data(), c.first, c.last), c.want)
        << c.r << "," << c.g << "," << c.b << " in " << c.first << ".." << c.last;
}

TEST(ColourMaps, LightLevelsGreyMapAndBlackMap) {
  TBuilt b;
  LD_MakePalette(b.palette.data());
  // Entry 7 repeats entry 30's colour: map 0 sends both to 7.
  for (int32_t c = 0; c < 3; ++c) b.palette[3 * 7 + c] = b.palette[3 * 30 + c];
  b.Build();
  const uint8_t* map0 = b.colormaps.data();
  EXPECT_EQ(map0[0], 0);
  EXPECT_EQ(map0[30], 7);
  EXPECT_EQ(map0[7], 7);
  for (int32_t i = 16; i < 240; ++i) {
    if (i != 30) {
      EXPECT_EQ(map0[i], i) << i;
    }
  }
  const uint8_t* map31 = b.colormaps.data() + 31 * 256;
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = b.palette.data() + 3 * i;
    EXPECT_EQ(map31[i], QB_NearestPaletteColor((c[0] + 16) >> 5, (c[1] + 16) >> 5, (c[2] + 16) >> 5,
                                               b.palette.data(), 0, 255))
        << i;
  }
  // Inverted grey: black becomes the whitest grey, white the darkest.
  const uint8_t* grey = b.colormaps.data() + 32 * 256;
  const auto component = [&](int32_t i) { return b.palette[3 * grey[i]]; };
  EXPECT_GT(component(0), 240);
  EXPECT_LT(component(15), 16);
  EXPECT_EQ(b.palette[3 * grey[0]], b.palette[3 * grey[0] + 1]);
  const uint8_t* black = b.colormaps.data() + 33 * 256;
  for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(black[i], 0);
}

// Every light map and the grey map hold what the per-colour search gives,
// on palettes with repeated colours, ties and colours nothing is near.
TEST(ColourMaps, EveryMapIsTheNearestColourSearch) {
  std::vector<std::vector<uint8_t>> palettes;
  std::vector<uint8_t> generated(768);
  LD_MakePalette(generated.data());
  palettes.push_back(generated);
  // Few levels: many entries alike and many equal distances.
  std::vector<uint8_t> coarse(768);
  uint32_t seed = 12345;
  for (uint8_t& v : coarse) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>(((seed >> 16) % 3) * 100);
  }
  palettes.push_back(coarse);
  // Only white but one black entry at the end: dark colours find nothing
  // near enough and take index 0.
  std::vector<uint8_t> white(768, 255);
  for (int32_t c = 0; c < 3; ++c) white[3 * 255 + c] = 0;
  palettes.push_back(white);
  for (size_t n = 0; n < palettes.size(); ++n) {
    SCOPED_TRACE(n);
    TBuilt b;
    b.palette = palettes[n];
    b.Build();
    for (int32_t level = 0; level < 32; ++level) {
      const int32_t f = 32 - level;
      for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* c = b.palette.data() + 3 * i;
        ASSERT_EQ(b.colormaps[256 * level + i],
                  QB_NearestPaletteColor((f * c[0] + 16) >> 5, (f * c[1] + 16) >> 5, (f * c[2] + 16) >> 5,
                                         b.palette.data(), 0, 255))
            << "level " << level << " colour " << i;
      }
    }
    for (int32_t i = 0; i < 256; ++i) {
      const uint8_t* c = b.palette.data() + 3 * i;
      const double x = 0.299 * c[0] / 256 + 0.587 * c[1] / 256 + 0.114 * c[2] / 256;
      const int32_t v = static_cast<int32_t>(std::trunc((1 - x) * 255));
      ASSERT_EQ(b.colormaps[256 * 32 + i], QB_NearestPaletteColor(v, v, v, b.palette.data(), 0, 255)) << i;
    }
  }
}

TEST(ReservedColours, TakeTheByteBefore) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t first, last;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {{5, 3, 250, 17}, 1, 3, {5, 5, 5, 17}},
      {{3, 3, 20}, 0, 2, {3, 3, 20}},        // the first byte has nothing before it
      {{20, 3, 250}, 2, 1, {20, 3, 250}},    // last < first
      {{20, 240, 239, 16, 15}, 1, 99, {20, 20, 239, 16, 16}},  // last past the end
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.bytes;
    QB_RemapReservedColors(b.data(), static_cast<int32_t>(b.size()), c.first, c.last);
    EXPECT_EQ(b, c.want);
  }
}

}  // namespace quarn
