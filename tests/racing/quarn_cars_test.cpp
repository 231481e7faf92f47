// Car placement: distinct rows of the race's class that no player drives,
// the grid numbers, the row states, the path point ahead, and the limits.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "race_fixture.h"

namespace quarn {
namespace {

class CarPlacement : public test::TRaceTest {
 protected:
  // A room with the player starts, `cars` car things in a row and a path of
  // three points (the first car stands exactly on point B).
  std::string LoadCars(int32_t cars, int32_t playerstarts = 1) {
    test::TMapWriter m;
    const int32_t s = m.Sector(0, 256);
    m.Room({{0, 0}, {0, 4096}, {4096, 4096}, {4096, 0}}, s);
    for (int32_t p = 0; p < playerstarts; ++p) m.Thing(200 + 100 * p, 3000, p + 1, 0);
    m.Thing(1500, 500, 241, 0);
    for (int32_t i = 1; i < cars; ++i) m.Thing(100 + 150 * i, 3500, 241, 0);
    MountTrackMap(m, {}, "500 500 225 100\n1500 500 0 200\n1000 1400 120 300\n");
    Take();
    return Load(1, 1);
  }
  static std::vector<mobj_t*> Computer() {
    std::vector<mobj_t*> cars;
    for (mobj_t* car : Cars())
      if (car->player == nullptr) cars.push_back(car);
    return cars;
  }
};

TEST_F(CarPlacement, ComputerCarsTakeDistinctRowsOfTheClassThatNoPlayerDrives) {
  struct Case {
    int32_t cartype, f1, n, any;
    int32_t playerrow, low, high;
  };
  const Case cases[] = {
      {1, 0, 25, 0, 25, 20, 39},  // class 1, the player on row 25
      {0, 3, 20, 0, 3, 0, 19},    // class 0, the player on row 3
      {0, 44, 20, 0, 19, 0, 19},  // the chosen car clamped into the class
      {2, 0, 20, 39, 39, 0, 39},  // any class
  };
  for (const Case& c : cases) {
    racecartype = c.cartype;
    f1car = c.f1;
    ncar = c.n;
    anycar = c.any;
    QB_InitRaceSetup(RM_SINGLERACE, TR_AUTOMATIC);
    ASSERT_EQ(LoadCars(19), "");
    ASSERT_NE(players[0].mo, nullptr);
    EXPECT_EQ(players[0].mo->carinfo, c.playerrow);
    EXPECT_EQ(players[0].mo->carid, c.playerrow);
    EXPECT_EQ(players[0].drivername, "Tester");
    const std::vector<mobj_t*> cars = Computer();
    ASSERT_EQ(cars.size(), 19u);
    std::set<int32_t> rows;
    for (size_t i = 0; i < cars.size(); ++i) {
      const mobj_t* car = cars[i];
      EXPECT_EQ(car->carid, static_cast<int32_t>(i));
      EXPECT_GE(car->carinfo, c.low);
      EXPECT_LE(car->carinfo, c.high);
      EXPECT_NE(car->carinfo, c.playerrow);
      rows.insert(car->carinfo);
      // The state of the car's row.
      EXPECT_EQ(P_MobjStateNum(car), car->info->spawnstate + car->carinfo);
      EXPECT_GE(car->pathnode, 0);
      EXPECT_EQ(car->prevnode, racepath[car->pathnode].prev);
      EXPECT_EQ(car->carreserved[1], racepath[car->pathnode].pace);
      EXPECT_EQ(static_cast<angle_t>(car->carreserved[0]), racepath[car->pathnode].node->angle);
    }
    EXPECT_EQ(rows.size(), 19u) << "distinct rows";
    // The first car stands on point B: it heads for C.
    EXPECT_EQ(cars[0]->pathnode, 2);
  }
}

TEST_F(CarPlacement, TheSameRandomStepGivesTheSameRows) {
  std::vector<int32_t> first;
  for (int32_t run = 0; run < 2; ++run) {
    M_ResetRandom();
    ASSERT_EQ(LoadCars(5), "");
    std::vector<int32_t> rows;
    for (mobj_t* car : Computer()) rows.push_back(car->carinfo);
    if (run == 0) {
      first = rows;
    } else {
      EXPECT_EQ(rows, first);
    }
  }
  M_ResetRandom();
  sysrndstep = 18;
  ASSERT_EQ(LoadCars(5), "");
  std::vector<int32_t> other;
  for (mobj_t* car : Computer()) other.push_back(car->carinfo);
  EXPECT_NE(other, first) << "another step, other rows";
}

TEST_F(CarPlacement, RowsRunOutWithTwoPlayersAndTwentyCarsAreFatal) {
  // Two players on rows 3 and 4 leave 18 rows of class 0 for 19 cars: the
  // last takes row i mod 40.
  playeringame[1] = true;
  ASSERT_EQ(LoadCars(19, 2), "");
  EXPECT_EQ(players[1].mo->carinfo, 3) << "every node's player takes its chosen car";
  EXPECT_EQ(Computer().size(), 19u);
  // A second network player chose another car: placed again.
  players[1].mo->carinfo = 4;
  QB_InitLevelCars();
  const std::vector<mobj_t*> cars = Computer();
  ASSERT_EQ(cars.size(), 19u);
  std::set<int32_t> rows;
  for (size_t i = 0; i + 1 < cars.size(); ++i) rows.insert(cars[i]->carinfo);
  EXPECT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows.count(3) + rows.count(4), 0u);
  EXPECT_EQ(cars[18]->carinfo, 18);
  playeringame[1] = false;

  EXPECT_EQ(LoadCars(20), "QB_InitLevelCars(): Too many cars (20)");
}

TEST_F(CarPlacement, PracticeHasNoComputerCars) {
  racemode = RM_PRACTICE;
  ASSERT_EQ(LoadCars(5), "");
  EXPECT_EQ(Computer().size(), 0u);
  EXPECT_EQ(Cars().size(), 1u);
  racemode = RM_SINGLERACE;
}

}  // namespace
}  // namespace quarn
