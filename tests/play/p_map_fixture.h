#pragma once
// A fixture map level for the movement tests: the definition tables, two
// fixture types (a plain mover and a missile), rooms in a row along x, and
// the simulation run tic by tic under a chosen engine version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_mobjkeys.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "play/p_services.h"
#include "support/saved_value.h"
#include "support/service_scope.h"
#include "support/actor_services.h"

namespace quarn::test {

inline constexpr fixed_t U = FRACUNIT;

inline constexpr const char* kActors =
    "ACTOR Mover 3100\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Shot 3101\n"
    "{\n"
    "  Radius 8\n"
    "  Height 8\n"
    "  +MISSILE\n"
    "  +NOGRAVITY\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 B 8\n"
    "    Stop\n"
    "  }\n"
    "}\n";

// Rooms of 256 x 256 in a row along x, joined by two-sided lines; the
// floors are given, the ceilings are all 256.
inline TMapWriter Row(const std::vector<int32_t>& floors, int16_t joinflags = 0) {
  TMapWriter m;
  std::vector<maproom_t> rooms;
  for (int32_t f : floors) rooms.push_back({.floor = f});
  m.Row(rooms, {.joinflags = joinflags});
  return m;
}

class MapMovement : public TLevelTest {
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
    mover_ = Info_GetMobjNumForName("Mover");
    ASSERT_GE(mover_, 0);
    demoplayback = false;
    demoversion = 0;
    for (bool& p : playeringame) p = false;
    for (player_t& p : players) p = player_t();
    Events().clear();
    Sounds().clear();
    P_Scripts.PS_EventCrossLine = [](mobj_t* a, int32_t l, int32_t s) { Events().push_back({'X', a, l, s}); };
    P_Scripts.PS_EventShootLine = [](mobj_t* a, int32_t l, int32_t s) { Events().push_back({'S', a, l, s}); };
    P_Scripts.PS_EventUseLine = [](mobj_t* a, int32_t l, int32_t s) { Events().push_back({'U', a, l, s}); };
    P_Sound.S_StartSound = [](mobj_t* o, int32_t sound) { Sounds().push_back({o, nullptr, sound}); };
    P_Sound.S_StartPointSound = [](const mappoint_t* p, int32_t sound) { Sounds().push_back({nullptr, p, sound}); };
    P_Sound.S_GetSoundNumForName = S_GetSoundNumForName;
  }
  void TearDown() override {
    P_ClearThinkerList();
    demoplayback = false;
    demoversion = 0;
    for (player_t& p : players) p = player_t();
    MObj_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
    TLevelTest::TearDown();
  }
  void LoadMap(const TMapWriter& m) {
    MountMap(m.Lumps("E1M1"));
    ASSERT_EQ(Load(), "");
    Take();
    M_ResetRandom();
    leveltime = 0;
    // The check stamps and the keys go into the records; both runs start
    // from the same.
    checkcount = 1;
    mobjkeycounter = 1;
  }
  // Runs the simulation under the engine version a demo header gives.
  static void Version(int32_t v) {
    demoplayback = true;
    demoversion = v;
  }
  mobj_t* Spawn(fixed_t x, fixed_t y, uint32_t flags = 0, fixed_t z = ONFLOORZ) {
    mobj_t* mo = P_CreateMobj(x, y, z, mover_, nullptr);
    mo->flags |= flags;
    return mo;
  }
  static void Tic() {
    P_RunThinkerList();
    ++leveltime;
  }
  // A script event of a line: kind 'X' crossed, 'S' shot, 'U' used.
  struct lineevent_t {
    char kind;
    mobj_t* actor;
    int32_t line;
    int32_t side;
  };
  struct sound_t {
    mobj_t* origin;
    const mappoint_t* point;
    int32_t sound;
  };
  static std::vector<lineevent_t>& Events() {
    static std::vector<lineevent_t> list;
    return list;
  }
  static std::vector<sound_t>& Sounds() {
    static std::vector<sound_t> list;
    return list;
  }
  static int32_t CountSounds(const std::string& name) {
    const int32_t n = S_GetSoundNumForName(name);
    int32_t count = 0;
    for (const sound_t& s : Sounds()) count += s.sound == n ? 1 : 0;
    return count;
  }
  static int32_t CountType(int32_t type) {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type) ++n;
    return n;
  }
  // The player's object of slot 0 at (x, y).
  mobj_t* SpawnPlayer(fixed_t x, fixed_t y, angle_t angle = 0) {
    mobj_t* mo = P_CreateMobj(x, y, ONFLOORZ, MT_PLAYER, nullptr);
    playeringame[0] = true;
    players[0].mo = mo;
    mo->player = &players[0];
    mo->angle = angle;
    return mo;
  }
  int32_t mover_ = -1;
  // The line events and sounds recorded for the test's scope; no sky, the
  // view at the origin.
  TServiceScope<p_scriptservices_t> scripts_{P_Scripts};
  TServiceScope<p_soundservices_t> sound_{P_Sound};
  TSavedValue<int32_t> sky_{skyflatnum, -1};
  TSavedValue<fixed_t> viewx_{viewposx, 0};
  TSavedValue<fixed_t> viewy_{viewposy, 0};
};

}  // namespace quarn::test
