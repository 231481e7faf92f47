// The screen wipe: the blend of its pixels, its steps over frames given by
// a read-back stand-in at several sizes, and the wipe loop of the window on
// a real headless OpenGL context, read back frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/mt_utils.h"
#include "opengl/gl_fixture.h"
#include "platform/sys_video.h"
#include "screens/f_wipe.h"
#include "base/d_services.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

int32_t Channel(uint32_t c, int32_t shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

// The blend written out per channel: above half the start colour towards
// the grey with weight 2 x (1 - fade), else the end colour from it with 2 x fade.
uint32_t Expected(uint32_t endpixel, uint32_t startpixel, int32_t fade) {
  const uint32_t c = fade > 32768 ? startpixel : endpixel;
  const int64_t w = fade > 32768 ? 2 * (65536 - int64_t{fade}) : 2 * int64_t{fade};
  uint32_t out = 0;
  for (int32_t shift = 0; shift <= 16; shift += 8)
    out |= static_cast<uint32_t>((22 * w + Channel(c, shift) * (65535 - w)) >> 16) << shift;
  return out;
}

bool Near(uint32_t a, uint32_t b, int32_t tolerance) {
  for (int32_t shift = 0; shift <= 16; shift += 8)
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

// Frames as the read-back gives them: blue, green, red, alpha; rows from the
// bottom. The test keeps them top row first.
std::vector<uint32_t> startpicture, endpicture;
const std::vector<uint32_t>* served = nullptr;

bool Serve(void* buffer) {
  uint32_t* out = static_cast<uint32_t*>(buffer);
  const int32_t w = gl_screenwidth, h = gl_screenheight;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x) out[static_cast<size_t>(r) * w + x] = (*served)[static_cast<size_t>(h - 1 - r) * w + x];
  return true;
}

void MakePictures(int32_t w, int32_t h) {
  gl_screenwidth = w;
  gl_screenheight = h;
  startpicture.resize(static_cast<size_t>(w) * h);
  endpicture.resize(startpicture.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // Channels 0 and 255 included; top and bottom, left and right apart.
      startpicture[i] = 0x7F000000u | (static_cast<uint32_t>(x & 255) << 16) | (static_cast<uint32_t>(y & 255) << 8) |
                        ((x + y) % 3 == 0 ? 0u : 255u);
      endpicture[i] = 0x01000000u | (static_cast<uint32_t>((255 - y) & 255) << 16) |
                      (static_cast<uint32_t>((x * 7) & 255) << 8) | static_cast<uint32_t>((x ^ y) & 255);
    }
}

void GrabBoth() {
  D_Renderer.GL_ReadScreenPixels = Serve;
  served = &startpicture;
  Wipe_GrabStartFrame();
  served = &endpicture;
  Wipe_GrabEndFrame();
}

// The whole image as the frame code reads it, in bands of the given rows:
// rows as wide as Wipe_ImageRows says; empty without a wipe.
std::vector<uint32_t> Image(int32_t bandrows = 64) {
  int32_t w = 0, h = 0;
  Wipe_ImageRows(0, 0, w, h);
  std::vector<uint32_t> image;
  for (int32_t first = 0; first < h; first += bandrows) {
    int32_t bw = 0, bh = 0;
    const uint32_t* band = Wipe_ImageRows(first, bandrows, bw, bh);
    EXPECT_TRUE(band != nullptr && bw == w && bh == h) << first;
    if (band == nullptr) return {};
    image.insert(image.end(), band, band + static_cast<size_t>(std::min(bandrows, h - first)) * w);
  }
  return image;
}

uint32_t ImageAt(int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  const uint32_t* row = Wipe_ImageRows(y, 1, w, h);
  EXPECT_TRUE(row != nullptr && x < w && y < h) << x << "," << y;
  return row != nullptr && x < w && y < h ? row[x] : 0;
}

class Wipe : public ::testing::Test {
 protected:
  TServiceScope<d_rendererservices_t> d_renderer_{D_Renderer};
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  void TearDown() override {
    Wipe_FreeTexture();
    usemultithread = false;
  }
};

}  // namespace

TEST(WipeBlendPixel, FadesThroughTheGrey) {
  struct Case {
    uint32_t endpixel, startpixel;
    int32_t fade;
    uint32_t want;
  };
  const Case cases[] = {
      // The frames themselves at both ends, opaque.
      {0x123456, 0xABCDEF, 0, 0xFF123456},
      {0x123456, 0xABCDEF, 65536, 0xFFABCDEF},
      // Exactly half: the grey, one less in every channel that is not 0.
      {0x000000, 0xFFFFFF, 32768, 0xFF161616},
      {0xFF0080, 0x000000, 32768, 0xFF151615},
      {0x16FF00, 0x000000, 32768, 0xFF151516},
      // A quarter and three quarters of the way.
      {0xFFFFFF, 0x000000, 49152, 0xFF0B0B0B},
      {0xFFFFFF, 0x000000, 16384, 0xFF8A8A8A},
      {0x000000, 0xFF8000, 49152, 0xFF8A4A0B},
      // One step from each end.
      {0xFFFFFF, 0x204060, 65536 - 2048, Expected(0xFFFFFF, 0x204060, 65536 - 2048) | 0xFF000000u},
      {0x204060, 0xFFFFFF, 2048, Expected(0x204060, 0xFFFFFF, 2048) | 0xFF000000u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Wipe_BlendPixel(c.endpixel, c.startpixel, c.fade), c.want)
        << std::hex << c.endpixel << " " << c.startpixel << " " << std::dec << c.fade;
}

TEST_F(Wipe, OneTicAStepGives32FramesEndingOnTheNewOne) {
  struct Case {
    int32_t w, h, tw, th;
    bool pool;
  };
  const Case cases[] = {{640, 400, 1024, 512, false}, {641, 401, 1024, 512, false}, {800, 600, 1024, 1024, true}};
  for (const Case& c : cases) {
    // The pool's bands of rows must give the same image.
    usemultithread = c.pool;
    if (c.pool) MT_Init(4);
    MakePictures(c.w, c.h);
    GrabBoth();
    for (int32_t step = 1; step <= 32; ++step) {
      const bool done = Wipe_Run(1);
      ASSERT_EQ(done, step == 32) << c.w << " step " << step;
      const std::vector<uint32_t> image = Image();
      ASSERT_EQ(image.size(), static_cast<size_t>(c.w) * c.h);
      ASSERT_EQ(wipetexwidth, c.tw);
      ASSERT_EQ(wipetexheight, c.th);
      const int32_t fade = 65536 - 2048 * step;
      bool blended = true;
      int32_t x = 0, y = 0;
      for (y = 0; y < c.h && blended; ++y)
        for (x = 0; x < c.w && blended; ++x) {
          const size_t i = static_cast<size_t>(y) * c.w + x;
          const uint32_t got = image[i];
          const uint32_t want =
              step == 32 ? endpicture[i] & 0xFFFFFFu : Expected(endpicture[i], startpicture[i], fade);
          // Near the channels written out, and every pixel exactly the
          // single-pixel blend, whichever way the step worked it out.
          blended = (got >> 24) == 0xFF && Near(got, want, step == 32 ? 0 : 1) &&
                    got == Wipe_BlendPixel(endpicture[i], startpicture[i], fade);
        }
      EXPECT_TRUE(blended) << c.w << "x" << c.h << " step " << step << " at " << x - 1 << "," << y - 1;
      if (step == 16) {
        // Dark grey: 22, or 21 where the end frame's channel is not 0.
        bool grey = true;
        for (int32_t yy = 0; yy < c.h; ++yy)
          for (int32_t xx = 0; xx < c.w; ++xx) {
            const uint32_t e = endpicture[static_cast<size_t>(yy) * c.w + xx];
            for (int32_t shift = 0; shift <= 16; shift += 8)
              grey = grey && Channel(image[static_cast<size_t>(yy) * c.w + xx], shift) ==
                                 (Channel(e, shift) == 0 ? 22 : 21);
          }
        EXPECT_TRUE(grey) << c.w;
      }
    }
    Wipe_FreeTexture();
    int32_t w = -1, h = -1;
    EXPECT_EQ(Wipe_ImageRows(0, 1, w, h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    if (c.pool) MT_ShutDown();
  }
}

// The frame code takes the image in bands: any band height, a band cut at
// the bottom and bands asked for out of order give the same pixels as the
// whole image at once; rows outside the image give none.
TEST_F(Wipe, BandsOfAnyHeightGiveTheSameImage) {
  MakePictures(97, 61);
  GrabBoth();
  EXPECT_FALSE(Wipe_Run(5));
  const std::vector<uint32_t> whole = Image(61);
  ASSERT_EQ(whole.size(), 97u * 61u);
  for (int32_t rows : {1, 2, 7, 60, 62, 1000}) {
    SCOPED_TRACE(rows);
    EXPECT_TRUE(Image(rows) == whole);
  }
  int32_t w = 0, h = 0;
  const uint32_t* last = Wipe_ImageRows(60, 5, w, h);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(std::equal(last, last + 97, whole.end() - 97));
  EXPECT_EQ(Wipe_ImageRows(61, 1, w, h), nullptr);
  EXPECT_EQ(Wipe_ImageRows(-1, 3, w, h), nullptr);
  EXPECT_EQ(Wipe_ImageRows(0, 0, w, h), nullptr);
  EXPECT_EQ(w, 97);
  EXPECT_EQ(h, 61);
}

TEST_F(Wipe, ManyTicsAtOnceFinishInOneFrameAndSkipSteps) {
  MakePictures(64, 40);
  struct Case {
    std::vector<int32_t> tics;
    std::vector<bool> done;
  };
  const Case cases[] = {
      {{32}, {true}},
      {{100}, {true}},
      {{5, 30}, {false, true}},
      {{16, 15, 1}, {false, false, true}},
  };
  for (const Case& c : cases) {
    GrabBoth();
    int32_t fade = 65536;
    for (size_t k = 0; k < c.tics.size(); ++k) {
      EXPECT_EQ(Wipe_Run(c.tics[k]), c.done[k]) << k;
      fade = std::max(0, fade - 2048 * c.tics[k]);
      EXPECT_EQ(wipefade, fade);
      const uint32_t want = fade == 0 ? endpicture[99] & 0xFFFFFF : Expected(endpicture[99], startpicture[99], fade);
      EXPECT_TRUE(Near(ImageAt(35, 1), want, fade == 0 ? 0 : 1)) << k;
    }
    Wipe_FreeTexture();
  }
}

TEST_F(Wipe, TwoWipesAtDifferentSizesEachUseTheirOwnImage) {
  MakePictures(320, 200);
  GrabBoth();
  EXPECT_FALSE(Wipe_Run(1));
  EXPECT_EQ(wipetexwidth, 512);
  EXPECT_EQ(wipetexheight, 256);
  EXPECT_TRUE(Wipe_Run(40));
  Wipe_FreeTexture();

  MakePictures(1000, 700);
  GrabBoth();
  EXPECT_TRUE(Wipe_Run(32));
  EXPECT_EQ(wipetexwidth, 1024);
  EXPECT_EQ(wipetexheight, 1024);
  EXPECT_EQ(ImageAt(999, 699), endpicture.back() | 0xFF000000u);
  Wipe_FreeTexture();

  // A size change between the two grabs shows the new frame only.
  MakePictures(64, 40);
  D_Renderer.GL_ReadScreenPixels = Serve;
  served = &startpicture;
  Wipe_GrabStartFrame();
  MakePictures(80, 50);
  served = &endpicture;
  Wipe_GrabEndFrame();
  EXPECT_FALSE(Wipe_Run(1));
  EXPECT_EQ(ImageAt(79, 49), Expected(endpicture.back(), endpicture.back(), 65536 - 2048) | 0xFF000000u);
}

// ---------------------------------------------------------------------------
// The window's wipe loop
// ---------------------------------------------------------------------------

namespace {

class WindowWipe : public ::testing::Test {
 protected:
  void SetUp() override {
    D_Renderer.GL_ReadScreenPixels = GL_ReadScreenPixels;
    M_Renderer.Wipe_ReadDrawnFrame = GL_ReadDrawnPixels;
    P_FrontEnd.Wipe_GrabStartFrame = Wipe_GrabStartFrame;
    P_FrontEnd.Wipe_GrabEndFrame = Wipe_GrabEndFrame;
    P_FrontEnd.Wipe_Run = Wipe_Run;
    P_FrontEnd.Wipe_Free = Wipe_FreeTexture;
    P_FrontEnd.Wipe_ImageRows = Wipe_ImageRows;
    P_FrontEnd.HU_CountFrame = [] {
      frames->push_back(fixture->Frame());
      tics->push_back(I_GetTicCount());
    };
    fixture = &window_;
    frames = &frames_;
    tics = &tics_;
    // The run inside an X window must have the window's two buffers.
    if (std::getenv("QUARN_IN_X_WINDOW") != nullptr) {
      ASSERT_TRUE(Sys_GLWindowDoubleBuffered());
    }
  }
  TServiceScope<d_rendererservices_t> d_renderer_{D_Renderer};
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  TServiceScope<p_frontendservices_t> p_frontend_{P_FrontEnd};
  void TearDown() override {
    Wipe_FreeTexture();
    wipegamestate = -1;
  }
  // A layer of 16 x 16 blocks, different in each and between the two.
  void Pattern(uint32_t seed) {
    for (int32_t y = 0; y < V_LayerHeight; ++y)
      for (int32_t x = 0; x < V_LayerWidth; ++x) {
        const uint32_t b = static_cast<uint32_t>((x / 16) * 31 + (y / 16) * 17) * seed;
        V_Layer32[static_cast<size_t>(y) * V_LayerWidth + x] = 0xFF000000u | (b & 0xFFFFFFu);
      }
  }
  // One frame of the game state with the layer's pattern.
  void Frame(uint8_t state, uint32_t seed) {
    gamestate = state;
    GL_BeginStateWipe();
    Pattern(seed);
    D_Refresh2D = true;
    GL_FinishFrame();
  }

  static inline test::TWindowFixture* fixture = nullptr;
  static inline std::vector<std::vector<uint32_t>>* frames = nullptr;
  static inline std::vector<int32_t>* tics = nullptr;
  test::TWindowFixture window_{640, 400};
  std::vector<std::vector<uint32_t>> frames_;
  std::vector<int32_t> tics_;
};

}  // namespace

TEST_F(WindowWipe, TheLoopFadesFromTheFrameOnScreenToTheNewStatesFirstFrame) {
  wipegamestate = GS_LEVEL;
  Frame(GS_LEVEL, 0x010203);
  const std::vector<uint32_t> before = window_.Frame();
  ASSERT_TRUE(frames_.empty());
  const int32_t start = I_GetTicCount();
  Frame(GS_INTERMISSION, 0x0A0B07);
  const int32_t end = I_GetTicCount();
  // The real loop: a step for each tic of the 35 Hz clock (the first at
  // once), the last one the new frame, nothing between the two states.
  ASSERT_FALSE(frames_.empty());
  ASSERT_LE(frames_.size(), 32u);
  EXPECT_GE(end - start, 31);
  // The same layer again without a wipe: what the new state looks like.
  Frame(GS_INTERMISSION, 0x0A0B07);
  const std::vector<uint32_t> after = window_.Frame();
  ASSERT_NE(before, after);
  EXPECT_EQ(frames_.size(), tics_.size());
  EXPECT_EQ(frames_.back(), after);
  for (size_t k = 0; k + 1 < frames_.size(); ++k) {
    EXPECT_NE(frames_[k], before) << k;
    EXPECT_NE(frames_[k], after) << k;
  }
}

TEST_F(WindowWipe, ChosenTicCountsDrawTheBlendOfTheTwoFramesReadBack) {
  // The loop's steps replaced by chosen tic counts; every drawn frame read back.
  static const std::vector<int32_t>* chosen = nullptr;
  static size_t next = 0;
  static std::vector<int32_t> fades;
  P_FrontEnd.Wipe_Run = [](int32_t) {
    const bool done = Wipe_Run((*chosen)[next++]);
    fades.push_back(wipefade);
    return done;
  };
  struct Case {
    std::vector<int32_t> tics;
  };
  const std::vector<int32_t> ones(32, 1);
  const Case cases[] = {{ones}, {{32}}, {{3, 13, 20}}};
  uint32_t seed = 0x010203;
  for (const Case& c : cases) {
    chosen = &c.tics;
    next = 0;
    fades.clear();
    frames_.clear();
    wipegamestate = GS_LEVEL;
    Frame(GS_LEVEL, seed);
    const std::vector<uint32_t> before = window_.Frame();
    Frame(GS_INTERMISSION, seed * 5);
    const std::vector<std::vector<uint32_t>> drawn = frames_;
    Frame(GS_INTERMISSION, seed * 5);
    const std::vector<uint32_t> after = window_.Frame();
    ASSERT_EQ(drawn.size(), c.tics.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
      bool ok = true;
      size_t bad = 0;
      for (size_t i = 0; i < after.size() && ok; ++i) {
        const uint32_t want = fades[k] == 0 ? after[i] : Expected(after[i], before[i], fades[k]);
        ok = Near(drawn[k][i], want, fades[k] == 0 ? 0 : 1);
        bad = i;
      }
      EXPECT_TRUE(ok) << "step " << k << " fade " << fades[k] << " pixel " << bad << std::hex << " got "
                      << drawn[k][bad] << " from " << before[bad] << " to " << after[bad];
    }
    seed += 0x030101;
  }
}

TEST_F(WindowWipe, NoWipeIntoTheEndScreen) {
  wipegamestate = GS_LEVEL;
  Frame(GS_LEVEL, 0x010203);
  Frame(GS_ENDSCREEN, 0x040506);
  EXPECT_TRUE(frames_.empty());
  EXPECT_EQ(wipegamestate, GS_LEVEL);
}

}  // namespace quarn
