/*
 * Builds a small play state in the real globals before each test and takes it down afterwards.
 * Start empties the recording lists, installs the hooks, writes and opens a WAD, resets the
 * globals and then runs ST_Init, AM_Init and ST_StartLevel; Stop closes it again. The hooks write
 * into lists that live outside the fixture, and tests read those after typing keys or running
 * commands. A test that wants another palette lump, or a fresh state halfway, must call Stop
 * before Start.
 */
#pragma once
// The play state the cheats and the automap work on: a small WAD (a play
// palette of 14 palettes, palette p all bytes p x 10 + 1; the ten mark
// pictures; a marker E1M2 and the first map), the thing tables, the texts,
// the console player in a level with an object of its own, and the hooks
// recorded. No level is loaded: the tests lay out vertexes and lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_levelinfo.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "screens/st_stuff.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn::test {

// A static inside an inline function is one object for the whole program, so a hook without
// captures can reach it. It outlives a test, which is why Start clears it.
inline std::string& ScreensPrinted() {
  static std::string text;
  return text;
}
inline std::vector<int32_t>& MusicPlayed() {
  static std::vector<int32_t> list;
  return list;
}
inline std::vector<int32_t>& PaletteEffects() {
  static std::vector<int32_t> list;
  return list;
}

// PLAYPAL of n palettes, palette p made of the byte p x 10 + 1.
inline std::string TestPlayPal(int32_t n) {
  std::string bytes;
  // 768 bytes are 256 colours of three bytes, so palette p is one grey throughout: palette 3 is
  // made of 31s. The bytes stay distinct up to p = 25, which gives 251.
  for (int32_t p = 0; p < n; ++p) bytes += std::string(768, static_cast<char>(p * 10 + 1));
  return bytes;
}

class TPlayScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(TestPlayPal(14)); }
  void TearDown() override { Stop(); }

  void Start(const std::string& playpal) {
    ScreensPrinted().clear();
    MusicPlayed().clear();
    PaletteEffects().clear();
    OutputHook = [](const std::string& text) { ScreensPrinted() += text; };
    M_InitTables();
    Z_Init();
    I_InitInfo(true);
    D_InitTexts();
    P_ClearThinkerList();
    TWadWriter writer;
    if (!playpal.empty()) writer.AddString("PLAYPAL", playpal);
    for (int32_t i = 0; i < 10; ++i) writer.AddString("MFLW" + IntToText(i), OnePixelPicture(100));
    writer.AddSeparator("E1M1");
    writer.AddSeparator("E1M2");
    ASSERT_TRUE(writer.SaveToFile("screens.wad"));
    files_.Add("screens.wad");
    W_InitMultipleFiles(files_);

    for (player_t& p : players) p = player_t{};
    for (bool& in : playeringame) in = false;
    playeringame[0] = true;
    consoleplayer = 0;
    gamestate = GS_LEVEL;
    gameaction = ga_nothing;
    gameepisode = 1;
    gamemap = 1;
    netgame = false;
    deathmatch = 0;
    demoplayback = demorecording = singledemo = false;
    gamemode = 1;
    gl_screenwidth = 640;
    gl_screenheight = 400;
    viewactive = true;
    allowautomapoverlay = true;
    allowautomaprotate = false;
    texturedautomap = true;
    automapgrid = false;
    consolestate = CON_CLOSED;
    // mo_ has no initialiser and Start can run twice in one test, so its bytes are cleared before
    // the fields are set.
    std::memset(static_cast<void*>(&mo_), 0, sizeof(mo_));
    mo_.player = &players[0];
    mo_.radius = 16 * FRACUNIT;
    mo_.health = 100;
    players[0].mo = &mo_;
    players[0].health = 100;
    // Each limit differs (100, 101 and so on), so ammunition filled from the wrong entry shows.
    for (int32_t i = 0; i < NUMAMMO; ++i) players[0].ammolimit[i] = 100 + i;

    P_Sound.S_ChangeMusic = [](int32_t music, bool) { MusicPlayed().push_back(music); };
    M_Renderer.ST_SetPaletteEffect = [](int32_t index) { PaletteEffects().push_back(index); };
    M_Renderer.ST_SetGLPalette = DefaultServices<m_rendererservices_t>().ST_SetGLPalette;
    P_FrontEnd.ST_HandleEvent = ST_HandleEvent;
    P_FrontEnd.AM_HandleEvent = AM_HandleEvent;
    P_FrontEnd.HU_HandleEvent = DefaultServices<p_frontendservices_t>().HU_HandleEvent;

    numvertexes = 0;
    vertexes = nullptr;
    numlines = 0;
    lines = nullptr;
    numsectors = 0;
    sectors = nullptr;
    bmaporgx = bmaporgy = 0;

    AM_Mode = 0;
    am_cheating = 0;
    ST_Init();
    AM_Init();
    ST_StartLevel();
    // Drops whatever the start-up calls above recorded, so a test sees just its own effects.
    PaletteEffects().clear();
  }

  // Members are built before SetUp runs, so these take the hooks as they were before Start
  // replaces them.
  TSavedValue<TOutputHook> output_{OutputHook};
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  TServiceScope<p_frontendservices_t> p_frontend_{P_FrontEnd};
  // Also has to work after a Start that threw halfway. The automap is stopped while the WAD and
  // the zone are still open, and W_FreeFileStreams needs files_ before the list is cleared.
  void Stop() {
    if (AM_Mode != 0) AM_Stop();
    AM_Close();
    for (player_t& p : players) p = player_t{};
    numvertexes = numlines = numsectors = 0;
    vertexes = nullptr;
    lines = nullptr;
    sectors = nullptr;
    W_FreeFileStreams(files_);
    files_.Clear();
    W_ShutDown();
    Z_ShutDown();
  }

  static bool KeyDown(int32_t key) {
    event_t ev;
    ev.type = ev_keydown;
    ev.data1 = key;
    return ST_HandleEvent(ev);
  }
  // Types the text; true when some key completed a sequence.
  static bool Type(const std::string& text) {
    bool done = false;
    // KeyDown stands left of the || so that it runs for each character; the other way round,
    // typing would stop at the first completed sequence.
    for (char c : text) done = KeyDown(static_cast<uint8_t>(c)) || done;
    return done;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  TTempFolder folder_;
  TDStringList files_;
  mobj_t mo_;
};

}  // namespace quarn::test
