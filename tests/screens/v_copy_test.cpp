// Rectangle copies between the screens and onto the layer, checked pixel by
// pixel against the definition of each copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/mt_utils.h"
#include "screens_fixture.h"
#include "video/v_video.h"

namespace quarn {

using test::TLayerFixture;

namespace {

// A recognisable index for every source pixel (never 0 unless asked).
uint8_t SourceIndex(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (x * 3 + y * 7) % 250); }

// With zeros asked for, each pixel whose x + y is a multiple of 5 becomes 0, so (0, 0) is zero and
// (1, 0) is not. The size comes from V_ScreenTable, so the 8-bit screens need not be alike.
void FillSource(const TLayerFixture& f, int32_t n, bool withzeros) {
  for (int32_t y = 0; y < V_ScreenTable[n].height; ++y)
    for (int32_t x = 0; x < V_ScreenTable[n].width; ++x)
      f.Screen(n, x, y) = withzeros && (x + y) % 5 == 0 ? 0 : SourceIndex(x, y);
}

}  // namespace

// Destination screen 0 stands for the 32-bit layer, which is 1024 x 576 for this display. The last
// argument asks for scaling from 320 x 200 to the layer's size.
TEST(RectCopies, WholePictureScreenFillsTheLayer) {
  TLayerFixture f(1920, 1080);
  FillSource(f, 3, false);
  f.FillLayer(0x11111111u);
  V_CopyScreenRect(0, 0, 3, 320, 200, 0, 0, 0, true);
  // Source step per layer pixel in 16.16 fixed point: 320 * 65536 / 1024 = 20480, or 0.3125 of a
  // column. The vertical step is rounded down to 22755, and row 575 still lands on source row 199.
  const int64_t xstep = 320 * 65536 / 1024;
  const int64_t ystep = 200 * 65536 / 576;
  for (int32_t k = 0; k < 576; ++k)
    for (int32_t j = 0; j < 1024; ++j)
      ASSERT_EQ(f.Layer(j, k), V_Palette32[SourceIndex(static_cast<int32_t>((j * xstep) >> 16),
                                                       static_cast<int32_t>((k * ystep) >> 16))])
          << j << "," << k;
  // Source column 319 reaches layer columns 1021..1023.
  for (int32_t j : {1021, 1022, 1023}) EXPECT_EQ(f.Layer(j, 0), V_Palette32[SourceIndex(319, 0)]);
  // 1020 * 20480 is 318.75 in fixed point and is cut to 318; 1021 gives 319.06, the first layer
  // column to show source column 319.
  EXPECT_EQ(f.Layer(1020, 0), V_Palette32[SourceIndex(318, 0)]);
}

// A scaled rectangle that would pass the right and bottom edges is not cut off: the whole source
// is shrunk into the space that is left.
TEST(RectCopies, ScaledRectanglesPastTheVirtualAreaAreSqueezed) {
  TLayerFixture f(1920, 1080);
  FillSource(f, 3, false);
  f.FillLayer(0x11111111u);
  V_CopyScreenRect(0, 0, 3, 320, 200, 300, 190, 0, true);
  // 300 * 1024 / 320 = 960 and 190 * 576 / 200 = 547 after rounding down, which leaves 1024 - 960
  // = 64 columns and 576 - 547 = 29 rows. Each layer column therefore moves on by five source
  // columns.
  const int32_t ox = 960, oy = 547, cols = 64, rows = 29;
  const int64_t xstep = 320 * 65536 / cols;
  const int64_t ystep = 200 * 65536 / rows;
  for (int32_t k = 0; k < 576; ++k)
    for (int32_t j = 0; j < 1024; ++j) {
      uint32_t want = 0x11111111u;
      if (j >= ox && k >= oy)
        want = V_Palette32[SourceIndex(static_cast<int32_t>(((j - ox) * xstep) >> 16),
                                       static_cast<int32_t>(((k - oy) * ystep) >> 16))];
      ASSERT_EQ(f.Layer(j, k), want) << j << "," << k;
    }
}

TEST(RectCopies, UnscaledCopiesClipToBothScreens) {
  TLayerFixture f(800, 600);
  FillSource(f, 4, false);
  struct Case {
    int32_t srcx, srcy, w, h, dstx, dsty;
  };
  // The cases leave each edge of either screen, ask for far more than exists, or miss a screen
  // altogether. With destination -30, -20 the corner pixel (0, 0) comes from source (30, 20); with
  // source -15, -10 the first pixel drawn is (65, 60).
  const Case cases[] = {
      {10, 20, 50, 40, 100, 80},     {0, 0, 320, 200, 0, 0},       {0, 0, 60, 50, -30, -20},
      {0, 0, 60, 50, 290, 170},      {-15, -10, 40, 30, 50, 50},   {300, 190, 40, 30, 10, 10},
      {0, 0, 1000000, 1000000, 5, 5}, {0, 0, 20, 20, 400, 50},     {0, 0, 20, 20, -25, 0},
      {500, 0, 20, 20, 0, 0},
  };
  for (const Case& c : cases) {
    f.FillScreen(3, 9);
    // The scale flag is set, yet a copy between two 8-bit screens is expected to stay one to one.
    V_CopyScreenRect(c.srcx, c.srcy, 4, c.w, c.h, c.dstx, c.dsty, 3, true);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        // i and k are offsets inside the rectangle. They apply to both sides alike, so clipping
        // one screen also moves the starting point in the other.
        const int64_t i = x - c.dstx, k = y - c.dsty;
        const int64_t sx = c.srcx + i, sy = c.srcy + k;
        uint8_t want = 9;
        if (i >= 0 && i < c.w && k >= 0 && k < c.h && sx >= 0 && sx < 320 && sy >= 0 && sy < 200)
          want = SourceIndex(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
        ASSERT_EQ(f.Screen(3, x, y), want) << "case " << c.srcx << "," << c.srcy << " -> " << c.dstx << ","
                                           << c.dsty << " at " << x << "," << y;
      }
  }
  // Unknown screens are left alone.
  V_CopyScreenRect(0, 0, 6, 10, 10, 0, 0, 3, false);
  V_CopyScreenRect(0, 0, 4, 10, 10, 0, 0, -1, false);
}

TEST(RectCopies, IndexZeroIsTransparentUnmaskedAndSkippedMasked) {
  TLayerFixture f(1024, 768);
  FillSource(f, 3, true);
  const uint32_t ground = 0xFF0A0B0Cu;
  f.FillLayer(ground);
  V_CopyScreenRect(0, 0, 3, 40, 30, 0, 0, 0, false);
  // Source pixel (0, 0) is 0, and the fixture gives palette entry 0 an alpha of 0. The plain copy
  // writes that entry over the ground; the masked one below leaves the ground as it was.
  EXPECT_EQ(f.Layer(0, 0), V_Palette32[0]);
  EXPECT_EQ(f.Layer(0, 0) >> 24, 0u);
  EXPECT_EQ(f.Layer(1, 0), V_Palette32[SourceIndex(1, 0)]);
  f.FillLayer(ground);
  V_CopyScreenRectMasked(0, 0, 3, 40, 30, 0, 0, 0, false);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      // The area checked is wider than the 40 x 30 copy. Pixels outside count as 0, so they too
      // must still show the ground.
      const uint8_t s = x < 40 && y < 30 ? f.Screen(3, x, y) : 0;
      ASSERT_EQ(f.Layer(x, y), s == 0 ? ground : V_Palette32[s]) << x << "," << y;
    }
  // Between 8-bit screens as well.
  f.FillScreen(4, 77);
  V_CopyScreenRectMasked(0, 0, 3, 320, 200, 0, 0, 4, true);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x)
      ASSERT_EQ(f.Screen(4, x, y), f.Screen(3, x, y) == 0 ? 77 : f.Screen(3, x, y)) << x << "," << y;
}

TEST(RectCopies, BlendingWeighsTheLayerAgainstTheSource) {
  TLayerFixture f(1024, 768);
  FillSource(f, 3, false);
  const uint32_t ground = 0xFF804020u;
  struct Case {
    int32_t weight;
    bool drawn;
  };
  // The weight is the layer's share, with 0x10000 as 1.0. At 0 or below the source is copied as it
  // is, and above 0x10000 nothing is drawn.
  const Case cases[] = {{-5, true}, {0, true}, {0x4000, true}, {0x8000, true}, {0xFFFF, true},
                        {0x10000, true}, {0x10001, false}, {0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    f.FillLayer(ground);
    V_BlendScreenRect(0, 0, 3, 20, 10, 5, 5, 0, false, c.weight);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 30; ++x) {
        uint32_t want = ground;
        if (c.drawn && x >= 5 && x < 25 && y >= 5 && y < 15) {
          const uint32_t p = V_Palette32[SourceIndex(x - 5, y - 5)];
          if (c.weight <= 0) {
            want = p;
          } else {
            const uint32_t w = static_cast<uint32_t>(c.weight);
            // The shares add up to 0xFFFF, and the test for 0xFFFF keeps the unsigned subtraction
            // from wrapping at 0x10000. With weight 0x8000, ground red 128 and source red 1, the
            // sum is 32768 * 128 + 32767 * 1, which shifts down to 64.
            const uint32_t pw = w >= 0xFFFF ? 0 : 0xFFFF - w;
            // Alpha is 0xFF for weights below 0x10000 and 0xFE at exactly that value.
            want = (0xFFu - (w >> 16)) << 24;
            for (int32_t shift : {16, 8, 0})
              want |= ((w * ((ground >> shift) & 255) + pw * ((p >> shift) & 255)) >> 16) << shift;
          }
        }
        ASSERT_EQ(f.Layer(x, y), want) << "weight " << c.weight << " at " << x << "," << y;
      }
  }
  // At exactly 1.0 the layer keeps its colours and gets alpha 0xFE.
  f.FillLayer(ground);
  V_BlendScreenRect(0, 0, 3, 20, 10, 0, 0, 0, false, 0x10000);
  EXPECT_EQ(f.Layer(3, 3), (ground & 0x00FFFFFFu) | 0xFE000000u);
  // Onto an 8-bit screen blending is a plain copy.
  f.FillScreen(4, 1);
  V_BlendScreenRect(0, 0, 3, 20, 10, 0, 0, 4, false, 0x8000);
  EXPECT_EQ(f.Screen(4, 7, 3), SourceIndex(7, 3));
  // Column 20 is the first one past the 20 copied, so it keeps the fill.
  EXPECT_EQ(f.Screen(4, 20, 3), 1);
}

// These copies take plain pixel offsets and a count instead of rectangles, so a run goes on from
// the end of one row into the next.
TEST(RectCopies, MaskedRunsBetweenScreens) {
  TLayerFixture f(800, 600);
  FillSource(f, 3, true);
  const uint32_t ground = 0xFF010203u;
  f.FillLayer(ground);
  // A run across rows; then the whole source; then runs that start or end outside.
  V_CopyScreenMasked(3, 0, 310, 1000, 25);
  // Source offset 310 plus 25 pixels crosses the row end at 320. The last five turns check that
  // the run stops after its count.
  for (int32_t i = 0; i < 30; ++i) {
    const uint8_t s = i < 25 ? V_Screens[3][310 + i] : 0;
    EXPECT_EQ(V_Layer32[1000 + i], s == 0 ? ground : V_Palette32[s]) << i;
  }
  f.FillScreen(4, 50);
  // A count of -1 takes the whole source, 320 * 200 = 64000 pixels.
  V_CopyScreenMasked(3, 4, 0, 0, -1);
  for (int32_t i = 0; i < 64000; ++i) ASSERT_EQ(V_Screens[4][i], V_Screens[3][i] == 0 ? 50 : V_Screens[3][i]) << i;
  f.FillScreen(5, 50);
  V_CopyScreenMasked(3, 5, 0, 10000, -1);  // 64000 pixels into a 10240-pixel screen
  // The last pixel of the destination gets source pixel 10239 - 10000 = 239.
  EXPECT_EQ(V_Screens[5][10239], V_Screens[3][239] == 0 ? 50 : V_Screens[3][239]);
  // Only the part inside both: source 0.. lands from destination 50 on.
  V_CopyScreenMasked(3, 5, -100, -50, 200);
  // Both offsets advance together. The source reaches 0 after 100 pixels, when the destination has
  // come from -50 to 50, so pixel 49 is untouched and pixel 51 gets source pixel 1.
  EXPECT_EQ(V_Screens[5][49], 50);
  EXPECT_EQ(V_Screens[5][51], V_Screens[3][1] == 0 ? 50 : V_Screens[3][1]);
  V_CopyScreenMasked(3, 5, 63990, 0, 100);
  EXPECT_EQ(V_Screens[5][10], 50);  // past the end of the source: not drawn
}

// Masked copies, scaled up and down, clipped, onto the layer and onto a
// screen: every pixel is the plain copy's where the source is not 0 and the
// old content elsewhere, whatever runs of 0 the rows hold.
TEST(RectCopies, MaskedCopiesKeepTheGroundWhereTheSourceIsZero) {
  struct Case {
    int32_t w, h;  // display
    int32_t srcx, srcy, width, height, dstx, dsty;
    bool scale;
  };
  const Case cases[] = {
      {1024, 819, 0, 0, 320, 200, 0, 0, true},    {1920, 1080, 0, 0, 320, 200, 0, 0, true},
      {640, 400, 7, 3, 300, 190, 4, 6, true},     {333, 211, 0, 0, 320, 200, 0, 0, true},
      {1024, 768, 0, 0, 320, 200, -40, -30, true}, {1024, 768, 0, 0, 320, 200, 250, 150, true},
      {800, 600, 5, 0, 315, 200, 0, 0, false},    {800, 600, 0, 0, 320, 200, 600, 500, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, because the layer's size follows the display.
    TLayerFixture f(c.w, c.h);
    // Zeros alone, in runs of every length (across eight-byte words, at both
    // ends of a row) and whole rows of them.
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        // The long run widens with y: row 1 has zeros from 21 to 60 and row 199 from 21 to 258.
        // The y % 9 shifts its start, so runs begin at different places within an eight-byte word.
        const bool zero = y % 17 == 0 || (y % 3 == 0 && (x < 3 || x >= 311)) || (x >= 20 + y % 9 && x < 60 + y) ||
                          (x + y) % 13 == 0;
        f.Screen(3, x, y) = zero ? 0 : SourceIndex(x, y);
      }
    const uint32_t ground = 0xFF0A0B0Cu;
    f.FillLayer(ground);
    V_CopyScreenRect(c.srcx, c.srcy, 3, c.width, c.height, c.dstx, c.dsty, 0, c.scale);
    // Kept as a copy, since the layer is filled again for the masked pass.
    const std::vector<uint32_t> plain(V_Layer32, V_Layer32 + V_LayerWidth * V_LayerHeight);
    f.FillLayer(ground);
    V_CopyScreenRectMasked(c.srcx, c.srcy, 3, c.width, c.height, c.dstx, c.dsty, 0, c.scale);
    // The plain result serves as the reference. Test palette colours are unique and differ from
    // the ground, so a pixel equal to entry 0 can just have come from a zero source.
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(V_Layer32[i], plain[i] == V_Palette32[0] ? ground : plain[i])
          << c.w << "x" << c.h << " at " << i % V_LayerWidth << "," << i / V_LayerWidth;
    if (!c.scale) {
      // Filled with 0 so that pixels outside the rectangle read as zero source too and must keep
      // the 77.
      f.FillScreen(4, 0);
      // The shift makes the first unscaled case start at -300, -150, so just its lower right
      // corner is visible. The second moves to 300, 350, below the 200 rows, and must change
      // nothing.
      V_CopyScreenRect(c.srcx, c.srcy, 3, c.width, c.height, c.dstx - 300, c.dsty - 150, 4, false);
      const std::vector<uint8_t> plain8(V_Screens[4], V_Screens[4] + 64000);
      f.FillScreen(4, 77);
      V_CopyScreenRectMasked(c.srcx, c.srcy, 3, c.width, c.height, c.dstx - 300, c.dsty - 150, 4, false);
      for (int32_t i = 0; i < 64000; ++i) ASSERT_EQ(V_Screens[4][i], plain8[i] == 0 ? 77 : plain8[i]) << i;
    }
  }
}

TEST(RectCopies, WorkerSlicesGiveTheSameLayer) {
  TLayerFixture f(1680, 1050);
  FillSource(f, 3, true);
  // Results for the plain and the masked copy, made while the fixture's default keeps
  // multithreading off.
  std::vector<uint32_t> serial[2];
  for (int32_t masked = 0; masked < 2; ++masked) {
    f.FillLayer(0xFF00FF00u);
    if (masked)
      V_CopyScreenRectMasked(7, 3, 3, 300, 190, 4, 6, 0, true);
    else
      V_CopyScreenRect(7, 3, 3, 300, 190, 4, 6, 0, true);
    serial[masked].assign(V_Layer32, V_Layer32 + V_LayerWidth * V_LayerHeight);
  }
  MT_Init(4);
  ASSERT_TRUE(MT_Ready());
  usemultithread = true;
  for (int32_t masked = 0; masked < 2; ++masked) {
    f.FillLayer(0xFF00FF00u);
    if (masked)
      V_CopyScreenRectMasked(7, 3, 3, 300, 190, 4, 6, 0, true);
    else
      V_CopyScreenRect(7, 3, 3, 300, 190, 4, 6, 0, true);
    // Compares the whole layer, so a slice that writes outside the rectangle, where the fill
    // should remain, is caught as well.
    EXPECT_TRUE(std::equal(serial[masked].begin(), serial[masked].end(), V_Layer32)) << masked;
  }
  // Cleared before the workers stop, so that no copy can be handed to them afterwards.
  usemultithread = false;
  MT_ShutDown();
}

}  // namespace quarn
