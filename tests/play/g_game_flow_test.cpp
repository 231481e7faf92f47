// Game flow: pending actions, new games, level end with the completion
// record, world done, reborn, the specials and the consistency check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "level_fixture.h"
#include "mobj_fixture.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_maputl.h"
#include "support/map_writer.h"
#include "support/state_hash.h"
#include "support/test_support.h"
#include "play/p_services.h"
#include "support/service_scope.h"
#include "support/level_lookups.h"

namespace quarn {
namespace {

// Counted by the hooks that SetUp installs; those capture nothing, so the counts live outside the
// fixture and are zeroed before each test.
int32_t intermissions = 0;
int32_t mapstarts = 0;
int32_t pauses = 0;
int32_t resumes = 0;

// The level fixture's data and rooms.
struct LevelData : test::TLevelTest {
  using TLevelTest::BaseLumps;
  using TLevelTest::TwoRooms;
};

// A map of two rooms with the starts of all four players.
std::string MapWad(const std::vector<std::string>& names) {
  // The base lumps go in once, then a whole map for each name, so a test can choose which maps
  // exist and which are missing.
  TWadWriter w;
  for (const auto& [lump, bytes] : LevelData::BaseLumps()) {
    if (bytes.empty())
      w.AddSeparator(lump);
    else
      w.AddString(lump, bytes);
  }
  for (const std::string& name : names) {
    test::TMapWriter m = LevelData::TwoRooms();
    for (int32_t i = 2; i <= 4; ++i) m.Thing(64 * i, 128, i, 90);
    for (const auto& [lump, bytes] : m.Lumps(name)) {
      if (bytes.empty() && lump == name)
        w.AddSeparator(lump);
      else
        w.AddString(lump, bytes);
    }
  }
  TDMemoryStream stream;
  w.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

class GameFlowTest : public test::TMobjTest {
 protected:
  void SetUp() override {
    TMobjTest::SetUp();
    sectors = nullptr;
    numsectors = 0;
    WireLevelLookups();
    // Holds the maps that the tests start from this wad or are clamped to. E1M7 and E3M2 are not
    // in it, which the start command test needs for its refusals.
    folder_.WriteFile("maps.wad", MapWad({"E1M1", "E1M2", "E1M3", "E1M9", "E2M5", "E3M3", "E4M8", "E4M9", "E7M3",
                                          "E9M9", "E0M99"}));
    files_.Add("maps.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    intermissions = mapstarts = pauses = resumes = 0;
    P_Race.QB_IntermissionStart = [] { ++intermissions; };
    P_Scripts.PS_NewMap = [] { ++mapstarts; };
    P_Sound.S_PauseMusic = [] { ++pauses; };
    P_Sound.S_ResumeMusic = [] { ++resumes; };
    gamemode = 2;
    gamestate = GS_DEMOSCREEN;
    gameaction = ga_nothing;
    netgame = false;
    ticdup = 1;
    gametic = 0;
    consoleplayer = 0;
    deathmatch = 0;
    paused = false;
    for (bool& p : playeringame) p = false;
    playeringame[0] = true;
    for (player_t& p : players) p.playerstate = PST_LIVE;
    std::memset(playerticcmds, 0, sizeof(playerticcmds));
    std::memset(consistency, 0, sizeof(consistency));
    // Cleared because a level end does not set next in every case: after map 9 of episode 5 the
    // old value stays, and a left-over one would show.
    levelcompletion = levelcompletion_t();
    G_ResetTicCmdBuilder();
    Take();
  }
  // SetUp puts hooks into these three service tables and TearDown does not take them out itself,
  // so the scopes have to last as long as the fixture.
  TServiceScope<p_raceservices_t> p_race_{P_Race};
  TServiceScope<p_scriptservices_t> p_scripts_{P_Scripts};
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  void TearDown() override {
    netgame = false;
    ticdup = 1;
    // The thinker list is emptied before Z_FreeTags releases the level memory, so that it is not
    // left pointing at freed blocks.
    P_ClearThinkerList();
    Z_FreeTags(ZT_LEVEL, 99);
    W_FreeFileStreams(files_);
    files_.Clear();
    W_ShutDown();
    R_FreeTextureDirectories();
    R_ClearPointInSubSectorGrid();
    PAK_ShutDown();
    TMobjTest::TearDown();
  }

  test::TTempFolder folder_;
  TDStringList files_;
};

TEST_F(GameFlowTest, ExitLevelFillsTheCompletionRecordAndWorldDoneStartsTheNextMap) {
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  ASSERT_EQ(gamestate, GS_LEVEL);
  ASSERT_EQ(mapstarts, 1);
  // Written over the counts of the loaded map, so the record can be seen to come from these
  // globals.
  totalkills = 7;
  totalitems = 3;
  totalsecrets = 2;
  G_ExitLevel();
  EXPECT_EQ(gameaction, ga_completed);
  EXPECT_EQ(intermissions, 0);  // nothing happens before the next tic
  G_Ticker();
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_EQ(gamestate, GS_INTERMISSION);
  EXPECT_FALSE(viewactive);
  EXPECT_EQ(intermissions, 1);

  const levelcompletion_t& r = levelcompletion;
  EXPECT_EQ(sizeof(r), 436u);
  EXPECT_EQ(r.epsd, 0);
  EXPECT_EQ(r.didsecret, 0);
  EXPECT_EQ(r.last, 0);
  // The record counts from 0: episode 1 is 0 and map 1 is 0, so next = 1 means map 2, where world
  // done goes below.
  EXPECT_EQ(r.next, 1);
  EXPECT_EQ(r.maxkills, 7);
  EXPECT_EQ(r.maxitems, 3);
  EXPECT_EQ(r.maxsecret, 2);
  EXPECT_EQ(r.maxfrags, 0);
  EXPECT_EQ(r.pnum, 0);
  EXPECT_EQ(r.plyr[0].in, 1);
  EXPECT_EQ(r.plyr[1].in, 0);
  EXPECT_EQ(r.plyr[3].in, 0);

  G_RequestWorldDone();
  G_Ticker();
  EXPECT_EQ(gamestate, GS_LEVEL);
  EXPECT_EQ(gamemap, 2);
  EXPECT_EQ(gameepisode, 1);
  EXPECT_TRUE(viewactive);
  EXPECT_EQ(mapstarts, 2);
}

TEST_F(GameFlowTest, TheNextMapFollowsTheExitAndTheEpisode) {
  struct Case {
    bool secret;
    // before is put into levelcompletion.next ahead of the exit, to show the cases in which the
    // exit leaves it alone.
    int32_t episode, map, before, next;
  };
  // The last column counts from 0. A secret exit leads to 8, which is map 9. An exit from map 9
  // returns to map 4, 6, 7 or 3 in episodes 1 to 4; in episode 5 next keeps the 4 or 7 it had. In
  // the other cases next equals the number of the map left: leaving map 1 gives 1, which is map 2.
  const Case cases[] = {
      {true, 1, 3, 0, 8},   {true, 2, 9, 0, 8},   {false, 1, 9, 0, 3}, {false, 2, 9, 0, 5},
      {false, 3, 9, 0, 6},  {false, 4, 9, 0, 2},  {false, 5, 9, 4, 4}, {false, 5, 9, 7, 7},
      {false, 1, 1, 0, 1},  {false, 3, 8, 0, 8},
  };
  for (const Case& c : cases) {
    gameepisode = c.episode;
    gamemap = c.map;
    levelcompletion.next = c.before;
    if (c.secret)
      G_ExitLevelSecret();
    else
      G_ExitLevel();
    G_Ticker();
    EXPECT_EQ(levelcompletion.next, c.next) << c.episode << " " << c.map << " secret " << c.secret;
    EXPECT_EQ(levelcompletion.epsd, c.episode - 1);
    EXPECT_EQ(levelcompletion.last, c.map - 1);
  }
}

TEST_F(GameFlowTest, ASecretExitMarksTheConsolePlayerAtWorldDone) {
  G_StartNewGame(sk_medium, 1, 1, 3, 0);
  G_ExitLevelSecret();
  G_Ticker();
  // The record of the level with the secret exit still says 0: the mark is set at world done, so
  // it shows first in the record of map 9.
  EXPECT_EQ(levelcompletion.didsecret, 0);
  G_RequestWorldDone();
  G_Ticker();
  EXPECT_EQ(gamemap, 9);
  G_ExitLevel();
  G_Ticker();
  EXPECT_EQ(levelcompletion.didsecret, 1);
}

TEST_F(GameFlowTest, NewGameClampsItsArguments) {
  struct Case {
    uint8_t mode;
    uint8_t skill;
    int32_t episode, map;
    uint8_t wantskill;
    int32_t wantepisode, wantmap;
  };
  // Skill 7 becomes nightmare, and 0, 0 becomes 1, 1. In mode 2 the episode stops at 4 and the map
  // at 9, so 6, 12 gives 4, 9; in mode 1 episode 4 becomes 3, and in mode 0 episode 7 is kept.
  // E9M9 and E0M99 pass only as pairs: 9, 8 becomes 4, 8 and 1, 99 becomes 1, 9.
  const Case cases[] = {
      {2, 7, 1, 1, sk_nightmare, 1, 1}, {2, 2, 0, 0, 2, 1, 1},   {2, 2, 6, 12, 2, 4, 9},
      {1, 2, 4, 3, 2, 3, 3},            {0, 2, 7, 3, 2, 7, 3},   {2, 2, 9, 9, 2, 9, 9},
      {1, 2, 9, 9, 2, 9, 9},            {2, 2, 0, 99, 2, 0, 99}, {2, 2, 1, 99, 2, 1, 9},
      {2, 2, 9, 8, 2, 4, 8},
  };
  for (const Case& c : cases) {
    gamemode = c.mode;
    G_StartNewGame(c.skill, 1, c.episode, c.map, 0);
    EXPECT_EQ(currentskill, c.wantskill) << int(c.mode) << " " << c.episode << " " << c.map;
    EXPECT_EQ(gameskill, c.wantskill);
    EXPECT_EQ(gameepisode, c.wantepisode) << int(c.mode) << " " << c.episode << " " << c.map;
    EXPECT_EQ(gamemap, c.wantmap) << int(c.mode) << " " << c.episode << " " << c.map;
  }
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
}

TEST_F(GameFlowTest, TheStartCommandsRequestANewGame) {
  struct Case {
    const char* p1;
    const char* p2;
    bool requested;
    int32_t episode, map;
    uint8_t racemode;
    const char* printed;
  };
  // A level can be named as one word, in either case, or as two numbers. The wad has no E1M7 or
  // E3M2, so those print the warning and request nothing.
  const Case cases[] = {
      {"E1M3", "", true, 1, 3, 1, ""},
      {"e2m5", "", true, 2, 5, 1, ""},
      {"2", "5", true, 2, 5, 1, ""},
      {"E1M7", "", false, 0, 0, 0, "I_Warning: G_CmdNewGame(): Can not load map.\r\n"},
      {"3", "2", false, 0, 0, 0, "I_Warning: G_CmdNewGame(): Can not load map.\r\n"},
      {"", "", false, 0, 0, 0, "Please specify the level to play\r\n"},
  };
  for (const Case& c : cases) {
    gameaction = ga_nothing;
    transmissiontype = 1;
    players[0].message.clear();
    Take();
    G_CmdNewGame(c.p1, c.p2);
    EXPECT_EQ(Take(), c.printed) << c.p1 << " " << c.p2;
    EXPECT_EQ(gameaction == ga_newgame, c.requested) << c.p1 << " " << c.p2;
    if (!c.requested) continue;
    EXPECT_EQ(newgamerequest.episode, c.episode);
    EXPECT_EQ(newgamerequest.map, c.map);
    EXPECT_EQ(newgamerequest.racemode, c.racemode);
    EXPECT_EQ(newgamerequest.gearbox, 1);
    EXPECT_EQ(players[0].message, "Changing Level...");
    // The command only files the request; the level changes in this tic.
    G_Ticker();
    EXPECT_EQ(gameepisode, c.episode);
    EXPECT_EQ(gamemap, c.map);
    EXPECT_EQ(gamestate, GS_LEVEL);
  }

  gameaction = ga_nothing;
  // Works without arguments: it asks for E9M9 in race mode 2.
  G_CmdTestMap("", "");
  EXPECT_EQ(gameaction, ga_newgame);
  EXPECT_EQ(newgamerequest.episode, 9);
  EXPECT_EQ(newgamerequest.map, 9);
  EXPECT_EQ(newgamerequest.racemode, 2);
  G_Ticker();
  EXPECT_EQ(racemode, 2);
  EXPECT_EQ(gamemap, 9);
}

TEST_F(GameFlowTest, TestMapWithoutItsLumpWarns) {
  // The streams are closed through the list, so the list is cleared after them. The new wad has
  // only E1M1, which leaves the E9M9 of the test command without a lump.
  W_FreeFileStreams(files_);
  W_ShutDown();
  files_.Clear();
  folder_.WriteFile("one.wad", MapWad({"E1M1"}));
  files_.Add("one.wad");
  W_InitMultipleFiles(files_);
  Take();
  G_CmdTestMap("", "");
  EXPECT_EQ(Take(), "I_Warning: G_CmdNewGame(): Can not load map.\r\n");
  EXPECT_EQ(gameaction, ga_nothing);
}

TEST_F(GameFlowTest, NewGameActionLeavesTheNetworkGameAndTheSwitches) {
  // State of a network game, with a second player and another console player, set up so that the
  // resets checked below have something to undo.
  playeringame[2] = true;
  deathmatch = 2;
  netdemo = true;
  consoleplayer = 1;
  G_RequestNewGame(sk_hard, 1, 1, 2, 1);
  G_Ticker();
  EXPECT_EQ(deathmatch, 0);
  EXPECT_FALSE(netdemo);
  EXPECT_FALSE(playeringame[2]);
  EXPECT_EQ(consoleplayer, 0);
  EXPECT_EQ(currentskill, sk_hard);
  EXPECT_EQ(gamemap, 2);
  EXPECT_EQ(transmissiontype, 1);
  EXPECT_TRUE(usergame);
}

TEST_F(GameFlowTest, ADeadSinglePlayerRestartsTheLevelWithinOneTic) {
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  ASSERT_EQ(mapstarts, 1);
  // The restart is both requested and carried out inside the one ticker call: mapstarts goes from
  // 1 to 2 and no action stays pending.
  players[0].playerstate = PST_REBORN;
  G_Ticker();
  EXPECT_EQ(mapstarts, 2);
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_EQ(gamestate, GS_LEVEL);
}

TEST_F(GameFlowTest, PauseSpecialsToggleAndTwoCancel) {
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  playeringame[1] = true;
  struct Case {
    bool first, second;
    bool paused;
  };
  // From unpaused, one pause command gives paused, and two give paused and then resumed. The first
  // three cases pause once each, which makes 3 pauses, and only the second resumes, which makes 1.
  const Case cases[] = {{true, false, true}, {true, true, false}, {false, true, true}, {false, false, false}};
  for (const Case& c : cases) {
    paused = false;
    // gametic does not move between the cases, so they share one ring entry and the old commands
    // have to be wiped.
    std::memset(playerticcmds, 0, sizeof(playerticcmds));
    const int32_t buf = gametic % BACKUPTICS;
    if (c.first) playerticcmds[0][buf].buttons = BT_SPECIAL | BTS_PAUSE;
    if (c.second) playerticcmds[1][buf].buttons = BT_SPECIAL | BTS_PAUSE;
    G_Ticker();
    EXPECT_EQ(paused, c.paused) << c.first << c.second;
  }
  // Each toggle pauses or resumes the music: the two in one tic do both.
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(resumes, 1);
}

TEST_F(GameFlowTest, SaveSpecialsSetTheSlotAndTheAction) {
  TServiceScope<p_programservices_t> p_program_scope(P_Program);
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  // static, so that the hook can reach it without a capture; set again below because a static
  // keeps its value when the test is repeated.
  static int32_t saves = 0;
  saves = 0;
  P_Program.G_DoSaveGameSlot = [] { ++saves; };
  savedescription.clear();
  // The button byte holds the special bit, the save code and, from BTS_SAVESHIFT up, the slot,
  // here 5.
  playerticcmds[0][0].buttons = BT_SPECIAL | BTS_SAVEGAME | (5 << BTS_SAVESHIFT);
  G_Ticker();
  EXPECT_EQ(savegameslot, 5);
  EXPECT_EQ(savedescription, "NET GAME");
  EXPECT_EQ(gameaction, ga_savegame);  // performed at the start of the next tic
  // Ring entry 1 holds no command, so this tic performs the pending save without asking for
  // another.
  gametic = 1;
  G_Ticker();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_TRUE(slotsavedue);  // the stand-in did not write it
  slotsavedue = false;

  // A console save is written only by the node that typed it.
  playerticcmds[0][2].commands = 1;
  gametic = 2;
  G_Ticker();
  EXPECT_TRUE(consolesavedue);
  EXPECT_EQ(gameaction, ga_savegame);
  consolesavedue = false;
  gameaction = ga_nothing;
  // The same command from player 0 now comes from another node, so it must not start a save here.
  consoleplayer = 1;
  playeringame[1] = true;
  playerticcmds[0][3].commands = 1;
  gametic = 3;
  G_Ticker();
  EXPECT_FALSE(consolesavedue);
  EXPECT_EQ(gameaction, ga_nothing);
  consoleplayer = 0;
  playeringame[1] = false;
}

TEST_F(GameFlowTest, TheConsistencyCheckRunsOnTheTicsOfTicdup) {
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  netgame = true;
  ticdup = 2;
  // gametic 26 reads buffer 13 mod 12 = 1.
  gametic = 26;
  consistency[0][1] = 7;
  playerticcmds[0][1].consistency = 5;
  try {
    G_Ticker();
    ADD_FAILURE() << "no consistency failure";
  } catch (const TFatalError& e) {
    // The first number came with the player's command, the second is the one stored here for that
    // tic.
    EXPECT_EQ(e.Message(), "G_Ticker(): consistency failure (5 should be 7)");
  }
  // Odd tics are not checked.
  gametic = 27;
  // 27 / 2 is 13 again, so the mismatched pair in entry 1 is still there and goes unnoticed, as 27
  // is not a multiple of ticdup.
  G_Ticker();
  // Up to tic 12 the values are only stored.
  gametic = 10;
  // 10 / 2 gives entry 5. 99 against 1 would fail a check; instead this tic replaces the 99 with
  // its own value.
  consistency[0][5] = 99;
  playerticcmds[0][5].consistency = 1;
  G_Ticker();
  EXPECT_NE(consistency[0][5], 99);
  // Matching values pass and the next value is stored.
  gametic = 40;
  // 40 / 2 = 20, and 20 mod 12 = 8.
  consistency[0][8] = 1234;
  playerticcmds[0][8].consistency = 1234;
  G_Ticker();
  netgame = false;
}

TEST_F(GameFlowTest, TurboIsReported) {
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  playeringame[1] = true;
  gametic = 32;  // (32 >> 5) & 3 = 1: slot 1 is checked
  playerticcmds[1][32 % BACKUPTICS].forwardmove = 51;
  G_Ticker();
  // The slot that is checked changes every 32 tics, and the message goes to the console player
  // although slot 1 caused it.
  EXPECT_EQ(players[0].message, "Indigo is turbo!");
}

TEST_F(GameFlowTest, SaveCommandNeedsAGameAndAName) {
  usergame = false;
  Take();
  G_CmdSaveGame("1", "");
  EXPECT_EQ(Take(), "You can't save if you aren't playing!\r\n");
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  Take();
  G_CmdSaveGame("", "");
  EXPECT_EQ(Take(), "Usage: savegame [slot(integer)] [description(string)]");
  typedconsolesaves.clear();
  sentconsolesaves.clear();
  // With no description the name serves as both, as the first sent entry shows below.
  G_CmdSaveGame("race1", "");
  EXPECT_EQ(savegamename, "race1");
  EXPECT_TRUE(sendconsolesave);
  G_CmdSaveGame("race2", "before the last lap");
  ticcmd_t cmd;
  // Building the command moves both saves from the typed list to the sent one and drops the send
  // flag; a single commands value of 1 stands for the two.
  G_MakeTicCmd(cmd);
  EXPECT_EQ(cmd.commands, 1);
  EXPECT_FALSE(sendconsolesave);
  // Both travel with the command, each with its own name and description.
  ASSERT_EQ(sentconsolesaves.size(), 2u);
  EXPECT_EQ(sentconsolesaves[0].name, "race1");
  EXPECT_EQ(sentconsolesaves[0].description, "race1");
  EXPECT_EQ(sentconsolesaves[1].name, "race2");
  EXPECT_EQ(sentconsolesaves[1].description, "before the last lap");
  EXPECT_TRUE(typedconsolesaves.empty());
  sentconsolesaves.clear();
}

TEST_F(GameFlowTest, ALevelWithoutAStartForAPlayerDropsToTheTitlePages) {
  TServiceScope<p_programservices_t> p_program_scope(P_Program);
  static int32_t titles = 0;
  titles = 0;
  P_Program.D_StartTitleSequence = [] { ++titles; };
  // Player 2 is in the game, but the map built below has no start for that player.
  playeringame[1] = true;
  W_FreeFileStreams(files_);
  W_ShutDown();
  files_.Clear();
  TWadWriter w;
  for (const auto& [lump, bytes] : LevelData::BaseLumps()) {
    if (bytes.empty())
      w.AddSeparator(lump);
    else
      w.AddString(lump, bytes);
  }
  test::TMapWriter m = LevelData::TwoRooms();  // the start of player 1 only
  for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
    if (bytes.empty() && lump == "E1M1")
      w.AddSeparator(lump);
    else
      w.AddString(lump, bytes);
  }
  ASSERT_TRUE(w.SaveToFile("nostart.wad"));
  files_.Add("nostart.wad");
  W_InitMultipleFiles(files_);
  R_InitData();
  G_StartNewGame(sk_medium, 1, 1, 1, 0);  // returns: the action is not left pending
  EXPECT_EQ(gamestate, GS_DEMOSCREEN);
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_EQ(titles, 1);

  // A network game stays in the level: the player without a start is
  // reborn at the map's start in the first tic.
  netgame = true;
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  EXPECT_EQ(gamestate, GS_LEVEL);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(players[1].mo, nullptr);
  G_Ticker();
  ASSERT_NE(players[1].mo, nullptr);
  // The map's only start is that of player 1, so the reborn player appears at the same x.
  EXPECT_EQ(players[1].mo->x, players[0].mo->x);
  EXPECT_EQ(players[1].playerstate, PST_LIVE);
  netgame = false;
}

TEST_F(GameFlowTest, TwoIdenticalRunsGiveIdenticalStateHashesTicByTic) {
  // The actors draw random numbers, look for players, move, count and spawn further actors, so
  // that state left out of the reset has many ways to show in a hash.
  Actordef(
      "ACTOR Wanderer\n{\n  Radius 8\n  Height 16\n  Speed 4\n  +FLOATBOB\n  States\n  {\n  Spawn:\n"
      "    TNT1 A 3 TraceNearestPlayer(200, 20)\n"
      "    TNT1 B 2 Jump(96, 2)\n"
      "    TNT1 C 1 AddCustomParam(steps, 1)\n"
      "    TNT1 D 4 SpawnItemEx(Spark, 8, 0, 0, 1, 0, 0, RANDOM(0, 90), 0, 128)\n"
      "    TNT1 E 1 ThrustZ(FRANDOM(0, 1))\n"
      "    Loop\n  }\n}\n"
      "ACTOR Spark\n{\n  Radius 2\n  Height 2\n  States\n  {\n  Spawn:\n"
      "    TNT1 A 2 FadeOut(0.2)\n    Loop\n  }\n}\n");
  playeringame[1] = true;
  // Each run starts as a fresh program would: keys and the check stamp
  // from their first values.
  auto run = [&] {
    mobjkeycounter = 1;
    checkcount = 0;
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    for (int32_t i = 0; i < 10; ++i)
      P_CreateMobj((40 + 20 * i) * FRACUNIT, (40 + 17 * i) * FRACUNIT, ONFLOORZ, Type("Wanderer"), nullptr);
    std::vector<uint32_t> hashes;
    for (gametic = 0; gametic < 140; ++gametic) {
      // The ring entry is written before its tic in both runs, so commands left by the first run
      // are not read by the second.
      playerticcmds[0][gametic % BACKUPTICS].forwardmove = static_cast<int8_t>(gametic % 50);
      G_Ticker();
      hashes.push_back(test::StateHash());
    }
    return hashes;
  };
  const std::vector<uint32_t> first = run();
  const std::vector<uint32_t> second = run();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tic " << i;
  // The level changes from tic to tic, so the hashes do.
  int32_t changes = 0;
  // Adds 1 for each tic whose hash differs from the one before, out of 139 pairs; more than 100
  // have to, so a hash that hardly moves cannot pass.
  for (size_t i = 1; i < first.size(); ++i) changes += first[i] != first[i - 1];
  EXPECT_GT(changes, 100);
  // A different draw makes a different run.
  mobjkeycounter = 1;
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  P_Random();
  for (int32_t i = 0; i < 10; ++i)
    P_CreateMobj((40 + 20 * i) * FRACUNIT, (40 + 17 * i) * FRACUNIT, ONFLOORZ, Type("Wanderer"), nullptr);
  gametic = 0;
  G_Ticker();
  EXPECT_NE(test::StateHash(), first[0]);
}

}  // namespace
}  // namespace quarn
