// Single steps of the car physics, the gearboxes, the terrain grip and the
// computer driver from set states.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "container_fixture.h"
#include "legacydata/ld_container.h"
#include "legacydata/ld_game.h"
#include "race_fixture.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "base/d_services.h"
#include "play/p_services.h"

namespace quarn {
namespace {

class CarStep : public test::TRaceTest {
 protected:
  void SetUp() override {
    test::TRaceTest::SetUp();
    raceinfo.racing = 1;
    raceinfo.laps = 2;
    raceinfo.terrainlump = -1;
    car_ = mobj_t{};
    car_.carinfo = 0;
    car_.pathnode = car_.prevnode = car_.lap = -1;
    car_.angle = 0;
  }
  // The grip the next step draws, leaving the random index as it was.
  static int32_t NextGrip(int32_t lo, int32_t hi) {
    const int32_t index = sysrndindex;
    const int32_t grip = lo + M_SysRandom() % (hi - lo + 1);
    sysrndindex = index;
    return grip;
  }
  // Moved by (dx, dy) map units in the last tic.
  void Moved(int32_t dx, int32_t dy) {
    car_.startx = 1000 * FRACUNIT;
    car_.starty = 1000 * FRACUNIT;
    car_.x = car_.startx + dx * FRACUNIT;
    car_.y = car_.starty + dy * FRACUNIT;
  }
  mobj_t car_;
};

TEST_F(CarStep, VelocityColumnsGearFactorsAndTheAutomaticGearbox) {
  const fixed_t top = carinfo[0].maxvelocity;  // 305 pace units
  struct Case {
    fixed_t velocity;
    int32_t column;
  };
  for (const Case& c : {Case{0, 0}, Case{top / 16 - 1, 0}, Case{top / 16, 1}, Case{top - 1, 15}, Case{top, 15},
                        Case{-5000, 0}}) {
    car_.velocity = c.velocity;
    EXPECT_EQ(QB_VelocityColumn(&car_), c.column) << c.velocity;
  }
  car_.velocity = 0;
  car_.gear = 3;
  EXPECT_EQ(QB_GearFactor(&car_), 16 << 10);
  car_.gear = -1;
  EXPECT_EQ(QB_GearFactor(&car_), FRACUNIT);
  car_.shiftdelay = 1;
  EXPECT_EQ(QB_GearFactor(&car_), 0);
  car_.shiftdelay = 0;

  // Neutral shifts to first at once; a fast car in first shifts up; a slow
  // car in fourth shifts down; a locked box waits.
  struct Shift {
    int32_t gear;
    fixed_t velocity;
    int32_t lock;
    int32_t next;  // -9: no shift
  };
  const Shift shifts[] = {{0, 0, 0, 1}, {1, top / 16 * 5, 0, 2}, {4, 0, 0, 3}, {1, top / 16 * 5, 1, -9},
                          {2, -100, 0, -9}, {6, top, 0, -9}};
  for (const Shift& s : shifts) {
    car_.gear = s.gear;
    car_.velocity = s.velocity;
    car_.shiftlock = s.lock;
    car_.nextgear = -9;
    car_.shiftdelay = 0;
    QB_AutoGearbox(&car_);
    EXPECT_EQ(car_.nextgear, s.next) << s.gear << " " << s.velocity;
    if (s.next != -9) {
      EXPECT_EQ(car_.shiftdelay, 4);
    }
  }
  // A request for the gear engaged, or while locked, changes nothing.
  car_ = mobj_t{};
  car_.gear = 1;
  car_.nextgear = 7;
  QB_RequestGear(&car_, 1);
  EXPECT_EQ(car_.nextgear, 7);
  car_.shiftlock = 2;
  QB_RequestGear(&car_, -1);
  EXPECT_EQ(car_.nextgear, 7);
  car_.shiftlock = 0;
  QB_RequestGear(&car_, -1);
  EXPECT_EQ(car_.nextgear, -1);
  EXPECT_EQ(car_.shiftdelay, 4);
  EXPECT_EQ(car_.shiftlock, 4);
}

// The step's root against FixedSqrt: the ends, the values whose root lies
// closest to a half on either side, exact squares and spread values.
TEST(CarStepRoot, IsFixedSqrtEverywhere) {
  std::vector<fixed_t> values = {INT32_MIN, -1, 0, 1, 2, 3, 0x7FFF, 0x8000, 0xFFFF, 0x10000, INT32_MAX - 1, INT32_MAX};
  // sqrt(a * 65536) nears r + 0.5 where a * 65536 nears r * r + r.
  for (int64_t r = 0; r < (int64_t{1} << 24); r += r < 4096 ? 1 : 997) {
    const int64_t half = r * r + r;
    for (int64_t a = (half >> 16) - 1; a <= (half >> 16) + 2; ++a)
      if (a >= 0 && a <= INT32_MAX) values.push_back(static_cast<fixed_t>(a));
    const int64_t square = (r * r) >> 16;
    if (square <= INT32_MAX) values.push_back(static_cast<fixed_t>(square));
  }
  uint64_t seed = 7;
  for (int32_t i = 0; i < 100000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    values.push_back(static_cast<fixed_t>(static_cast<uint32_t>(seed >> 33)));
  }
  for (fixed_t a : values) ASSERT_EQ(QB_StepSqrt(a), FixedSqrt(a)) << a;
}

TEST_F(CarStep, EdgeCasesOfThePhysicsStep) {
  // Releasing reverse: no throttle clamps a negative velocity to 0.
  car_.velocity = -20 * PACEUNIT;
  car_.gear = -1;
  Moved(0, 0);
  QB_CarPhysics(&car_, carcontrol_t{});
  EXPECT_EQ(car_.velocity, 0);

  // Braking at 1 pace unit: the car stops and does not roll backward.
  car_ = mobj_t{};
  car_.carinfo = 0;
  car_.velocity = PACEUNIT;
  car_.gear = 1;
  Moved(0, 0);
  car_.x += PACEUNIT;  // it moved that far last tic
  carcontrol_t brake;
  brake.brake = carinfo[0].braking / 4;
  EXPECT_EQ(brake.brake, FRACUNIT / 4);
  QB_CarPhysics(&car_, brake);
  EXPECT_EQ(car_.velocity, 0);
  EXPECT_EQ(car_.momx, 0);
  // Releasing every control at 0 requests neutral.
  player_t& player = players[0];
  player.mo = &car_;
  car_.player = &player;
  player.ticcmd = ticcmd_t();
  carcontrol_t control;
  QB_PlayerCarControl(&car_, control);
  EXPECT_EQ(car_.nextgear, 0);
  EXPECT_EQ(car_.shiftdelay, 4);

  // A blocked car (moved 0, velocity positive) turns by half its turn.
  car_ = mobj_t{};
  car_.carinfo = 0;
  car_.gear = 3;
  car_.velocity = 100 * PACEUNIT;
  Moved(0, 0);
  carcontrol_t turn;
  turn.turn = 448 * FRACUNIT;
  turn.throttle = 8192;
  QB_CarPhysics(&car_, turn);
  EXPECT_EQ(car_.angle, static_cast<angle_t>(224 * FRACUNIT));
  EXPECT_EQ(car_.steer, 224 * FRACUNIT);
  // A car that moved its full velocity turns by the whole turn; in reverse
  // the other way.
  car_.angle = 0;
  car_.velocity = 10 * PACEUNIT;
  Moved(5, 0);
  QB_CarPhysics(&car_, turn);
  EXPECT_EQ(car_.angle, static_cast<angle_t>(448 * FRACUNIT));
  car_.angle = 0;
  car_.velocity = -10 * PACEUNIT;
  car_.gear = -1;
  Moved(5, 0);
  carcontrol_t back = turn;
  back.throttle = -8192 / 6;
  QB_CarPhysics(&car_, back);
  EXPECT_EQ(car_.angle, static_cast<angle_t>(-448 * FRACUNIT));
  EXPECT_LT(car_.velocity, 0);
}

TEST_F(CarStep, VelocityGripMomentumSteerAndWheels) {
  car_.gear = 1;
  car_.velocity = 2 * PACEUNIT;
  Moved(0, 0);
  car_.x += PACEUNIT;  // moved one pace unit
  carcontrol_t c;
  c.throttle = 8192;
  const int32_t grip = NextGrip(224, 255);
  QB_CarPhysics(&car_, c);
  const fixed_t v = 2 * PACEUNIT + static_cast<fixed_t>(int64_t{FixedMul(8192, 64 << 10)} * grip / 255);
  EXPECT_EQ(car_.velocity, v);
  // Accelerating: half the new velocity blended with half of last tic's move.
  EXPECT_EQ(car_.momx, FixedMul(v, FineCosineTable[0]) / 2 + PACEUNIT / 2);
  EXPECT_EQ(car_.momy, FixedMul(v, FineSineTable[0]) / 2);
  EXPECT_NEAR(car_.wheelturn[0], PACEUNIT / 65536.0, 1e-3) << "class 0 front wheels turn with the distance moved";
  EXPECT_EQ(car_.wheelturn[2], v / 65536.0);
  EXPECT_EQ(car_.lastcontrol[1], 8192);

  // Class 1 front wheels turn with the velocity.
  car_ = mobj_t{};
  car_.carinfo = 20;
  car_.gear = 1;
  Moved(3, 0);
  car_.velocity = 3 * FRACUNIT;
  QB_CarPhysics(&car_, carcontrol_t{});
  EXPECT_EQ(car_.wheelturn[0], car_.velocity / 65536.0);

  // The steering display returns toward 0 without passing it, and is
  // limited to 20 degrees.
  car_ = mobj_t{};
  car_.carinfo = 0;
  car_.steer = 0xB60B60 / 2;
  car_.velocity = 5 * FRACUNIT;
  Moved(5, 0);
  QB_CarPhysics(&car_, carcontrol_t{});
  EXPECT_EQ(car_.steer, 0);
  car_.steer = 0xE38E380 - 10;
  carcontrol_t hard;
  hard.turn = 448 * FRACUNIT;
  QB_CarPhysics(&car_, hard);
  EXPECT_EQ(car_.steer, 0xE38E380);
  // Steering at speed drifts the body, decaying by 15/16 and limited.
  EXPECT_NE(car_.drift, 0);
  const int32_t drift = car_.drift;
  car_.steer = 0;
  car_.velocity = 0;
  Moved(0, 0);
  QB_CarPhysics(&car_, carcontrol_t{});
  EXPECT_EQ(car_.drift, static_cast<int32_t>(int64_t{drift} * 15 / 16));

  // Nothing moves before the start.
  raceinfo.racing = 0;
  car_.velocity = 77;
  QB_CarPhysics(&car_, hard);
  EXPECT_EQ(car_.velocity, 77);
}

TEST_F(CarStep, RevolutionsFollowTheGearsTop) {
  car_.gear = 6;
  car_.velocity = carinfo[0].maxvelocity;
  car_.rpm = 12900;
  QB_UpdateRpm(&car_);
  EXPECT_EQ(car_.rpm, 13000);
  car_.gear = 1;  // top of first gear: 6 sixteenths
  car_.velocity = carinfo[0].maxvelocity * 3 / 16;
  car_.rpm = 0;
  QB_UpdateRpm(&car_);
  EXPECT_EQ(car_.rpm, 370);
  const int32_t target = (car_.velocity / PACEUNIT) * 13000 / ((6 * carinfo[0].maxvelocity / 16) / PACEUNIT);
  for (int32_t i = 0; i < 40; ++i) QB_UpdateRpm(&car_);
  EXPECT_EQ(car_.rpm, target);
  car_.gear = 0;
  car_.rpm = 300;
  QB_UpdateRpm(&car_);
  EXPECT_EQ(car_.rpm, 0);
  car_.gear = -1;
  car_.velocity = -carinfo[0].maxvelocity * 3 / 16;
  QB_UpdateRpm(&car_);
  EXPECT_EQ(car_.rpm, 370);
}

// The divisions by a car row's fixed values (its velocity sixteenth, its
// gear tops, its top velocity) give the plain quotients for every row, on
// the edges of each column and on random velocities.
TEST_F(CarStep, RowDivisionsGiveThePlainQuotients) {
  uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t row = 0; row < NUMCARINFO; ++row) {
    car_.carinfo = row;
    const fixed_t top = carinfo[row].maxvelocity, sixteenth = top / 16;
    std::vector<fixed_t> velocities = {0, 1, -1, top, top + 1, INT32_MAX, INT32_MIN, -top};
    for (int32_t c = 1; c <= 16; ++c)
      for (int32_t d : {-1, 0, 1}) velocities.push_back(c * sixteenth + d);
    for (int32_t i = 0; i < 200; ++i) velocities.push_back(static_cast<fixed_t>(next() % static_cast<uint32_t>(top + 2)));
    for (int32_t i = 0; i < 50; ++i) velocities.push_back(static_cast<fixed_t>(next()));
    for (fixed_t v : velocities) {
      car_.velocity = v;
      car_.shiftdelay = 0;
      EXPECT_EQ(QB_VelocityColumn(&car_), std::clamp(v / sixteenth, 0, 15)) << row << " " << v;
      // The revolutions land on the gear's target from one step past it.
      for (int32_t gear = -1; gear <= 6; ++gear) {
        if (gear == 0) continue;
        int32_t zero = 0;
        while (zero < 16 && QB_GearTable[gear + 1][zero] != 0) ++zero;
        const int64_t topunits = int64_t{zero} * top / 16 / PACEUNIT;
        const int64_t units = std::abs(int64_t{v}) / PACEUNIT;
        const auto target =
            static_cast<int32_t>(topunits > 0 ? std::min<int64_t>(units * 13000 / topunits, 13000) : 13000);
        car_.gear = gear;
        car_.rpm = target + 1;
        QB_UpdateRpm(&car_);
        EXPECT_EQ(car_.rpm, target) << row << " " << gear << " " << v;
      }
    }
    // The body's drift from a straight start: the steer's share of the top
    // pace, within the row's drift angle scaled by the distance moved.
    for (int32_t units : {1, 2, 7, 19, 23, 40})
      for (int32_t steer : {0xE38E380, -0xE38E380, 12345678, -7654321, 0x16C16C0 + 3}) {
        car_ = mobj_t{};
        car_.carinfo = row;
        car_.gear = 3;
        car_.steer = steer;
        car_.velocity = units * FRACUNIT;
        Moved(units, 0);
        QB_CarPhysics(&car_, carcontrol_t{});
        const int64_t moved = int64_t{units} * FRACUNIT;
        const int64_t add = int64_t{car_.steer} * (moved / PACEUNIT) / (top / PACEUNIT) / 16;
        const int64_t limit = int64_t{carinfo[row].driftangle} * moved / top * 11930464;
        EXPECT_EQ(car_.drift, std::clamp(add, -limit, limit)) << row << " " << units << " " << steer;
      }
  }
}

TEST_F(CarStep, TheManualGearboxEngagesOneGearPerPressOnRelease) {
  raceinfo.transmission = TR_MANUAL;
  player_t& player = players[0];
  player.mo = &car_;
  car_.player = &player;
  car_.gear = 3;
  car_.velocity = carinfo[0].maxvelocity / 2;
  player.ticcmd.forwardmove = 50;
  player.ticcmd.buttons2 = 1;
  for (int32_t tic = 0; tic < 10; ++tic) {
    carcontrol_t c;
    QB_PlayerCarControl(&car_, c);
    Moved(0, 0);
    QB_CarPhysics(&car_, c);
    EXPECT_EQ(car_.gear, 3) << tic;
  }
  player.ticcmd.buttons2 = 0;
  carcontrol_t c;
  QB_PlayerCarControl(&car_, c);
  QB_CarPhysics(&car_, c);
  EXPECT_EQ(car_.gear, 4);
  // Down: only to a gear that still drives at this velocity.
  car_.shiftlock = car_.shiftdelay = 0;
  player.ticcmd.buttons2 = 2;
  car_.gear = 5;
  car_.velocity = carinfo[0].maxvelocity * 15 / 16;
  QB_ManualGearbox(&player);
  EXPECT_EQ(car_.shiftdelay, 0) << "fourth gives nothing at the top column";
  car_.velocity = carinfo[0].maxvelocity / 2;
  QB_ManualGearbox(&player);
  EXPECT_EQ(car_.nextgear, 4);
  EXPECT_EQ(car_.shiftdelay, 2);
}

TEST_F(CarStep, ThePlayersTurnLimitAndPedals) {
  player_t& player = players[0];
  player.mo = &car_;
  car_.player = &player;
  struct Case {
    fixed_t velocity;
    int16_t turn;
    int8_t forward;
    int32_t wantturn;
    fixed_t throttle, brake, drag;
  };
  const fixed_t acc = carinfo[0].acceleration, brk = carinfo[0].braking;
  const Case cases[] = {
      {0, 1000, 50, 298 * FRACUNIT, acc, 0, 0},                    // limit 448 - 150
      {160 * PACEUNIT, -1000, 50, -278 * FRACUNIT, acc, 0, 0},     // minus 20
      {330 * PACEUNIT, 1000, 0, 258 * FRACUNIT, 0, 0, brk / 32},   // minus at most 40
      {100 * PACEUNIT, 5, -50, 5 * FRACUNIT, 0, brk / 4, 0},       // braking
      {0, 0, -50, 0, -acc / 6, 0, 0},                              // reverse
  };
  for (const Case& c : cases) {
    car_.velocity = c.velocity;
    car_.gear = 1;
    car_.shiftlock = 0;
    player.ticcmd.angleturn = c.turn;
    player.ticcmd.forwardmove = c.forward;
    carcontrol_t control;
    QB_PlayerCarControl(&car_, control);
    EXPECT_EQ(control.turn, c.wantturn) << c.velocity;
    EXPECT_EQ(control.throttle, c.throttle) << c.velocity;
    EXPECT_EQ(control.brake, c.brake) << c.velocity;
    EXPECT_EQ(control.drag, c.drag) << c.velocity;
  }
  // Nothing before the start: the record stays as it was.
  raceinfo.racing = 0;
  carcontrol_t untouched;
  untouched.turn = 1234;
  QB_PlayerCarControl(&car_, untouched);
  EXPECT_EQ(untouched.turn, 1234);
}

TEST_F(CarStep, TerrainClassesAndGripFromTheMapFlat) {
  // A 16 MB map flat with bands of ground kinds, and a plain flat.
  std::string map(TERRAINMAPSIZE, static_cast<char>(170));
  const auto set = [&](int32_t x, int32_t y, uint8_t b) {
    map[static_cast<size_t>((4095 - y / 2) * 4096 + x / 2)] = static_cast<char>(b);
  };
  set(100, 100, 50);
  set(102, 100, 70);
  set(104, 100, 130);
  set(106, 100, 10);
  set(0, 0, 200);
  WriteWad("terrain.wad", {{"TERRAIN", map}, {"PLAIN", std::string(65536, '\x32')}});
  Mount({"terrain.wad"});
  raceinfo.terrainlump = W_CheckNumForName("TERRAIN");
  raceinfo.terrain = nullptr;
  EXPECT_EQ(QB_MapFlatSourceOfLump(raceinfo.terrainlump), nullptr) << "a stored lump";
  struct Case {
    int32_t x, y, cls;
  };
  for (const Case& c : {Case{100, 100, 3}, Case{102, 100, 1}, Case{104, 100, 2}, Case{106, 100, 4},
                        Case{500, 500, 0}, Case{-50, -70, 4}, Case{9000, 9000, 0}, Case{101, 101, 3}})
    EXPECT_EQ(QB_TerrainClass(c.x * FRACUNIT, c.y * FRACUNIT), c.cls) << c.x << "," << c.y;
  // Each class draws its grip from its own range.
  for (int32_t i = 0; i < 40; ++i)
    for (const Case& c : {Case{100, 100, 3}, Case{102, 100, 1}, Case{104, 100, 2}, Case{106, 100, 4}, Case{500, 500, 0}}) {
      const int32_t want = NextGrip(QB_GripTable[c.cls][0], QB_GripTable[c.cls][1]);
      EXPECT_EQ(QB_TerrainGrip(c.x * FRACUNIT, c.y * FRACUNIT), want) << c.cls;
    }
  for (int32_t i = 0; i < 50; ++i) {
    const int32_t g = QB_TerrainGrip(100 * FRACUNIT, 100 * FRACUNIT);
    EXPECT_GE(g, 80);
    EXPECT_LE(g, 150);
  }
  // Off the track the velocity is cut: (v * grip / 255 + 7 v) / 8.
  car_.carinfo = 0;
  car_.gear = 1;
  car_.velocity = 40 * PACEUNIT;
  Moved(0, 0);
  car_.x = car_.startx = 100 * FRACUNIT;
  car_.y = car_.starty = 100 * FRACUNIT;
  const int32_t grip = NextGrip(80, 150);
  QB_CarPhysics(&car_, carcontrol_t{});
  const int64_t v = 0;  // moved 0 without throttle: the velocity is what moved
  EXPECT_EQ(car_.velocity, (v * grip / 255 + 7 * v) / 8);
  car_.velocity = 40 * PACEUNIT;
  carcontrol_t gas;
  gas.throttle = 8192;
  const int32_t grip2 = NextGrip(80, 150);
  QB_CarPhysics(&car_, gas);
  const int64_t raised = 40 * PACEUNIT + int64_t{FixedMul(8192, 64 << 10)} * grip2 / 255;
  EXPECT_EQ(car_.velocity, (raised * grip2 / 255 + 7 * raised) / 8);

  // A terrain lump of another size: class 0 everywhere.
  raceinfo.terrainlump = W_CheckNumForName("PLAIN");
  raceinfo.terrain = nullptr;
  EXPECT_EQ(QB_TerrainClass(100 * FRACUNIT, 100 * FRACUNIT), 0);
  raceinfo.terrainlump = -1;
}

// The held map the race fetched is read through blocks of 64 x 64 classes:
// the same classes as its bytes read one by one (from a map set by hand) in
// blocks of one class made of many bytes, of one odd byte in a corner, of
// two runs of one class, of every class, at the map's edges and beyond.
TEST_F(CarStep, TheHeldMapReadInBlocksGivesTheClassesOfItsBytes) {
  std::string map(TERRAINMAPSIZE, static_cast<char>(170));
  const auto block = [&](int32_t brow, int32_t bcol, auto byte) {
    for (int32_t r = 0; r < 64; ++r)
      for (int32_t c = 0; c < 64; ++c)
        map[static_cast<size_t>((brow * 64 + r) * 4096 + bcol * 64 + c)] = static_cast<char>(byte(r, c));
  };
  block(0, 0, [](int32_t r, int32_t c) { return 160 + (r * 7 + c) % 32; });           // class 0, many bytes
  block(5, 9, [](int32_t r, int32_t c) { return r == 63 && c == 63 ? 50 : 175; });    // one odd byte
  block(7, 7, [](int32_t r, int32_t c) { return r == 0 && c == 0 ? 64 : 180; });
  block(20, 30, [](int32_t r, int32_t c) { return (r + c) % 2 == 0 ? 10 : 100; });    // class 4, two runs
  block(63, 63, [](int32_t r, int32_t c) { return (r * 64 + c) % 256; });             // every byte
  block(33, 0, [](int32_t, int32_t) { return 130; });                                  // class 2 throughout
  WriteWad("terrain.wad", {{"TERRAIN", map}});
  Mount({"terrain.wad"});
  raceinfo.terrainlump = W_CheckNumForName("TERRAIN");
  raceinfo.terrain = nullptr;
  std::vector<std::pair<fixed_t, fixed_t>> places;
  for (const auto& [brow, bcol] : {std::pair{0, 0}, std::pair{5, 9}, std::pair{7, 7}, std::pair{20, 30},
                                   std::pair{63, 63}, std::pair{33, 0}, std::pair{40, 40}})
    for (int32_t r = 0; r < 64; ++r)
      for (int32_t c = 0; c < 64; ++c) {
        const int32_t row = brow * 64 + r, column = bcol * 64 + c;
        places.emplace_back(2 * column * FRACUNIT + FRACUNIT, 2 * (4095 - row) * FRACUNIT + FRACUNIT);
      }
  uint32_t seed = 3;
  for (int32_t i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const fixed_t x = static_cast<fixed_t>(seed % (9000u << 16)) - (400 << 16);
    seed = seed * 1103515245u + 12345u;
    places.emplace_back(x, static_cast<fixed_t>(seed % (9000u << 16)) - (400 << 16));
  }
  for (const fixed_t edge : {INT32_MIN, -1, 0, 8191 * FRACUNIT, 8192 * FRACUNIT, INT32_MAX})
    for (const fixed_t other : {0, 4000 * FRACUNIT, INT32_MAX}) {
      places.emplace_back(edge, other);
      places.emplace_back(other, edge);
    }
  std::vector<int32_t> blocks, bytes;
  for (const auto& [x, y] : places) blocks.push_back(QB_TerrainClass(x, y));
  ASSERT_NE(raceinfo.terrain, nullptr) << "fetched";
  const uint8_t* fetched = raceinfo.terrain;
  const std::vector<uint8_t> copy(map.begin(), map.end());
  raceinfo.terrain = copy.data();
  for (const auto& [x, y] : places) bytes.push_back(QB_TerrainClass(x, y));
  ASSERT_EQ(blocks, bytes);
  EXPECT_EQ(std::set<int32_t>(blocks.begin(), blocks.end()).size(), 5u) << "every class read";
  // Back to the fetched map, once another was set: read as it is.
  raceinfo.terrain = fetched;
  for (size_t i = 0; i < places.size(); i += 97) EXPECT_EQ(QB_TerrainClass(places[i].first, places[i].second), bytes[i]);
  raceinfo.terrain = nullptr;
  raceinfo.terrainlump = -1;
}

// The generated tracks' map flats are made when read and never held: each
// terrain class the car physics reads comes from the track's tile map (a
// block of classes made from a cell when first read), and is the class of
// the byte of the whole flat the ground texture shows.
TEST_F(CarStep, TheTerrainOfEveryGeneratedTrackIsItsWholeMapFlatPixelForPixel) {
  std::vector<uint8_t> container;
  std::string error;
  ASSERT_TRUE(LD_WriteContainer(LD_MakeGameEntries(), container, error)) << error;
  test::WriteFileBytes("QUARNB.VOZ", container);
  D_Race.QB_ConvertVOZToWAD = QB_ConvertVOZToImage;
  Mount({"QUARNB.VOZ"});
  std::vector<uint8_t> flat(TERRAINMAPSIZE);
  std::vector<uint8_t> part(TERRAINMAPSIZE);
  std::vector<uint8_t> made(TERRAINMAPSIZE, 0xFF);
  std::vector<uint8_t> held(TERRAINMAPSIZE, 0xFF);
  ASSERT_GT(LD_NumGameTracks(), 0);
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t) {
    SCOPED_TRACE(t);
    const int32_t lump = W_CheckNumForName("FMAP" + IntToTextZeroPad(2, t));
    ASSERT_GE(lump, 0);
    ASSERT_TRUE(W_LumpIsGenerated(lump));
    const std::shared_ptr<const mapflatsource_t> source = QB_MapFlatSourceOfLump(lump);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->tilemap->size(), static_cast<size_t>(TILEMAPSIZE));
    W_ReadLump(lump, flat.data());
    // The bands of the ground texture's upload and parts that start and end
    // inside rows of cells.
    for (int32_t first = 0; first < 4096; first += 64)
      W_ReadLumpPart(lump, first * 4096, 64 * 4096, part.data() + static_cast<size_t>(first) * 4096);
    ASSERT_TRUE(flat == part);
    for (const auto& [offset, count] : {std::pair{1, 64 * 4096 + 5}, std::pair{64 * 4096 - 3, 7},
                                        std::pair{TERRAINMAPSIZE - 9, 9}, std::pair{4095, 2 * 4096}}) {
      W_ReadLumpPart(lump, offset, count, part.data());
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + count, flat.begin() + offset)) << offset;
    }
    // The terrain class as the physics reads it and from the whole flat
    // held in memory (as for a flat that is not made when read), at every
    // 61st pixel, some 67 in each cell. (That every pixel alone is the whole
    // flat's byte is the map flats' test.)
    raceinfo.terrainlump = lump;
    for (const bool whole : {false, true}) {
      raceinfo.terrain = whole ? flat.data() : nullptr;
      std::vector<uint8_t>& classes = whole ? held : made;
      for (int32_t i = 0; i < TERRAINMAPSIZE; i += 61) {
        const int32_t row = i / 4096, column = i % 4096;
        classes[static_cast<size_t>(i)] = static_cast<uint8_t>(
            QB_TerrainClass(2 * column * FRACUNIT + FRACUNIT, 2 * (4095 - row) * FRACUNIT + FRACUNIT));
      }
    }
    ASSERT_TRUE(made == held);
    EXPECT_GT(std::set<uint8_t>(held.begin(), held.end()).size(), 2u) << "a track of one ground kind";
    // Nothing held it: neither the lump cache nor the race info.
    raceinfo.terrain = nullptr;
    EXPECT_TRUE(lumpcache == nullptr || lump >= lumpcachesize || lumpcache[lump] == nullptr);
  }
  raceinfo.terrainlump = -1;
}

// A container mounted anew is read anew: the cells resolved for the first
// one's map flat do not stand for the second one's, though its lump has the
// same number and size (here every cell of the first track turned a quarter).
TEST_F(CarStep, TheTerrainOfAContainerMountedAnewIsItsOwn) {
  std::vector<ldentry_t> entries = LD_MakeGameEntries();
  D_Race.QB_ConvertVOZToWAD = QB_ConvertVOZToImage;
  std::vector<uint8_t> flat(TERRAINMAPSIZE);
  std::vector<uint8_t> classes[2];
  int32_t lumps[2] = {-1, -1};
  for (int32_t pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 1)
      for (ldentry_t& e : entries)
        if (UpperCaseAscii(e.name) == "MAP00.DAT") {
          ASSERT_GE(e.data.size(), static_cast<size_t>(TILEMAPSIZE));
          for (int32_t cell = 0; cell < TILEMAPCELLS; ++cell) {
            uint8_t& turn = e.data[static_cast<size_t>(TILEMAPATTRIBUTES + cell)];
            turn = static_cast<uint8_t>((turn + 1) & 3);
          }
        }
    std::vector<uint8_t> container;
    std::string error;
    ASSERT_TRUE(LD_WriteContainer(entries, container, error)) << error;
    test::WriteFileBytes("QUARNB.VOZ", container);
    Mount({"QUARNB.VOZ"});
    lumps[pass] = W_CheckNumForName("FMAP00");
    ASSERT_TRUE(W_LumpIsGenerated(lumps[pass]));
    W_ReadLump(lumps[pass], flat.data());
    raceinfo.terrainlump = lumps[pass];
    for (int32_t i = 0; i < TERRAINMAPSIZE; i += 257) {
      const int32_t row = i / 4096, column = i % 4096;
      const fixed_t x = 2 * column * FRACUNIT + FRACUNIT, y = 2 * (4095 - row) * FRACUNIT + FRACUNIT;
      raceinfo.terrain = nullptr;
      const int32_t made = QB_TerrainClass(x, y);
      raceinfo.terrain = flat.data();
      ASSERT_EQ(made, QB_TerrainClass(x, y)) << row << "," << column;
      classes[pass].push_back(static_cast<uint8_t>(made));
    }
  }
  EXPECT_EQ(lumps[0], lumps[1]);
  EXPECT_NE(classes[0], classes[1]) << "turning the cells changed nothing";
  raceinfo.terrain = nullptr;
  raceinfo.terrainlump = -1;
}

class Driver : public CarStep {
 protected:
  void SetUp() override {
    CarStep::SetUp();
    // One point ahead at (2000, 1000) facing east, one behind it.
    nodes_[0] = mobj_t{};
    nodes_[1] = mobj_t{};
    nodes_[0].x = 2000 * FRACUNIT;
    nodes_[0].y = 1000 * FRACUNIT;
    nodes_[1].x = 3000 * FRACUNIT;
    nodes_[1].y = 1000 * FRACUNIT;
    path_[0] = racepath_t{};
    path_[1] = racepath_t{};
    path_[0].node = &nodes_[0];
    path_[1].node = &nodes_[1];
    path_[0].next = 1;
    path_[0].prev = 1;
    path_[1].index = 1;
    path_[1].pace = 200;
    path_[0].pace = 100;
    racepath = path_;
    numracepath = 2;
    car_.x = car_.startx = 1000 * FRACUNIT;
    car_.y = car_.starty = 1000 * FRACUNIT;
  }
  void TearDown() override {
    racepath = nullptr;
    numracepath = 0;
    CarStep::TearDown();
  }
  mobj_t nodes_[2];
  racepath_t path_[2];
};

TEST_F(Driver, TurnRatesAndThrottlesBySkill) {
  const int32_t class0[5] = {462, 455, 448, 441, 434}, class1[5] = {437, 430, 424, 417, 411};
  const fixed_t throttle0[5] = {7168, 7424, 7680, 7936, 8192}, throttle1[5] = {5376, 5568, 5760, 5952, 6144};
  for (int32_t skill = 0; skill < 5; ++skill) {
    currentskill = static_cast<uint8_t>(skill);
    for (int32_t row : {0, 20}) {
      car_.carinfo = row;
      EXPECT_EQ(QB_ComputerTurnRate(&car_), (row == 0 ? class0 : class1)[skill] << 16) << skill;
      car_.velocity = 0;
      carcontrol_t c;
      QB_ComputerCarControl(&car_, c);
      EXPECT_EQ(c.throttle, (row == 0 ? throttle0 : throttle1)[skill]) << skill << " " << row;
      EXPECT_EQ(c.brake, 0);
      EXPECT_EQ(c.drag, 0);
      EXPECT_EQ(car_.pathnode, 0);
    }
  }
}

TEST_F(Driver, TurningWithinTheBandAndBraking) {
  currentskill = 2;
  const int32_t r = 448 << 16;
  struct Case {
    angle_t heading;
    int32_t turn;
  };
  // The heading that points at the target gives d = 0x80000000.
  const angle_t at = P_Renderer.R_PointToAngle2(nodes_[0].x, nodes_[0].y, car_.x, car_.y) - 0x80000000u;
  const Case cases[] = {
      {0, 0},
      {static_cast<angle_t>(r), 0},                  // off by exactly r: no turn
      {static_cast<angle_t>(-r), 0},
      {static_cast<angle_t>(r + 1), -r},             // off to the left: turn right
      {static_cast<angle_t>(-r - 1), r},
      {0x80000000u, -r},                             // the point exactly behind (d = 0)
  };
  for (const Case& c : cases) {
    car_.angle = at + c.heading;
    carcontrol_t control;
    QB_ComputerCarControl(&car_, control);
    EXPECT_EQ(control.turn, c.turn) << std::hex << c.heading;
  }
  // Faster than the pace by 34 units brakes with 2; by far with the full
  // braking. Moving at the pace: no pedal.
  car_.angle = 0;
  struct Pace {
    int32_t moved;
    fixed_t brake, throttle;
  };
  for (const Pace& p : {Pace{100 * PACEUNIT + 34, 2, 0}, Pace{400 * PACEUNIT, FRACUNIT, 0}, Pace{100 * PACEUNIT, 0, 0},
                        Pace{100 * PACEUNIT - 5, 0, 5}}) {
    car_.startx = car_.x - p.moved;
    carcontrol_t control;
    QB_ComputerCarControl(&car_, control);
    EXPECT_EQ(control.brake, p.brake) << p.moved;
    EXPECT_EQ(control.throttle, p.throttle) << p.moved;
  }
  // On the target: steer for the point after it, at this point's pace.
  car_.x = car_.startx = nodes_[0].x;
  car_.y = car_.starty = nodes_[0].y + 1;
  car_.y = nodes_[0].y;
  car_.starty = car_.y;
  car_.pathnode = 0;
  nodes_[0].angle = 0;
  carcontrol_t control;
  // Standing exactly on point 0 the point ahead is its next (point 1).
  QB_ComputerCarControl(&car_, control);
  EXPECT_EQ(car_.pathnode, 1);
  EXPECT_EQ(car_.prevnode, 0);
  // Nothing before the start.
  raceinfo.racing = 0;
  carcontrol_t untouched;
  untouched.brake = 99;
  QB_ComputerCarControl(&car_, untouched);
  EXPECT_EQ(untouched.brake, 99);
}

}  // namespace
}  // namespace quarn
