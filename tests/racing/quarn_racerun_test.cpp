// Whole races in the process: the generated tracks with the system pak,
// computer cars driven along the path and the console player's car driven
// through its tic commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "race_fixture.h"
#include "racing/quarn_records.h"
#include "support/car_steering.h"
#include "support/state_hash.h"
#include "play/p_maputl.h"
#include "play/p_mobjkeys.h"

namespace quarn {
namespace {

using RaceRun = test::TRaceTest;

struct raceoutcome_t {
  std::vector<uint32_t> hashes;
  int32_t starttic = -1;
  int32_t tics = 0;
  bool allfinished = false;
};

// Runs the loaded track until every car has finished (or the tic limit),
// checking the ranking every tic.
raceoutcome_t RunRace(int32_t limit) {
  raceoutcome_t out;
  for (int32_t tic = 0; tic < limit; ++tic) {
    player_t& player = players[0];
    if (player.mo != nullptr) player.ticcmd = test::SteerAlongPath(player.mo);
    std::vector<std::pair<mobj_t*, fixed_t>> before;
    for (mobj_t* car : RaceRun::Cars()) before.push_back({car, car->x});
    const bool wasracing = raceinfo.racing != 0;
    P_PlayTic();
    if (!wasracing) {
      for (auto& [car, x] : before) EXPECT_EQ(car->x, x) << "a car moved before the start, tic " << tic;
      if (raceinfo.racing != 0) out.starttic = tic;
    }
    out.hashes.push_back(test::StateHash());
    // Positions: a permutation of 1..n, ordered by laps then distance.
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < numracepositions; ++i) {
      seen.push_back(racepositions[i].car->position);
      if (i > 0) {
        const raceposition_t& a = racepositions[i - 1];
        const raceposition_t& b = racepositions[i];
        EXPECT_TRUE(a.laps > b.laps || (a.laps == b.laps && a.distance >= b.distance)) << "tic " << tic;
      }
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int32_t>(i + 1)) << "tic " << tic;
    out.tics = tic + 1;
    bool all = true;
    for (mobj_t* car : RaceRun::Cars()) all = all && car->lap >= raceinfo.laps;
    if (all) {
      out.allfinished = true;
      break;
    }
  }
  return out;
}

TEST_F(RaceRun, TwoLapsOnTheFirstTrackEveryCarFinishesAndTheRunRepeats) {
  MountTracks();
  M_ResetRandom();
  mobjkeycounter = 1;
  checkcount = 0;
  ASSERT_EQ(Load(1, 1), "");
  const std::vector<mobj_t*> cars = Cars();
  ASSERT_EQ(cars.size(), 8u);
  EXPECT_EQ(raceinfo.laps, 2);
  const raceoutcome_t first = RunRace(35 * 240);
  EXPECT_GT(first.starttic, 0);
  EXPECT_TRUE(first.allfinished) << "after " << first.tics << " tics";
  for (mobj_t* car : Cars()) {
    int32_t times[10];
    QB_GetLapTimes(car, times);
    int32_t sum = 0;
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_GT(times[i], 0) << "car " << car->carinfo << " lap " << i;
      sum += times[i];
    }
    EXPECT_EQ(times[2], 0);
    EXPECT_LE(sum, racetime);
  }
  // The player's result sums its lap times.
  QB_FillRaceResult(&players[0]);
  EXPECT_EQ(players[0].raceresults[15], players[0].raceresults[5] + players[0].raceresults[6]);
  EXPECT_GT(players[0].raceresults[15], 0);

  // The same random step gives the same run.
  Take();
  M_ResetRandom();
  mobjkeycounter = 1;
  checkcount = 0;
  players[0] = player_t();
  ASSERT_EQ(Load(1, 1), "");
  const raceoutcome_t second = RunRace(first.tics);
  ASSERT_EQ(second.hashes.size(), first.hashes.size());
  for (size_t i = 0; i < first.hashes.size(); ++i) ASSERT_EQ(second.hashes[i], first.hashes[i]) << "tic " << i;
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The computer driver laps every generated track; the third has a full
// grid of the player and 19 computer cars.
TEST_F(RaceRun, EveryComputerCarLapsEachGeneratedTrack) {
  MountTracks();
  for (int32_t map = 1; map <= 3; ++map) {
    M_ResetRandom();
    ASSERT_EQ(Load(1, map), "") << map;
    const std::vector<mobj_t*> cars = Cars();
    EXPECT_EQ(cars.size(), map == 3 ? 20u : 8u) << map;
    raceinfo.laps = 1;
    int32_t tic = 0;
    bool done = false;
    for (; tic < 35 * 150 && !done; ++tic) {
      P_PlayTic();
      done = true;
      for (mobj_t* car : cars)
        if (car->player == nullptr) done = done && car->lap >= 1;
    }
    EXPECT_TRUE(done) << "E1M" << map << " after " << tic << " tics";
    for (mobj_t* car : cars) {
      if (car->player == nullptr) {
        EXPECT_GE(car->lap, 1) << "E1M" << map << " row " << car->carinfo;
      }
    }
  }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Without the system pak the racing types are unknown: the level loads with
// an empty path and the race never starts.
TEST_F(RaceRun, WithoutThePakTheRaceNeverStarts) {
  MountTracks(false);
  ASSERT_EQ(Load(1, 1), "");
  const std::string out = Take();
  EXPECT_NE(out.find("Unknown type 241"), std::string::npos) << out;
  EXPECT_EQ(numracepath, 0);
  for (int32_t tic = 0; tic < 300; ++tic) {
    players[0].ticcmd.forwardmove = 50;
    P_PlayTic();
  }
  EXPECT_EQ(raceinfo.racing, 0);
  EXPECT_EQ(racetime, 0);
  ASSERT_NE(players[0].mo, nullptr);
  EXPECT_EQ(players[0].mo->velocity, 0);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// A network race: the node that is not the arbiter has other race settings
// and another random step of its own, takes the arbiter's from the setup
// packet's flags and races the same grid, tic for tic.
TEST_F(RaceRun, ANodeWithOtherRaceSettingsTakesTheArbitersAndRacesInStep) {
  MountTracks();
  netstartinfo_t arbiter;
  arbiter.racevalues = true;
  arbiter.racelaps = 2;
  arbiter.racecarclass = 0;
  arbiter.racemode = RM_SINGLERACE;
  arbiter.racerndstep = 91;
  arbiter.racecar = 7;
  const uint32_t flags = D_RaceSetupFlags(arbiter) | 1u;

  struct node_t {
    int32_t numlaps, cartype, f1car, ncar, ownstep;
  };
  // The second node's laps, car class, chosen cars and step all differ.
  const node_t nodes[] = {{2, 0, 7, 25, -1}, {7, 1, 3, 30, 17}};
  std::vector<raceoutcome_t> runs;
  std::vector<std::vector<int32_t>> rows;
  for (const node_t& n : nodes) {
    SCOPED_TRACE(n.numlaps);
    if (!runs.empty()) Take();
    numlaps = n.numlaps;
    racecartype = n.cartype;
    f1car = n.f1car;
    ncar = n.ncar;
    netstartinfo = netstartinfo_t();
    if (n.ownstep < 0) {
      netstartinfo = arbiter;
      sysrndstep = arbiter.racerndstep;
    } else {
      sysrndstep = n.ownstep;
      ASSERT_TRUE(D_ReadRaceSetupFlags(flags, netstartinfo));
      sysrndstep = netstartinfo.racerndstep;
    }
    netgame = true;
    QB_InitRaceSetup(static_cast<uint8_t>(netstartinfo.racemode), TR_AUTOMATIC);
    netgame = false;
    EXPECT_EQ(racesetup.laps, 2);
    EXPECT_EQ(racesetup.carclass, 0);
    EXPECT_EQ(racesetup.f1car, 7);
    M_ResetRandom();
    mobjkeycounter = 1;
    checkcount = 0;
    players[0] = player_t();
    ASSERT_EQ(Load(1, 1), "");
    std::vector<int32_t> grid;
    for (mobj_t* car : Cars()) grid.push_back(car->carinfo);
    ASSERT_NE(players[0].mo, nullptr);
    EXPECT_EQ(players[0].mo->carinfo, 7);
    rows.push_back(grid);
    runs.push_back(RunRace(runs.empty() ? 35 * 240 : runs[0].tics));
  }
  netstartinfo = netstartinfo_t();
  EXPECT_TRUE(runs[0].allfinished);
  EXPECT_EQ(rows[1], rows[0]);
  ASSERT_EQ(runs[1].hashes.size(), runs[0].hashes.size());
  for (size_t i = 0; i < runs[0].hashes.size(); ++i) ASSERT_EQ(runs[1].hashes[i], runs[0].hashes[i]) << "tic " << i;

  // The car class of the computer cars is the arbiter's too; without a
  // network game a node's own settings stand.
  numlaps = 7;
  racecartype = 1;
  netstartinfo = arbiter;
  netgame = true;
  QB_InitRaceSetup(RM_SINGLERACE, TR_AUTOMATIC);
  netgame = false;
  EXPECT_EQ(racesetup.laps, 2);
  EXPECT_EQ(racesetup.carclass, 0);
  QB_InitRaceSetup(RM_SINGLERACE, TR_AUTOMATIC);
  EXPECT_EQ(racesetup.laps, 7);
  EXPECT_EQ(racesetup.carclass, 1);
  netstartinfo = netstartinfo_t();
  racecartype = 0;
  f1car = ncar = 0;
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

struct lapcheck_t {
  bool record = false;       // the player's first lap was flagged a lap record
  bool announced = false;    // the player's message read "Lap Record"
  int32_t finishtic = -1;    // the tic the player's last lap was done
  int32_t endtic = -1;       // the tic the level end was asked for
  int32_t position = 0;      // the player's place when the last lap was done
  std::string endmessage;    // the player's message when the level ended
};

class LapRecordRun : public RaceRun {
 protected:
  // Races E1M1 with the player's car steered along the path until the level
  // ends (or the tic limit).
  lapcheck_t RaceToTheEnd(int32_t limit);
};

lapcheck_t LapRecordRun::RaceToTheEnd(int32_t limit) {
  lapcheck_t out;
  M_ResetRandom();
  mobjkeycounter = 1;
  checkcount = 0;
  players[0] = player_t();
  gameaction = ga_nothing;
  EXPECT_EQ(Load(1, 1), "");
  for (int32_t tic = 0; tic < limit; ++tic) {
    player_t& player = players[0];
    if (player.mo != nullptr) player.ticcmd = test::SteerAlongPath(player.mo);
    P_PlayTic();
    out.announced = out.announced || player.message == "Lap Record";
    if (out.finishtic < 0 && player.mo != nullptr && player.mo->lap >= raceinfo.laps) {
      out.finishtic = tic;
      out.position = player.mo->position;
    }
    if (gameaction == ga_completed) {
      out.endtic = tic;
      out.endmessage = player.message;
      break;
    }
  }
  out.record = players[0].racetables[1][0] == 1;
  return out;
}

// The lap marker of the player's car checks the lap against the table and
// the race's end: the first lap into an empty table is a lap record, a
// faster stored lap keeps it, and the level ends once the last lap is done.
TEST_F(LapRecordRun, ThePlayersLapMarkersAnnounceLapRecordsAndEndTheLevel) {
  MountTracks();
  std::memset(recordstore, 0, sizeof(recordstore));
  const lapcheck_t empty = RaceToTheEnd(35 * 240);
  EXPECT_TRUE(empty.record);
  EXPECT_TRUE(empty.announced);
  ASSERT_GE(empty.finishtic, 0) << "the player never finished";
  ASSERT_GE(empty.endtic, 0) << "the level never ended";
  EXPECT_GE(empty.endtic, empty.finishtic);
  EXPECT_LE(empty.endtic, empty.finishtic + 35 * 10);
  EXPECT_EQ(empty.endmessage, empty.position == 1 ? "You win" : "Game over") << "place " << empty.position;

  // A stored lap of one tic for the player's class beats every lap.
  const int32_t carclass = carinfo[players[0].raceresults[3]].carclass;
  recordentry_t best;
  best.name = "FAST";
  best.time = 1;
  best.car = players[0].raceresults[3];
  QB_PutRecordEntry(recordstore + QB_RecordBlockOffset(0, 1, 1, carclass), best);
  Take();
  const lapcheck_t beaten = RaceToTheEnd(35 * 240);
  EXPECT_FALSE(beaten.record);
  EXPECT_FALSE(beaten.announced);
  EXPECT_GE(beaten.endtic, beaten.finishtic);
  EXPECT_GE(beaten.finishtic, 0);
  std::memset(recordstore, 0, sizeof(recordstore));
}

}  // namespace
}  // namespace quarn
