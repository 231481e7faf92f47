// The monster actions beyond walking and the bound attacks: the homing
// missile's steering, the raiser and its fire, the boss brain's show and
// its cubes, blasts, and the sideways dodging of the fast chase.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "p_map_fixture.h"
#include "play/p_enemy.h"

namespace quarn {

namespace {

using test::Row;
using test::U;

// The numbers here feed the expected values below. Dummy never leaves its endless Spawn state, and
// its 1000 health lets damage be read off as 1000 minus what is left. Its radius of 10 sets the
// gap to a blast and its mass gives the raiser something to push. Dodger's speed of 8 is the base
// of the dodge speed. Bomb carries Explode twice, bare under Death and with arguments under
// XDeath.
constexpr const char* kActors =
    "ACTOR Dummy 3140\n"
    "{\n"
    "  Health 1000\n"
    "  Radius 10\n"
    "  Height 56\n"
    "  Mass 100\n"
    "  Speed 8\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Dodger 3141\n"
    "{\n"
    "  Health 100\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  Speed 8\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  +COUNTKILL\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 1 FastChase\n"
    "    Loop\n"
    "  }\n"
    "}\n"
    "ACTOR Bomb 3142\n"
    "{\n"
    "  Radius 4\n"
    "  Height 4\n"
    "  +NOGRAVITY\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 A -1 Explode\n"
    "    Stop\n"
    "  XDeath:\n"
    "    TNT1 A -1 Explode(200, 300)\n"
    "    Stop\n"
    "  }\n"
    "}\n";

// Fixture that gives every test the parsed actors, fixed game globals and a loaded map, then lets
// it run single actions by name on hand-placed objects. The game does not tick in between, so
// whatever changes comes from the action that was run.
class MonsterActions : public test::MapMovement {
 protected:
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kActors);
    // The number exists only after the lump above has been parsed. A negative result means the
    // name was not found.
    dummy_ = Info_GetMobjNumForName("Dummy");
    ASSERT_GE(dummy_, 0);
    gameepisode = 1;
    gamemap = 1;
    currentskill = sk_medium;
    netgame = false;
    deathmatch = 0;
    gametic = 0;
    LoadMap(Row({0, 0, 0}));
  }
  void TearDown() override {
    playeringame[0] = false;
    players[0] = player_t();
    gametic = 0;
    test::MapMovement::TearDown();
  }
  // Gives the next case an empty world, which matters because OfType counts over the whole thinker
  // list. Object pointers taken before this call must not be used afterwards. Globals such as
  // gametic and currentskill keep their values here, so a case that depends on them has to set
  // them itself.
  void Reset() {
    P_ClearThinkerList();
    LoadMap(Row({0, 0, 0}));
  }
  mobj_t* Make(int32_t type, fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) {
    return P_CreateMobj(x, y, z, type, nullptr);
  }
  // Looks the action up by name and calls it directly, without going through a state. Row 0 counts
  // as not found. The assertion only leaves this helper, so after a failed lookup the calling test
  // still runs on.
  static void Run(const char* action, mobj_t* actor) {
    const int32_t row = DEH_FindAction(action);
    ASSERT_GT(row, 0) << action;
    P_RunAction(row, actor);
  }
  static std::vector<mobj_t*> OfType(int32_t type) {
    std::vector<mobj_t*> list;
    // The list holds thinkers of other kinds too, so the function is compared before the cast to
    // mobj_t. The result keeps list order, which the rocket test relies on for its first and last
    // rocket.
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type)
        list.push_back(reinterpret_cast<mobj_t*>(t));
    return list;
  }
  // Sets the play random index so that the draw after `skip` others gives
  // the value.
  static void NextRandom(int32_t value, int32_t skip) {
    // Tries each of the 256 start positions: it draws and drops `skip` values, then looks at the
    // next one. With skip 1 the second draw from the chosen position gives the value.
    for (int32_t i = 0; i < 256; ++i) {
      prndindex = i;
      for (int32_t k = 0; k < skip; ++k) P_Random();
      const int32_t v = P_Random();
      // The trial draws moved the index, so it goes back to the start position before returning.
      // Otherwise the caller's first draw would come too late.
      prndindex = i;
      if (v == value) return;
    }
    FAIL() << "no draw gives " << value;
  }
  int32_t dummy_ = -1;
};

TEST_F(MonsterActions, TheTracerSteersOnlyEveryFourthTicOfTheGame) {
  struct Case {
    int32_t tic;
    bool steers;
  };
  // Tics 0, 4 and 40 divide by four and steer. The others leave remainders 1, 2 and 3, and 7 shows
  // that a remainder of 3 fails later in the game too.
  const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {7, false}, {40, true}};
  for (const Case& c : cases) {
    // The followed object lies north-east, far more than one turn step away.
    mobj_t* dest = Make(dummy_, 300 * U, 400 * U);
    mobj_t* missile = Make(MT_TRACER, 100 * U, 100 * U, 32 * U);
    missile->angle = 0;
    missile->seektarget = dest;
    gametic = c.tic;
    Run("TRACER", missile);
    // One turn step is 0xC000000, about 16.9 degrees. The bearing from (100, 100) to (300, 400) is
    // about 56 degrees, so the missile gets a full step and no more.
    EXPECT_EQ(missile->angle, c.steers ? 0xC000000u : 0u) << c.tic;
    EXPECT_EQ(OfType(MT_SMOKE).size(), c.steers ? 1u : 0u) << c.tic;
    EXPECT_EQ(OfType(MT_PUFF).size(), c.steers ? 1u : 0u) << c.tic;
    if (c.steers) {
      EXPECT_EQ(missile->momz, FRACUNIT / 8) << "climbs toward the chest";
      EXPECT_GT(missile->momy, 0);
    }
    Reset();
  }
  // Within one step the missile snaps onto the followed object's bearing.
  mobj_t* dest = Make(dummy_, 600 * U, 110 * U);
  // From here the bearing is 10 units up over 500 across, about 1.1 degrees and well inside one
  // step. A full step would overshoot, so the angle must equal the bearing exactly.
  mobj_t* missile = Make(MT_TRACER, 100 * U, 100 * U, 100 * U);
  missile->seektarget = dest;
  gametic = 8;
  Run("TRACER", missile);
  EXPECT_EQ(missile->angle, R_PointToAngle2(missile->x, missile->y, dest->x, dest->y));
  EXPECT_EQ(missile->momz, -FRACUNIT / 8) << "dives toward the chest";
  // A dead followed object: smoke, no steering.
  dest->health = 0;
  // Angle 0 is off the bearing and tic 12 divides by four, so the missile would turn if its
  // followed object were alive.
  missile->angle = 0;
  gametic = 12;
  Run("TRACER", missile);
  EXPECT_EQ(missile->angle, 0u);
}

TEST_F(MonsterActions, VileChaseRaisesACorpseAtItsStepPoint) {
  mobj_t* vile = Make(MT_VILE, 100 * U, 100 * U);
  // Clear of the raiser, within reach of its next step point.
  mobj_t* troop = Make(MT_TROOP, 100 * U + mobjinfo[MT_VILE].speed * U + 35 * U, 100 * U);
  // A corpse that lies for ever.
  troop->flags = (troop->flags & ~(MF_SOLID | MF_SHOOTABLE)) | MF_CORPSE;
  troop->health = -5;
  troop->tics = -1;
  // Height and radius are set away from the type's own values, so the checks below can tell that
  // raising puts them back.
  troop->height = 16 * U;
  troop->radius = 5 * U;
  vile->flags2_ex |= MF2_EX_FRIEND;
  vile->target = Make(dummy_, 600 * U, 100 * U);
  vile->movedir = DI_EAST;
  Run("VILECHASE", vile);
  EXPECT_EQ(P_MobjStateNum(vile), static_cast<int32_t>(S_VILE_HEAL1));
  EXPECT_EQ(P_MobjStateNum(troop), mobjinfo[MT_TROOP].raisestate);
  EXPECT_EQ(troop->health, mobjinfo[MT_TROOP].spawnhealth);
  EXPECT_EQ(troop->height, mobjinfo[MT_TROOP].height);
  EXPECT_EQ(troop->radius, mobjinfo[MT_TROOP].radius);
  EXPECT_EQ(troop->flags, static_cast<uint32_t>(mobjinfo[MT_TROOP].flags));
  EXPECT_NE(troop->flags2_ex & MF2_EX_FRIEND, 0u) << "on the raiser's side";
  EXPECT_EQ(troop->target, nullptr);
  EXPECT_EQ(CountSounds("slop"), 1);

  // Standing still, or a corpse whose state still runs: only the chase.
  struct Case {
    int32_t movedir;
    int32_t tics;
  };
  // Each case breaks one condition of the successful raise above: the first has no direction and
  // thus no step point, the second has a corpse with 5 tics still to run.
  for (const Case& c : {Case{DI_NODIR, -1}, Case{DI_EAST, 5}}) {
    Reset();
    // The raise above left a "slop" in the log, and the count below must start from none.
    Sounds().clear();
    mobj_t* v = Make(MT_VILE, 100 * U, 100 * U);
    mobj_t* t = Make(MT_TROOP, 100 * U + mobjinfo[MT_VILE].speed * U + 35 * U, 100 * U);
    t->flags = (t->flags & ~(MF_SOLID | MF_SHOOTABLE)) | MF_CORPSE;
    t->tics = c.tics;
    t->health = -5;
    v->movedir = c.movedir;
    v->target = Make(dummy_, 600 * U, 100 * U);
    Run("VILECHASE", v);
    EXPECT_NE(P_MobjStateNum(v), static_cast<int32_t>(S_VILE_HEAL1)) << c.movedir;
    EXPECT_EQ(t->health, -5) << c.movedir;
    EXPECT_EQ(CountSounds("slop"), 0);
  }
}

TEST_F(MonsterActions, TheVilesFireFollowsAndBlastsItsTarget) {
  mobj_t* vile = Make(MT_VILE, 100 * U, 100 * U);
  mobj_t* target = Make(dummy_, 400 * U, 100 * U);
  // The target faces north, so in front of it means larger y: the fire belongs near (400, 124),
  // not on the line to the raiser.
  target->angle = ANG90;
  vile->target = target;
  Run("VILETARGET", vile);
  mobj_t* fire = vile->seektarget;
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->type, MT_FIRE);
  EXPECT_EQ(fire->target, vile);
  EXPECT_EQ(fire->seektarget, target);
  // 24 units in front of the target, along its facing.
  EXPECT_NEAR(fire->x, target->x, U);
  EXPECT_NEAR(fire->y, target->y + 24 * U, U);
  Run("FIRECRACKLE", fire);
  EXPECT_EQ(CountSounds("flame"), 1);

  Run("VILEATTACK", vile);
  EXPECT_EQ(CountSounds("barexp"), 1);
  // 20 points, then the blast of 70 from 24 units behind it.
  const int32_t lost = 1000 - target->health;
  // The bounds leave room for how the blast measures distance. Taken to the target's edge it is 24
  // - 10 = 14 units, so the blast costs 70 - 14 = 56 and the whole attack 76, between 66 and 90.
  EXPECT_GT(lost, 20 + 70 - 24);
  EXPECT_LE(lost, 20 + 70);
  // The attack moves the fire from the target's front to the raiser's side of it, here from x 400
  // to about 376, before the blast goes off.
  EXPECT_NEAR(fire->x, target->x - 24 * U, U);
  EXPECT_GT(target->momz, 0);

  // No sight of the target: nothing.
  Reset();
  mobj_t* v = Make(MT_VILE, 100 * U, 100 * U);
  mobj_t* far = Make(dummy_, 400 * U, 100 * U);
  v->target = far;
  // The object is taken out of the map's links while its old position still holds, because the
  // links depend on the coordinates.
  P_UnlinkMobj(far);
  far->x = 5000 * U;  // outside the map
  Sounds().clear();
  Run("VILEATTACK", v);
  EXPECT_EQ(far->health, 1000);
}

TEST_F(MonsterActions, TheDyingBrainFillsTheSkyWithRockets) {
  mobj_t* brain = Make(dummy_, 300 * U, 500 * U);
  Run("BRAINSCREAM", brain);
  const std::vector<mobj_t*> rockets = OfType(MT_ROCKET);
  // From 196 units left up to, not including, 320 units right, every 8.
  ASSERT_EQ(rockets.size(), 65u);
  EXPECT_EQ(rockets.front()->x, brain->x - 196 * U);
  EXPECT_EQ(rockets.back()->x, brain->x + 316 * U);
  for (const mobj_t* r : rockets) {
    EXPECT_EQ(r->y, brain->y - 320 * U);
    // The random shortening of the first state must not reach 0 or below, however short that state
    // is.
    EXPECT_GE(r->tics, 1);
    EXPECT_LE(r->tics, states[S_BRAINEXPLODE1].tics);
    EXPECT_GE(r->momz, 0);
  }
  ASSERT_EQ(CountSounds("bosdth"), 1);
  EXPECT_EQ(Sounds().back().origin, nullptr);

  Reset();
  mobj_t* b = Make(dummy_, 300 * U, 100 * U);
  Run("BRAINEXPLODE", b);
  ASSERT_EQ(OfType(MT_ROCKET).size(), 1u);
  // The offset is the difference of two draws from 0 to 255, times 2048. At most that is 522240,
  // just under 8 units to either side.
  EXPECT_LE(std::abs(OfType(MT_ROCKET)[0]->x - b->x), 255 * 2048);
}

TEST_F(MonsterActions, TheBrainSpitsAtItsTargetsInTurn) {
  struct Case {
    uint8_t skill;
    int32_t calls;
    size_t cubes;
  };
  // On the two lowest skills only every second call spits. The odd count for sk_baby shows which
  // call comes first: 2 cubes from 5 calls means the first one is skipped, since starting with a
  // cube would give 3.
  const Case cases[] = {{sk_medium, 4, 4}, {sk_hard, 3, 3}, {sk_easy, 4, 2}, {sk_baby, 5, 2}};
  for (const Case& c : cases) {
    currentskill = c.skill;
    mobj_t* brain = Make(dummy_, 100 * U, 20 * U);
    mobj_t* spots[2] = {Make(MT_BOSSTARGET, 300 * U, 200 * U), Make(MT_BOSSTARGET, 600 * U, 200 * U)};
    // Runs after both spots exist, since the brain gathers its targets here. It also starts the
    // turn afresh: the sk_hard case stops after three cubes, yet the next case begins with the
    // first spot again.
    Run("BRAINAWAKE", brain);
    std::vector<mobj_t*> order;
    for (int32_t i = 0; i < c.calls; ++i) {
      const std::vector<mobj_t*> before = OfType(MT_SPAWNSHOT);
      Run("BRAINSPIT", brain);
      // Actions return nothing, so a new cube is found by comparing the list before and after the
      // call. A skipped call adds no entry.
      for (mobj_t* cube : OfType(MT_SPAWNSHOT))
        if (std::find(before.begin(), before.end(), cube) == before.end()) order.push_back(cube->target);
    }
    ASSERT_EQ(order.size(), c.cubes) << int(c.skill);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], spots[i % 2]) << int(c.skill) << " " << i;
    for (mobj_t* cube : OfType(MT_SPAWNSHOT)) EXPECT_GT(cube->reactiontime, 0);
    Reset();
  }
}

TEST_F(MonsterActions, ACubeLandsAsAMonsterChosenByTheDraw) {
  struct Case {
    int32_t draw;
    int32_t type;
  };
  // The draws 49 and 50, and 245 and 246, sit on both sides of a boundary, so a limit moved by one
  // would show.
  const Case cases[] = {{0, MT_TROOP},     {49, MT_TROOP},   {50, MT_SERGEANT}, {119, MT_SHADOWS},
                        {125, MT_PAIN},    {150, MT_HEAD},   {161, MT_VILE},    {171, MT_UNDEAD},
                        {191, MT_BABY},    {221, MT_FATSO},  {245, MT_KNIGHT},  {246, MT_BRUISER}};
  for (const Case& c : cases) {
    mobj_t* spot = Make(MT_BOSSTARGET, 400 * U, 128 * U);
    mobj_t* cube = Make(MT_SPAWNSHOT, 380 * U, 128 * U, 64 * U);
    cube->target = spot;
    // The count covers exactly two steps. SPAWNSOUND also flies the cube one step, bringing it to
    // 1, and the SPAWNFLY below brings it to 0 and lands it.
    cube->reactiontime = 2;
    Run("SPAWNSOUND", cube);
    EXPECT_FALSE(P_MobjRemoved(cube));
    EXPECT_EQ(CountSounds("boscub"), 1);
    bool present = false;
    for (const Case& other : cases) present = present || !OfType(other.type).empty();
    EXPECT_FALSE(present);
    // Creating the fire draws once (its look slot).
    NextRandom(c.draw, 1);
    Run("SPAWNFLY", cube);
    EXPECT_TRUE(P_MobjRemoved(cube)) << c.draw;
    EXPECT_EQ(OfType(c.type).size(), 1u) << c.draw;
    EXPECT_EQ(OfType(MT_SPAWNFIRE).size(), 1u) << c.draw;
    EXPECT_EQ(CountSounds("telept"), 1) << c.draw;
    Sounds().clear();
    Reset();
  }
}

TEST_F(MonsterActions, FastChaseDodgesSidewaysNearItsTarget) {
  const int32_t dodger = Info_GetMobjNumForName("Dodger");
  ASSERT_GE(dodger, 0);
  struct Case {
    fixed_t distance;
    bool dodges;
  };
  // The two distances lie on either side of the 640 units within which dodging is allowed.
  for (const Case& c : {Case{300 * U, true}, Case{700 * U, false}}) {
    mobj_t* target = Make(dummy_, 50 * U + c.distance, 128 * U);
    mobj_t* mo = Make(dodger, 50 * U, 128 * U);
    mo->target = target;
    int32_t dodges = 0;
    for (int32_t i = 0; i < 60; ++i) {
      const int32_t before = mo->dodgetics;
      Run("FASTCHASE", mo);
      // A count of 3 right after a call that began at 0 or less marks a new dodge. While the count
      // is above 0, each call only takes one off it.
      if (mo->dodgetics == 3 && before <= 0) {
        ++dodges;
        const double dx = target->x - mo->x, dy = target->y - mo->y;
        // The part of the momentum that points at the target, from the dot product over the
        // distance. For a true sidestep it is near 0; the 5 percent allows for rounding in the
        // angles.
        const double along = (mo->momx * dx + mo->momy * dy) / std::hypot(dx, dy);
        EXPECT_LT(std::abs(along), 0.05 * std::hypot(mo->momx, mo->momy)) << "a quarter turn off";
        EXPECT_NEAR(std::hypot(mo->momx, mo->momy), 16.0 * U, 0.01 * U) << "twice the speed";
      } else if (before > 0) {
        EXPECT_EQ(mo->dodgetics, before - 1);
      }
      if (c.distance > 640 * U) {
        EXPECT_EQ(mo->dodgetics, 0);
      }
      // Keep the distance: the test is about the choice, not the walk.
      P_UnlinkMobj(mo);
      mo->x = 50 * U;
      mo->y = 128 * U;
      P_LinkMobj(mo);
    }
    if (c.dodges) {
      EXPECT_GT(dodges, 3);
    } else {
      EXPECT_EQ(dodges, 0);
    }
    Reset();
  }
}

TEST_F(MonsterActions, ExplodeBlastsByTheStateOrTheDefault) {
  const int32_t bomb = Info_GetMobjNumForName("Bomb");
  ASSERT_GE(bomb, 0);
  struct Case {
    const char* label;
    fixed_t gap;  // from the blast to the target's edge
    int32_t lost;
  };
  // Damage falls by one point for each unit of gap. The plain blast gives 128 - 40 = 88, and
  // nothing at 130. With 200 points, 40 units leave 160, while 250 units lie inside the reach of
  // 300 but beyond the points, so nothing is lost.
  const Case cases[] = {
      // The plain blast, and one of 200 points reaching 300 units.
      {"Death", 40 * U, 88}, {"Death", 130 * U, 0}, {"XDeath", 40 * U, 160}, {"XDeath", 250 * U, 0},
  };
  for (const Case& c : cases) {
    mobj_t* target = Make(dummy_, 300 * U, 128 * U);
    // The gap counts from the target's edge, so Dummy's radius of 10 is taken off as well. For a
    // gap of 40 the bomb stands at x 250.
    mobj_t* mo = Make(bomb, 300 * U - 10 * U - c.gap, 128 * U, 0);
    const int32_t st = SC_GetStateFromLabel(bomb, c.label);
    ASSERT_GT(st, 0) << c.label;
    // The action runs through its state here, not through Run, because the 200 and 300 belong to
    // the XDeath state.
    P_SetMobjState(mo, st);
    EXPECT_EQ(1000 - target->health, c.lost) << c.label << " " << (c.gap >> FRACBITS);
    Reset();
  }
}

TEST_F(MonsterActions, ActionsWithoutTargetsOrWithZeroFieldsDoNothingHarmful) {
  const char* const actions[] = {
      "TRACER",     "VILECHASE",   "VILETARGET", "VILEATTACK", "STARTFIRE", "FIRECRACKLE", "FIRE",
      "EXPLODE",    "BRAINSPIT",   "SPAWNFLY",   "SPAWNSOUND", "FASTCHASE", "BRAINEXPLODE",
  };
  struct Subject {
    int32_t type;
    bool zero;  // speed, mass, radius and health 0
  };
  for (const char* action : actions) {
    for (const Subject& s : {Subject{dummy_, false}, Subject{dummy_, true}, Subject{MT_TRACER, true}}) {
      // The type table is shared by all tests, so the whole entry is saved and put back before the
      // next subject.
      mobjinfo_t keep = mobjinfo[s.type];
      if (s.zero) {
        mobjinfo[s.type].speed = mobjinfo[s.type].mass = 0;
        mobjinfo[s.type].radius = 0;
        mobjinfo[s.type].spawnhealth = 0;
      }
      mobj_t* mo = Make(s.type, 200 * U, 128 * U, 16 * U);
      mo->target = nullptr;
      mo->seektarget = nullptr;
      mo->reactiontime = 1;
      // There is no expectation after the call: the case passes if the action returns, for example
      // without following a null target or dividing by a zero speed or mass.
      Run(action, mo);
      mobjinfo[s.type] = keep;
      Reset();
    }
  }
  // A raiser whose target has no mass gets no push.
  mobj_t* vile = Make(MT_VILE, 100 * U, 100 * U);
  mobj_t* target = Make(dummy_, 300 * U, 100 * U);
  const int32_t mass = mobjinfo[dummy_].mass;
  mobjinfo[dummy_].mass = 0;
  vile->target = target;
  Run("VILEATTACK", vile);
  mobjinfo[dummy_].mass = mass;
  EXPECT_EQ(target->momz, 0);
  // VILETARGET was not run, so there is no fire and no blast. Only the direct 20 points are lost.
  EXPECT_EQ(target->health, 1000 - 20);
}

}  // namespace

}  // namespace quarn
