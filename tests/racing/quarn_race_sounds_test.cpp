// The engine and skid loops, the player's sound followers and the wheel
// particles on the track, on map objects of a test actor definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/mobj_fixture.h"
#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "play/p_map.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_particles.h"
#include "racing/quarn_race.h"
#include "racing/quarn_sounds.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

// One recorded sound start. The origin is kept as an untyped address because sounds start both on
// map objects and on bare points; the tests compare it and never read through it.
struct started_t {
  const void* origin;
  std::string name;
};

// The list is a function static, so it outlives a test and SetUp has to empty it. The recording
// lambdas capture nothing and reach it through this function.
std::vector<started_t>& Started() {
  static std::vector<started_t> list;
  return list;
}

// Text of an actor whose single state lasts for ever (-1 tics). A spawned thing therefore does not
// run out by itself, and CountType can count what a call has made. With no gravity, nothing pulls
// it down either.
std::string Plain(const std::string& name) {
  return "ACTOR " + name + "\n{\n  +NOBLOCKMAP\n  +NOGRAVITY\n  States\n  {\n  Spawn:\n    TNT1 A -1\n    Stop\n  }\n}\n";
}

// Swaps the two sound start hooks for recorders and defines the car, the follower and the particle
// types as plain actors, so that a test reads its results from Started() and from the thinker
// list.
class RaceSoundTest : public test::TMobjTest {
 protected:
  void SetUp() override {
    TMobjTest::SetUp();
    QB_ResetRaceSoundTics();
    QB_ForgetRaceSoundTypes();
    QB_ForgetParticleTypes();
    Started().clear();
    // From here on starting a sound only adds to the list, in call order; the physics test relies
    // on that order.
    P_Sound.QB_StartMobjSoundByName = [](mobj_t* o, const std::string& n) { Started().push_back({o, n}); };
    P_Sound.QB_StartPointSoundByName = [](const mappoint_t* o, const std::string& n) { Started().push_back({o, n}); };
    // Both halves of every particle pair are defined, since the random draw may ask for either.
    Actordef(Plain("CAR") + Plain("ENGINESOUND") + Plain("MESSAGESOUND") + Plain("MT_SPARK1A") + Plain("MT_SPARK1B") +
             Plain("MT_SMOKE1A") + Plain("MT_SMOKE1B") + Plain("MT_DIRT1A") + Plain("MT_DIRT1B") + Plain("MT_DIRT2A") +
             Plain("MT_DIRT2B") + Plain("MT_DIRT3A") + Plain("MT_DIRT3B"));
    Take();
  }
  // A member is built before SetUp runs, so this scope is given P_Sound as it was before the
  // recorders went in.
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  // The tests write lengths straight into the global QB_RaceSounds table, so these are reset here
  // as well as in SetUp. The remembered types are dropped before the base class takes its things
  // down.
  void TearDown() override {
    QB_ForgetRaceSoundTypes();
    QB_ForgetParticleTypes();
    QB_ResetRaceSoundTics();
    TMobjTest::TearDown();
  }
  mobj_t* Car(int32_t row) {
    mobj_t* car = Spawn("CAR", 300 * FRACUNIT, 200 * FRACUNIT);
    car->carinfo = row;
    return car;
  }
  // Counts by walking the whole thinker ring. The function is compared before the cast, because a
  // thinker that is no map object must not be read as one.
  static int32_t CountType(const std::string& name) {
    const int32_t type = Info_GetMobjNumForName(name);
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type) ++n;
    return n;
  }
};

// The first part checks which loop is chosen: the car's row gives the class, the rpm gives the
// band, and without throttle it is band 0 at whatever rpm. The second part checks how often the
// loop starts again.
TEST_F(RaceSoundTest, EngineLoopsStartAgainOnlyWhenTheirLengthRunsOut) {
  struct {
    const char* what;
    int32_t row, rpm, throttle;
    const char* sound;
  } cases[] = {
      {"class 0, band 9 at 13000 with throttle", 3, 13000, 1, "quarnbrell/MOTOR0_9"},
      {"class 0, no throttle", 3, 13000, 0, "quarnbrell/MOTOR0_0"},
      {"class 0, band 3", 3, 4000, 1, "quarnbrell/MOTOR0_3"},
      {"class 1, band 5", 25, 6600, 1, "quarnbrell/MOTOR1_5"},
      {"class 1, no throttle", 25, 9000, 0, "quarnbrell/MOTOR1_0"},
  };
  for (const auto& c : cases) {
    Started().clear();
    mobj_t* car = Car(c.row);
    mobj_t* origin = Spawn("ENGINESOUND");
    car->rpm = c.rpm;
    // Slot 1 of lastcontrol is the throttle, slot 3 the brake.
    car->lastcontrol[1] = c.throttle;
    QB_EngineSound(car, origin);
    ASSERT_EQ(Started().size(), 1u) << c.what;
    EXPECT_EQ(Started()[0].origin, origin) << c.what;
    EXPECT_EQ(Started()[0].name, c.sound) << c.what;
  }
  // A measured length of 70 tics: 350 calls start it ceil(350 / 70) times;
  // an unknown length (-1) restarts it every time.
  for (int32_t length : {70, 33, -1}) {
    QB_ResetRaceSoundTics();
    // The engine rows begin at 16, so this is band 3 of class 0, the one that 4000 rpm with
    // throttle selects below. Another rpm would need another row here.
    QB_RaceSounds[16 + 3].tics = length;
    Started().clear();
    mobj_t* car = Car(3);
    mobj_t* origin = Spawn("ENGINESOUND");
    car->rpm = 4000;
    car->lastcontrol[1] = 1;
    for (int32_t i = 0; i < 350; ++i) QB_EngineSound(car, origin);
    // Rounded up because the first call starts the loop at once: with 70 it is 419 / 70 = 5
    // starts, on calls 1, 71, 141, 211 and 281; with 33 it is 382 / 33 = 11.
    const size_t expected = length > 0 ? static_cast<size_t>((350 + length - 1) / length) : 350u;
    EXPECT_EQ(Started().size(), expected) << length;
  }
}

TEST_F(RaceSoundTest, TheSkidLoopPlaysOnlyWhileBrakingAndAgainAfterItsLength) {
  QB_RaceSounds[3].tics = 10;
  mobj_t* car = Car(3);
  // Without the brake nothing starts, yet the sound's point must already keep up with the car.
  // These calls must not delay the first start under braking either.
  for (int32_t i = 0; i < 20; ++i) QB_SkidSound(car);
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(car->skidorigin[3], car->x);
  EXPECT_EQ(car->skidorigin[4], car->y);
  EXPECT_EQ(car->skidorigin[5], car->z);
  car->lastcontrol[3] = 1;
  // The skid loop comes round after its length plus one call, unlike the engine loop: 10 gives a
  // period of 11, so call 23 is the first on which a third start is due.
  for (int32_t i = 0; i < 23; ++i) QB_SkidSound(car);
  // Started on calls 1, 12 and 23.
  ASSERT_EQ(Started().size(), 3u);
  EXPECT_EQ(Started()[0].name, "quarnbrell/DERRAPE.RAW");
  EXPECT_EQ(Started()[0].origin, &car->skidorigin[3]);
  car->x += 50 * FRACUNIT;
  // This call falls between two starts, so it shows that the point moves with the car while the
  // loop is still playing.
  QB_SkidSound(car);
  EXPECT_EQ(car->skidorigin[3], car->x);
}

TEST_F(RaceSoundTest, TheFollowersFollowTheCarEveryTicAndAreMadeOnce) {
  // Row 16 is band 0, which a car without throttle plays. A length of 1000 outlasts the 11
  // updates, so exactly one start is expected at the end.
  QB_RaceSounds[16].tics = 1000;
  mobj_t* car = Car(3);
  player_t& p = players[0];
  playeringame[0] = true;
  p.mo = car;
  car->player = &p;
  QB_UpdatePlayerSounds(&p);
  ASSERT_NE(p.enginesound, nullptr);
  ASSERT_NE(p.messagesound, nullptr);
  const mobj_t* engine = p.enginesound;
  for (int32_t i = 0; i < 10; ++i) {
    // Each axis moves by a different amount, so a follower with mixed up coordinates would not
    // pass.
    car->x += 7 * FRACUNIT;
    car->y -= 3 * FRACUNIT;
    car->z += FRACUNIT;
    QB_UpdatePlayerSounds(&p);
    for (const mobj_t* f : {p.enginesound, p.messagesound}) {
      EXPECT_EQ(f->x, car->x);
      EXPECT_EQ(f->y, car->y);
      EXPECT_EQ(f->z, car->z);
    }
  }
  EXPECT_EQ(p.enginesound, engine);
  EXPECT_EQ(CountType("ENGINESOUND"), 1);
  EXPECT_EQ(CountType("MESSAGESOUND"), 1);
  // The engine loop plays on the engine follower.
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_EQ(Started()[0].origin, engine);
  // No player is a permitted argument; the check is that the call returns.
  QB_UpdatePlayerSounds(nullptr);
}

TEST_F(RaceSoundTest, SparksAndSmokeOnTheTrackOnlyWhenTheWheelsSpin) {
  // No terrain map: every point is track (class 0).
  struct {
    // Spin is the wheel velocity less the distance moved, and both limits are exclusive: 14 - 10
    // is exactly 4 and raises nothing, while one fixed point unit more gives a spark. In the last
    // column 0 means that particletic stays untouched.
    const char* what;
    fixed_t moved, velocity;
    int32_t sparks, smoke, nexttic;
  } cases[] = {
      {"no spin", 10 * FRACUNIT, 14 * FRACUNIT, 0, 0, 0},
      {"spin above 4", 10 * FRACUNIT, 14 * FRACUNIT + 1, 1, 0, 35},
      {"spin above 8: two puffs", 10 * FRACUNIT, 18 * FRACUNIT + 1, 1, 2, 35},
  };
  for (const auto& c : cases) {
    P_ClearThinkerList();
    leveltime = 100;
    M_ResetRandom();
    mobj_t* car = Car(3);
    car->angle = 0;
    car->particletic = 0;
    QB_WheelParticles(car, c.moved, c.velocity);
    EXPECT_EQ(CountType("MT_SPARK1A") + CountType("MT_SPARK1B"), c.sparks) << c.what;
    EXPECT_EQ(CountType("MT_SMOKE1A") + CountType("MT_SMOKE1B"), c.smoke) << c.what;
    EXPECT_EQ(car->particletic, c.nexttic == 0 ? 0 : 100 + c.nexttic) << c.what;
  }
  // Before particletic nothing.
  P_ClearThinkerList();
  mobj_t* car = Car(3);
  car->particletic = leveltime + 1;
  // A spin of 100 is far over both limits, so only the waiting time can hold the particles back.
  QB_WheelParticles(car, 0, 100 * FRACUNIT);
  EXPECT_EQ(CountType("MT_SPARK1A") + CountType("MT_SPARK1B"), 0);
}

TEST_F(RaceSoundTest, SpawnRandomOfTakesAOrBByTheRandomDrawAndSkipsMissingTypes) {
  int32_t a = 0, b = 0;
  M_ResetRandom();
  // The random sequence was just reset, so these 64 draws are the same in every run and the test
  // cannot pass or fail by chance.
  for (int32_t i = 0; i < 64; ++i) {
    mobj_t* mo = QB_SpawnRandomOf("MT_SPARK1A", "MT_SPARK1B", 0, 0, 0);
    ASSERT_NE(mo, nullptr);
    (mo->type == Info_GetMobjNumForName("MT_SPARK1A") ? a : b) += 1;
  }
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  // The draw decides: the same sequence gives the same choices.
  M_ResetRandom();
  int32_t again = 0;
  for (int32_t i = 0; i < 64; ++i)
    again += QB_SpawnRandomOf("MT_SPARK1A", "MT_SPARK1B", 0, 0, 0)->type == Info_GetMobjNumForName("MT_SPARK1A");
  EXPECT_EQ(again, a);
  // A missing type spawns nothing.
  const int32_t before = CountMobjs();
  int32_t made = 0;
  for (int32_t i = 0; i < 16; ++i) made += QB_SpawnRandomOf("MT_NOSUCHA", "MT_NOSUCHB", 0, 0, 0) != nullptr;
  EXPECT_EQ(made, 0);
  EXPECT_EQ(CountMobjs(), before);
}

TEST_F(RaceSoundTest, ThePhysicsStepSoundsCarsNearTheViewAndThrowParticlesFromSpinningWheels) {
  QB_RaceSounds[3].tics = 1000;
  // Rows 16 to 35 are the ten bands of both engine classes. With lengths this long, a single step
  // starts each loop at most once.
  for (int32_t row = 16; row < 36; ++row) QB_RaceSounds[row].tics = 1000;
  raceinfo.racing = 1;
  struct {
    const char* what;
    fixed_t viewdistance;
    bool player;
    fixed_t throttle, brake;
    std::vector<std::string> sounds;  // in the order started
  } cases[] = {
      {"computer car near the view: engine on itself", 100 * FRACUNIT, false, FRACUNIT, 0, {"quarnbrell/MOTOR0_0"}},
      {"computer car braking: engine and skid", 100 * FRACUNIT, false, 0, FRACUNIT,
       {"quarnbrell/MOTOR0_0", "quarnbrell/DERRAPE.RAW"}},
      {"player's car: skid only, its engine plays on the follower", 100 * FRACUNIT, true, 0, FRACUNIT,
       {"quarnbrell/DERRAPE.RAW"}},
      {"at 192 units nothing is heard", 192 * FRACUNIT, false, FRACUNIT, FRACUNIT, {}},
  };
  for (const auto& c : cases) {
    P_ClearThinkerList();
    Started().clear();
    mobj_t* car = Car(3);
    // With its start at its present place the car counts as not having moved.
    car->startx = car->x;
    car->starty = car->y;
    car->particletic = 1 << 30;  // no particles in this part
    player_t& p = players[0];
    if (c.player) {
      p.mo = car;
      car->player = &p;
    }
    viewposx = car->x + c.viewdistance;
    viewposy = car->y;
    carcontrol_t control;
    control.throttle = c.throttle;
    control.brake = c.brake;
    QB_CarPhysics(car, control);
    std::vector<std::string> names;
    for (const started_t& s : Started()) {
      names.push_back(s.name);
      // The skid sounds from the point stored inside the car, the engine from the car itself.
      EXPECT_EQ(s.origin, s.name == "quarnbrell/DERRAPE.RAW" ? static_cast<const void*>(&car->skidorigin[3])
                                                       : static_cast<const void*>(car))
          << c.what;
    }
    EXPECT_EQ(names, c.sounds) << c.what;
    // The next round clears the thinker list, so the player must not keep pointing at this car.
    car->player = nullptr;
    p.mo = nullptr;
  }

  // A car standing still with its wheels at speed on the track throws sparks
  // and smoke from the physics step, before the velocity changes.
  P_ClearThinkerList();
  leveltime = 100;
  mobj_t* car = Car(3);
  car->startx = car->x;
  car->starty = car->y;
  car->particletic = 0;
  // Nothing moved against a wheel velocity of 20 is a spin of 20, above both limits: one spark,
  // two puffs, and the next particles at 100 + 35 = 135.
  car->velocity = 20 * FRACUNIT;
  carcontrol_t control;
  control.throttle = FRACUNIT;
  QB_CarPhysics(car, control);
  EXPECT_EQ(CountType("MT_SPARK1A") + CountType("MT_SPARK1B"), 1);
  EXPECT_EQ(CountType("MT_SMOKE1A") + CountType("MT_SMOKE1B"), 2);
  EXPECT_EQ(car->particletic, 135);
  raceinfo.racing = 0;
  viewposx = viewposy = 0;
}

// The sound timers are simulation state that savegames store: two nodes
// whose views stand in different places must keep them alike for every car.
TEST_F(RaceSoundTest, TheSoundTimersRunAlikeWhereverTheViewIs) {
  // Lengths of 7 and 5 are short enough for both loops to run out and start again within their 15
  // steps.
  QB_RaceSounds[3].tics = 7;
  for (int32_t row = 16; row < 36; ++row) QB_RaceSounds[row].tics = 5;
  raceinfo.racing = 1;
  struct Run {
    fixed_t viewdistance;
    std::vector<std::vector<int32_t>> timers;  // per step
    size_t sounds = 0;
  };
  // The first view is inside the hearing distance of 192 units, the second far outside it.
  Run runs[] = {{100 * FRACUNIT, {}}, {5000 * FRACUNIT, {}}};
  for (Run& run : runs) {
    P_ClearThinkerList();
    Started().clear();
    mobj_t* car = Car(3);
    car->startx = car->x;
    car->starty = car->y;
    car->particletic = 1 << 30;
    for (int32_t step = 0; step < 30; ++step) {
      // Placed anew from the car in every step, so the distance holds even if the car moves.
      viewposx = car->x + run.viewdistance;
      viewposy = car->y;
      carcontrol_t control;
      control.throttle = step < 15 ? FRACUNIT : 0;
      control.brake = step >= 15 ? FRACUNIT : 0;
      QB_CarPhysics(car, control);
      run.timers.push_back({car->enginesoundtics, car->skidsoundtics, car->skidorigin[3], car->skidorigin[4],
                            car->skidorigin[5]});
    }
    run.sounds = Started().size();
  }
  EXPECT_EQ(runs[0].timers, runs[1].timers);
  // Guards the comparison above: equal timers prove something only if one run was heard and the
  // other was not.
  EXPECT_GT(runs[0].sounds, 0u);
  EXPECT_EQ(runs[1].sounds, 0u);
  raceinfo.racing = 0;
  viewposx = viewposy = 0;
}

TEST_F(RaceSoundTest, WheelsThrowTheDirtOfTheGroundBehindTheCar) {
  // A terrain map whose bytes 32 units behind each car (facing east) name a
  // ground kind: dirt comes whatever the wheels do, one a tic per 17 tics.
  struct {
    const char* what;
    uint8_t ground;
    const char* dirt;  // the pair's stem, or nothing
  } cases[] = {
      {"grass (class 1)", 70, "MT_DIRT3"},
      {"sand (class 2)", 130, "MT_DIRT1"},
      {"gravel (class 3)", 50, "MT_DIRT2"},
      {"a wall's ground (class 4)", 10, nullptr},
  };
  std::string map(TERRAINMAPSIZE, static_cast<char>(170));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The fine sine of angle 0 is not quite 0: the point lies a hair below y.
    const int32_t x = 268, y = 200 + 40 * static_cast<int32_t>(i);
    // A map byte covers 2 by 2 units, and the rows are stored from the highest y down. For the
    // first case, y 200 is row 100, giving byte 3995 * 4096 + 134; y 199 gives row 99. Cases lie
    // 20 rows apart and do not overlap.
    for (const int32_t row : {y / 2, (y - 1) / 2})
      map[static_cast<size_t>((4095 - row) * 4096 + x / 2)] = static_cast<char>(cases[i].ground);
  }
  TWadWriter writer;
  writer.AddString("TERRAIN", map);
  ASSERT_TRUE(writer.SaveToFile("terrain.wad"));
  TDStringList files;
  files.Add("terrain.wad");
  W_InitMultipleFiles(files);
  // No race is loaded here, so the test itself points raceinfo at the lump, and clears the map
  // pointer so that no earlier map stays in use.
  raceinfo.terrainlump = W_CheckNumForName("TERRAIN");
  raceinfo.terrain = nullptr;
  ASSERT_GE(raceinfo.terrainlump, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    P_ClearThinkerList();
    leveltime = 100;
    M_ResetRandom();
    mobj_t* car = Spawn("CAR", 300 * FRACUNIT, (200 + 40 * static_cast<int32_t>(i)) * FRACUNIT);
    car->carinfo = 3;
    car->angle = 0;
    car->particletic = 0;
    // No wheel spin: on the track this would raise nothing.
    QB_WheelParticles(car, 10 * FRACUNIT, 10 * FRACUNIT);
    int32_t dirt = 0;
    for (const char* stem : {"MT_DIRT1", "MT_DIRT2", "MT_DIRT3"}) {
      const int32_t n = CountType(std::string(stem) + "A") + CountType(std::string(stem) + "B");
      // The null test has to come first, since a string must not be compared with a null pointer.
      EXPECT_EQ(n, c.dirt != nullptr && std::string(stem) == c.dirt ? 1 : 0) << c.what << " " << stem;
      dirt += n;
    }
    EXPECT_EQ(CountType("MT_SPARK1A") + CountType("MT_SPARK1B"), 0) << c.what;
    EXPECT_EQ(car->particletic, c.dirt != nullptr ? 117 : 0) << c.what;
    // The dirt flies backward at one unit a tic from 32 units behind.
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
      // Only the address is converted here; the object is read after the function check below has
      // passed.
      mobj_t* mo = reinterpret_cast<mobj_t*>(t);
      if (t->function != P_RunMobj || mo == car) continue;
      // Near rather than equal, because the fine cosine of angle 0 falls just short of FRACUNIT.
      EXPECT_NEAR(mo->x, 268 * FRACUNIT, FRACUNIT / 64) << c.what;
      EXPECT_NEAR(mo->momx, -FRACUNIT, 1) << c.what;
    }
    // The wall's ground throws nothing and leaves particletic at 0, so there is no waiting time to
    // check.
    if (dirt == 0) continue;
    // Not again before its tic.
    leveltime = 116;
    QB_WheelParticles(car, 10 * FRACUNIT, 10 * FRACUNIT);
    int32_t again = 0;
    for (const char* stem : {"MT_DIRT1", "MT_DIRT2", "MT_DIRT3"})
      again += CountType(std::string(stem) + "A") + CountType(std::string(stem) + "B");
    EXPECT_EQ(again, dirt) << c.what;
  }
  // Back to having no terrain map, before the files that hold the lump are closed.
  raceinfo.terrainlump = -1;
  raceinfo.terrain = nullptr;
  W_FreeFileStreams(files);
  W_ShutDown();
}

}  // namespace
}  // namespace quarn
