#pragma once
// A race on a track: the definition tables as the start-up builds them, the
// system pak of the build (the racing thing types), and either the project's
// generated tracks (the container converted once per test program) or a
// fixture map; the racing game wired into play as the program wires it. The
// large-table random step is fixed, as demo playback fixes it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/w_pak.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/p_user.h"
#include "platform/sys_process.h"
#include "play/level_fixture.h"
#include "racing/quarn_actions.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_driver.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"
#include "racing/quarn_xlat_wad.h"
#include "support/race_services.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "play/p_services.h"
#include "support/pak_builder.h"
#include "support/service_scope.h"
#include "support/actor_services.h"

namespace quarn::test {

class TRaceTest : public TLevelTest {
 public:
  // The converted tracks of the project's container, made once.
  static const std::string& TracksWad() {
    static const std::string bytes = [] {
      TTempFolder folder;
      int32_t code = -1;
      const int32_t pid = Sys_StartProcess({BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"},
                                           folder.Path(), folder.Path() + "/legacydata.out");
      if (pid <= 0 || !Sys_WaitProcess(pid, 120000, code) || code != 0) return std::string();
      TDMemoryStream stream;
      QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
      return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    }();
    return bytes;
  }
  static std::string PakFile() { return SystemPakFile(); }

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
    QB_BindRaceActions();
    M_ResetRandom();
    sysrndstep = 17;

    WireRaceLoop();
    P_Race.QB_RaceDriverName = QB_RaceDriverName;
    P_Renderer.R_FlatTranslatedLump = R_FlatTranslatedLump;

    gamestate = GS_LEVEL;
    currentskill = 2;
    deathmatch = 0;
    netgame = false;
    demoplayback = demorecording = false;
    consoleplayer = 0;
    for (bool& p : playeringame) p = false;
    playeringame[0] = true;
    for (player_t& p : players) p = player_t();
    printplayerpath = false;
    numlaps = 2;
    racecartype = 0;
    f1car = 3;
    ncar = 25;
    anycar = 0;
    pilotname = "Tester";
    QB_InitRaceSetup(RM_SINGLERACE, TR_AUTOMATIC);
    raceinfo = raceinfo_t();
    racepath = nullptr;
    numracepath = 0;
  }
  void TearDown() override {
    P_ClearThinkerList();
    racepath = nullptr;
    numracepath = 0;
    raceinfo = raceinfo_t();
    for (player_t& p : players) p = player_t();
    for (bool& p : playeringame) p = false;
    TLevelTest::TearDown();
    PAK_ShutDown();
    MObj_ShutDown();
    SC_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
  }

  // Mounts the files (written before) with the system pak and the packs
  // given after it, and reads their definitions as the start-up does.
  void MountWithPak(const std::vector<std::string>& files, bool pak = true,
                    const std::vector<std::string>& packs = {}) {
    PAK_ShutDown();
    PAK_InitFileSystem();
    if (pak) {
      ASSERT_TRUE(PAK_AddFile(PakFile()));
    }
    for (const std::string& p : packs) ASSERT_TRUE(PAK_AddFile(p));
    Mount(files);
    SC_ParseActordefLumps();
  }
  // A fixture track: the map as E1M1 in map.wad, the lumps given after its
  // own, with the system pak and, when given, the text of its path in a pack.
  void MountTrackMap(const TMapWriter& m, const lumplist_t& more = {}, const std::string& pathtext = "") {
    lumplist_t lumps = m.Lumps("E1M1");
    lumps.insert(lumps.end(), more.begin(), more.end());
    WriteWad("map.wad", lumps);
    std::vector<std::string> packs;
    if (!pathtext.empty()) {
      folder_.WriteFile("path.pak", PackOfEntries({{"E1M1_PATH.txt", pathtext}}));
      packs.push_back("path.pak");
    }
    MountWithPak({"map.wad"}, true, packs);
  }
  // The generated tracks with the pak.
  void MountTracks(bool pak = true) {
    ASSERT_FALSE(TracksWad().empty());
    std::ofstream("tracks.wad", std::ios::binary).write(TracksWad().data(),
                                                         static_cast<std::streamsize>(TracksWad().size()));
    MountWithPak({"tracks.wad"}, pak);
  }


 public:
  // One play tic.
  static void Tic() { P_PlayTic(); }
  static std::vector<mobj_t*> Cars() {
    std::vector<mobj_t*> cars;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->carinfo >= 0)
        cars.push_back(reinterpret_cast<mobj_t*>(t));
    return cars;
  }
  static int32_t CountType(int32_t ednum) {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->info->zethednum == ednum) ++n;
    return n;
  }

 protected:
  // The racing game wired into play for the test's scope (the renderer's
  // services go back with the level test's).
  TServiceScope<p_raceservices_t> race_{P_Race};
};

}  // namespace quarn::test
