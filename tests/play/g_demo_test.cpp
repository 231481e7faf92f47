// Demos: a recorded game plays back in step, the header forms by version,
// the tic record forms, and refused demos.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/d_switches.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/sc_actordef.h"
#include "level_fixture.h"
#include "mobj_fixture.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "platform/sys_system.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_maputl.h"
#include "play/p_mobjkeys.h"
#include "support/map_writer.h"
#include "support/state_hash.h"
#include "support/test_support.h"
#include "support/level_lookups.h"
#include "play/p_services.h"

namespace quarn {
namespace {

// The using declarations make these two helpers public, so that the free function MapWad can call
// them without a fixture object.
struct LevelData : test::TLevelTest {
  using TLevelTest::BaseLumps;
  using TLevelTest::TwoRooms;
};

// Builds a wad in memory and returns its bytes: the base lumps, then E1M1 with four player starts,
// then on request a one-byte DEMO2 lump that is good only for being found by name.
std::string MapWad(bool withdemo2) {
  TWadWriter w;
  for (const auto& [lump, bytes] : LevelData::BaseLumps()) {
    if (bytes.empty())
      w.AddSeparator(lump);
    else
      w.AddString(lump, bytes);
  }
  test::TMapWriter m = LevelData::TwoRooms();
  for (int32_t i = 2; i <= 4; ++i) m.Thing(64 * i, 128, i, 90);
  for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
    // Only the map's own marker becomes a separator; an empty data lump of the map stays a lump of
    // size 0.
    if (bytes.empty() && lump == "E1M1")
      w.AddSeparator(lump);
    else
      w.AddString(lump, bytes);
  }
  if (withdemo2) w.AddString("DEMO2", "x");
  TDMemoryStream stream;
  w.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Binary mode keeps the bytes as they are; a file that does not open gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A 205 header: "DEMO", version, the 24 setting bytes, console player 0 and
// slot 0 in the game.
std::vector<uint8_t> Header(int32_t version) {
  // Offsets the tests below rely on: 4 holds the version, 20 to 23 the bytes that later versions
  // added (21 is the seed, 77), 24 the console player and 25 to 28 the four slots. With 29 bytes
  // in all, the first record starts at offset 29.
  std::vector<uint8_t> h = {'D', 'E', 'M', 'O', static_cast<uint8_t>(version), 2, 1, 1, 0, 0, 0, 0, 0,
                            3, 0, 5, 1, 0, 0, 0, 1, 77, 0, 1, 0, 1, 0, 0, 0};
  return h;
}

class DemoTest : public test::TMobjTest {
 protected:
  void SetUp() override {
    TMobjTest::SetUp();
    sectors = nullptr;
    numsectors = 0;
    WireLevelLookups();
    folder_.WriteFile("maps.wad", MapWad(false));
    files_.Add("maps.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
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
    G_ResetTicCmdBuilder();
    // Throws away what the setup printed, so a later Take() returns only the output of the test
    // itself.
    Take();
  }
  void TearDown() override {
    // A test that stopped early may leave a demo playing; this ends it before the level and the
    // files go.
    if (demoplayback) G_CheckDemoStatus();
    demorecording = false;
    singledemo = false;
    timingdemo = false;
    Sys_TakeDestroyMessage();
    netgame = false;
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

  // One tic with the command the network layer delivered.
  void Tic(const ticcmd_t& delivered) {
    // Goes into the ring slot that G_Ticker reads for this tic. The tic counter moves on here,
    // after the ticker, since the tests run without the main loop.
    playerticcmds[0][gametic % BACKUPTICS] = delivered;
    G_Ticker();
    ++gametic;
  }

  test::TTempFolder folder_;
  TDStringList files_;
};

// The scripted commands: turns, buttons, gear bits, looks and jumps.
ticcmd_t Scripted(int32_t t) {
  // Depends on t alone, so the run can be checked against its script. At t = 0 it gives forward
  // 50, side -3, turn 640, buttons 3, gear bits 1 and jump 1; at t = 50 forward turns to -25 and
  // side is 50 % 7 - 3 = -2.
  ticcmd_t c;
  c.forwardmove = static_cast<int8_t>((t / 50) % 2 == 0 ? 50 : -25);
  c.sidemove = static_cast<int8_t>((t % 7) - 3);
  c.angleturn = static_cast<int16_t>((t / 100) % 2 == 0 ? 640 : -1280);
  c.buttons = static_cast<uint8_t>((t % 13 == 0 ? 1 : 0) | (t % 17 == 0 ? 2 : 0));
  c.buttons2 = static_cast<uint8_t>(t % 29 == 0 ? 1 : t % 31 == 0 ? 2 : 0);
  c.lookupdown = static_cast<uint8_t>(t % 11);
  c.lookupdown16 = static_cast<uint16_t>(t * 37);
  c.lookleftright = static_cast<uint8_t>(t % 5);
  c.jump = static_cast<uint8_t>(t % 40 == 0 ? 1 : 0);
  return c;
}

TEST_F(DemoTest, ARecordedGamePlaysBackWithTheSameStateAtEveryTic) {
  const std::string name = folder_.Path() + "/run";
  G_StartDemoRecording(name);
  // Keys and the state stamps count for the whole run: both levels start
  // from the same values.
  const uint32_t firstkey = mobjkeycounter;
  const int32_t firstcheck = checkcount;
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  // The header holds skill, episode, map and players, so it is written after the new game has set
  // them and before the first tic adds a record.
  G_WriteDemoHeader();
  constexpr int32_t TICS = 1000;
  std::vector<uint32_t> hashes;
  for (int32_t t = 0; t < TICS; ++t) {
    Tic(Scripted(t));
    hashes.push_back(test::StateHash());
  }
  ASSERT_NE(hashes.front(), hashes.back());  // the commands moved the player
  // Ends the recording: the file read below is complete after this call, with .lmp added to the
  // name that was given without it.
  EXPECT_FALSE(G_CheckDemoStatus());
  EXPECT_FALSE(demorecording);
  EXPECT_TRUE(Sys_TakeDestroyMessage());  // the recording ends the program
  const std::vector<uint8_t> bytes = ReadBytes(name + ".lmp");
  // 29 header bytes, 11 for each of the 1000 tics and the end marker: 11030 bytes.
  ASSERT_EQ(bytes.size(), 29u + 11u * TICS + 1u);
  EXPECT_EQ(bytes[4], DEMOVERSION);
  EXPECT_EQ(bytes.back(), DEMOMARKER);

  // Playback with empty delivered commands: the demo's replace them.
  gametic = 0;
  mobjkeycounter = firstkey;
  checkcount = firstcheck;
  ASSERT_TRUE(G_PlayDemoBytes(bytes, "run.lmp"));
  EXPECT_TRUE(demoplayback);
  EXPECT_EQ(G_GameVersion(), DEMOVERSION);
  EXPECT_EQ(G_DemoProgress(), 0);
  for (int32_t t = 0; t < TICS; ++t) {
    Tic(ticcmd_t());
    ASSERT_EQ(test::StateHash(), hashes[static_cast<size_t>(t)]) << "tic " << t;
    if (t == 0) {
      // Scripted(0) has 1 here and the delivered command 0, so the value can only have come from
      // the record.
      EXPECT_EQ(players[0].ticcmd.buttons2, Scripted(0).buttons2);
    }
  }
  // Progress is counted in 65536ths. It is full after the last record, though the end marker is
  // still unread.
  EXPECT_EQ(G_DemoProgress(), 65536);
  Tic(ticcmd_t());  // the end marker ends playback
  EXPECT_FALSE(demoplayback);
  EXPECT_EQ(G_GameVersion(), GAMEVERSION);
}

TEST_F(DemoTest, HeaderFieldsByVersion) {
  struct Case {
    int32_t version;
    // One more than the offset that is checked: version 113 has 20 bytes up to the race settings
    // and 5 for the console player and slots, so its records start at 25 and the table says 26.
    size_t datastart;
    bool randommonsters;
    bool seed;
    bool dogs;
    int32_t recordsize;
  };
  const Case cases[] = {
      {113, 26, false, false, false, 8}, {114, 27, true, false, false, 8}, {120, 28, true, true, false, 8},
      {204, 28, true, true, false, 10},  {205, 30, true, true, true, 10},  {206, 30, true, true, true, 11},
  };
  for (const Case& c : cases) {
    // The settings in order, then console player 0 and slot 0 in the game.
    std::vector<uint8_t> b = {'D', 'E', 'M', 'O', static_cast<uint8_t>(c.version), 2, 1, 3, 0, 0, 0, 0, 1,
                              4, 1, 5, 1, 0, 0, 0};
    // Later versions put their extra bytes between the race settings and the console player: one
    // in 114, the seed as well in 120, two dog bytes more in 205. A wrong count shifts everything
    // behind them.
    if (c.randommonsters) b.push_back(1);
    if (c.seed) b.push_back(99);
    if (c.dogs) {
      b.push_back(0);
      b.push_back(1);
    }
    for (uint8_t v : {0, 1, 0, 0, 0}) b.push_back(v);
    demoheader_t h;
    std::string why;
    ASSERT_TRUE(G_ParseDemoHeader(b.data(), b.size(), h, why)) << c.version << why;
    EXPECT_EQ(h.datastart, c.datastart - 1) << c.version;
    EXPECT_EQ(h.recordsize, c.recordsize) << c.version;
    EXPECT_EQ(h.map, 3);
    EXPECT_EQ(h.racecartype, 4);
    EXPECT_EQ(h.randommonsters, c.randommonsters ? 1 : 0) << c.version;
    EXPECT_EQ(h.hasseed, c.seed);
    if (c.seed) {
      EXPECT_EQ(h.seed, 99);
    }
    EXPECT_EQ(h.dogjumping, c.dogs ? 1 : 0) << c.version;
    EXPECT_TRUE(h.ingame[0]);
    EXPECT_FALSE(h.ingame[1]);
    // One byte short is refused.
    EXPECT_FALSE(G_ParseDemoHeader(b.data(), b.size() - 1, h, why)) << c.version;
  }
  // Without the magic a first byte 205 is the version of the same layout.
  const std::vector<uint8_t> full = Header(205);
  // Dropping the 4 magic bytes moves each offset down by 4, so the records start at 25 instead of
  // 29.
  std::vector<uint8_t> bare(full.begin() + 4, full.end());
  demoheader_t h;
  std::string why;
  ASSERT_TRUE(G_ParseDemoHeader(bare.data(), bare.size(), h, why)) << why;
  EXPECT_EQ(h.version, 205);
  EXPECT_EQ(h.datastart, 25u);
  EXPECT_EQ(h.seed, 77);
}

TEST_F(DemoTest, BadDemosAreRefusedWithAWarning) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> console7 = Header(205);
  // Byte 24 is the console player; 7 is beyond the four slots, while the 2 below is a slot whose
  // player is not in the game.
  console7[24] = 7;
  std::vector<uint8_t> consoleout = Header(205);
  consoleout[24] = 2;
  std::vector<uint8_t> noplayer = Header(205);
  noplayer[25] = 0;
  std::vector<uint8_t> v150 = Header(205);
  v150[4] = 150;
  std::vector<uint8_t> short205 = Header(205);
  short205.resize(20);
  const std::vector<uint8_t> vanilla = {110, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  const Case cases[] = {
      {"empty", {}},
      {"short header", short205},
      {"console player 7", console7},
      {"console player not in the game", consoleout},
      {"no player", noplayer},
      {"version 150", v150},
      {"bare version 150", {150, 1, 2, 3}},
      {"version 110 without allowvanillademos", vanilla},
  };
  allowvanillademos = false;
  for (const Case& c : cases) {
    EXPECT_FALSE(G_PlayDemoBytes(c.bytes, "bad.lmp")) << c.what;
    // Take() also empties the output, so each case has to print a warning of its own.
    EXPECT_NE(Take().find("I_Warning"), std::string::npos) << c.what;
    EXPECT_FALSE(demoplayback) << c.what;
  }
}

TEST_F(DemoTest, RecordFormsByVersion) {
  // One set of bytes is read in four forms. 0xF6 is -10 as a signed byte, and 0x34, 0x12 is the
  // turn 0x1234, low byte first. The old form has a single turn byte, giving 0x34 * 256 = 13312,
  // and takes 0x12 as the buttons.
  const uint8_t record[11] = {10, 0xF6, 0x34, 0x12, 0x83, 5, 0x78, 0x56, 7, 1, 3};
  struct Case {
    int32_t version;
    bool old;
    int32_t size;
    int8_t side;
    int16_t turn;
    uint8_t buttons;
    uint8_t look;
    uint16_t look16;
    uint8_t jump;
    uint8_t gear;
  };
  // The 8-byte form has only the short look, so look16 becomes 5 * 256 = 1280, and its jump is
  // byte 7. The 10-byte form reads look16 from bytes 6 and 7 and the jump from byte 9; the 11-byte
  // form adds the gear, 3, in byte 10.
  const Case cases[] = {
      {110, true, 4, -10, 0x34 * 256, 0x12, 0, 0, 0, 9},
      {202, false, 8, -10, 0x1234, 0x03, 5, 5 * 256, 0x56, 9},
      {205, false, 10, -10, 0x1234, 0x03, 5, 0x5678, 1, 9},
      {206, false, 11, -10, 0x1234, 0x03, 5, 0x5678, 1, 3},
  };
  for (const Case& c : cases) {
    demoheader_t h;
    h.version = c.version;
    h.old = c.old;
    h.recordsize = c.size;
    ticcmd_t cmd;
    cmd.buttons2 = 9;  // kept unless the record has the gear byte
    G_DecodeDemoRecord(h, record, cmd);
    EXPECT_EQ(cmd.forwardmove, 10) << c.version;
    EXPECT_EQ(cmd.sidemove, c.side) << c.version;
    EXPECT_EQ(cmd.angleturn, c.turn) << c.version;
    EXPECT_EQ(cmd.buttons, c.buttons) << c.version;  // bit 7 never comes through
    EXPECT_EQ(cmd.lookupdown, c.look) << c.version;
    EXPECT_EQ(cmd.lookupdown16, c.look16) << c.version;
    EXPECT_EQ(cmd.jump, c.jump) << c.version;
    EXPECT_EQ(cmd.buttons2, c.gear) << c.version;
  }
}

TEST_F(DemoTest, ButtonBitSevenIsNeverRecorded) {
  G_StartDemoRecording(folder_.Path() + "/b.lmp");
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  G_WriteDemoHeader();
  ticcmd_t c;
  c.buttons = BT_SPECIAL | 0x05;
  ticcmd_t copy = c;
  G_WriteDemoTicCmd(copy);
  EXPECT_EQ(copy.buttons, 0x05);
  // The first record follows the 29 header bytes, and its buttons are byte 4.
  EXPECT_EQ(G_DemoBuffer()[29 + 4], 0x05);
  demorecording = false;
}

TEST_F(DemoTest, ADemoWithoutEndMarkerEndsWithItsData) {
  std::vector<uint8_t> b = Header(205);
  for (int32_t i = 0; i < 3 * 10 + 4; ++i) b.push_back(0);  // three records and a cut one
  ASSERT_TRUE(G_PlayDemoBytes(b, "open.lmp"));
  for (int32_t t = 0; t < 3; ++t) {
    Tic(ticcmd_t());
    EXPECT_TRUE(demoplayback) << t;
  }
  // Four bytes are left, fewer than the 10 of a record, so this tic finds no command and ends
  // playback.
  Tic(ticcmd_t());
  EXPECT_FALSE(demoplayback);
}

TEST_F(DemoTest, TheOldFormEnds140TicsAfterTheConsolePlayerDies) {
  // Version, skill, episode, map, four modes, seven race bytes, the console
  // player and the slots: no compatibility byte, no random-monster bytes.
  std::vector<uint8_t> b = {110, 2, 1, 1, 0, 0, 0, 0, 3, 0, 5, 1, 0, 0, 0, 0, 1, 0, 0, 0};
  // 300 records are more than the 5 + 140 tics played, so it is the death and not the end of the
  // data that stops this demo.
  for (int32_t i = 0; i < 300; ++i)
    for (uint8_t v : {10, 0, 0, 0}) b.push_back(v);
  b.push_back(DEMOMARKER);
  allowvanillademos = true;
  vanilla_demo_off = false;
  compatibilitymode = false;
  ASSERT_TRUE(G_PlayDemoBytes(b, "old.lmp"));
  EXPECT_TRUE(G_IsOldDemoPlayback());
  EXPECT_TRUE(compatibilitymode);  // forced on for the old form
  EXPECT_EQ(G_GameVersion(), 110);
  for (int32_t t = 0; t < 5; ++t) Tic(ticcmd_t());
  EXPECT_EQ(players[0].ticcmd.forwardmove, 10);
  players[0].playerstate = PST_DEAD;
  int32_t played = 0;
  // The bound of 400 keeps a demo that does not stop from hanging the test; the tic on which
  // playback ends is not counted.
  while (demoplayback && played < 400) {
    Tic(ticcmd_t());
    if (demoplayback) {
      ++played;
      EXPECT_EQ(players[0].ticcmd.forwardmove, 0) << played;  // the records left are zeroed
    }
  }
  EXPECT_EQ(played, 140);
  EXPECT_FALSE(compatibilitymode);  // given back
  allowvanillademos = false;
}

TEST_F(DemoTest, PlaydemoFindsTheLumpThenTheLmpThenTheDemFile) {
  // Without the lump: demo2.lmp, then demo2.dem, in the working folder.
  EXPECT_FALSE(G_DeferedPlayDemo("2"));
  // The files appear in reverse order of preference, so each new one has to win over what is
  // already there.
  folder_.WriteFile("demo2.dem", "x");
  ASSERT_TRUE(G_DeferedPlayDemo("2"));
  EXPECT_EQ(G_DemoName(), "demo2.dem");
  folder_.WriteFile("demo2.lmp", "x");
  ASSERT_TRUE(G_DeferedPlayDemo("2"));
  EXPECT_EQ(G_DemoName(), "demo2.lmp");
  EXPECT_EQ(gameaction, ga_playdemo);
  gameaction = ga_nothing;
  // The lump comes first.
  W_FreeFileStreams(files_);
  files_.Clear();
  W_ShutDown();
  folder_.WriteFile("maps2.wad", MapWad(true));
  files_.Add("maps2.wad");
  W_InitMultipleFiles(files_);
  ASSERT_TRUE(G_DeferedPlayDemo("2"));
  EXPECT_EQ(G_DemoName(), "DEMO2");
  gameaction = ga_nothing;
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// A later level of a recorded or played demo, or of a network game, takes
// the same step in every replay; a new game's first level keeps the step a
// played demo or the network start fixed.
TEST(LevelRandomStep, LaterLevelsFollowTheGameWhileADemoOrANetworkGameRuns) {
  struct Case {
    bool playback, recording, net;
  };
  const Case cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  // Kept to be put back at the end, since this test has no fixture and changes globals.
  const int32_t episode = gameepisode, map = gamemap;
  for (const Case& c : cases) {
    demoplayback = c.playback;
    demorecording = c.recording;
    netgame = c.net;
    gameepisode = 1;
    std::vector<int32_t> steps;
    // Map 2 comes twice: the same map has to give the same step and map 3 another, each time
    // starting from 77.
    for (int32_t m : {2, 3, 2}) {
      sysrndstep = 77;
      gamemap = m;
      G_ChooseLevelRandomStep(false);
      EXPECT_GE(sysrndstep, 0);
      EXPECT_LE(sysrndstep, 255);
      steps.push_back(sysrndstep);
    }
    EXPECT_EQ(steps[0], steps[2]);
    EXPECT_NE(steps[0], steps[1]);
    // A new recording is left out: its first level has no step fixed beforehand that it would have
    // to keep.
    if (!c.recording) {
      sysrndstep = 77;
      G_ChooseLevelRandomStep(true);
      EXPECT_EQ(sysrndstep, 77);
    }
  }
  demoplayback = demorecording = netgame = false;
  gameepisode = episode;
  gamemap = map;
  sysrndstep = 0;
}

}  // namespace
}  // namespace quarn
