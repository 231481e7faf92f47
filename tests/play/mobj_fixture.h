#pragma once
// A running level for the map-object tests: the definition tables as the
// start-up builds them (ACTORDEF text parsed on request), and a level of
// three sectors held in the test: x < 0 is sector 1, whose 3D floor is
// control sector 2 (floor 64, ceiling 96); x >= 0 is sector 0 (floor 0,
// ceiling 256). No lines and no blockmap: objects stand where they are
// put. Sound starts and the map and world variables are recorded here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_states.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_mobjkeys.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "definitions/sc_services.h"
#include "play/p_services.h"
#include "support/map_level.h"
#include "support/service_scope.h"
#include "support/actor_services.h"

namespace quarn::test {

struct soundstart_t {
  const mobj_t* origin;
  int32_t sound;
};

class TMobjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Printed().clear();
    OutputHook = [](const std::string& text) { Printed() += text; };
    M_InitTables();
    Z_Init();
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
    M_ResetRandom();

    // No lines and no blockmap (a level loaded before is gone with the zone).
    level_.Sector(0, 256);
    level_.Sector(0, 256).midsec = 2;
    level_.Sector(64, 96);
    level_.SubSector(0);
    level_.SubSector(1);
    level_.Publish();
    P_Renderer.R_PointInSubSector = [](fixed_t x, fixed_t) { return x < 0 ? &subsectors[1] : &subsectors[0]; };
    P_ClearThinkerList();
    P_ClearMapObjectStarts();
    leveltime = 0;

    Sounds().clear();
    P_Sound.S_StartSound = [](mobj_t* origin, int32_t sound) { Sounds().push_back({origin, sound}); };
    P_Sound.S_GetSoundNumForName = S_GetSoundNumForName;
    Vars().clear();
    SC_Scripts.GetMapString = [](const std::string& n) { return Vars()["m:" + n]; };
    SC_Scripts.GetMapInteger = [](const std::string& n) { return static_cast<int32_t>(TextToIntDef(Vars()["m:" + n], 0)); };
    SC_Scripts.GetMapFloat = [](const std::string& n) { return static_cast<float>(TextToFloat(Vars()["m:" + n])); };
    SC_Scripts.GetWorldString = [](const std::string& n) { return Vars()["w:" + n]; };
    SC_Scripts.GetWorldInteger = [](const std::string& n) {
      return static_cast<int32_t>(TextToIntDef(Vars()["w:" + n], 0));
    };
    SC_Scripts.GetWorldFloat = [](const std::string& n) { return static_cast<float>(TextToFloat(Vars()["w:" + n])); };
    SC_Scripts.SetMapString = [](const std::string& n, const std::string& v) { Vars()["m:" + n] = v; };
    SC_Scripts.SetMapInteger = [](const std::string& n, int32_t v) { Vars()["m:" + n] = IntToText(v); };
    SC_Scripts.SetMapFloat = [](const std::string& n, float v) { Vars()["m:" + n] = FloatToDotText(v); };
    SC_Scripts.SetWorldString = [](const std::string& n, const std::string& v) { Vars()["w:" + n] = v; };
    SC_Scripts.SetWorldInteger = [](const std::string& n, int32_t v) { Vars()["w:" + n] = IntToText(v); };
    SC_Scripts.SetWorldFloat = [](const std::string& n, float v) { Vars()["w:" + n] = FloatToDotText(v); };

    gamestate = GS_LEVEL;
    currentskill = sk_medium;
    deathmatch = 0;
    netgame = false;
    demoplayback = demorecording = false;
    consoleplayer = 0;
    for (bool& p : playeringame) p = false;
    for (player_t& p : players) p = player_t();
    Take();
  }

  void TearDown() override {
    P_ClearThinkerList();
    Z_FreeTags(ZT_LEVEL, 99);
    for (player_t& p : players) p = player_t();
    for (bool& p : playeringame) p = false;
    MObj_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
    Z_ShutDown();
    OutputHook = nullptr;
  }

  static std::string& Printed() {
    static std::string text;
    return text;
  }
  std::string Take() {
    std::string t;
    t.swap(Printed());
    return t;
  }
  static std::vector<soundstart_t>& Sounds() {
    static std::vector<soundstart_t> list;
    return list;
  }
  static std::map<std::string, std::string>& Vars() {
    static std::map<std::string, std::string> vars;
    return vars;
  }

  void Actordef(const std::string& text) {
    SC_ParseActordefLump(text);
  }
  static int32_t Type(const std::string& name) {
    const int32_t t = Info_GetMobjNumForName(name);
    EXPECT_GE(t, 0) << name;
    return t;
  }
  // The object of the named type at (x, y) on the floor.
  mobj_t* Spawn(const std::string& name, fixed_t x = 0, fixed_t y = 0, fixed_t z = ONFLOORZ) {
    return P_CreateMobj(x, y, z, Type(name), nullptr);
  }
  static int32_t StateOf(const mobj_t* mo) { return P_MobjStateNum(mo); }
  // The state of the type's label.
  static int32_t Label(const std::string& type, const std::string& label) {
    return SC_GetStateFromLabel(Info_GetMobjNumForName(type), label);
  }
  static int32_t CountMobjs() {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj) ++n;
    return n;
  }
  // One pass of the thinker list, as one play tic runs it.
  static void Tic() {
    P_RunThinkerList();
    ++leveltime;
  }

  // The services the tests fill, put back at the test's end; the level's
  // arrays likewise.
  TServiceScope<p_rendererservices_t> renderer_{P_Renderer};
  TServiceScope<p_soundservices_t> sound_{P_Sound};
  TServiceScope<sc_scriptservices_t> scripts_{SC_Scripts};
  TMapLevel level_;
};

}  // namespace quarn::test
