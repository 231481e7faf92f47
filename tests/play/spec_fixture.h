#pragma once
// A loaded level for the sector and line special tests: the definition
// tables, a texture set with switch and animation textures, a map of three
// rooms in a row (hub A, target T tagged 1, neighbour N) with trigger lines,
// and a recorder of the sector sounds. Tics run the thinkers and the
// specials' tic as the play tic does.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "level_fixture.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_genlin.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_plats.h"
#include "play/p_spec.h"
#include "play/p_switch.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "play/p_services.h"
#include "support/service_scope.h"
#include "support/actor_services.h"

namespace quarn::test {

constexpr fixed_t U = FRACUNIT;

struct sectorsound_t {
  const mappoint_t* origin;
  int32_t sound;
};

// A TEXTURE1 lump of textures made of the patch WALL1, each 64 wide.
inline std::string Texture1(const std::vector<std::pair<std::string, int32_t>>& textures) {
  std::string b;
  auto put32 = [&](int32_t v) {
    for (int32_t i = 0; i < 4; i++) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](int32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  const int32_t n = static_cast<int32_t>(textures.size());
  put32(n);
  for (int32_t i = 0; i < n; i++) put32(4 + 4 * n + 32 * i);
  for (const auto& [name, height] : textures) {
    std::string f = name;
    f.resize(8, '\0');
    b += f;
    put32(0);
    put16(64);
    put16(height);
    put32(0);
    put16(1);
    put16(0);
    put16(0);
    put16(0);
    put16(1);
    put16(0);
  }
  return b;
}

class TSpecialTest : public TLevelTest {
 public:
  static constexpr const char* kActors =
      "ACTOR Walker 3100\n"
      "{\n"
      "  Radius 16\n"
      "  Height 56\n"
      "  Health 100\n"
      "  States\n"
      "  {\n"
      "  Spawn:\n"
      "    TNT1 A -1\n"
      "    Stop\n"
      "  }\n"
      "}\n";

 protected:
  void SetUp() override {
    TLevelTest::SetUp();
    S_InitSoundTables();
    P_RegisterDEHTables();
    D_InitTexts();
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    MObj_Init();
    WireActorEvaluator();
    SC_ParseActordefLump(kActors);
    walker_ = Info_GetMobjNumForName("Walker");
    ASSERT_GE(walker_, 0);
    demoplayback = false;
    demoversion = 0;
    deathmatch = 0;
    gameaction = ga_nothing;
    compatibilitymode = false;
    for (bool& p : playeringame) p = false;
    for (player_t& p : players) p = player_t();
    P_Renderer.R_FindTextureNumForName = R_FindTextureNumForName;
    P_Renderer.R_FlatNumForLump = R_FlatNumForLump;
    P_Renderer.R_TextureHeight = [](int32_t t) {
      return t >= 0 && t < static_cast<int32_t>(textureheight.size()) ? textureheight[t] : 0;
    };
    P_Renderer.R_SetTextureTranslation = [](int32_t n, int32_t shown) {
      if (n >= 0 && n < static_cast<int32_t>(texturetranslation.size())) texturetranslation[n] = shown;
    };
    P_Renderer.R_SetFlatTranslation = [](int32_t n, int32_t shown) {
      if (n >= 0 && n < static_cast<int32_t>(flats.size())) flats[n].translation = shown;
    };
    Sounds().clear();
    P_Sound.S_StartSectorSound = [](const mappoint_t* origin, int32_t sound) { Sounds().push_back({origin, sound}); };
  }
  void TearDown() override {
    P_ClearThinkerList();
    demoplayback = false;
    demoversion = 0;
    deathmatch = 0;
    gameaction = ga_nothing;
    compatibilitymode = false;
    for (player_t& p : players) p = player_t();
    MObj_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
    TLevelTest::TearDown();
  }

  static std::vector<sectorsound_t>& Sounds() {
    static std::vector<sectorsound_t> list;
    return list;
  }
  static int32_t CountSound(int32_t sound) {
    int32_t n = 0;
    for (const sectorsound_t& s : Sounds()) n += s.sound == sound ? 1 : 0;
    return n;
  }

  // The texture and flat data with the switch and animation pictures and
  // a SWITCHES lump naming SW1OFF / SW1ON.
  static lumplist_t SpecialLumps(const std::string& switches = "", const std::string& animated = "") {
    lumplist_t l = {{"PLAYPAL", std::string(768, '\0')},
                    {"WALL1", OnePixelPicture(100)},
                    {"PNAMES", MinimalPNames()},
                    {"TEXTURE1", Texture1({{"NOWALL", 64}, {"WALL1", 64}, {"SW1OFF", 64}, {"SW1ON", 64},
                                           {"ANIM1", 64}, {"ANIM2", 64}, {"ANIM3", 64}, {"TALL", 128},
                                           {"SHORT", 16}, {"SW2OFF", 64}, {"SW2ON", 64}})},
                    {"F_START", ""},
                    {"FLOOR1", std::string(4096, '\x40')},
                    {"FLOOR2", std::string(4096, '\x41')},
                    {"FWAT1", std::string(4096, '\x42')},
                    {"FWAT2", std::string(4096, '\x43')},
                    {"F_END", ""}};
    for (const auto& lump : MinimalSpriteAndColormapLumps()) l.push_back(lump);
    if (!switches.empty()) l.push_back({"SWITCHES", switches});
    if (!animated.empty()) l.push_back({"ANIMATED", animated});
    return l;
  }
  static std::string SwitchRow(const std::string& a, const std::string& b, int32_t episode) {
    std::string r = a;
    r.resize(9, '\0');
    std::string s = b;
    s.resize(9, '\0');
    r += s;
    r += static_cast<char>(episode & 0xFF);
    r += static_cast<char>((episode >> 8) & 0xFF);
    return r;
  }
  static std::string AnimRow(int32_t kind, const std::string& last, const std::string& first, int32_t speed) {
    std::string r(1, static_cast<char>(kind));
    std::string a = last;
    a.resize(9, '\0');
    std::string b = first;
    b.resize(9, '\0');
    r += a + b;
    for (int32_t i = 0; i < 4; i++) r += static_cast<char>((static_cast<uint32_t>(speed) >> (8 * i)) & 0xFF);
    return r;
  }

  // Mounts the data (the map lumps in the same file) and loads E1M1; the
  // switch list and animations are read as at start-up.
  void LoadMap(const TMapWriter& m, const std::string& switches = SwitchRow("SW1OFF", "SW1ON", 1) +
                                                                   SwitchRow("SW2OFF", "SW2ON", 1),
               const std::string& animated = "") {
    Unmount();
    lumplist_t l = SpecialLumps(switches, animated);
    for (const auto& lump : m.Lumps("E1M1")) l.push_back(lump);
    WriteWad("spec.wad", l);
    files_.Add("spec.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    P_InitSwitchList();
    P_InitPicAnims();
    ASSERT_EQ(Load(), "");
    Take();
    M_ResetRandom();
    leveltime = 0;
    checkcount = 1;
    Sounds().clear();
  }

  // Hub A (x 0..256, floor 0, ceiling 128), target T tagged 1 (x
  // 256..512), neighbour N (x 512..768, floor 32, ceiling 160). Line 0 is
  // the hub's west wall (the trigger line, its middle texture SW1OFF); line
  // 1 joins A (front) to T (back), line 2 joins T (front) to N (back).
  static TMapWriter ThreeRooms(int32_t tfloor = 16, int32_t tceiling = 112, int32_t tspecial = 0) {
    TMapWriter m;
    const maprow_t row =
        m.Row({{.floor = 0, .ceiling = 128},
               {.floor = tfloor, .ceiling = tceiling, .special = tspecial, .tag = 1},
               {.floor = 32, .ceiling = 160}},
              {.order = rl_westfirst});
    m.lines[row.west].tag = 1;
    m.sides[m.lines[row.west].front].middle = "SW1OFF";
    m.Thing(64, 64, 1, 0);
    return m;
  }

  // Runs the simulation under the engine version a demo header gives.
  static void Version(int32_t v) {
    demoplayback = v != 205;
    demoversion = v == 205 ? 0 : v;
  }

  mobj_t* Spawn(fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) { return P_CreateMobj(x, y, z, walker_, nullptr); }
  // A player's object in slot 0.
  mobj_t* SpawnPlayer(fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) {
    mobj_t* mo = Spawn(x, y, z);
    players[0] = player_t();
    players[0].mo = mo;
    players[0].health = 100;
    mo->player = &players[0];
    playeringame[0] = true;
    return mo;
  }

  // One play tic of the thinkers and specials.
  static void Tic(int32_t n = 1) {
    for (int32_t i = 0; i < n; i++) {
      P_RunThinkerList();
      P_TickSpecials();
      ++leveltime;
    }
  }

  static sector_t& Sec(int32_t i) { return sectors[i]; }
  static fixed_t Floor(int32_t i) { return sectors[i].floorheight; }
  static fixed_t Ceiling(int32_t i) { return sectors[i].ceilingheight; }
  static int32_t Tex(const char* name) { return R_FindTextureNumForName(name); }

  // True when the plane mover's re-fit really tells things that do not fit.
  bool HeightChangeWorks() {
    sector_t& s = sectors[0];
    mobj_t* probe = Spawn(128 * U, 128 * U);
    probe->flags |= MF_SHOOTABLE;  // things that cannot be shot are never "not fitting"
    const fixed_t old = s.ceilingheight;
    s.ceilingheight = s.floorheight + 8 * U;
    const bool blocked = P_SectorHeightChanged(&s, false);
    s.ceilingheight = old;
    P_SectorHeightChanged(&s, false);
    RemoveSelf(probe);
    return blocked;
  }
  // True when damage lowers health.
  bool DamageWorks() {
    mobj_t* probe = Spawn(128 * U, 128 * U);
    probe->flags |= MF_SHOOTABLE;
    const int32_t before = probe->health;
    P_DamageMobj(probe, nullptr, nullptr, 1);
    const bool works = probe->health != before;
    RemoveSelf(probe);
    return works;
  }

  int32_t walker_ = -1;
  // The sector sounds recorded for the test's scope (the renderer's services
  // go back with the level test's).
  TServiceScope<p_soundservices_t> sound_{P_Sound};
};

}  // namespace quarn::test
