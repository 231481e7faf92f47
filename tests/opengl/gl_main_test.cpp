// The window's end of the frame on a real headless context: which rows of
// the 2D layer reach the screen in which frame, the layer stretched over
// the scene, the screen size, full screen and the deferred changes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "gl_fixture.h"
#include "platform/sys_video.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

constexpr uint32_t kColours[] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0,
                                 0xFF203010, 0xFF506040, 0xFF809070, 0xFFB0C0A0, 0xFFE0F0D0};

class Window : public ::testing::Test {
 protected:
  // One frame of the layer in one colour.
  std::vector<uint32_t> FrameOf(uint32_t colour) {
    window_.FillLayer(colour);
    GL_FinishFrame();
    return window_.Frame();
  }
  // The colour seen over the layer rows first..last, or 0xDEADBEEF when they
  // do not all show the same.
  uint32_t Shown(const std::vector<uint32_t>& frame, int32_t first, int32_t last) {
    const uint32_t c = window_.ShownAtLayerRow(frame, first);
    for (int32_t r = first; r <= last; ++r)
      if (window_.ShownAtLayerRow(frame, r) != c) return 0xDEADBEEF;
    return c;
  }
  test::TWindowFixture window_{640, 400};
};

TEST_F(Window, TheLayerIsStretchedOverTheClearedSceneByNearestSampling) {
  ASSERT_EQ(V_LayerWidth, 512);
  ASSERT_EQ(V_LayerHeight, 320);
  // A pattern of distinct pixels, every third one transparent.
  for (int32_t y = 0; y < V_LayerHeight; ++y)
    for (int32_t x = 0; x < V_LayerWidth; ++x) {
      const uint32_t rgb = (static_cast<uint32_t>(x) & 0xFF) << 16 | (static_cast<uint32_t>(y) & 0xFF) << 8 |
                           static_cast<uint32_t>((x + y) & 0xFF);
      V_Layer32[static_cast<size_t>(y) * V_LayerWidth + x] = ((x + y) % 3 == 0 ? 0u : 0xFF000000u) | rgb;
    }
  GL_FinishFrame();
  const std::vector<uint32_t> frame = window_.Frame();
  int32_t checked = 0;
  for (int32_t y = 0; y < 400; ++y) {
    int32_t ly;
    if (!test::TWindowFixture::LayerRowOf(y, ly)) continue;
    for (int32_t x = 0; x < 640; ++x) {
      int32_t lx;
      if (!test::TWindowFixture::LayerColumnOf(x, lx)) continue;
      const uint32_t layer = V_Layer32[static_cast<size_t>(ly) * V_LayerWidth + lx];
      const uint32_t want = (layer >> 24) == 0 ? 0u : (layer & 0x00FFFFFFu);
      ASSERT_EQ(window_.FramePixel(frame, x, y), want) << x << "," << y << " from " << lx << "," << ly;
      ++checked;
    }
  }
  EXPECT_GT(checked, 640 * 400 / 2);
}

TEST_F(Window, TheUploadRoadInALevelTakesOnlyTheRowsThatCanHoldText) {
  gamestate = GS_LEVEL;
  static int32_t messagerows = 0;
  messagerows = 20;  // virtual rows: 32 layer rows
  P_FrontEnd.HU_GetMessageHeight = [] { return messagerows; };
  // The first frame defines the texture, then ten frames replace it whole.
  for (int32_t i = 0; i < 11; ++i) {
    const std::vector<uint32_t> frame = FrameOf(kColours[i % 10]);
    ASSERT_EQ(Shown(frame, 0, 319), kColours[i % 10] & 0xFFFFFF) << "frame " << i;
  }
  // The first partial frame goes up whole: no earlier top is known.
  std::vector<uint32_t> frame = FrameOf(kColours[1]);
  EXPECT_EQ(Shown(frame, 0, 319), kColours[1] & 0xFFFFFF);
  // Then the message rows only.
  frame = FrameOf(kColours[2]);
  EXPECT_EQ(Shown(frame, 0, 31), kColours[2] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 32, 319), kColours[1] & 0xFFFFFF);
  // The disk icon reaches further down (40 virtual rows: 64 layer rows).
  diskiconheight = 40;
  frame = FrameOf(kColours[3]);
  EXPECT_EQ(Shown(frame, 0, 63), kColours[3] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 64, 319), kColours[1] & 0xFFFFFF);
  // The script overlay's rows (layer rows) reach further still.
  diskiconheight = 0;
  P_Scripts.PS_OverlayScreenHeight = [] { return 100; };
  frame = FrameOf(kColours[9]);
  EXPECT_EQ(Shown(frame, 0, 99), kColours[9] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 100, 319), kColours[1] & 0xFFFFFF);
  // All gone: the rows they held go up once more, then no more.
  P_Scripts.PS_OverlayScreenHeight = DefaultServices<p_scriptservices_t>().PS_OverlayScreenHeight;
  messagerows = 0;
  frame = FrameOf(kColours[4]);
  EXPECT_EQ(Shown(frame, 0, 99), kColours[4] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 100, 319), kColours[1] & 0xFFFFFF);
  frame = FrameOf(kColours[5]);
  EXPECT_EQ(Shown(frame, 0, 99), kColours[4] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 100, 319), kColours[1] & 0xFFFFFF);
  // A demo playing back: its progress bar, 10 virtual rows at the bottom.
  demoplayback = true;
  frame = FrameOf(kColours[6]);
  EXPECT_EQ(Shown(frame, 304, 319), kColours[6] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 100, 303), kColours[1] & 0xFFFFFF);
  demoplayback = false;
  // A frame in which the layer was not drawn anew uploads nothing.
  messagerows = 20;
  D_Refresh2D = false;
  frame = FrameOf(kColours[7]);
  EXPECT_EQ(Shown(frame, 0, 31), kColours[4] & 0xFFFFFF);
  D_Refresh2D = true;
}

TEST_F(Window, AMenuOrTheAutomapTakesTheWholeLayerAnd35FramesAfter) {
  gamestate = GS_LEVEL;
  for (int32_t i = 0; i < 12; ++i) FrameOf(kColours[0]);
  struct Case {
    const char* what;
    bool menu;
    int32_t automap;
  };
  const Case cases[] = {{"menu", true, 0}, {"automap", false, 1}, {"automap overlay", false, 2}};
  for (const Case& c : cases) {
    menuactive = c.menu;
    AM_Mode = c.automap;
    std::vector<uint32_t> frame = FrameOf(kColours[1]);
    EXPECT_EQ(Shown(frame, 0, 319), kColours[1] & 0xFFFFFF) << c.what;
    menuactive = false;
    AM_Mode = 0;
    for (int32_t i = 0; i < 35; ++i) {
      frame = FrameOf(kColours[2 + i % 2]);
      ASSERT_EQ(Shown(frame, 0, 319), kColours[2 + i % 2] & 0xFFFFFF) << c.what << " frame " << i;
    }
    // Then the partial road again: with no text, no row goes up, and the
    // texture keeps the last whole frame.
    frame = FrameOf(kColours[4]);
    EXPECT_EQ(Shown(frame, 0, 319), kColours[2] & 0xFFFFFF) << c.what;
  }
  // Outside a level the whole layer goes up every frame.
  gamestate = GS_DEMOSCREEN;
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Shown(FrameOf(kColours[i]), 0, 319), kColours[i] & 0xFFFFFF);
}

// Outside the race view the layer goes up whole, but only the rows from
// the first to the last that changed reach the driver: every frame shows
// the layer as it is, also after uploads of another kind.
TEST_F(Window, AWholeLayerUploadShowsEveryChangedRowAndKeepsTheRest) {
  gamestate = GS_DEMOSCREEN;
  const size_t row = static_cast<size_t>(V_LayerWidth);
  auto paint = [&](int32_t first, int32_t last, uint32_t colour) {
    std::fill(V_Layer32 + first * row, V_Layer32 + (last + 1) * row, colour);
  };
  EXPECT_EQ(Shown(FrameOf(kColours[0]), 0, 319), kColours[0] & 0xFFFFFF);
  struct Case {
    const char* what;
    int32_t first, last;
    uint32_t colour;
  };
  const Case cases[] = {
      {"a band", 100, 120, kColours[1]}, {"the top row", 0, 0, kColours[2]},
      {"the bottom row", 319, 319, kColours[3]}, {"nothing", 0, -1, 0},
      {"the band back", 100, 120, kColours[0]},
  };
  std::vector<uint32_t> want(V_Layer32, V_Layer32 + row * V_LayerHeight);
  for (const Case& c : cases) {
    if (c.last >= c.first) paint(c.first, c.last, c.colour);
    std::copy(V_Layer32, V_Layer32 + want.size(), want.begin());
    GL_FinishFrame();
    const std::vector<uint32_t> frame = window_.Frame();
    for (int32_t r = 0; r < V_LayerHeight; ++r)
      ASSERT_EQ(window_.ShownAtLayerRow(frame, r), want[static_cast<size_t>(r) * row] & 0xFFFFFF)
          << c.what << ", layer row " << r;
  }
  // A race frame's whole upload in between: the same layer as before it goes
  // up again afterwards.
  gamestate = GS_LEVEL;
  EXPECT_EQ(Shown(FrameOf(kColours[5]), 0, 319), kColours[5] & 0xFFFFFF);
  gamestate = GS_DEMOSCREEN;
  std::copy(want.begin(), want.end(), V_Layer32);
  GL_FinishFrame();
  const std::vector<uint32_t> frame = window_.Frame();
  EXPECT_EQ(Shown(frame, 1, 318), kColours[0] & 0xFFFFFF);
  EXPECT_EQ(window_.ShownAtLayerRow(frame, 0), kColours[2] & 0xFFFFFF);
  EXPECT_EQ(window_.ShownAtLayerRow(frame, 319), kColours[3] & 0xFFFFFF);
}

TEST_F(Window, RowsTheRaceHudCopiesOntoTheLayerComeAndGo) {
  gamestate = GS_LEVEL;
  for (int32_t i = 0; i < 13; ++i) FrameOf(kColours[0]);
  // Drawn into the middle rows of this frame and marked.
  window_.FillLayer(kColours[0]);
  window_.FillLayerRows(150, 199, kColours[8]);
  V_MarkLayerRows(150, 199);
  GL_FinishFrame();
  std::vector<uint32_t> frame = window_.Frame();
  EXPECT_EQ(Shown(frame, 150, 199), kColours[8] & 0xFFFFFF);
  EXPECT_EQ(Shown(frame, 100, 149), kColours[0] & 0xFFFFFF);
  // Not drawn in the next frame: its rows are uploaded once more and the
  // scene shows again.
  window_.FillLayer(0);
  GL_FinishFrame();
  frame = window_.Frame();
  EXPECT_EQ(Shown(frame, 150, 199), 0u);
  EXPECT_EQ(Shown(frame, 100, 149), kColours[0] & 0xFFFFFF);
}

TEST_F(Window, TheLayerFilterIsSetOnlyWhenTheSettingChanges) {
  auto filter = [] {
    GLint mag = 0;
    glBindTexture(GL_TEXTURE_2D, gl_layertexture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    return mag;
  };
  GL_FinishFrame();
  EXPECT_EQ(filter(), GL_NEAREST);
  gl_linear_hud = true;
  GL_FinishFrame();
  EXPECT_EQ(filter(), GL_LINEAR);
  // Set behind the window code's back: left alone while the setting stays.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GL_FinishFrame();
  EXPECT_EQ(filter(), GL_NEAREST);
  gl_linear_hud = false;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GL_FinishFrame();
  EXPECT_EQ(filter(), GL_NEAREST);
}

TEST_F(Window, TheScreenSizeIsKeptEvenWithinItsLimits) {
  struct Case {
    int32_t width, height, wantwidth, wantheight;
  };
  const Case cases[] = {
      {1025, 3001, 1024, 1024}, {100, 50, 160, 100}, {5000, 4000, 4096, 3072}, {801, 601, 800, 600},
      {-5, -5, 160, 100},
  };
  for (const Case& c : cases) {
    viewrecalc = true;
    EXPECT_TRUE(GL_SetScreenSize(c.width, c.height, false)) << c.width << "x" << c.height;
    EXPECT_EQ(gl_screenwidth, c.wantwidth) << c.width << "x" << c.height;
    EXPECT_EQ(gl_screenheight, c.wantheight) << c.width << "x" << c.height;
    // The view follows at once.
    EXPECT_FALSE(viewrecalc);
    EXPECT_EQ(viewwidth, c.wantwidth);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.wantwidth);
    EXPECT_EQ(viewport[3], c.wantheight);
    int32_t w, h;
    Sys_GetGLWindowSize(w, h);
    EXPECT_EQ(w, c.wantwidth);
    EXPECT_EQ(h, c.wantheight);
  }
  // The size in force, unforced: nothing happens.
  GL_SetScreenSize(640, 400, false);
  viewrecalc = true;
  EXPECT_FALSE(GL_SetScreenSize(640, 400, false));
  EXPECT_FALSE(GL_SetScreenSize(641, 401, false));
  EXPECT_TRUE(viewrecalc);
  // Forced: applied again.
  EXPECT_TRUE(GL_SetScreenSize(640, 400, true));
  EXPECT_FALSE(viewrecalc);
  // The layer keeps its size; the frame read back has the new one.
  EXPECT_TRUE(GL_SetScreenSize(800, 600, false));
  EXPECT_EQ(V_LayerWidth, 512);
  EXPECT_EQ(V_LayerHeight, 320);
  EXPECT_EQ(FrameOf(kColours[3]).size(), 800u * 600u);
}

struct applied_t {
  std::vector<std::string> calls;
};
applied_t applied;

TEST_F(Window, DeferredChangesWaitForTheMainLoopAndComeInOrder) {
  auto* savedsize = P_Renderer.GL_SetScreenSize;
  auto* savedmode = P_Renderer.GL_ApplyScreenMode;
  P_Renderer.GL_SetScreenSize = [](int32_t w, int32_t h, bool force) {
    applied.calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h) + (force ? " forced" : ""));
    return GL_SetScreenSize(w, h, force);
  };
  P_Renderer.GL_ApplyScreenMode = [] {
    applied.calls.push_back("mode");
    GL_ApplyScreenMode();
  };
  applied.calls.clear();
  // Two size requests: the second wins; a full-screen request comes after.
  I_SetDeferredFullScreen();
  I_SetDeferredScreenSize(1024, 768);
  I_SetDeferredScreenSize(800, 600);
  EXPECT_EQ(gl_screenwidth, 640);
  I_ApplyDeferredDisplayChanges();
  EXPECT_EQ(applied.calls, (std::vector<std::string>{"size 800x600", "mode"}));
  EXPECT_EQ(gl_screenwidth, 800);
  EXPECT_EQ(gl_screenheight, 600);
  int32_t w, h;
  EXPECT_FALSE(I_DeferredScreenSizePending(w, h));
  EXPECT_FALSE(I_DeferredFullScreenPending());
  // A request of the size in force changes nothing and is cleared.
  applied.calls.clear();
  viewrecalc = true;
  I_SetDeferredScreenSize(800, 600);
  I_ApplyDeferredDisplayChanges();
  EXPECT_EQ(applied.calls, (std::vector<std::string>{"size 800x600"}));
  EXPECT_TRUE(viewrecalc);
  EXPECT_FALSE(I_DeferredScreenSizePending(w, h));
  applied.calls.clear();
  I_ApplyDeferredDisplayChanges();
  EXPECT_TRUE(applied.calls.empty());
  P_Renderer.GL_SetScreenSize = savedsize;
  P_Renderer.GL_ApplyScreenMode = savedmode;
}

TEST_F(Window, FullScreenChangesAreNoticedAtTheEndOfTheFrame) {
  // The first frame asks for the state to be applied once more, the next
  // one not.
  GL_FinishFrame();
  EXPECT_TRUE(I_DeferredFullScreenPending());
  I_ApplyDeferredDisplayChanges();
  GL_FinishFrame();
  EXPECT_FALSE(I_DeferredFullScreenPending());
  test::TPrintedText printed;
  test::RegisterRendererCommands();
  printed.Take();
  ASSERT_TRUE(C_ExecuteCmd("fullscreen on"));
  EXPECT_EQ(printed.Take(), "Current setting: fullscreen = true.\r\n");
  EXPECT_TRUE(gl_fullscreen);
  EXPECT_TRUE(Sys_GLWindowFullScreen());
  // The change is seen by the next frame's end and applied once more.
  GL_FinishFrame();
  EXPECT_TRUE(I_DeferredFullScreenPending());
  I_ApplyDeferredDisplayChanges();
  EXPECT_TRUE(Sys_GLWindowFullScreen());
  ASSERT_TRUE(C_ExecuteCmd("fullscreen off"));
  EXPECT_EQ(printed.Take(), "Current setting: fullscreen = false.\r\n");
  EXPECT_FALSE(Sys_GLWindowFullScreen());
  ASSERT_TRUE(C_ExecuteCmd("fullscreen"));
  EXPECT_EQ(printed.Take(), "Current setting: fullscreen = false.\r\n");
  GL_FinishFrame();
  I_ApplyDeferredDisplayChanges();
  EXPECT_FALSE(Sys_GLWindowFullScreen());
  // Setting the variable alone waits for the main loop.
  gl_fullscreen = true;
  GL_FinishFrame();
  EXPECT_FALSE(Sys_GLWindowFullScreen());
  ASSERT_TRUE(I_DeferredFullScreenPending());
  I_ApplyDeferredDisplayChanges();
  EXPECT_TRUE(Sys_GLWindowFullScreen());
  GL_ChangeFullScreen(false);
  EXPECT_FALSE(Sys_GLWindowFullScreen());
  I_ApplyDeferredDisplayChanges();
}

TEST_F(Window, TheWindowKeepsItsPlaceFrameAfterFrame) {
  windowxpos = 100;
  windowypos = 50;
  GL_ApplyScreenMode();
  for (int32_t i = 0; i < 3; ++i) {
    GL_FinishFrame();
    I_ApplyDeferredDisplayChanges();
    GL_ApplyScreenMode();
  }
  EXPECT_EQ(windowxpos, 100);
  EXPECT_EQ(windowypos, 50);
}

TEST(FlipVertically, SwapsRowPairsAndLeavesTheMiddleRowOfAnOddHeight) {
  struct Case {
    int32_t width, height;
  };
  const Case cases[] = {{3, 5}, {2, 4}, {1, 1}, {4, 0}};
  for (const Case& c : cases) {
    std::vector<uint32_t> image(static_cast<size_t>(c.width) * c.height);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint32_t>(i);
    const std::vector<uint32_t> before = image;
    GL_FlipImageVertically(image.data(), c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        EXPECT_EQ(image[static_cast<size_t>(y) * c.width + x],
                  before[static_cast<size_t>(c.height - 1 - y) * c.width + x])
            << c.width << "x" << c.height << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace quarn
