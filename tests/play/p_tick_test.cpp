/*
 * Checks the order in which thinkers and the steps of a tic run by having them append to logs that
 * are compared with exact sequences. The first fixture fills the global thinker list with small
 * logging records or map objects and runs P_RunThinkerList over it. The second replaces the race
 * and script hooks with lambdas that log their names, then calls P_PlayTic at chosen level times.
 * Both share global state such as the list, freeze and the clocks, so SetUp resets it before each
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/z_zone.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "definitions/info.h"
#include "play/p_tick.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

// A thinker that logs its runs and may remove itself or add a successor.
struct TLogThinker {
  // Has to stay the first member, because LogThink casts the thinker_t pointer straight back to
  // the whole record.
  thinker_t thinker;
  int32_t id;
  bool removeself;
  bool addone;
};

std::vector<int32_t> runlog;

void LogThink(thinker_t* t) {
  auto* self = reinterpret_cast<TLogThinker*>(t);
  runlog.push_back(self->id);
  // The next line still reads the record, which works only because marking does not free it at
  // once.
  if (self->removeself) P_MarkThinkerRemoved(t);
  if (self->addone) {
    // Cleared before the successor is built, so record 3 adds 30 in the first pass and nothing in
    // the second.
    self->addone = false;
    auto* extra = static_cast<TLogThinker*>(Z_Malloc(sizeof(TLogThinker), ZT_LEVEL, nullptr));
    *extra = {{nullptr, nullptr, LogThink}, self->id * 10, false, false};
    P_AddThinkerToList(&extra->thinker);
  }
}

TLogThinker* AddLogThinker(int32_t id, bool removeself, bool addone) {
  auto* t = static_cast<TLogThinker*>(Z_Malloc(sizeof(TLogThinker), ZT_LEVEL, nullptr));
  *t = {{nullptr, nullptr, LogThink}, id, removeself, addone};
  P_AddThinkerToList(&t->thinker);
  return t;
}

int32_t ListLength() {
  int32_t n = 0;
  // The list is a ring closed by thinkercap, so it must have been cleared once before this walk.
  // Records marked for removal still count while they are linked.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n++;
  return n;
}

class ThinkerList : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    // TearDown frees the records but leaves the list linked to them, so the ring is emptied before
    // a test adds its own.
    P_ClearThinkerList();
    runlog.clear();
  }
  void TearDown() override { Z_FreeTags(ZT_LEVEL, 99); }
};

}  // namespace

TEST_F(ThinkerList, RemovalIsDeferredAndAddedRecordsRunInTheSamePass) {
  AddLogThinker(1, false, false);
  AddLogThinker(2, true, false);
  AddLogThinker(3, false, true);
  P_RunThinkerList();
  // The self-removing record ran, its successor still ran, and the record
  // added during the pass ran at the end of the same pass.
  EXPECT_EQ(runlog, (std::vector<int32_t>{1, 2, 3, 30}));
  // Records 1, 2, 3 and 30: the marked record 2 is still linked here and drops out during the
  // second pass, which leaves three.
  EXPECT_EQ(ListLength(), 4);
  runlog.clear();
  P_RunThinkerList();
  EXPECT_EQ(runlog, (std::vector<int32_t>{1, 3, 30}));
  EXPECT_EQ(ListLength(), 3);
}

TEST_F(ThinkerList, PassiveRecordsStayAndClearingEmptiesTheList) {
  TLogThinker* passive = AddLogThinker(5, false, false);
  // A null function makes the pass step over the record without unlinking it, hence two records
  // but only 6 in the log.
  passive->thinker.function = nullptr;
  AddLogThinker(6, false, false);
  P_RunThinkerList();
  EXPECT_EQ(runlog, (std::vector<int32_t>{6}));
  EXPECT_EQ(ListLength(), 2);
  P_ClearThinkerList();
  EXPECT_EQ(thinkercap.next, &thinkercap);
  EXPECT_EQ(thinkercap.prev, &thinkercap);
}

// Map objects resting on their floor with a few tics left, a car whose
// thinker freezes the level, and a player's object: the records before the
// car run, after it only the player's does (the freeze is seen at once).
TEST_F(ThinkerList, AFreezeSetByARecordStopsTheObjectsAfterItButThePlayers) {
  TServiceScope<p_raceservices_t> race{P_Race};
  static mobjinfo_t plain, car;
  // The only difference between the two infos, and so what singles out racer for the car hook.
  car.zethednum = 241;
  static int32_t carruns;
  carruns = 0;
  P_Race.QB_CarThinker = [](mobj_t*) {
    carruns++;
    freeze = true;
  };
  auto add = [](const mobjinfo_t* info, fixed_t x, player_t* player) {
    auto* mo = static_cast<mobj_t*>(Z_Malloc(sizeof(mobj_t), ZT_LEVEL, nullptr));
    *mo = mobj_t{};
    mo->thinker.function = P_RunMobj;
    mo->info = const_cast<mobjinfo_t*>(info);
    mo->x = x;
    // A run takes tics from 5 to 4 and copies x to startx. A skipped object keeps 5 and 0, which
    // is why each x is nonzero.
    mo->tics = 5;
    mo->player = player;
    P_AddThinkerToList(&mo->thinker);
    return mo;
  };
  freeze = false;
  mobj_t* before = add(&plain, 1, nullptr);
  mobj_t* racer = add(&car, 2, nullptr);
  mobj_t* after = add(&plain, 3, nullptr);
  mobj_t* own = add(&plain, 4, &players[0]);
  mobj_t* last = add(&plain, 5, nullptr);
  P_RunThinkerList();
  freeze = false;
  EXPECT_EQ(carruns, 1);
  EXPECT_EQ(before->tics, 4);
  EXPECT_EQ(before->startx, 1);
  // The car set the freeze itself, yet it still finishes its own run.
  EXPECT_EQ(racer->tics, 4);
  EXPECT_EQ(racer->startx, 2);
  EXPECT_EQ(after->tics, 5);
  EXPECT_EQ(after->startx, 0);
  EXPECT_EQ(own->tics, 4);
  EXPECT_EQ(own->startx, 4);
  EXPECT_EQ(last->tics, 5);
  EXPECT_EQ(last->startx, 0);
}

}  // namespace quarn

namespace quarn {

namespace {

std::vector<std::string> ticlog;

class PlayTic : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    P_ClearThinkerList();
    ticlog.clear();
    leveltime = 0;
    racetime = 0;
    freeze = false;
    paused = false;
    netgame = false;
    demoplayback = demorecording = false;
    for (bool& in : playeringame) in = false;
    // The gap at slot 1 shows that the enter event goes to occupied slots only.
    playeringame[0] = playeringame[2] = true;
    consoleplayer = 0;
    players[0].eyez = 1;
    P_Race.QB_CalcRacePositions = [] { ticlog.push_back("rank"); };
    P_Race.QB_RaceRunning = [] { return true; };
    P_Scripts.PS_EventMapStart = [] { ticlog.push_back("mapstart"); };
    P_Scripts.PS_EventPlayerEnter = [](int32_t slot) { ticlog.push_back("enter " + std::to_string(slot)); };
    P_Scripts.PS_EventTick = [](int32_t t) { ticlog.push_back("tick " + std::to_string(t)); };
    P_Scripts.PS_EventTimerEverySecond = [](int32_t s) { ticlog.push_back("second " + std::to_string(s)); };
    P_Scripts.PS_EventTimerEveryMinute = [](int32_t m) { ticlog.push_back("minute " + std::to_string(m)); };
  }
  // As members, these scopes are constructed before SetUp overwrites the hooks and destroyed after
  // TearDown.
  TServiceScope<p_raceservices_t> p_race_{P_Race};
  TServiceScope<p_scriptservices_t> p_scripts_{P_Scripts};
  void TearDown() override {
    freeze = false;
    demoplayback = demorecording = false;
    for (bool& in : playeringame) in = false;
    Z_FreeTags(ZT_LEVEL, 99);
  }
};

}  // namespace

TEST_F(PlayTic, TimedEventsFireInOrderAtTheirTics) {
  struct Case {
    int32_t time;
    std::vector<std::string> want;
  };
  // Events see the time before it is incremented. Seconds come every 35 tics and minutes every
  // 2100, so 2100 gives second 60 and minute 1, while 34 gives neither.
  const Case cases[] = {
      {0, {"mapstart", "enter 0", "enter 2", "rank", "tick 0", "second 0", "minute 0"}},
      {34, {"rank", "tick 34"}},
      {35, {"rank", "tick 35", "second 1"}},
      {2100, {"rank", "tick 2100", "second 60", "minute 1"}},
  };
  for (const Case& c : cases) {
    ticlog.clear();
    leveltime = c.time;
    racetime = 7;
    P_PlayTic();
    EXPECT_EQ(ticlog, c.want) << c.time;
    EXPECT_EQ(leveltime, c.time + 1);
    EXPECT_EQ(racetime, 8);
    EXPECT_FALSE(ticskipped);
  }
}

TEST_F(PlayTic, FreezeStopsTheTimedEventsButNotTheRankingOrTheClock) {
  freeze = true;
  // Unfrozen, this time would also log tick 35 and second 1, so their absence is due to the
  // freeze.
  leveltime = 35;
  P_PlayTic();
  EXPECT_EQ(ticlog, std::vector<std::string>{"rank"});
  EXPECT_EQ(leveltime, 36);
  // Recording a demo forces the freeze off.
  ticlog.clear();
  // The freeze is still set from above. Tick 70 in the log shows it is lifted before the events of
  // the same tic.
  demorecording = true;
  leveltime = 70;
  P_PlayTic();
  EXPECT_FALSE(freeze);
  EXPECT_EQ(ticlog, (std::vector<std::string>{"rank", "tick 70", "second 2"}));
  // Paused: nothing runs and the tic counts as skipped.
  ticlog.clear();
  paused = true;
  P_PlayTic();
  EXPECT_TRUE(ticlog.empty());
  EXPECT_TRUE(ticskipped);
  EXPECT_EQ(leveltime, 71);
  // TearDown does not reset this flag, so it is cleared here.
  paused = false;
}

}  // namespace quarn
