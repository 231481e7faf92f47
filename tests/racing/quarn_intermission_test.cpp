// The race result pages: storing the result into the championship table and
// the records, turning the pages by buttons, where each page ends, and what
// the pages and the record table draw on screen 3. Fonts are solid blocks 4
// wide and 6 high: SFNTA in index 100, SFNTB in 110, the shadow SFNTC in 120.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_levelinfo.h"
#include "racing/quarn_bytes.h"
#include "racing/quarn_intermission.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "video/m_fonts.h"
#include "support/test_support.h"
#include "../screens/screens_fixture.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

using test::MakePatch;
using test::TLayerFixture;

namespace {

constexpr uint8_t FONTA = 100, FONTB = 110, SHADOW = 120;
constexpr uint8_t RESULTBG = 50, RECORDBG = 60, RECTXT = 70;

int32_t titlestarts = 0;
std::vector<int32_t> musics;

class TPages : public ::testing::Test {
 protected:
  TPages() : layer_(640, 400) {
    const uint8_t colours[3] = {FONTA, FONTB, SHADOW};
    for (int32_t font = 0; font < 3; ++font) {
      glyphs_[font] = MakePatch(std::vector<uint8_t>(4 * 6, colours[font]), 4, 6, 0, 0);
      for (patchref_t& g : HU_Fonts[font]) g = test::Ref(glyphs_[font]);
    }
    layer_.lumps.Add("MBG_RESU", MakePatch(std::vector<uint8_t>(320 * 200, RESULTBG), 320, 200, 0, 0));
    layer_.lumps.Add("MBG_RECO", MakePatch(std::vector<uint8_t>(320 * 200, RECORDBG), 320, 200, 0, 0));
    layer_.lumps.Add("REC_TXT", MakePatch(std::vector<uint8_t>(10 * 4, RECTXT), 10, 4, 0, 0));
    for (int32_t m = 1; m <= 9; ++m) layer_.lumps.Add("E1M" + std::to_string(m), {});
    std::memset(recordstore, 0, sizeof(recordstore));
    for (player_t& p : players) p = player_t();
    for (bool& in : playeringame) in = false;
    playeringame[0] = true;
    consoleplayer = 0;
    netgame = false;
    demoplayback = false;
    racemode = RM_CHAMPIONSHIP;
    raceinfo = raceinfo_t();
    gameaction = ga_nothing;
    gamemap = 1;
    gameepisode = 1;
    titlestarts = 0;
    musics.clear();
    P_Program.D_StartTitleSequence = [] { ++titlestarts; };
    P_Sound.S_ChangeMusic = [](int32_t music, bool looping) { musics.push_back(looping ? music : -music); };
    players[0].drivername = "ANNA";
  }
  TServiceScope<p_programservices_t> p_program_{P_Program};
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  ~TPages() override {
    for (auto& font : HU_Fonts)
      for (patchref_t& g : font) g = patchref_t();
    for (bool& in : playeringame) in = false;
    racemode = RM_SINGLERACE;
    gameaction = ga_nothing;
  }

  // A two-lap result on E1M<map> in car row 0, 2nd place.
  static void FillResult(player_t& p, int32_t episode, int32_t map) {
    const int32_t r[RACERESULTSIZE] = {episode, map, 2, 0, 2, 700, 650, 0, 0, 0, 0, 0, 0, 0, 0, 1350};
    std::memcpy(p.raceresults, r, sizeof(r));
  }
  uint8_t At(int32_t x, int32_t y) const { return layer_.Screen(3, x, y); }
  // Runs result-state tics with the buttons of the players given.
  static void Tics(int32_t n, uint8_t buttons0, uint8_t buttons1 = 0) {
    for (int32_t i = 0; i < n; ++i) {
      players[0].ticcmd.buttons = buttons0;
      players[1].ticcmd.buttons = buttons1;
      QB_IntermissionTicker();
    }
  }

  test::TTempFolder temp_;  // Quarn.lap goes to the working folder
  TLayerFixture layer_;
  std::vector<uint8_t> glyphs_[3];
};

TEST_F(TPages, ButtonsTurnThePagesFromEachPagesSeventeenthTic) {
  struct Case {
    uint8_t mode;
    int32_t map;
    int32_t wantpages;   // pages turned before the end
    bool worlddone;      // the next course is loaded
  };
  const Case cases[] = {
      {RM_CHAMPIONSHIP, 1, 4, true},    // E1M1: the next press loads E1M2
      {RM_CHAMPIONSHIP, 8, 4, false},   // after E1M8 the title pages, though E1M9 exists
      {RM_SINGLERACE, 1, 3, false},     // 0 -> 1 -> 2 -> title pages
      {RM_PRACTICE, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int32_t{c.mode} << " map " << c.map);
    racemode = c.mode;
    gamemap = c.map;
    gameaction = ga_nothing;
    titlestarts = 0;
    musics.clear();
    FillResult(players[0], 1, c.map);
    QB_IntermissionStart();
    // A button held from the first tic turns each page on its 17th tic.
    for (int32_t page = 0; page < c.wantpages; ++page) {
      Tics(16, 1);
      EXPECT_EQ(interpage, page);
      Tics(1, page % 2 == 0 ? 1 : 2);
      EXPECT_EQ(interpage, page + 1);
      EXPECT_EQ(interpagetics, 0);
    }
    EXPECT_EQ(musics, std::vector<int32_t>{38});
    EXPECT_EQ(gameaction, c.worlddone ? ga_worlddone : ga_nothing);
    EXPECT_EQ(titlestarts, c.worlddone ? 0 : 1);
  }
}

TEST_F(TPages, TwoPlayersPressingOnOneTicTurnTwoPages) {
  playeringame[1] = true;
  FillResult(players[0], 1, 1);
  QB_IntermissionStart();
  Tics(16, 0, 0);
  Tics(1, 1, 2);
  EXPECT_EQ(interpage, 2);
  Tics(30, 0, 0);
  EXPECT_EQ(interpage, 2);
  // Bits other than 0 and 1 are no press.
  Tics(20, 4, 0x80);
  EXPECT_EQ(interpage, 2);
}

TEST_F(TPages, ResultsGoToTheChampionshipTableAndTheRecords) {
  struct Case {
    uint8_t mode;
    bool net, demo;
    int32_t episode;
    bool table, records;
  };
  const Case cases[] = {
      {RM_CHAMPIONSHIP, false, false, 1, true, true},
      {RM_SINGLERACE, false, false, 1, true, true},
      {RM_PRACTICE, false, false, 1, false, false},
      {RM_CHAMPIONSHIP, true, false, 1, true, false},
      {RM_CHAMPIONSHIP, false, true, 1, true, false},
      {RM_CHAMPIONSHIP, false, false, 9, false, false},  // outside the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int32_t{c.mode} << " net " << c.net << " demo " << c.demo);
    std::memset(recordstore, 0, sizeof(recordstore));
    players[0] = player_t();
    racemode = c.mode;
    netgame = c.net;
    demoplayback = c.demo;
    FillResult(players[0], c.episode, 1);
    QB_IntermissionStart();
    int32_t stored[RACERESULTSIZE];
    QB_GetChampionshipResult(players[0], c.episode, 1, stored);
    EXPECT_EQ(stored[RR_TOTAL], c.table ? 1350 : 0);
    const int32_t race = QB_RecordBlockOffset(1, 1, 1, 0);
    EXPECT_EQ(bytes::Get32(recordstore + race + 20), c.records ? 1350 : 0);
    EXPECT_EQ(bytes::Get32(recordstore + QB_RecordBlockOffset(0, 1, 1, 0) + 20), c.records ? 650 : 0);
  }
  netgame = false;
  demoplayback = false;
}

// The championship table is game state: in a network game every node keeps
// every player's result, whichever player it shows, so the nodes go into the
// next race alike.
TEST_F(TPages, EveryPlayersResultGoesToItsOwnTableWhicheverPlayerANodeShows) {
  racemode = RM_CHAMPIONSHIP;
  netgame = true;
  playeringame[1] = playeringame[2] = true;
  std::vector<std::vector<uint8_t>> tables;
  for (int32_t shown : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "node of player " << shown + 1);
    consoleplayer = shown;
    for (int32_t p = 0; p < MAXPLAYERS; ++p) players[p] = player_t();
    for (int32_t p = 0; p < 3; ++p) {
      FillResult(players[p], 1, 2);
      players[p].raceresults[RR_POSITION] = p + 1;
      players[p].raceresults[RR_TOTAL] = 1000 + p;
    }
    QB_IntermissionStart();
    std::vector<uint8_t> all;
    for (int32_t p = 0; p < MAXPLAYERS; ++p) {
      int32_t stored[RACERESULTSIZE];
      QB_GetChampionshipResult(players[p], 1, 2, stored);
      EXPECT_EQ(stored[RR_TOTAL], p < 3 ? 1000 + p : 0) << "player " << p + 1;
      EXPECT_EQ(stored[RR_POSITION], p < 3 ? p + 1 : 0) << "player " << p + 1;
      all.insert(all.end(), players[p].championship, players[p].championship + PLAYERCHAMPIONSHIPSIZE);
    }
    tables.push_back(all);
  }
  EXPECT_EQ(tables[1], tables[0]);
  EXPECT_EQ(tables[2], tables[0]);
  consoleplayer = 0;
  netgame = false;
}

TEST_F(TPages, EachPageDrawsItsBackgroundAndTexts) {
  struct Case {
    uint8_t mode;
    int32_t page;
    uint8_t background;
    bool rectxt;
  };
  const Case cases[] = {
      {RM_CHAMPIONSHIP, 0, RESULTBG, false}, {RM_CHAMPIONSHIP, 1, RECORDBG, true},
      {RM_CHAMPIONSHIP, 2, RECORDBG, true},  {RM_CHAMPIONSHIP, 3, RECORDBG, true},
      {RM_SINGLERACE, 3, RECORDBG, true},  // clamped to the race records
  };
  FillResult(players[0], 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page);
    racemode = c.mode;
    interpage = c.page;
    layer_.FillScreen(3, 0);
    QB_IntermissionDrawer();
    EXPECT_EQ(At(300, 190), c.background);
    EXPECT_EQ(At(165, 52), c.rectxt ? RECTXT : c.background);
    EXPECT_EQ(At(18, 55), FONTA);  // "Course: " or "Championship: "
    EXPECT_EQ(At(18, 65), FONTA);  // "Player: " or the class
    // Screen 3 goes onto the layer whole, scaled.
    EXPECT_EQ(layer_.Layer(V_LayerWidth - 2, V_LayerHeight - 2) & 0xFFFFFF, test::TestColour(c.background) & 0xFFFFFF);
  }
  // The result page: labels, then values from where the label ended.
  racemode = RM_CHAMPIONSHIP;
  interpage = 0;
  QB_IntermissionDrawer();
  EXPECT_EQ(At(18 + 4 * 8, 65), FONTB);                   // after "Player: ", the name
  EXPECT_EQ(At(18, 95), FONTA);                           // "Lap #1: "
  EXPECT_EQ(At(18 + 4 * 8, 105), FONTB);                  // lap 2's time
  EXPECT_EQ(At(18, 115), RESULTBG);                       // no third lap
  // Outside any page number nothing is drawn.
  layer_.FillScreen(3, 0);
  interpage = 4;
  QB_IntermissionDrawer();
  EXPECT_EQ(At(300, 190), 0);
}

TEST_F(TPages, TheChampionshipPageListsRacedCoursesOnly) {
  racemode = RM_CHAMPIONSHIP;
  FillResult(players[0], 1, 1);
  QB_IntermissionStart();
  FillResult(players[0], 1, 3);
  QB_IntermissionStart();
  interpage = 3;
  QB_IntermissionDrawer();
  for (int32_t course = 1; course <= 8; ++course) {
    const int32_t y = 95 + 10 * (course - 1);
    SCOPED_TRACE(course);
    const bool raced = course == 1 || course == 3;
    EXPECT_EQ(At(15, y), FONTA);  // the number, right-aligned at 16
    // Without a course table the titles are empty.
    EXPECT_EQ(At(18, y), RECORDBG);
    EXPECT_EQ(At(214, y), raced ? FONTB : RECORDBG);  // the rank, right-aligned at 215
    EXPECT_EQ(At(254, y), raced ? FONTB : RECORDBG);
  }
  // A result from an episode outside 1..4 shows the headings and numbers only.
  FillResult(players[0], 9, 1);
  layer_.FillScreen(3, 0);
  QB_IntermissionDrawer();
  EXPECT_EQ(At(18, 80), FONTA);
  EXPECT_EQ(At(15, 95), FONTA);
  EXPECT_EQ(At(18, 95), RECORDBG);
}

TEST_F(TPages, TheRecordTableShowsFilledEntriesAndNumbersOnly) {
  std::vector<uint8_t> block(RECORDBLOCKSIZE, 0);
  const auto put = [&](int32_t i, const std::string& name, int32_t time, int32_t car) {
    recordentry_t e;
    e.name = name;
    e.time = time;
    e.car = car;
    QB_PutRecordEntry(block.data() + i * RECORDENTRYSIZE, e);
  };
  put(0, "ANNA", 500, 0);
  put(1, "BEN", 510, 45);   // no such car
  put(2, "CARL", 520, -1);  // no such car
  put(4, "DORA", 530, 39);
  // A name of 20 characters from a foreign file is cut at 16.
  put(3, "", 525, 20);
  block[3 * RECORDENTRYSIZE] = 20;
  std::memcpy(block.data() + 3 * RECORDENTRYSIZE + 1, "ABCDEFGHIJKLMNOPQRS", 19);
  layer_.FillScreen(3, 0);
  QB_DrawRecordTable(block.data());
  for (int32_t x : {18, 143, 254}) EXPECT_EQ(At(x, 80), FONTA) << x;
  EXPECT_EQ(At(17, 80), 0);
  struct Row {
    int32_t i;
    bool name, car;
  };
  for (const Row& r : std::vector<Row>{{0, true, true}, {1, true, false}, {2, true, false}, {3, true, true},
                                       {4, true, true}, {5, false, false}, {9, false, false}}) {
    const int32_t y = 95 + 10 * r.i;
    SCOPED_TRACE(r.i);
    EXPECT_EQ(At(15, y), FONTA);
    EXPECT_EQ(At(16, y), 0);
    EXPECT_EQ(At(18, y), r.name ? FONTB : 0);
    EXPECT_EQ(At(143, y), r.car ? FONTB : 0);
    EXPECT_EQ(At(254, y), r.name ? FONTB : 0);
  }
  // Sixteen glyphs of 4 end at x 81; the shadow reaches 82 a row lower.
  EXPECT_EQ(At(81, 125), FONTB);
  EXPECT_EQ(At(82, 125), 0);
  EXPECT_EQ(At(82, 126), SHADOW);
  EXPECT_EQ(At(83, 126), 0);
}

}  // namespace
}  // namespace quarn
