// Savegames: save, load and save again give the same bytes; a loaded game
// plays on in step with the game that was never saved; the header's edge
// cases and the file names; damaged savegames are refused with a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_net.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_lights.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_plats.h"
#include "play/p_saveg.h"
#include "play/p_scroll.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "spec_fixture.h"
#include "support/state_hash.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

// Rooms in a row, 256 wide, each joined to the next by a two-sided line;
// every room's north wall carries the room's tag so that the tests can
// start the movers of a room through it.
struct room_t {
  int32_t floor, ceiling, special, tag;
};
const room_t kRooms[] = {
    {0, 128, 0, 0},   // 0 the start, two players
    {0, 128, 0, 1},   // 1 a crusher
    {0, 128, 0, 2},   // 2 a crusher stopped in stasis
    {0, 0, 0, 3},     // 3 a door
    {32, 128, 0, 4},  // 4 a floor mover
    {32, 128, 0, 5},  // 5 a perpetual platform
    {32, 128, 0, 6},  // 6 a platform stopped
    {0, 128, 1, 0},   // 7 a light flash
    {0, 128, 2, 0},   // 8 a strobe
    {0, 128, 8, 0},   // 9 a glowing light
    {0, 128, 17, 0},  // 10 a fire flicker
    {0, 128, 0, 7},   // 11 friction and wind
};
constexpr int32_t NUMROOMS = static_cast<int32_t>(std::size(kRooms));

test::TMapWriter EveryThinkerMap() {
  test::TMapWriter m;
  std::vector<int32_t> secs, top, bottom;
  for (const room_t& r : kRooms) secs.push_back(m.Sector(r.floor, r.ceiling, r.special, r.tag));
  for (int32_t i = 0; i <= NUMROOMS; ++i) {
    top.push_back(m.Vertex(i * 256, 256));
    bottom.push_back(m.Vertex(i * 256, 0));
  }
  m.lines.push_back({bottom[0], top[0], 1, 255, 0, m.Side(secs[0]), -1});  // a scrolling wall
  for (int32_t i = 1; i < NUMROOMS; ++i) m.TwoSided(top[i], bottom[i], secs[i - 1], secs[i]);
  m.Wall(top[NUMROOMS], bottom[NUMROOMS], secs[NUMROOMS - 1]);
  for (int32_t i = 0; i < NUMROOMS; ++i) {
    m.lines.push_back({top[i], top[i + 1], 1, 0, kRooms[i].tag, m.Side(secs[i]), -1});
    // The last room's south wall sets its friction; a wind line joins it.
    const int32_t special = i == NUMROOMS - 1 ? 223 : 0;
    m.lines.push_back({bottom[i + 1], bottom[i], 1, special, kRooms[i].tag, m.Side(secs[i]), -1});
  }
  m.lines[m.lines.size() - 2].special = 224;  // the last room's north wall: wind
  m.Thing(64, 64, 1, 90);
  m.Thing(64, 192, 2, 90);
  m.Thing(160, 128, 3100, 0);
  return m;
}

// The north wall of a room (its tag's trigger).
line_t* NorthWall(int32_t room) { return &lines[NUMROOMS + 1 + 2 * room]; }

// The scripted commands: turns, moves, buttons, looks and jumps.
ticcmd_t Scripted(int32_t t) {
  ticcmd_t c;
  c.forwardmove = static_cast<int8_t>((t / 40) % 2 == 0 ? 25 : -25);
  c.sidemove = static_cast<int8_t>((t % 7) - 3);
  c.angleturn = static_cast<int16_t>((t / 60) % 2 == 0 ? 320 : -320);
  c.buttons = static_cast<uint8_t>(t % 17 == 0 ? 2 : 0);
  c.lookupdown = static_cast<uint8_t>(t % 11);
  c.jump = static_cast<uint8_t>(t % 45 == 0 ? 1 : 0);
  return c;
}

std::map<think_t, int32_t> CountThinkers() {
  std::map<think_t, int32_t> n;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n[t->function]++;
  return n;
}

class SaveGameTest : public test::TSpecialTest {
 protected:
  void SetUp() override {
    TSpecialTest::SetUp();
    P_Renderer.R_FindFlatNumForName = R_FindFlatNumForName;
    P_Renderer.R_FlatNameForNum = [](int32_t flat) {
      return flat >= 0 && flat < static_cast<int32_t>(flats.size()) ? char8tostring(flats[flat].name)
                                                                     : std::string("-");
    };
    P_Renderer.R_TextureNameForNum = [](int32_t texture) { return char8tostring(R_TextureNameForNum(texture)); };
    gamemode = 2;
    gamestate = GS_DEMOSCREEN;
    netgame = false;
    ticdup = 1;
    gametic = 0;
    consoleplayer = displayplayer = 0;
    paused = false;
    for (bool& p : playeringame) p = false;
    playeringame[0] = playeringame[1] = true;
    std::memset(playerticcmds, 0, sizeof(playerticcmds));
    std::memset(consistency, 0, sizeof(consistency));
    G_ResetTicCmdBuilder();
    test::lumplist_t l = SpecialLumps();
    for (const auto& lump : EveryThinkerMap().Lumps("E1M1")) l.push_back(lump);
    WriteWad("spec.wad", l);
    files_.Add("spec.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    P_InitSwitchList();
    P_InitPicAnims();
  }
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  void TearDown() override {
    gamestate = GS_DEMOSCREEN;
    for (bool& p : playeringame) p = false;
    playeringame[0] = true;
    P_ClearThinkerList();
    Z_FreeTags(ZT_LEVEL, 99);
    TSpecialTest::TearDown();
  }

  // Starts the level and every kind of special thinker, runs some tics.
  void StartEverything() {
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    ASSERT_EQ(gamestate, GS_LEVEL);
    ASSERT_TRUE(P_StartCeilingMover(NorthWall(1), CK_CRUSHANDRAISE));
    ASSERT_TRUE(P_StartCeilingMover(NorthWall(2), CK_CRUSHANDRAISE));
    ASSERT_TRUE(P_StartDoor(NorthWall(3), DK_NORMAL));
    ASSERT_TRUE(P_StartFloorMover(NorthWall(4), FK_LOWERFLOORTOLOWEST));
    ASSERT_TRUE(P_StartPlatform(NorthWall(5), PK_PERPETUALRAISE, 0));
    ASSERT_TRUE(P_StartPlatform(NorthWall(6), PK_PERPETUALRAISE, 0));
    Run(0, 8);
    ASSERT_TRUE(P_StopCrushers(NorthWall(2)));
    ASSERT_TRUE(P_StopPlatforms(NorthWall(6)));
    P_SetMobjCustomParam(players[0].mo, "first", 1);
    P_SetMobjCustomParam(players[0].mo, "second", -2);
    P_SetMobjCustomParam(players[0].mo, "third", 3);
    Run(8, 4);
  }

  // Tics from..from+n-1 with the scripted commands for both players.
  void Run(int32_t from, int32_t n, std::vector<uint32_t>* hashes = nullptr) {
    for (int32_t t = from; t < from + n; ++t) {
      playerticcmds[0][gametic % BACKUPTICS] = Scripted(t);
      playerticcmds[1][gametic % BACKUPTICS] = Scripted(t + 5);
      G_Ticker();
      ++gametic;
      if (hashes != nullptr) hashes->push_back(test::StateHash());
    }
  }

  // The counters that the file does not hold, as a test must put them back
  // for two runs to hash alike.
  struct counters_t {
    uint32_t key;
    int32_t check, prnd, extrnd, rnd, sysrnd;
  };
  static counters_t Counters() { return {mobjkeycounter, checkcount, prndindex, extrndindex, rndindex, sysrndindex}; }
  static void Restore(const counters_t& c) {
    mobjkeycounter = c.key;
    checkcount = c.check;
    prndindex = c.prnd;
    extrndindex = c.extrnd;
    rndindex = c.rnd;
    sysrndindex = c.sysrnd;
  }

  // Offsets of the sections in a savegame of the running level.
  struct layout_t {
    size_t world, thinkers, specials, scripts, end;
  };
  static layout_t Layout(const std::vector<uint8_t>& b) {
    layout_t l{};
    size_t p = SAVEHEADERSIZE;
    for (int32_t i = 0; i < MAXPLAYERS; ++i) p += playeringame[i] ? SAVEPLAYERSIZE : 0;
    l.world = p;
    p += 16;
    for (int32_t i = 0; i < numsectors; ++i) {
      p += 98;
      int32_t count;
      std::memcpy(&count, &b[p], 4);
      p += 4 + 4 * static_cast<size_t>(count);
    }
    for (int32_t i = 0; i < numlines; ++i)
      p += 10 + (lines[i].sidenum[0] >= 0 ? 32 : 0) + (lines[i].sidenum[1] >= 0 ? 32 : 0);
    l.thinkers = p;
    while (b[p] == 1) {
      int32_t params;
      std::memcpy(&params, &b[p + 1 + 216], 4);
      p += 1 + SAVEMOBJSIZE;
      bool more = params != 0;
      while (more) {
        more = b[p + 72] != 0;
        p += SAVECUSTOMPARAMSIZE;
      }
    }
    l.specials = ++p;
    while (b[p] != tc_endspecials) p += 1 + static_cast<size_t>(savespecialsizes[b[p]]);
    l.scripts = ++p;
    l.end = b.size() - 1;
    return l;
  }
};

TEST_F(SaveGameTest, SaveLoadSaveGivesTheSameBytesWithEveryThinkerClass) {
  StartEverything();
  // 3D floor and slope values and affectees travel with the sectors.
  sectors[9].midsec = 10;
  sectors[9].midline = 3;
  sectors[9].floorplane = {0.25f, -0.5f, 16.0f, 1.0f};
  sectors[4].affecteecount = 2;
  sectors[4].affectees = static_cast<int32_t*>(Z_Malloc(8, ZT_LEVEL, nullptr));
  sectors[4].affectees[0] = 5;
  sectors[4].affectees[1] = 6;
  sides[0].textureoffset = 7 * FRACUNIT;
  const std::map<think_t, int32_t> before = CountThinkers();
  for (think_t f : {P_CeilingThink, P_DoorThink, P_FloorMoverThink, P_PlatformThink, P_LightBlinkThink,
                    P_StrobeThink, P_GlowThink, P_ScrollerThink, P_FrictionThinker, P_PusherThinker,
                    P_FireFlickerThink, static_cast<think_t>(nullptr)}) {
    EXPECT_GT(before.count(f), 0u);
  }
  EXPECT_EQ(before.at(nullptr), 2);  // the stopped crusher and platform

  const std::vector<uint8_t> first = P_BuildSaveGame("every thinker");
  ASSERT_TRUE(G_LoadGameBytes(first, "first")) << Take();
  EXPECT_EQ(CountThinkers(), before);
  EXPECT_EQ(sectors[9].midsec, 10);
  EXPECT_EQ(sectors[4].affecteecount, 2);
  EXPECT_EQ(sectors[4].affectees[1], 6);
  EXPECT_EQ(sides[0].textureoffset, 7 * FRACUNIT);
  ASSERT_NE(players[0].mo, nullptr);
  ASSERT_NE(players[1].mo, nullptr);
  EXPECT_EQ(players[1].mo->player, &players[1]);
  // The parameters keep their order.
  std::vector<std::string> names;
  for (const mobjcustomparam_t* p = players[0].mo->customparams; p != nullptr; p = p->next)
    names.push_back(P_CustomParamNameText(*p));
  EXPECT_EQ(names, (std::vector<std::string>{"THIRD", "SECOND", "FIRST"}));
  // The stopped movers stay stopped and in their tables.
  EXPECT_EQ(static_cast<ceilingmover_t*>(sectors[2].ceilingdata)->thinker.function, nullptr);
  EXPECT_EQ(static_cast<platform_t*>(sectors[6].floordata)->thinker.function, nullptr);
  EXPECT_TRUE(P_StartCeilingMover(NorthWall(2), CK_CRUSHANDRAISE));  // it wakes from the table

  P_StopCrushers(NorthWall(2));
  const std::vector<uint8_t> second = P_BuildSaveGame("every thinker");
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second);
}

TEST_F(SaveGameTest, ALoadedGamePlaysOnInStepWithTheGameThatWentOn) {
  StartEverything();
  const std::vector<uint8_t> saved = P_BuildSaveGame("mid race");
  const counters_t counters = Counters();
  const int32_t savedtic = gametic;
  std::vector<uint32_t> wenton;
  Run(12, 150, &wenton);

  gametic = savedtic;
  ASSERT_TRUE(G_LoadGameBytes(saved, "mid race")) << Take();
  Restore(counters);
  std::vector<uint32_t> loaded;
  Run(12, 150, &loaded);
  for (size_t t = 0; t < wenton.size(); ++t) ASSERT_EQ(loaded[t], wenton[t]) << "tic " << t;
}

TEST_F(SaveGameTest, HeaderFields) {
  G_StartNewGame(sk_hard, 1, 1, 1, 1);
  leveltime = 0x123456;
  racetime = 0x000102;
  const std::vector<uint8_t> b = P_BuildSaveGame("a description of thirty chars");
  EXPECT_EQ(std::string(b.begin(), b.begin() + 24), "a description of thirty ");
  EXPECT_EQ(std::string(b.begin() + 24, b.begin() + 40), "version 205     ");
  const std::vector<uint8_t> fields(b.begin() + 40, b.begin() + SAVEHEADERSIZE);
  EXPECT_EQ(fields, (std::vector<uint8_t>{sk_hard, 1, 1, 1, 1, 1, 0, 0, 1, 0x12, 0x34, 0x56, 0x00, 0x01, 0x02}));
  EXPECT_EQ(b.back(), SAVEGAMEEND);

  // "version 204" loads like 205 and saves as 205.
  std::vector<uint8_t> old = b;
  old[24 + 10] = '4';
  ASSERT_TRUE(G_LoadGameBytes(old, "old")) << Take();
  EXPECT_EQ(leveltime, 0x123456);
  EXPECT_EQ(racetime, 0x102);
  EXPECT_EQ(currentskill, sk_hard);
  EXPECT_EQ(gearbox, 1);
  EXPECT_TRUE(P_BuildSaveGame("a description of thirty chars") == b);
}

TEST_F(SaveGameTest, FileNames) {
  struct Case {
    const char* text;
    std::string want;
  };
  const Case cases[] = {
      {"3", G_SlotFileName(3)}, {"7", G_SlotFileName(7)}, {"8", "8.sav"},
      {"race1", "race1.sav"},   {"race1.SAV", "race1.SAV"}, {"race1.sav", "race1.sav"},
      {"12", "12.sav"},         {"a.savx", "a.savx.sav"},
  };
  for (const Case& c : cases) EXPECT_EQ(G_SaveGameFileName(c.text), c.want) << c.text;
  EXPECT_NE(G_SlotFileName(3).find("gamesav3.sav"), std::string::npos);
}

TEST_F(SaveGameTest, TheConsoleNameIsSavedAndLoadedAndAMissingFileWarns) {
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  Run(0, 5);
  savegameslot = 8;
  savegamename = "race1";
  savedescription = "console";
  G_DoSaveGameSlot();
  ASSERT_TRUE(std::ifstream("race1.sav").good());
  EXPECT_EQ(players[consoleplayer].message, "game saved.");
  std::string description;
  ASSERT_TRUE(P_ReadSaveGameDescription("race1.sav", description));
  EXPECT_EQ(description, "console");

  const int32_t time = leveltime;
  Run(5, 5);
  loadgamename = "race1";
  G_DoLoadGame();
  EXPECT_EQ(leveltime, time);

  Take();
  loadgamename = "nothere";
  G_DoLoadGame();
  EXPECT_NE(Take().find("Can not open nothere.sav"), std::string::npos);
  EXPECT_EQ(gamestate, GS_LEVEL);
  EXPECT_EQ(leveltime, time);
}

// Damaged savegames. Faults the file alone shows leave the running game as
// it was; faults that need the started level drop to the title pages.
TEST_F(SaveGameTest, DamagedSavegamesAreRefusedWithAWarning) {
  StartEverything();
  const std::vector<uint8_t> good = P_BuildSaveGame("good");
  const layout_t at = Layout(good);
  ASSERT_EQ(good[at.thinkers], 1);
  ASSERT_EQ(at.end, good.size() - 1);

  auto put32 = [](std::vector<uint8_t>& b, size_t p, int32_t v) { std::memcpy(&b[p], &v, 4); };
  const size_t mobj = at.thinkers + 1;
  // The first special is the scroller the level spawned; find a mover.
  size_t mover = at.specials;
  while (good[mover] != tc_ceiling) mover += 1 + static_cast<size_t>(savespecialsizes[good[mover]]);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool untouched;
    const char* message;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, bool untouched, const char* message, auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    cases.push_back({what, b, untouched, message});
  };
  edit("wrong version", true, "unsupported version: version 199", [](auto& b) { std::memcpy(&b[24], "version 199", 11); });
  edit("bad version text", true, "unsupported version", [](auto& b) { std::memcpy(&b[24], "VERSION 205", 11); });
  edit("no player", true, "no player", [](auto& b) { std::memset(&b[44], 0, 4); });
  edit("player state 9", true, "the state 9", [](auto& b) { b[SAVEHEADERSIZE + 4] = 9; });
  edit("weapon state 99999", true, "state 99999", [&](auto& b) { put32(b, SAVEHEADERSIZE + 480, 99999); });
  edit("unknown map", true, "E1M9", [](auto& b) { b[43] = 9; });
  edit("thinker class 7", false, "Unknown tclass 7", [&](auto& b) { b[at.thinkers] = 7; });
  edit("player number 5", false, "player 5", [&](auto& b) { put32(b, mobj + 176, 5); });
  edit("player not in game", false, "player 3", [&](auto& b) { put32(b, mobj + 176, 3); });
  edit("state 99999", false, "state 99999", [&](auto& b) { put32(b, mobj + 120, 99999); });
  edit("direction 99", false, "direction 99", [&](auto& b) { put32(b, mobj + 156, 99); });
  edit("two objects of one player", false, "two objects name player", [&](auto& b) {
    // Every object that belongs to a player is given to player 1.
    for (size_t p = at.thinkers; b[p] == 1; p += 1 + SAVEMOBJSIZE) {
      int32_t slot, params;
      std::memcpy(&slot, &b[p + 1 + 176], 4);
      std::memcpy(&params, &b[p + 1 + 216], 4);
      if (slot != 0) put32(b, p + 1 + 176, 1);
      if (params != 0) p += 3 * SAVECUSTOMPARAMSIZE;
    }
  });
  edit("type 9999", false, "type 9999", [&](auto& b) { put32(b, mobj + 108, 9999); });
  edit("special class 12", false, "Unknown tclass 12", [&](auto& b) { b[at.specials] = 12; });
  edit("mover sector 9999", false, "sector 9999", [&](auto& b) { put32(b, mover + 1 + 16, 9999); });
  edit("affectee count", false, "affectee count", [&](auto& b) { put32(b, at.world + 16 + 98, 100000); });
  edit("script size past the end", false, "script variable block", [&](auto& b) { put32(b, at.scripts, 1 << 20); });
  edit("no end byte", false, "Bad savegame", [&](auto& b) { b[at.end] = 0; });
  edit("parameter name of 70", false, "70 characters", [&](auto& b) {
    // The first object with parameters: its first record's length byte.
    for (size_t p = at.thinkers; b[p] == 1; p += 1 + SAVEMOBJSIZE) {
      int32_t params;
      std::memcpy(&params, &b[p + 1 + 216], 4);
      if (params != 0) {
        b[p + 1 + SAVEMOBJSIZE] = 70;
        return;
      }
    }
  });
  for (Case& c : cases) {
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    Run(0, 3);
    const uint32_t hash = test::StateHash();
    Take();
    EXPECT_FALSE(G_LoadGameBytes(c.bytes, "bad.sav")) << c.what;
    const std::string printed = Take();
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
    if (c.untouched) {
      EXPECT_EQ(gamestate, GS_LEVEL) << c.what;
      EXPECT_EQ(test::StateHash(), hash) << c.what;
    } else {
      EXPECT_EQ(gamestate, GS_DEMOSCREEN) << c.what;
    }
  }
}

TEST_F(SaveGameTest, TruncatedSavegamesAreRefusedInEverySection) {
  StartEverything();
  const std::vector<uint8_t> good = P_BuildSaveGame("good");
  const layout_t at = Layout(good);
  // Cuts inside every section: a stride through the whole file and every
  // byte of the small sections at the end.
  std::vector<size_t> cuts;
  for (size_t n = 0; n < good.size(); n += 61) cuts.push_back(n);
  for (size_t n = at.scripts; n < good.size(); ++n) cuts.push_back(n);
  for (size_t n : {at.world, at.thinkers, at.specials, at.thinkers + 1 + SAVEMOBJSIZE + 3}) cuts.push_back(n);
  for (size_t n : cuts) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_FALSE(G_LoadGameBytes(cut, "cut.sav")) << n;
    // A cut header is an unsupported version; any other cut names the file
    // and the section it fell in.
    const std::string want = n < 35 ? "unsupported version" : "section)";
    EXPECT_NE(Printed().find(want), std::string::npos) << n << Printed();
    if (n >= 35) {
      EXPECT_NE(Printed().find("cut.sav: "), std::string::npos) << n;
    }
    Take();
  }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

std::string ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Console saves, console loads, quick saves and quick loads asked for in one
// tic or in successive ones: each keeps its own name and description to the
// moment its file is written or read; no other file changes and no file
// without a name appears.
TEST_F(SaveGameTest, SavesAndLoadsAskedForTogetherKeepTheirOwnNames) {
  TServiceScope<p_programservices_t> p_program_scope(P_Program);
  enum step_t { SAVE_B, LOAD_A, QUICKSAVE, QUICKLOAD, NEXT_TIC };
  struct Case {
    const char* what;
    std::vector<step_t> steps;
  };
  const Case cases[] = {
      {"save, load in one tic", {SAVE_B, LOAD_A}},
      {"load, save in one tic", {LOAD_A, SAVE_B}},
      {"save, quick save in one tic", {SAVE_B, QUICKSAVE}},
      {"quick save, save in one tic", {QUICKSAVE, SAVE_B}},
      {"quick save, quick load in one tic", {QUICKSAVE, QUICKLOAD}},
      {"quick load, save in one tic", {QUICKLOAD, SAVE_B}},
      {"load, quick save in one tic", {LOAD_A, QUICKSAVE}},
      {"save, then load", {SAVE_B, NEXT_TIC, LOAD_A}},
      {"load, then save", {LOAD_A, NEXT_TIC, SAVE_B}},
      {"quick save, then save", {QUICKSAVE, NEXT_TIC, SAVE_B}},
      {"save, then quick load", {SAVE_B, NEXT_TIC, QUICKLOAD}},
  };
  const std::string quick = G_SlotFileName(2);
  // The actions as the program wires them.
  P_Program.G_DoSaveGameSlot = G_DoSaveGameSlot;
  P_Program.G_DoLoadGame = G_DoLoadGame;
  for (const Case& c : cases) {
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
    gametic = 0;
    Run(0, 3);
    ASSERT_TRUE(G_DoSaveGameAs("a", "first"));
    ASSERT_TRUE(G_DoSaveGameAs(quick, "slot two"));
    const std::string a = ReadAll("a.sav"), two = ReadAll(quick);
    std::remove("b.sav");
    Run(3, 3);
    bool saveb = false, quicksave = false;
    auto tic = [&] {
      // The command this node builds carries the save requests.
      ticcmd_t cmd;
      G_MakeTicCmd(cmd);
      ticcmd_t scripted = Scripted(gametic);
      scripted.commands = cmd.commands;
      if (cmd.buttons & BT_SPECIAL) scripted.buttons = cmd.buttons;
      playerticcmds[0][gametic % BACKUPTICS] = scripted;
      playerticcmds[1][gametic % BACKUPTICS] = Scripted(gametic + 5);
      G_Ticker();
      ++gametic;
    };
    for (step_t s : c.steps) {
      switch (s) {
        case SAVE_B: G_CmdSaveGame("b", ""); saveb = true; break;
        case LOAD_A: G_RequestLoadGame("a.sav"); break;
        case QUICKSAVE: G_RequestSaveGame(2, "quick"); quicksave = true; break;
        case QUICKLOAD: G_RequestLoadGame(quick); break;
        case NEXT_TIC: tic(); break;
      }
    }
    for (int32_t i = 0; i < 3; ++i) tic();
    EXPECT_EQ(gamestate, GS_LEVEL) << c.what;
    EXPECT_EQ(ReadAll("a.sav"), a) << c.what;
    std::string description;
    EXPECT_EQ(P_ReadSaveGameDescription("b.sav", description), saveb) << c.what;
    if (saveb) {
      EXPECT_EQ(description, "b") << c.what;
    }
    if (quicksave) {
      ASSERT_TRUE(P_ReadSaveGameDescription(quick, description)) << c.what;
      EXPECT_EQ(description, "quick") << c.what;
      EXPECT_EQ(ReadAll(quick).size(), two.size()) << c.what;
    } else {
      EXPECT_EQ(ReadAll(quick), two) << c.what;
    }
    EXPECT_FALSE(std::ifstream(".sav").good()) << c.what;
    EXPECT_TRUE(sentconsolesaves.empty() && typedconsolesaves.empty()) << c.what;
  }
}

}  // namespace
}  // namespace quarn
