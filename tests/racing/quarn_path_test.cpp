// The race path: loading from the PATH lump or the path text, linking into a
// ring in driving order, the point ahead, lap timing, lap times, ranking and
// the path print.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "race_fixture.h"
#include "play/p_maputl.h"
#include "racing/quarn_bytes.h"
#include "play/p_services.h"

namespace quarn {
namespace {

class RacePath : public test::TRaceTest {
 protected:
  // A room of 2048 x 2048 with a player start; the things and the PATH lump
  // (none when empty) given; the path text in a pak when given.
  void LoadRoom(const std::vector<std::array<int32_t, 3>>& paththings, const std::string& pathlump,
                const std::string& pathtext = "") {
    test::TMapWriter m;
    const int32_t s = m.Sector(0, 256);
    m.Room({{0, 0}, {0, 2048}, {2048, 2048}, {2048, 0}}, s);
    m.Thing(1000, 1000, 1, 0);
    for (const auto& t : paththings) m.Thing(t[0], t[1], 512, t[2]);
    test::lumplist_t more;
    if (!pathlump.empty()) more.push_back({"PATH", pathlump});
    MountTrackMap(m, more, pathtext);
    Take();
    ASSERT_EQ(Load(1, 1), "");
  }
  static std::string PathRecords(const std::vector<int32_t>& paces, int32_t tail = 0) {
    std::string b;
    for (int32_t p : paces) {
      uint8_t r[16];
      QB_WritePathLumpRecord({0, 0, 0, p * PATHPACESCALE + 123}, r);
      b.append(reinterpret_cast<char*>(r), 16);
    }
    return b + std::string(static_cast<size_t>(tail), 'z');
  }
  static void Place(mobj_t* mo, int32_t x, int32_t y) {
    mo->x = x * FRACUNIT;
    mo->y = y * FRACUNIT;
  }
  mobj_t* NewCar(int32_t row) {
    mobj_t* car = P_CreateMobj(0, 0, ONFLOORZ, Info_GetMobjNumForEdNum(241), nullptr);
    car->carinfo = row;
    return car;
  }
};

TEST_F(RacePath, TheFirstTrackHasAPointPerPathThingInDrivingOrder) {
  MountTracks();
  ASSERT_EQ(Load(1, 1), "");
  const int32_t marker = W_CheckNumForName("E1M1");
  int32_t things = 0;
  std::vector<uint8_t> t(static_cast<size_t>(W_LumpLength(marker + 1)));
  W_ReadLump(marker + 1, t.data());
  for (size_t at = 0; at + 10 <= t.size(); at += 10)
    if ((t[at + 6] | t[at + 7] << 8) == 512) ++things;
  ASSERT_GT(things, 20);
  EXPECT_EQ(numracepath, things);
  EXPECT_EQ(numracepath, W_LumpLength(marker + 11) / 16);
  EXPECT_EQ(CountType(512), numracepath);
  for (int32_t k = 0; k < numracepath; ++k) {
    const racepath_t& p = racepath[k];
    EXPECT_EQ(p.index, k);
    EXPECT_EQ(p.next, (k + 1) % numracepath);
    EXPECT_EQ(p.prev, (k + numracepath - 1) % numracepath);
    EXPECT_GT(p.pace, 100);
    // The next point is the nearest ahead: a short step along the ring.
    EXPECT_GT(p.nextdist, 250 * FRACUNIT) << k;
    EXPECT_LT(p.nextdist, 400 * FRACUNIT) << k;
    if (k > 0) {
      EXPECT_EQ(p.totaldist, racepath[k - 1].totaldist + racepath[k - 1].nextdist);
    }
  }
  EXPECT_EQ(racepath[0].totaldist, racepath[numracepath - 1].nextdist);
  // Every car heads for a point near the start line, the grid behind it.
  for (mobj_t* car : Cars()) {
    EXPECT_GE(car->pathnode, 0);
    EXPECT_EQ(car->prevnode, racepath[car->pathnode].prev);
    EXPECT_EQ(car->lap, -1);
  }
}

// The point ahead as the rule says it, point by point.
int32_t AheadByRule(const mobj_t* mo) {
  for (int32_t i = 0; i < numracepath; ++i)
    if (racepath[i].node->x == mo->x && racepath[i].node->y == mo->y) return racepath[i].next;
  int32_t best = -1;
  int64_t bestdist = 0;
  for (int32_t i = 0; i < numracepath; ++i) {
    const mobj_t* p = racepath[i].node;
    const angle_t d = P_Renderer.R_PointToAngle2(mo->x, mo->y, p->x, p->y) - p->angle;
    if (d > 0x40000000u && d < 0xC0000000u) continue;
    const int64_t dist = P_ExactDistance(p->x - mo->x, p->y - mo->y);
    if (best < 0 || dist < bestdist) {
      best = i;
      bestdist = dist;
    }
  }
  return best < 0 ? 0 : best;
}

// On every generated track the search gives the rule's point, whatever the
// car headed for: random places over and around the track, on the points
// and halfway between them, far outside (where the distances wrap), and
// every car of the running race; also after a point was moved.
TEST_F(RacePath, ThePointAheadIsTheNearestAheadWhateverTheCarHeadedFor) {
  MountTracks();
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto check = [&](mobj_t& probe, const char* what) {
    probe.pathnode = static_cast<int32_t>(next() % static_cast<uint32_t>(numracepath + 2)) - 1;
    const int32_t want = AheadByRule(&probe);
    ASSERT_EQ(QB_FindPathNodeAhead(&probe), want) << what << " " << probe.x << "," << probe.y << " " << probe.pathnode;
    // Heading for the answer already, as a car mostly does.
    probe.pathnode = want;
    ASSERT_EQ(QB_FindPathNodeAhead(&probe), want) << what << " " << probe.x << "," << probe.y;
  };
  for (int32_t track = 1; track <= 3; ++track) {
    SCOPED_TRACE(track);
    ASSERT_EQ(Load(1, track), "");
    ASSERT_GT(numracepath, 10);
    mobj_t probe{};
    for (int32_t i = 0; i < 1500; ++i) {
      // The tracks lie within 4096 units; the places reach 512 beyond.
      probe.x = static_cast<fixed_t>(next() % (5120u << 16)) - (512 << 16);
      probe.y = static_cast<fixed_t>(next() % (5120u << 16)) - (512 << 16);
      check(probe, "random");
    }
    for (int32_t k = 0; k < numracepath; ++k) {
      const racepath_t& p = racepath[k];
      probe.x = p.node->x;
      probe.y = p.node->y;
      check(probe, "on a point");
      probe.x = p.node->x / 2 + racepath[p.next].node->x / 2;
      probe.y = p.node->y / 2 + racepath[p.next].node->y / 2;
      check(probe, "between two");
    }
    // Nearly as far from two points: the answer turns on the last 16.16
    // unit, and on the lower index where the rounded distances are equal,
    // whichever of the two the car headed for.
    for (int32_t k = 0; k < numracepath; ++k) {
      const racepath_t& p = racepath[k];
      for (const int32_t other : {p.next, racepath[p.next].next, p.prev}) {
        const mobj_t* a = p.node;
        const mobj_t* b = racepath[other].node;
        const fixed_t mx = a->x / 2 + b->x / 2, my = a->y / 2 + b->y / 2;
        for (const int32_t step : {-3, -1, 0, 1, 2}) {
          for (const int32_t hint : {k, other}) {
            probe.x = mx + step;
            probe.y = my - step;
            probe.pathnode = hint;
            ASSERT_EQ(QB_FindPathNodeAhead(&probe), AheadByRule(&probe))
                << "near a tie of " << k << " and " << other << " at " << probe.x << "," << probe.y << " from " << hint;
          }
        }
      }
    }
    const fixed_t far[][2] = {{INT32_MAX, INT32_MAX},   {INT32_MIN, INT32_MIN}, {INT32_MIN, 1000 << 16},
                              {1000 << 16, INT32_MAX}, {-(30000 << 16), 0},    {30000 << 16, 30000 << 16}};
    for (const auto& f : far) {
      probe.x = f[0];
      probe.y = f[1];
      check(probe, "far");
    }
  }

  // The third track's race: every car at every tenth tic.
  std::vector<mobj_t*> cars = Cars();
  ASSERT_GE(cars.size(), 20u);
  for (int32_t tic = 0; tic < 600; ++tic) {
    Tic();
    if (tic % 10 != 0) continue;
    for (mobj_t* car : cars) {
      mobj_t probe = *car;
      ASSERT_EQ(QB_FindPathNodeAhead(&probe), AheadByRule(&probe)) << "tic " << tic;
    }
  }
  EXPECT_NE(raceinfo.racing, 0);

  // A point moved: from the next tic the search goes by its new place.
  mobj_t probe{};
  mobj_t* node = racepath[5].node;
  node->x = racepath[40].node->x + 3 * FRACUNIT;
  node->y = racepath[40].node->y;
  Tic();
  for (int32_t dx : {-20, -2, 0, 2, 6, 20}) {
    probe.x = node->x + dx * FRACUNIT;
    probe.y = node->y + FRACUNIT;
    check(probe, "near the moved point");
  }
}

TEST_F(RacePath, ATextRingListedOutOfOrderIsRelinkedInDrivingOrder) {
  // A (500, 500), B (1500, 500), C (1000, 1400): each faces the way the ring
  // arrives at it. Listed A, C, B; two stray tokens after the last point.
  const std::string text =
      "// x y angle pace\n500 500 225 100\n1000 1400 120 300\n1500 500 0 200\n7 8\n";
  LoadRoom({}, "", text);
  ASSERT_EQ(numracepath, 3);
  const int32_t xs[3] = {500, 1500, 1000}, ys[3] = {500, 500, 1400}, paces[3] = {100, 200, 300};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(racepath[k].node->x, xs[k] * FRACUNIT) << k;
    EXPECT_EQ(racepath[k].node->y, ys[k] * FRACUNIT) << k;
    EXPECT_EQ(racepath[k].pace, paces[k]);
    EXPECT_EQ(racepath[k].next, (k + 1) % 3);
    EXPECT_EQ(racepath[k].prev, (k + 2) % 3);
  }
  EXPECT_EQ(racepath[0].nextdist, 1000 * FRACUNIT);
  EXPECT_EQ(racepath[0].totaldist, racepath[2].nextdist);
  EXPECT_EQ(racepath[2].totaldist, racepath[0].totaldist + racepath[0].nextdist + racepath[1].nextdist);

  // The point ahead of objects, and of one standing on a point.
  mobj_t* car = NewCar(0);
  Place(car, 1200, 450);
  EXPECT_EQ(QB_FindPathNodeAhead(car), 1);
  Place(car, 700, 500);
  EXPECT_EQ(QB_FindPathNodeAhead(car), 0) << "A lies ahead too, and nearer";
  Place(car, 1500, 500);
  EXPECT_EQ(QB_FindPathNodeAhead(car), 2) << "standing on B: the point after it";
}

TEST_F(RacePath, LapsCountBothWaysOverTheLineAndLapTimesFollow) {
  LoadRoom({}, "", "500 500 225 100\n1500 500 0 200\n1000 1400 120 300\n");
  ASSERT_EQ(numracepath, 3);
  raceinfo.laps = 2;
  mobj_t* car = NewCar(5);
  car->pathnode = 2;
  car->prevnode = 1;
  car->lap = -1;
  struct Step {
    int32_t pathnode, prevnode, racetime, lap;
  };
  const Step steps[] = {
      {0, 2, 10, 0},   // over the line forward: lap 0
      {2, 0, 20, -1},  // and back: lap -1 again
      {0, 2, 30, 0},   // forward once more
      {1, 0, 40, 0},  {2, 1, 50, 0}, {0, 2, 60, 1}, {1, 0, 70, 1}, {2, 1, 80, 1},
      {0, 2, 90, 2},  {1, 0, 100, 2}, {2, 1, 110, 2}, {0, 2, 120, 3},
  };
  for (const Step& s : steps) {
    car->pathnode = s.pathnode;
    car->prevnode = s.prevnode;
    racetime = s.racetime;
    QB_UpdateLapTiming(car);
    EXPECT_EQ(car->lap, s.lap) << s.racetime;
  }
  const auto& at0 = racepath[0].laptimes[5];
  EXPECT_EQ(at0[0][0], 10) << "the first tic heading for point 0 in lap 0";
  EXPECT_EQ(at0[0][1], 30);
  EXPECT_EQ(at0[0][2], 1);
  EXPECT_EQ(at0[1][0], 60);
  EXPECT_EQ(at0[2][0], 90);
  EXPECT_EQ(at0[3][2], 0) << "no timing past the race laps";
  int32_t times[10];
  QB_GetLapTimes(car, times);
  EXPECT_EQ(times[0], 60);
  EXPECT_EQ(times[1], 30);
  EXPECT_EQ(times[2], 0);
  // Another row shares nothing; an unfinished lap stops the list.
  mobj_t* other = NewCar(6);
  racepath[0].laptimes[6][1][1] = 50;
  QB_GetLapTimes(other, times);
  EXPECT_EQ(times[0], 50);
  EXPECT_EQ(times[1], 0);
}

TEST_F(RacePath, RankingGoesByLapsDistanceFinishTicThenKey) {
  LoadRoom({}, "", "500 500 225 100\n1500 500 0 200\n1000 1400 120 300\n");
  raceinfo.laps = 2;
  const int64_t lap = racepath[2].totaldist;
  for (mobj_t* car : Cars()) car->carinfo = -1;  // the player's car takes no part here
  mobj_t* a = NewCar(0);  // finished first
  mobj_t* b = NewCar(1);  // finished later, has driven on
  mobj_t* c = NewCar(2);  // on its last lap, further on
  mobj_t* d = NewCar(3);  // on its last lap
  mobj_t* e = NewCar(4);  // d's twin position: the lower key first
  a->lap = 2;
  b->lap = 3;
  racepath[0].laptimes[0][2][0] = 500;
  racepath[0].laptimes[1][2][0] = 600;
  for (mobj_t* m : {c, d, e}) m->lap = 1;
  c->pathnode = 2;
  Place(c, 1300, 900);
  d->pathnode = 1;
  Place(d, 800, 500);
  e->pathnode = 1;
  Place(e, 800, 500);
  QB_CalcRacePositions();
  ASSERT_EQ(numracepositions, 5);
  EXPECT_EQ(a->position, 1);
  EXPECT_EQ(b->position, 2);
  EXPECT_EQ(c->position, 3);
  EXPECT_EQ(d->position, 4);
  EXPECT_EQ(e->position, 5);
  EXPECT_EQ(racepositions[0].distance, 2 * lap);
  EXPECT_EQ(racepositions[1].laps, 2) << "laps counted up to the race laps";
  EXPECT_EQ(racepositions[3].distance, racepath[0].totaldist + lap + 300 * FRACUNIT);
  // On the grid behind the line (lap -1, heading for point 0): the distance
  // from the last point.
  d->lap = -1;
  d->pathnode = 0;
  Place(d, 1000, 1000);
  QB_CalcRacePositions();
  EXPECT_EQ(racepositions[4].car, d);
  EXPECT_EQ(racepositions[4].distance,
            P_ExactDistance(racepath[2].node->x - d->x, racepath[2].node->y - d->y));
}

// Points that share a place: a car standing there heads past the first of
// them in driving order, a car anywhere else for the rule's point.
TEST_F(RacePath, ACarOnAPlaceOfSeveralPointsHeadsPastTheFirst) {
  LoadRoom({}, "", "500 500 0 100\n1500 500 90 100\n1500 500 180 100\n1000 1400 270 100\n500 500 45 100\n");
  ASSERT_EQ(numracepath, 5);
  mobj_t probe{};
  for (int32_t k = 0; k < numracepath; ++k) {
    probe.x = racepath[k].node->x;
    probe.y = racepath[k].node->y;
    int32_t first = 0;
    while (racepath[first].node->x != probe.x || racepath[first].node->y != probe.y) ++first;
    for (int32_t hint : {-1, 0, k, racepath[k].next}) {
      probe.pathnode = hint;
      EXPECT_EQ(QB_FindPathNodeAhead(&probe), racepath[first].next) << k << " " << hint;
    }
    probe.x += FRACUNIT;
    EXPECT_EQ(QB_FindPathNodeAhead(&probe), AheadByRule(&probe)) << k;
  }
}

// Two points ahead of the car as far from it as each other, give or take a
// fraction of a 16.16 unit: the nearer by the rounded distance wins, else
// the lower index, whichever point the car headed for.
TEST_F(RacePath, ANearTieOfTwoPointsGoesByTheRoundedDistanceThenTheIndex) {
  LoadRoom({}, "", "1000 1100 90 100\n1100 1000 0 100\n1900 1900 225 100\n100 1900 315 100\n");
  ASSERT_EQ(numracepath, 4);
  mobj_t probe{};
  for (const int32_t back : {0, 50, 300, 900})
    for (const int32_t step : {-3, -2, -1, 0, 1, 2, 3})
      for (int32_t hint = -1; hint < numracepath; ++hint) {
        // Along the line between the two, from the diagonal they are mirrored in.
        probe.x = (1000 - back) * FRACUNIT + step;
        probe.y = (1000 - back) * FRACUNIT - step;
        probe.pathnode = hint;
        EXPECT_EQ(QB_FindPathNodeAhead(&probe), AheadByRule(&probe)) << back << " " << step << " " << hint;
      }
}

// The ranking gathered in thinker order and sorted by the rule, as a plain
// sort does it.
std::vector<mobj_t*> RankingByRule(const std::vector<mobj_t*>& thinkerorder) {
  std::vector<raceposition_t> entries;
  for (mobj_t* car : thinkerorder)
    for (int32_t i = 0; i < numracepositions; ++i)
      if (racepositions[i].car == car) entries.push_back(racepositions[i]);
  std::sort(entries.begin(), entries.end(), [](const raceposition_t& a, const raceposition_t& b) {
    if (a.laps != b.laps) return a.laps > b.laps;
    if (a.distance != b.distance) return a.distance > b.distance;
    if ((a.finishtime != 0) != (b.finishtime != 0)) return a.finishtime != 0;
    if (a.finishtime != b.finishtime) return a.finishtime < b.finishtime;
    return a.car->key < b.car->key;
  });
  std::vector<mobj_t*> order;
  for (const raceposition_t& e : entries) order.push_back(e.car);
  return order;
}

// The ranking starts from the cars' last ranks; whatever those say (kept,
// shuffled, repeated, out of range), the order is the plain sort's: on every
// generated track with the cars at random places and laps, bunched on one
// spot, finished on the same tic, and two cars sharing a key; and through
// the third track's race.
TEST_F(RacePath, TheRankingIsThePlainSortWhateverTheLastRanks) {
  MountTracks();
  uint32_t seed = 777;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  enum class last { kept, shuffled, repeated, outside, none };
  enum class place { random, bunched, finished };
  for (int32_t track = 1; track <= 3; ++track) {
    SCOPED_TRACE(track);
    ASSERT_EQ(Load(1, track), "");
    const std::vector<mobj_t*> cars = Cars();
    ASSERT_GE(cars.size(), 8u);
    const int32_t n = static_cast<int32_t>(cars.size());
    const int32_t laps = raceinfo.laps;
    for (int32_t round = 0; round < 300; ++round) {
      const place where = static_cast<place>(round % 3);
      const last ranks = static_cast<last>((round / 3) % 5);
      for (mobj_t* car : cars) {
        const mobj_t* at = racepath[next(numracepath)].node;
        car->lap = next(laps + 3) - 1;
        car->pathnode = next(numracepath);
        car->x = at->x + (next(129) - 64) * FRACUNIT;
        car->y = at->y + (next(129) - 64) * FRACUNIT;
        if (where == place::bunched && next(2) == 0) {
          car->lap = 1;
          car->pathnode = 3;
          car->x = racepath[2].node->x;
          car->y = racepath[2].node->y;
        }
        if (where == place::finished && car->carinfo < MAXRACECARS) {
          car->lap = laps + next(2);
          racepath[0].laptimes[car->carinfo][laps][0] = 1000 + next(3);
        }
        switch (ranks) {
          case last::kept: break;
          case last::shuffled: car->position = 1 + next(static_cast<uint32_t>(n)); break;
          case last::repeated: car->position = 1 + next(3); break;
          case last::outside: car->position = next(2) == 0 ? -next(5) : n + 1 + next(5); break;
          case last::none: car->position = 0; break;
        }
      }
      if (ranks == last::shuffled) {
        // A true permutation of the ranks, as after a savegame of another order.
        std::vector<int32_t> perm(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) perm[static_cast<size_t>(i)] = i + 1;
        for (int32_t i = n - 1; i > 0; --i) std::swap(perm[static_cast<size_t>(i)], perm[static_cast<size_t>(next(i + 1))]);
        for (int32_t i = 0; i < n; ++i) cars[static_cast<size_t>(i)]->position = perm[static_cast<size_t>(i)];
      }
      const uint32_t key = cars[1]->key;
      if (round % 50 == 49) {
        // Two cars alike but for the thing: the same key as well.
        cars[1]->key = cars[4]->key;
        cars[1]->lap = cars[4]->lap;
        cars[1]->pathnode = cars[4]->pathnode;
        cars[1]->x = cars[4]->x;
        cars[1]->y = cars[4]->y;
      }
      QB_CalcRacePositions();
      ASSERT_EQ(numracepositions, n);
      const std::vector<mobj_t*> want = RankingByRule(cars);
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(racepositions[i].car, want[static_cast<size_t>(i)]) << "round " << round << " rank " << i;
        ASSERT_EQ(racepositions[i].car->position, i + 1);
      }
      cars[1]->key = key;
    }
  }
  ASSERT_EQ(Load(1, 3), "");
  const std::vector<mobj_t*> cars = Cars();
  for (int32_t tic = 0; tic < 1500; ++tic) {
    Tic();
    if (tic % 5 != 0) continue;
    const std::vector<mobj_t*> want = RankingByRule(cars);
    ASSERT_EQ(numracepositions, static_cast<int32_t>(want.size()));
    for (int32_t i = 0; i < numracepositions; ++i)
      ASSERT_EQ(racepositions[i].car, want[static_cast<size_t>(i)]) << "tic " << tic << " rank " << i;
  }
  EXPECT_NE(raceinfo.racing, 0);
}

TEST_F(RacePath, EmptyAndUnevenPathsAreHandled) {
  // No PATH lump and no text: no points; cars keep -1 and rank nowhere.
  LoadRoom({{500, 500, 0}}, "");
  EXPECT_EQ(numracepath, 0);
  mobj_t* car = NewCar(0);
  EXPECT_EQ(QB_FindPathNodeAhead(car), -1);
  EXPECT_EQ(players[0].mo->pathnode, -1);
  QB_UpdateLapTiming(car);
  QB_CalcRacePositions();
  EXPECT_EQ(numracepositions, 0);
  EXPECT_EQ(car->position, 0);
  raceinfo.racing = 1;
  carcontrol_t control;
  QB_ComputerCarControl(car, control);
  EXPECT_EQ(control.throttle, 0);
  EXPECT_EQ(car->pathnode, -1);

  // More records than path things: only points with a thing. A size that
  // is no multiple of 16 ignores the tail.
  LoadRoom({{500, 500, 225}, {1500, 500, 0}, {1000, 1400, 120}}, PathRecords({10, 20, 30, 40, 50}, 7));
  EXPECT_EQ(numracepath, 3);
  EXPECT_EQ(racepath[0].pace, 10);
  EXPECT_EQ(racepath[1].pace, 20);
  EXPECT_EQ(racepath[2].pace, 30);
  // Fewer records than path things: the extra things are not spawned.
  LoadRoom({{500, 500, 225}, {1500, 500, 0}, {1000, 1400, 120}}, PathRecords({10, 20}));
  EXPECT_EQ(numracepath, 2);
  EXPECT_EQ(CountType(512), 2);
}

TEST_F(RacePath, AChainThatMissesPointsWarnsNamingTheMap) {
  // Two separate pairs facing each other: from point 0 the chain comes back
  // after two points.
  LoadRoom({}, "", "500 500 180 10\n700 500 0 10\n1500 1500 180 10\n1700 1500 0 10\n");
  const std::string out = Take();
  EXPECT_TRUE(Has(out, "QB_LinkPath(): The path of E1M1 is not one ring: 2 of 4 points follow point 0")) << out;
  ASSERT_EQ(numracepath, 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_NE(racepath[k].node, nullptr);
  EXPECT_NE(racepath[2].node, racepath[0].node);
  EXPECT_NE(racepath[3].node, racepath[1].node);
}

TEST_F(RacePath, PrintPlayerPathSwitchesAndPrintsTheCarEveryTenthRaceTic) {
  LoadRoom({}, "", "500 500 225 100\n1500 500 0 200\n1000 1400 120 300\n");
  Take();
  struct Case {
    const char* arg;
    const char* out;
  };
  const Case cases[] = {{"", "print_player_path=FALSE\r\n"}, {"TRUE", "print_player_path=TRUE\r\n"},
                        {"maybe", "print_player_path=TRUE\r\n"}, {"off", "print_player_path=FALSE\r\n"},
                        {"1", "print_player_path=TRUE\r\n"}};
  for (const Case& c : cases) {
    QB_PrintPlayerPathCmd(c.arg, "");
    EXPECT_EQ(Take(), c.out) << c.arg;
  }
  mobj_t* car = players[0].mo;
  ASSERT_NE(car, nullptr);
  car->angle = ANG90 + ANG45 / 15 + 1000;
  car->velocity = 300 * PACEUNIT + 100;
  EXPECT_EQ(QB_PlayerPathLine(car), "1000 1000 93 300\r\n");
  // Before the start the race clock stands: a line every tic.
  for (int32_t i = 0; i < 3; ++i) Tic();
  EXPECT_EQ(Take(), std::string("1000 1000 93 300\r\n") + "1000 1000 93 300\r\n" + "1000 1000 93 300\r\n");
  raceinfo.racing = 1;
  int32_t lines = 0;
  for (int32_t i = 0; i < 30; ++i) {
    Tic();
    const std::string t = Take();
    for (size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at + 1)) ++lines;
  }
  EXPECT_EQ(lines, 3);
  printplayerpath = false;
}

}  // namespace
}  // namespace quarn
