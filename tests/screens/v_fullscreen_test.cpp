// Full-screen pictures, backgrounds (with external pictures), darkening and
// the saturated colour addition.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "screens_fixture.h"
#include "video/r_mmx.h"
#include "video/t_draw.h"
#include "video/v_video.h"

namespace quarn {

using test::MakePatch;
using test::Ref;
using test::TLayerFixture;

namespace {

// Stays within 16 to 239, so a picture pixel is never mistaken for 255, the mark of a hole, or for
// the fills 0, 4 and 9 used underneath. x and y must not be negative.
uint8_t PictureIndex(int32_t x, int32_t y) { return static_cast<uint8_t>(16 + (x * 5 + y * 3) % 224); }

// An opaque w x h picture with offsets 0, except where hole(x, y).
std::vector<uint8_t> FullPicture(int32_t w, int32_t h, bool holes = false) {
  std::vector<uint8_t> columns(static_cast<size_t>(w) * h);
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y)
      columns[static_cast<size_t>(x) * h + y] = holes && x == 1 && y == 1 ? 255 : PictureIndex(x, y);
  return MakePatch(columns, w, h, 0, 0);
}

// Follows a 16.16 fixed-point loop: the step is truncated once, then multiplied. Plain i * from /
// to can differ: for i = 6 from 700 to 600 the step is 76458, and 6 * 76458 = 458748 lies just
// under 7 * 65536, so the result is 6 instead of 7.
int32_t Step(int32_t i, int32_t from, int32_t to) {
  return static_cast<int32_t>((i * ((static_cast<int64_t>(from) << 16) / to)) >> 16);
}

// An external picture of colours, counting how often one was asked for.
int32_t loads = 0;
// Colours are computed from the position, so a test can work out any expected pixel. Only the
// one-byte kind applies the tint in ReadRow; the four-byte kind leaves the addition to the code
// that draws it.
class TColourPicture : public TScreenPicture {
 public:
  TColourPicture(int32_t w, int32_t h, int32_t bpp) : w_(w), h_(h), bpp_(bpp) {}
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  int32_t BytesPerPixel() const override { return bpp_; }
  void ReadRow(int32_t y, uint32_t* row, uint32_t tint) const override {
    for (int32_t x = 0; x < w_; ++x) {
      uint32_t c = Colour(x, y);
      if (bpp_ == 1)
        for (int32_t s : {16, 8, 0}) {
          // Each channel is summed on its own and cut at 255, since a carry would spill into the
          // next higher channel.
          const uint32_t v = ((c >> s) & 255) + ((tint >> s) & 255);
          c = (c & ~(255u << s)) | ((v > 255 ? 255 : v) << s);
        }
      row[x] = c;
    }
  }
  // The top byte stays 0, so the tests add the alpha themselves. Colour(6, 16) is 0xF06010. Bits 8
  // and 9 of x fall under the fixed 0xF00000, so colours repeat every 256 columns.
  static uint32_t Colour(int32_t x, int32_t y) { return (static_cast<uint32_t>(x) << 12) | static_cast<uint32_t>(y & 0xFF) << 0 | 0xF00000u; }

 private:
  int32_t w_, h_, bpp_;
};

std::unique_ptr<TScreenPicture> LoadOnlyBackdrop(const std::string& name) {
  // Counted before the name is looked at, so failed searches show up as well.
  ++loads;
  if (name == "BACKDROP") return std::make_unique<TColourPicture>(640, 480, 4);
  if (name == "PALPIC") return std::make_unique<TColourPicture>(100, 50, 1);
  return nullptr;
}

}  // namespace

TEST(FullScreen, ResampleByNearestNeighbour) {
  struct Case {
    int32_t sw, sh, dw, dh;
  };
  const Case cases[] = {{640, 400, 320, 200}, {256, 200, 320, 200}, {320, 200, 320, 200}, {3, 2, 7, 5}};
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(c.sw) * c.sh);
    for (int32_t y = 0; y < c.sh; ++y)
      for (int32_t x = 0; x < c.sw; ++x) src[static_cast<size_t>(y) * c.sw + x] = PictureIndex(x, y);
    const std::vector<uint8_t> out = V_ResampleBuffer(src.data(), c.sw, c.sh, c.dw, c.dh);
    ASSERT_EQ(out.size(), static_cast<size_t>(c.dw) * c.dh);
    for (int32_t y = 0; y < c.dh; ++y)
      for (int32_t x = 0; x < c.dw; ++x)
        ASSERT_EQ(out[static_cast<size_t>(y) * c.dw + x], PictureIndex(Step(x, c.sw, c.dw), Step(y, c.sh, c.dh)))
            << c.sw << "x" << c.sh << " at " << x << "," << y;
  }
  // 640 x 400 gives every second pixel of every second row.
  std::vector<uint8_t> big(640 * 400);
  // Each pixel holds column plus row modulo 256. Pixel (1, 1) of the half must therefore be 4, and
  // the last one 1036 % 256 = 12, from (638, 398) and not from the corner, which holds 14.
  for (int32_t i = 0; i < 640 * 400; ++i) big[i] = static_cast<uint8_t>(i % 640 + i / 640);
  const std::vector<uint8_t> half = V_ResampleBuffer(big.data(), 640, 400, 320, 200);
  EXPECT_EQ(half[1 * 320 + 1], big[2 * 640 + 2]);
  EXPECT_EQ(half[199 * 320 + 319], big[398 * 640 + 638]);
}

TEST(FullScreen, PicturesOntoThePictureScreen) {
  TLayerFixture f(800, 600);
  // Kept to check that screen 3 is still the same buffer after each resampled draw.
  uint8_t* const screen3 = V_Screens[3];
  // 320 x 200 directly: uncovered pixels keep what was there.
  const std::vector<uint8_t> direct = FullPicture(320, 200, true);
  f.FillScreen(3, 9);
  V_DrawFullScreenPatch(Ref(direct));
  EXPECT_EQ(f.Screen(3, 0, 0), PictureIndex(0, 0));
  EXPECT_EQ(f.Screen(3, 1, 1), 9);
  EXPECT_EQ(f.Screen(3, 319, 199), PictureIndex(319, 199));
  // Other sizes are resampled; uncovered pixels become 0.
  struct Case {
    int32_t w, h;
  };
  for (const Case& c : {Case{640, 400}, Case{256, 200}, Case{100, 300}}) {
    const std::vector<uint8_t> lump = FullPicture(c.w, c.h, true);
    f.FillScreen(3, 9);
    f.lumps.Add("PIC" + std::to_string(c.w), lump);
    V_DrawFullScreenPatchByName("PIC" + std::to_string(c.w));
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        // With 640 columns px is always even, so the hole is never sampled. With 256 x 200 it
        // shows at (2, 1) alone, and with 100 x 300 at x = 4 to 6 in row 1.
        const int32_t px = Step(x, c.w, 320), py = Step(y, c.h, 200);
        ASSERT_EQ(f.Screen(3, x, y), px == 1 && py == 1 ? 0 : PictureIndex(px, py))
            << c.w << "x" << c.h << " at " << x << "," << y;
      }
    EXPECT_EQ(V_Screens[3], screen3);
    EXPECT_EQ(V_ScreenTable[3].width, 320);
    EXPECT_EQ(V_ScreenTable[3].height, 200);
  }
  const int32_t lump = f.lumps.Add("BYNUM", FullPicture(320, 200));
  f.FillScreen(3, 0);
  V_DrawFullScreenLump(lump);
  EXPECT_EQ(f.Screen(3, 5, 5), PictureIndex(5, 5));
  // A picture with no size draws nothing.
  f.FillScreen(3, 4);
  V_DrawFullScreenPatch(Ref(FullPicture(0, 0)));
  EXPECT_EQ(f.Screen(3, 0, 0), 4);
}

TEST(FullScreen, BackgroundsFillTheLayerAndAreSqueezed) {
  TLayerFixture f(1920, 1080);
  useexternaltextures = false;
  struct Case {
    const char* name;
    int32_t w, h;
  };
  const Case cases[] = {{"SMALL", 320, 200}, {"LARGE", 640, 400}};
  for (const Case& c : cases) {
    f.lumps.Add(c.name, FullPicture(c.w, c.h));
    for (const bool stretch : {false, true}) {
      intermissionstretch = stretch;
      f.FillLayer(0);
      V_DrawBackground(c.name);
      for (int32_t k = 0; k < 576; k += 5)
        for (int32_t j = 0; j < 1024; ++j) {
          int32_t from = j;
          uint32_t want = 0xFF000000u;
          // Squeezed, the picture fills columns 122 to 902, 781 in all, between opaque black.
          // Column 512 shows unsqueezed column 1024 * 390 / 781 = 511, which Step maps to column
          // 159 of the 320-wide picture. Each division truncates, so the two must stay separate.
          if (stretch) from = j >= 122 && j <= 902 ? 1024 * (j - 122) / 781 : -1;
          if (from >= 0) want = V_Palette32[PictureIndex(Step(from, c.w, 1024), Step(k, c.h, 576))];
          ASSERT_EQ(f.Layer(j, k), want) << c.name << (stretch ? " stretched" : "") << " at " << j << "," << k;
        }
    }
  }
  intermissionstretch = false;
  // Wider than the display: resampled to the display size first.
  TLayerFixture small(800, 600);
  small.lumps.Add("HUGE", FullPicture(1000, 700));
  small.FillLayer(0);
  // Two samplings follow each other and both truncate: layer column 5 reads display column 7,
  // which reads picture column 8, while a single step from 1000 to 512 would give 9.
  V_DrawBackground("HUGE");
  for (int32_t k = 0; k < 384; k += 3)
    for (int32_t j = 0; j < 512; ++j)
      ASSERT_EQ(small.Layer(j, k), V_Palette32[PictureIndex(Step(Step(j, 800, 512), 1000, 800),
                                                             Step(Step(k, 600, 384), 700, 600))])
          << j << "," << k;
  EXPECT_EQ(V_ScreenTable[3].width, 320);
  intermissionstretch = true;
  useexternaltextures = true;
}

// A title or menu page draws the same background every frame: the kept one
// comes back while nothing it was drawn from changed. After each change the
// layer and screen 3 hold what a fresh drawing from the same state gives.
TEST(FullScreen, AKeptBackgroundIsTheFreshDrawingAfterEveryChange) {
  TLayerFixture f(640, 400);
  useexternaltextures = false;
  // The number is kept so that a case can write into the lump's bytes. Screen 3 shows through the
  // hole, which makes the old content of that screen part of the result.
  const int32_t back = f.lumps.Add("BACK", FullPicture(320, 200, true));
  f.lumps.Add("OTHER", FullPicture(320, 200));
  // Wider than 320 and short: it covers the top of the layer only, and the
  // rest keeps what the layer held.
  f.lumps.Add("WIDE", FullPicture(400, 100));
  // Nothing in this test sets the colour map back, so static storage keeps the table valid after
  // the function returns.
  static uint8_t reversed[256];
  for (int32_t i = 0; i < 256; ++i) reversed[i] = static_cast<uint8_t>(255 - i);
  struct Case {
    const char* what;
    const char* name;
    std::function<void()> change;
  };
  // The cases run in order and none undoes its change: the stretch stays off and the colour map
  // reversed once set. The byte offset skips the 8-byte header, 320 column offsets of 4 bytes and
  // the 3 bytes before a post's pixels, and index 16 becomes 17.
  const Case cases[] = {
      {"nothing", "BACK", [] {}},
      {"a palette entry", "BACK", [] { V_Palette32[PictureIndex(5, 5)] ^= 0x00102030u; }},
      {"screen 3 under the hole", "BACK", [&] { f.Screen(3, 1, 1) = 77; }},
      {"the layer before", "BACK", [&] { f.FillLayer(0xFF123456u); }},
      // The first pixel of column 0, at the same address.
      {"the picture's bytes", "BACK", [&] { f.lumps.data[back][8 + 4 * 320 + 3] = 17; }},
      {"another picture", "OTHER", [] {}},
      {"the stretch", "OTHER", [] { intermissionstretch = false; }},
      {"the colour map", "OTHER", [] { V_SetBaseColormap(reversed); }},
      {"back again", "BACK", [] {}},
      {"the layer under a short picture", "WIDE", [&] { f.FillLayer(0xFF654321u); }},
      {"the layer under it again", "WIDE", [&] { f.FillLayer(0xFF111111u); }},
      {"nothing again", "BACK", [] {}},
  };
  const size_t layerpixels = static_cast<size_t>(V_LayerWidth) * V_LayerHeight;
  for (const Case& c : cases) {
    c.change();
    // Both buffers are inputs as well as outputs, because holes and uncovered rows keep their old
    // content. They are saved after the change, so that all three draws start from the same state.
    const std::vector<uint32_t> layer(V_Layer32, V_Layer32 + layerpixels);
    const std::vector<uint8_t> screen3(V_Screens[3], V_Screens[3] + 64000);
    V_DrawBackground(c.name);
    const std::vector<uint32_t> keptlayer(V_Layer32, V_Layer32 + layerpixels);
    const std::vector<uint8_t> keptscreen3(V_Screens[3], V_Screens[3] + 64000);
    std::copy(layer.begin(), layer.end(), V_Layer32);
    std::copy(screen3.begin(), screen3.end(), V_Screens[3]);
    // Without this the second draw could return the kept result as well, and the comparison would
    // prove nothing.
    V_ForgetBackground();
    V_DrawBackground(c.name);
    EXPECT_TRUE(std::equal(keptlayer.begin(), keptlayer.end(), V_Layer32)) << c.what;
    EXPECT_TRUE(std::equal(keptscreen3.begin(), keptscreen3.end(), V_Screens[3])) << c.what;
    // And once more from the same state, now from what the fresh one kept.
    std::copy(layer.begin(), layer.end(), V_Layer32);
    std::copy(screen3.begin(), screen3.end(), V_Screens[3]);
    V_DrawBackground(c.name);
    EXPECT_TRUE(std::equal(keptlayer.begin(), keptlayer.end(), V_Layer32)) << c.what << ", drawn again";
  }
  V_ForgetBackground();
}

TEST(FullScreen, ExternalPicturesReplaceTheLumpAndAreLookedForOnce) {
  TLayerFixture f(1920, 1080);
  intermissionstretch = false;
  f.lumps.Add("BACKDROP", FullPicture(320, 200));
  f.lumps.Add("PLAIN", FullPicture(320, 200));
  f.lumps.Add("PALPIC", FullPicture(320, 200));
  T_InitScreenPictures();
  T_ScreenPictureLoader = LoadOnlyBackdrop;
  loads = 0;
  f.FillLayer(0);
  V_DrawBackground("BACKDROP");
  for (int32_t k = 0; k < 576; k += 7)
    for (int32_t j = 0; j < 1024; j += 3)
      ASSERT_EQ(f.Layer(j, k), 0xFF000000u | TColourPicture::Colour(Step(j, 640, 1024), Step(k, 480, 576)))
          << j << "," << k;
  // Without an external picture the lump is drawn; the search is not repeated.
  V_DrawBackground("PLAIN");
  V_DrawBackground("PLAIN");
  EXPECT_FALSE(T_DrawScreenPicture("PLAIN", V_Layer32));
  // Three requests for PLAIN cost one search, so a miss is remembered too; the other load is
  // BACKDROP.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(f.Layer(0, 0), V_Palette32[PictureIndex(0, 0)]);

  // Gamma tints the picture: paletted pictures through their row reader,
  // others with the saturated addition.
  for (const bool mmx : {false, true}) {
    UseMMX = mmx;
    // Gamma 2 adds 4 to each channel. Layer pixel (10, 20) reads picture pixel (6, 16), 0xF06010,
    // and becomes 0xFFF46414 with and without MMX.
    usegamma = 2;
    ASSERT_TRUE(T_DrawScreenPicture("BACKDROP", V_Layer32));
    const uint32_t c = TColourPicture::Colour(Step(10, 640, 1024), Step(20, 480, 576));
    uint32_t want = 0xFF000000u;
    for (int32_t s : {16, 8, 0}) want |= std::min<uint32_t>(255, ((c >> s) & 255) + 4) << s;
    EXPECT_EQ(f.Layer(10, 20), want) << mmx;
  }
  // UseMMX and usegamma still hold the loop's last values. Layer pixel (500, 300) reads (48, 26),
  // 0xF3001A, and becomes 0xFFF7041E.
  ASSERT_TRUE(T_DrawScreenPicture("PALPIC", V_Layer32));
  const uint32_t c = TColourPicture::Colour(Step(500, 100, 1024), Step(300, 50, 576));
  uint32_t want = 0xFF000000u;
  for (int32_t s : {16, 8, 0}) want |= std::min<uint32_t>(255, ((c >> s) & 255) + 4) << s;
  EXPECT_EQ(f.Layer(500, 300), want);
  usegamma = 0;
  UseMMX = false;
  T_ShutDownScreenPictures();
  T_ScreenPictureLoader = nullptr;
  intermissionstretch = true;
}

TEST(FullScreen, DarkeningHalvesTheColours) {
  TLayerFixture f(800, 600);
  f.FillLayer(0xFF806040u);
  // The arguments are a first pixel and a count, and -1 runs to the end of the layer. Halving
  // truncates, 0xFF to 0x7F, and the alpha becomes 0x80.
  V_DarkenScreen32(0, -1);
  EXPECT_EQ(f.Layer(0, 0), 0x80403020u);
  EXPECT_EQ(f.Layer(511, 383), 0x80403020u);
  f.FillLayer(0xFFFFFFFFu);
  V_DarkenScreen32(10, 5);
  EXPECT_EQ(V_Layer32[9], 0xFFFFFFFFu);
  EXPECT_EQ(V_Layer32[10], 0x807F7F7Fu);
  EXPECT_EQ(V_Layer32[14], 0x807F7F7Fu);
  EXPECT_EQ(V_Layer32[15], 0xFFFFFFFFu);
  // Ranges past either end are cut.
  V_DarkenScreen32(512 * 384 - 2, 100);
  EXPECT_EQ(V_Layer32[512 * 384 - 1], 0x807F7F7Fu);
  // Pixels -3 to 0 are asked for, so only pixel 0 changes. Moving the start without shortening the
  // count would darken 0 to 3, which the check of pixel 1 catches.
  V_DarkenScreen32(-3, 4);
  EXPECT_EQ(V_Layer32[0], 0x807F7F7Fu);
  EXPECT_EQ(V_Layer32[1], 0xFFFFFFFFu);
}

TEST(FullScreen, SaturatedColourAddition) {
  UseMMX = true;
  uint32_t pixels[4] = {0x00000000u, 0xFF80F00Fu, 0x01020304u, 0x7F7F7F7Fu};
  // An MMX register holds two 32-bit pixels, and the count of 3 is refused. Adding 0 succeeds even
  // then, as there is nothing to do.
  EXPECT_FALSE(R_AddColorMMX(pixels, 0x10101010u, 3));
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_TRUE(R_AddColorMMX(pixels, 0, 3));
  // Bytes are added one by one, alpha included, and stop at 0xFF: in 0xFF80F00F the upper three
  // overflow and stay full, while 0x0F + 0x20 gives 0x2F. The last pixel shows that the sum is
  // unsigned, since 0x7F + 0x10 goes on to 0x8F.
  ASSERT_TRUE(R_AddColorMMX(pixels, 0x01801020u, 4));
  EXPECT_EQ(pixels[0], 0x01801020u);
  EXPECT_EQ(pixels[1], 0xFFFFFF2Fu);
  EXPECT_EQ(pixels[2], 0x02821324u);
  EXPECT_EQ(pixels[3], 0x80FF8F9Fu);
  UseMMX = false;
  // False leaves the addition to the caller; with UseMMX off even a zero colour gets it.
  EXPECT_FALSE(R_AddColorMMX(pixels, 0x01010101u, 4));
  EXPECT_FALSE(R_AddColorMMX(pixels, 0, 4));
}

}  // namespace quarn
