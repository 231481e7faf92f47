/*
 * Checks how the 32-bit layer and the 8-bit screens are sized from the display, and the arithmetic
 * that later drawing rests on: coordinate mapping, gamma palettes, nearest colours and the squeeze
 * of wide layers. A test first builds a fixture for one display size and then reads the global
 * screen tables, so a new size needs a new fixture. Palette entries depend on the gamma table and
 * on usegamma at the moment the palette is set, which fixes the order of calls there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/i_system.h"
#include "screens_fixture.h"
#include "video/v_video.h"

namespace quarn {

using test::TLayerFixture;

TEST(Layer, SizeFollowsTheDisplayAtStartUp) {
  struct Case {
    int32_t dw, dh, lw, lh;
  };
  // The height keeps the display's shape, to the nearest row: 1024 * 768 / 1366 = 575.7 gives 576,
  // and 1024 * 1024 / 1280 = 819.2 gives 819. It never exceeds the width, so 600 x 800 is cut from
  // 682 to 512.
  const Case cases[] = {
      {1920, 1080, 1024, 576}, {1366, 768, 1024, 576}, {1680, 1050, 1024, 640}, {1280, 1024, 1024, 819},
      {800, 600, 512, 384},    {1023, 768, 512, 384},  {1024, 768, 1024, 768},  {600, 800, 512, 512},
      {1024, 1024, 1024, 1024},
  };
  for (const Case& c : cases) {
    TLayerFixture f(c.dw, c.dh);
    EXPECT_EQ(V_LayerWidth, c.lw) << c.dw << "x" << c.dh;
    EXPECT_EQ(V_LayerHeight, c.lh) << c.dw << "x" << c.dh;
    EXPECT_EQ(V_LayerTextureWidth, c.lw);
    EXPECT_EQ(V_LayerTextureHeight, c.lw);
    // The six screens lie one after another in one block.
    const int32_t sizes[6] = {c.lw * c.lh, c.lw * c.lh, c.lw * c.lh, 64000, 64000, 10240};
    int32_t total = 0;
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(V_Screens[i], V_Screens[0] + total) << i;
      EXPECT_EQ(V_ScreenTable[i].width * V_ScreenTable[i].height, sizes[i]) << i;
      total += sizes[i];
    }
    EXPECT_EQ(V_ScreenBytes(-1), total);
    // Counts from the given screen to the end of the block, not that screen alone; -1 takes the
    // whole block.
    EXPECT_EQ(V_ScreenBytes(3), 64000 * 2 + 10240);
    EXPECT_EQ(V_GetScreenWidth(0), c.lw);
    EXPECT_EQ(V_GetScreenHeight(5), 32);
  }
}

TEST(Layer, VirtualSpaceMapsOntoTheLayer) {
  struct Case {
    int32_t dw, dh;
    int32_t x, want;  // V_VirtualToScreenX
    int32_t y, wanty;
  };
  // Products are truncated and held within the layer: 319 * 1024 / 320 = 1020.8 gives 1020, and
  // 5000 gives 1024, one past the last column, so that it can serve as an end.
  const Case cases[] = {
      {1920, 1080, 0, 0, 0, 0},         {1920, 1080, -7, 0, -1, 0},     {1920, 1080, 1, 3, 1, 2},
      {1920, 1080, 319, 1020, 199, 573}, {1920, 1080, 320, 1024, 200, 576}, {1920, 1080, 5000, 1024, 900, 576},
      {800, 600, 1, 1, 1, 1},           {800, 600, 319, 510, 199, 382}, {800, 600, 320, 512, 200, 384},
      {800, 600, 160, 256, 100, 192},
  };
  for (const Case& c : cases) {
    TLayerFixture f(c.dw, c.dh);
    EXPECT_EQ(V_VirtualToScreenX(c.x), c.want) << c.dw << " x " << c.x;
    EXPECT_EQ(V_VirtualToScreenY(c.y), c.wanty) << c.dh << " y " << c.y;
  }
  TLayerFixture f(1920, 1080);
  // Column 300 maps to 960, which leaves 64 columns of the 128 that 40 units would take.
  EXPECT_EQ(V_ScaledWidth(300, 40), 64);
  EXPECT_EQ(V_ScaledWidth(0, 320), 1024);
  EXPECT_EQ(V_ScaledHeight(190, 20), 576 - 547);
  EXPECT_TRUE(V_ShouldScale(0, 3, true));
  EXPECT_TRUE(V_ShouldScale(0, -1, true));
  EXPECT_FALSE(V_ShouldScale(3, -1, true));
  EXPECT_FALSE(V_ShouldScale(4, 3, true));
  EXPECT_FALSE(V_ShouldScale(0, 3, false));
  EXPECT_FALSE(V_ShouldScale(1, 0, true));
  // Unlike the virtual mapping, this one rounds to the nearest layer pixel.
  EXPECT_EQ(V_DisplayToLayerX(960), 512);
  EXPECT_EQ(V_DisplayToLayerX(1919), 1023);
  EXPECT_EQ(V_DisplayToLayerY(1079), 575);
  // 15 x 1024 / 1920 = 8.0; 3 x 1024 / 1920 = 1.6.
  EXPECT_EQ(V_DisplayToLayerX(15), 8);
  EXPECT_EQ(V_DisplayToLayerX(3), 2);
}

TEST(Layer, GammaPalettes) {
  TLayerFixture f(800, 600);
  V_InitGammaTable();
  EXPECT_EQ(V_GammaTable[0][0], 1);
  EXPECT_EQ(V_GammaTable[0][1], 2);
  EXPECT_EQ(V_GammaTable[0][2], 3);
  const uint8_t starts[5] = {1, 2, 4, 8, 16};
  for (int32_t row = 0; row < 5; ++row) {
    EXPECT_EQ(V_GammaTable[row][255], 255) << row;
    EXPECT_EQ(V_GammaTable[row][0], starts[row]) << row;
    // Equal neighbours must be allowed: even row 0 spreads 256 entries over the 255 values from 1
    // to 255.
    for (int32_t c = 1; c < 256; ++c) EXPECT_GE(V_GammaTable[row][c], V_GammaTable[row][c - 1]) << row;
    if (row > 0) {
      EXPECT_GT(V_GammaTable[row][100], V_GammaTable[row - 1][100]);
    }
  }
  std::vector<uint8_t> palette(768);
  palette[0] = 255;  // entry 0 is transparent whatever its colour
  palette[3] = 0;
  palette[4] = 255;
  palette[5] = 128;
  usegamma = 4;
  V_PaletteChanged = false;
  V_SetPalette32(palette.data());
  EXPECT_TRUE(V_PaletteChanged);
  // Alpha is 0 for entry 0 alone; row 4 still lifts its two zero channels to 16.
  EXPECT_EQ(V_Palette32[0], 0x00FF1010u);
  EXPECT_EQ(V_Palette32[1], 0xFF10FF00u | V_GammaTable[4][128]);
  usegamma = 0;
  // Changing usegamma does not touch the finished entries, so the palette is set again.
  V_SetPalette32(palette.data());
  EXPECT_EQ(V_Palette32[1], 0xFF01FF00u | V_GammaTable[0][128]);
}

TEST(Layer, NearestColourInATable) {
  const uint32_t table[8] = {0x000000, 0x102030, 0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0x7F7F7F, 0x808080};
  struct Case {
    uint32_t colour;
    int32_t first, last, want;
  };
  // The last index is included. An empty range gives first without comparing, even though entry 1
  // would match exactly.
  const Case cases[] = {
      {0x102030, 0, 7, 1},  // the first exact entry
      {0x102030, 2, 7, 2},  {0x112131, 0, 7, 1},  // equal distances keep the lower index
      {0xFE0101, 0, 7, 3},  {0x7F8080, 0, 7, 7},  {0x7F7F80, 0, 7, 6},
      {0x102030, 5, 4, 5},  // last < first: first
      {0xFFFFFF, 0, 5, 3},  // ties between 3, 4 and 5: the lowest
  };
  for (const Case& c : cases)
    EXPECT_EQ(V_FindNearestColor(table, c.colour, c.first, c.last), c.want) << std::hex << c.colour;
}

TEST(Layer, AspectCorrectionSqueezesWideLayersToFourByThree) {
  struct Case {
    int32_t dw, dh;
    int32_t left, right;  // black columns 0..left-1 and right..width-1
  };
  const Case cases[] = {{1920, 1080, 122, 903}, {1680, 1050, 81, 944}, {1024, 768, 0, 1024}, {800, 600, 0, 512}};
  for (const Case& c : cases) {
    TLayerFixture f(c.dw, c.dh);
    const int32_t w = V_LayerWidth;
    // Each pixel carries its own position, x in the low 12 bits and y above them, so a moved pixel
    // tells where it came from.
    for (int32_t y = 0; y < V_LayerHeight; ++y)
      for (int32_t x = 0; x < w; ++x) V_Layer32[static_cast<size_t>(y) * w + x] = 0x40000000u | (y << 12) | x;
    V_CorrectAspect();
    // For 1920 x 1080 this is 1024 - 244 + 1 = 781, the number of columns left between the black
    // bars; column 902 then shows source column 1024 * 780 / 781 = 1022.
    const int32_t d = w - 2 * c.left + 1;
    for (int32_t y : {0, V_LayerHeight - 1}) {
      for (int32_t x = 0; x < w; ++x) {
        uint32_t want = 0xFF000000u;
        if (x >= c.left && x < c.right) want = 0x40000000u | (y << 12) | (c.left == 0 ? x : w * (x - c.left) / d);
        ASSERT_EQ(f.Layer(x, y), want) << c.dw << "x" << c.dh << " at " << x << "," << y;
      }
    }
    if (c.left > 0) {
      EXPECT_EQ(f.Layer(c.left, 0) & 0xFFF, 0u);
    }
  }
  TLayerFixture f(1920, 1080);
  f.FillLayer(0x12345678u);
  intermissionstretch = false;
  V_CorrectAspect();
  intermissionstretch = true;
  EXPECT_EQ(f.Layer(0, 0), 0x12345678u);
}

TEST(Layer, MissingLumpsAreFatal) {
  TLayerFixture f(800, 600);
  EXPECT_EQ(V_GetNumForName("PLAYPAL"), 0);
  try {
    V_CacheLumpName("NOSUCH");
    // Reached only if the call returns, which would otherwise let the test pass without an
    // exception.
    ADD_FAILURE() << "returned";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "W_GetNumForName(): NOSUCH not found!");
  }
}

}  // namespace quarn
