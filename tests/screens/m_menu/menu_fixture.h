#pragma once
// The menus on a 2D layer of their own: the program's services wired as the
// program wires them, a fake tic clock, a counter of menu sounds, fonts of
// solid blocks (every glyph a 6 x 8 block of its font's colour; "W" of the
// first font 20 wide), three courses and the settings at their defaults, in a
// fresh folder. Keys go through the real event dispatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_event.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "glquarn/d_main.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "screens/m_menu.h"
#include "screens/screens_fixture.h"
#include "support/test_support.h"
#include "video/m_fonts.h"
#include "base/d_services.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn::test {

constexpr int32_t GLYPHW = 6;
constexpr int32_t GLYPHH = 8;
// The colour of font f's glyphs.
constexpr uint8_t FontColour(int32_t font) { return static_cast<uint8_t>(200 + font); }
constexpr int32_t F_SFNTA = 0, F_SFNTB = 1, F_SFNTC = 2, F_SFNTE = 4, F_BFNTA = 5, F_BFNTB = 6, F_BFNTC = 7;

constexpr int32_t K_ENTER = 13, K_ESC = 27, K_SPACE = 32, K_BACK = 127, K_LEFT = 172, K_UP = 173, K_RIGHT = 174,
                  K_DOWN = 175, K_F1 = 187;

inline int32_t faketic = 1;
inline int32_t menusounds = 0;
inline std::string printed;
inline std::vector<std::string> fakecourses;

inline int32_t FakeTicCount() { return faketic; }
inline void CountSound(const std::string& name) {
  if (name == "DSMENU") ++menusounds;
}
inline void CapturePrint(const std::string& text) {
  C_Print(text);
  printed += text;
}
inline int32_t FakeNumCourses() { return static_cast<int32_t>(fakecourses.size()); }
inline bool FakeGetCourse(int32_t index, menucourse_t& course) {
  if (index < 0 || index >= FakeNumCourses()) return false;
  course.mapname = fakecourses[static_cast<size_t>(index)];
  course.title = "Course " + course.mapname;
  course.length = 1234;
  return true;
}

inline void Key(int32_t key) {
  event_t down;
  down.type = ev_keydown;
  down.data1 = key;
  D_QueueEvent(down);
  event_t up = down;
  up.type = ev_keyup;
  D_QueueEvent(up);
  D_DispatchEvents();
}
inline void Keys(const std::vector<int32_t>& keys) {
  for (int32_t k : keys) Key(k);
}
inline void Type(const std::string& text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
}
inline void Device(uint8_t type, int32_t buttons, int32_t x, int32_t y) {
  event_t e;
  e.type = type;
  e.data1 = buttons;
  e.data2 = x;
  e.data3 = y;
  D_QueueEvent(e);
  D_DispatchEvents();
}

class TMenuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<TTempFolder>();
    D_WireServices();
    layer = std::make_unique<TLayerFixture>(640, 480);
    C_Init();
    OutputHook = CapturePrint;
    M_LoadDefaults();
    MakeFonts();
    layer->lumps.Add("E1M1", {});
    layer->lumps.Add("E2M1", {});
    D_System.I_GetTicCount = FakeTicCount;
    faketic = 1;
    P_Sound.S_PlayLocalSoundByName = CountSound;
    P_Sound.S_SetSfxVolume = DefaultServices<p_soundservices_t>().S_SetSfxVolume;
    P_Sound.S_SetMusicVolume = DefaultServices<p_soundservices_t>().S_SetMusicVolume;
    M_Renderer.R_SetViewSize = DefaultServices<m_rendererservices_t>().R_SetViewSize;
    M_Renderer.GL_SetPalette = DefaultServices<m_rendererservices_t>().GL_SetPalette;
    M_Renderer.GL_StepTextureFilter = DefaultServices<m_rendererservices_t>().GL_StepTextureFilter;
    M_Game.R_SetViewRecalc = DefaultServices<m_gameservices_t>().R_SetViewRecalc;
    M_Renderer.R_GetForcedAspect = DefaultServices<m_rendererservices_t>().R_GetForcedAspect;
    M_Game.M_Wiping = DefaultServices<m_gameservices_t>().M_Wiping;
    fakecourses = {"E1M1", "E1M2", "E1M3"};
    M_Race.M_NumCourses = FakeNumCourses;
    M_Race.M_GetCourse = FakeGetCourse;
    gamestate = GS_DEMOSCREEN;
    gameaction = ga_nothing;
    usergame = false;
    netgame = false;
    demoplayback = false;
    gametic = 0;
    consoleplayer = 0;
    players[0].message.clear();
    eventhead = eventtail = 0;
    StartMenus();
    menusounds = 0;
    printed.clear();
  }
  TServiceScope<d_systemservices_t> d_system_{D_System};
  TSavedValue<TOutputHook> output_{OutputHook};
  void TearDown() override {
    M_ShutDownMenus();
    menuactive = false;
    messageactive = false;
    C_ShutDown();
    eventhead = eventtail = 0;
    layer.reset();
    folder.reset();
  }

  // Start-up of the menus as the program runs it.
  void StartMenus() {
    M_InitMenus();
    M_Init();
    // The first event runs the console's autoexec; let a key release pass
    // now.
    event_t up;
    up.type = ev_keyup;
    D_QueueEvent(up);
    D_DispatchEvents();
  }

  // Glyphs of solid blocks, one colour per font.
  void MakeFonts() {
    for (int32_t f = 0; f < NUMFONTS; ++f) {
      glyphs[f] = MakePatch(std::vector<uint8_t>(GLYPHW * GLYPHH, FontColour(f)), GLYPHW, GLYPHH, 0, 0);
      for (int32_t g = 0; g < FONTGLYPHS; ++g) HU_Fonts[f][g] = Ref(glyphs[f]);
    }
    wide = MakePatch(std::vector<uint8_t>(20 * GLYPHH, FontColour(0)), 20, GLYPHH, 0, 0);
    HU_Fonts[0]['W' - 33] = Ref(wide);
  }

  uint8_t S3(int32_t x, int32_t y) const { return V_Screens[3][y * 320 + x]; }
  // The length of the run of a colour on row y of screen 3 from x on.
  int32_t RunFrom(int32_t x, int32_t y, uint8_t colour) const {
    int32_t n = 0;
    while (x + n < 320 && S3(x + n, y) == colour) ++n;
    return n;
  }
  // Pixels of the colour on a row of screen 3.
  int32_t CountOnRow(int32_t y, uint8_t colour) const {
    int32_t n = 0;
    for (int32_t x = 0; x < 320; ++x) n += S3(x, y) == colour ? 1 : 0;
    return n;
  }

  std::unique_ptr<TTempFolder> folder;
  std::unique_ptr<TLayerFixture> layer;
  std::vector<uint8_t> glyphs[NUMFONTS];
  std::vector<uint8_t> wide;
};

}  // namespace quarn::test
