#pragma once
// An OpenGL window for tests, headless: the 2D layer of a display size from
// a small lump directory, the settings the window reads, and the frame read
// back as rows from the top.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/r_main.h"
#include "opengl/w_sprite.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "screens/am_map.h"
#include "screens/m_menu.h"
#include "screens/screens_fixture.h"
#include "support/printed_text.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"
#include "video/v_display.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn::test {

// The state the window code reads, at the values the tests start from.
inline void ResetWindowState() {
  gamestate = GS_DEMOSCREEN;
  AM_Mode = 0;
  menuactive = false;
  P_FrontEnd.M_MenuActive = M_MenuActive;
  P_FrontEnd.AM_Reopen = AM_Reopen;
  demoplayback = false;
  D_Refresh2D = true;
  gl_linear_hud = false;
  gl_fullscreen = false;
  gl_screensync = false;
  windowxpos = 0;
  windowypos = 0;
  usegamma = 0;
  zaxisshift = true;
  widescreensupport = true;
  forcedaspect = "0.00";
  diskiconheight = 0;
  viewfixedcolormapnum = 0;
  activecustomcolormap = nullptr;
  viewplayerlook = 0;
  P_FrontEnd.HU_GetMessageHeight = DefaultServices<p_frontendservices_t>().HU_GetMessageHeight;
  P_Scripts.PS_OverlayScreenHeight = DefaultServices<p_scriptservices_t>().PS_OverlayScreenHeight;
  int32_t a, b;
  V_TakeMarkedLayerRows(a, b);
}

// The renderer's console commands, registered once for the whole run.
inline void RegisterRendererCommands() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The start-up reads the texture and flat directories: it gets the
  // smallest set, mounted for as long as it runs.
  TTempFolder folder;
  TWadWriter writer;
  writer.AddString("PLAYPAL", std::string(768, '\0'));
  writer.AddString("PNAMES", MinimalPNames());
  writer.AddString("WALL1", OnePixelPicture(100));
  writer.AddString("TEXTURE1", MinimalTexture1());
  writer.AddSeparator("F_START");
  writer.AddString("FLOOR1", std::string(4096, '\x40'));
  writer.AddSeparator("F_END");
  AddMinimalSpriteAndColormapLumps(writer);
  ASSERT_TRUE(writer.SaveToFile("renderer.wad"));
  TDStringList files;
  files.Add("renderer.wad");
  W_InitMultipleFiles(files);
  // The sprite directory reads its lumps through the zone.
  const bool zone = memmanager == nullptr;
  if (zone) Z_Init();
  R_Init();
  R_FreeSpriteLumpCache();
  if (zone) Z_ShutDown();
  W_FreeFileStreams(files);
  W_ShutDown();
}

class TWindowFixture {
 public:
  TWindowFixture(int32_t width, int32_t height) : layer_(width, height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ResetWindowState();
    gl_screenwidth = width;
    gl_screenheight = height;
    P_Renderer.GL_SetScreenSize = GL_SetScreenSize;
    P_Renderer.GL_ApplyScreenMode = GL_ApplyScreenMode;
    GL_InitGraphics();
    // The re-application the first frame asks for.
    I_ApplyDeferredDisplayChanges();
  }
  ~TWindowFixture() {
    I_ShutDownGraphics();
    ResetWindowState();
  }
  TWindowFixture(const TWindowFixture&) = delete;
  TWindowFixture& operator=(const TWindowFixture&) = delete;

  // The presented frame, rows from the top, 0x00RRGGBB.
  std::vector<uint32_t> Frame() const {
    std::vector<uint32_t> pixels(static_cast<size_t>(gl_screenwidth) * gl_screenheight);
    GL_ReadScreenPixels(pixels.data());
    GL_FlipImageVertically(pixels.data(), gl_screenwidth, gl_screenheight);
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return pixels;
  }
  uint32_t FramePixel(const std::vector<uint32_t>& frame, int32_t x, int32_t y) const {
    return frame[static_cast<size_t>(y) * gl_screenwidth + x];
  }
  // The layer row shown in the middle of a screen row, and whether the
  // sampling point lies clear of a row boundary.
  static bool LayerRowOf(int32_t screenrow, int32_t& layerrow) {
    const double t = (screenrow + 0.5) * V_LayerHeight / gl_screenheight;
    layerrow = static_cast<int32_t>(t);
    const double f = t - layerrow;
    return f > 0.01 && f < 0.99;
  }
  static bool LayerColumnOf(int32_t screencolumn, int32_t& layercolumn) {
    const double t = (screencolumn + 0.5) * V_LayerWidth / gl_screenwidth;
    layercolumn = static_cast<int32_t>(t);
    const double f = t - layercolumn;
    return f > 0.01 && f < 0.99;
  }
  // The colour shown over rows of the layer (0x00RRGGBB of the middle column).
  uint32_t ShownAtLayerRow(const std::vector<uint32_t>& frame, int32_t row) const {
    for (int32_t y = 0; y < gl_screenheight; ++y) {
      int32_t l;
      if (LayerRowOf(y, l) && l == row) return FramePixel(frame, gl_screenwidth / 2, y);
    }
    return 0xDEADBEEF;
  }
  void FillLayer(uint32_t colour) const { layer_.FillLayer(colour); }
  void FillLayerRows(int32_t first, int32_t last, uint32_t colour) const {
    for (int32_t y = first; y <= last; ++y)
      for (int32_t x = 0; x < V_LayerWidth; ++x) V_Layer32[static_cast<size_t>(y) * V_LayerWidth + x] = colour;
  }

 private:
  // The services the window and the state above fill, as they were before.
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  TServiceScope<p_frontendservices_t> p_frontend_{P_FrontEnd};
  TServiceScope<p_scriptservices_t> p_scripts_{P_Scripts};
  TLayerFixture layer_;
};

}  // namespace quarn::test
