// The extra actor actions on a fixture map: flag and gravity switches,
// melee damage from the state's items, bullets, the combined and paired
// attacks, dying, the countdown, messages, noises, smoke and debris.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definitions/sc_params.h"
#include "p_map_fixture.h"
#include "play/p_enemy.h"

namespace quarn {

namespace {

using test::Row;
using test::U;

// The tests make actors from definition text, load a one-row map, run one action and read its
// effect from the actor, its target, the player or the thinker list. An action runs in one of two
// ways: Run calls it by its table name in whatever state the actor stands, while Actordef and
// Caller put it with its items into a See state and enter that state. No tics pass in either way,
// so what a test reads is the work of the action alone. Reset gives the next case an empty thinker
// list and a freshly loaded map, but edits to the definition tables stay until the test ends.
constexpr const char* kActors =
    "ACTOR Dummy 3150\n"
    "{\n"
    "  Health 1000\n"
    "  Radius 10\n"
    "  Height 56\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Biter 3151\n"
    "{\n"
    "  Health 100\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  MeleeDamage 9\n"
    "  Damage 4\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  +COUNTKILL\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  See:\n"
    "    TNT1 A -1 MeleeAttack(5, 3)\n"
    "    Stop\n"
    "  Melee:\n"
    "    TNT1 A -1 MeleeAttack(0, 0)\n"
    "    Stop\n"
    "  Missile:\n"
    "    TNT1 A -1 MeleeAttack(7)\n"
    "    Stop\n"
    "  Pain:\n"
    "    TNT1 A -1 MeleeAttack\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n";

class ExtraActions : public test::MapMovement {
 protected:
  // The base set-up goes first, since the parse and the name look-ups work on the definition
  // tables. A failed ASSERT here makes gtest skip the test body, so no test runs with a type
  // number of -1.
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kActors);
    dummy_ = Info_GetMobjNumForName("Dummy");
    biter_ = Info_GetMobjNumForName("Biter");
    ASSERT_GE(dummy_, 0);
    ASSERT_GE(biter_, 0);
    currentskill = sk_medium;
    netgame = false;
    deathmatch = 0;
    LoadMap(Row({0, 0, 0, 0, 0, 0, 0}));
  }
  // The player slot is a global and outlives the test, so a player spawned in one test would still
  // be in the game for the next one.
  void TearDown() override {
    playeringame[0] = false;
    players[0] = player_t();
    test::MapMovement::TearDown();
  }
  // Object pointers taken before a call must not be used after it; the tests make their target and
  // actor anew. The type numbers in dummy_ and biter_ stay valid, as the definitions are not
  // parsed again.
  void Reset() {
    P_ClearThinkerList();
    LoadMap(Row({0, 0, 0, 0, 0, 0, 0}));
  }
  mobj_t* Make(int32_t type, fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) {
    return P_CreateMobj(x, y, z, type, nullptr);
  }
  // Row 0 counts as not found, as does a negative one. The ASSERT leaves only this function, so
  // after an unknown name the calling test goes on with the action not run. The actor's state is
  // not changed first: an action that wants items sees those of the state the actor is in.
  static void Run(const char* action, mobj_t* actor) {
    const int32_t row = DEH_FindAction(action);
    ASSERT_GT(row, 0) << action;
    P_RunAction(row, actor);
  }
  // Actions with items run from a state that carries them.
  void Actordef(const std::string& name, const std::string& call) {
    // The call sits in the See state, whose -1 tics keep the actor there, so the action runs once
    // on entry. The Spawn state carries no action, so making the object has no effect of its own.
    SC_ParseActordefLump("ACTOR " + name + "\n{\n  Radius 16\n  Height 56\n  States\n  {\n  Spawn:\n    TNT1 A -1\n"
                         "    Stop\n  See:\n    TNT1 A -1 " + call + "\n    Stop\n  }\n}\n");
  }
  // The target is set before the state is entered, because the action runs inside P_SetMobjState.
  mobj_t* Caller(const std::string& name, fixed_t x, fixed_t y, mobj_t* target) {
    const int32_t type = Info_GetMobjNumForName(name);
    EXPECT_GE(type, 0) << name;
    mobj_t* mo = Make(type, x, y);
    mo->target = target;
    P_SetMobjState(mo, mo->info->seestate);
    return mo;
  }
  // The function is compared before the cast, since a thinker with another function is not a
  // mobj_t. The result keeps the list's order, oldest first, and tests below rely on that when
  // they index rockets, smoke and chunks.
  static std::vector<mobj_t*> OfType(int32_t type) {
    std::vector<mobj_t*> list;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type)
        list.push_back(reinterpret_cast<mobj_t*>(t));
    return list;
  }
  static int32_t CountMobjs() {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n += t->function == P_RunMobj ? 1 : 0;
    return n;
  }
  int32_t dummy_ = -1;
  int32_t biter_ = -1;
};

TEST_F(ExtraActions, FlagAndGravitySwitches) {
  struct Case {
    const char* action;
    uint32_t flags[3];  // flags, flags_ex, flags2_ex before
    uint32_t want[3];
  };
  // The three gravity flags exclude one another though they lie in three different words. The
  // gravity rows therefore start with the other flags set, to show that each action also clears
  // them.
  const uint32_t G = MF_NOGRAVITY, L = MF_EX_LOWGRAVITY, M = MF2_EX_MEDIUMGRAVITY;
  const Case cases[] = {
      {"LOWGRAVITY", {G, 0, M}, {0, L, 0}},
      {"MEDIUMGRAVITY", {G, L, 0}, {0, 0, M}},
      {"NOGRAVITY", {0, L, M}, {G, 0, 0}},
      {"GRAVITY", {G, L, M}, {0, 0, 0}},
      {"NOBLOCKING", {MF_SOLID | MF_SHOOTABLE, 0, 0}, {MF_SHOOTABLE, 0, 0}},
      {"SETINVULNERABLE", {0, 0, 0}, {0, MF_EX_INVULNERABLE, 0}},
      {"UNSETINVULNERABLE", {0, MF_EX_INVULNERABLE | L, 0}, {0, L, 0}},
      {"FLOATBOB", {0, 0, 0}, {0, MF_EX_FLOATBOB, 0}},
      {"NOFLOATBOB", {0, MF_EX_FLOATBOB, 0}, {0, 0, 0}},
      {"HIDETHING", {0, 0, 0}, {0, 0, MF2_EX_DONTDRAW}},
      {"UNHIDETHING", {0, 0, MF2_EX_DONTDRAW | M}, {0, 0, M}},
      {"SETINTERACTIVE", {0, 0, 0}, {0, 0, MF2_EX_INTERACTIVE}},
      {"UNSETINTERACTIVE", {0, 0, MF2_EX_INTERACTIVE}, {0, 0, 0}},
      {"SETMONSTERINFIGHT", {0, 0, 0}, {0, 0, MF2_EX_DONTINFIGHTMONSTERS}},
      {"UNSETMONSTERINFIGHT", {0, 0, MF2_EX_DONTINFIGHTMONSTERS}, {0, 0, 0}},
      {"SETSHOOTABLE", {MF_SOLID, 0, 0}, {MF_SOLID | MF_SHOOTABLE, 0, 0}},
      {"UNSETSHOOTABLE", {MF_SHOOTABLE, 0, 0}, {0, 0, 0}},
      {"SETFLOORCLIP", {0, 0, 0}, {0, 0, MF2_EX_FLOORCLIP}},
      {"UNSETFLOORCLIP", {0, 0, MF2_EX_FLOORCLIP}, {0, 0, 0}},
  };
  // Dummy is defined solid and shootable, so those bits are masked out of the kept flags or the
  // rows that want them clear would fail. The other two words are kept unmasked, which holds as
  // long as a new Dummy has none of the bits the table tests there.
  mobj_t* mo = Make(dummy_, 300 * U, 128 * U);
  // Only the bits of the table are compared; the others stay as they were.
  const uint32_t keep[3] = {mo->flags & ~(G | MF_SOLID | MF_SHOOTABLE), mo->flags_ex, mo->flags2_ex};
  for (const Case& c : cases) {
    // Each row starts from the kept bits again, so nothing carries over from the row before. The
    // comparison below takes whole words and would also catch a stray bit.
    mo->flags = keep[0] | c.flags[0];
    mo->flags_ex = keep[1] | c.flags[1];
    mo->flags2_ex = keep[2] | c.flags[2];
    mo->floorclip = 3 * U;
    Run(c.action, mo);
    EXPECT_EQ(mo->flags, keep[0] | c.want[0]) << c.action;
    EXPECT_EQ(mo->flags_ex, keep[1] | c.want[1]) << c.action;
    EXPECT_EQ(mo->flags2_ex, keep[2] | c.want[2]) << c.action;
  }
  // The clip is 10 units only over a liquid floor; taking the flag off
  // leaves the value.
  Run("SETFLOORCLIP", mo);
  // The last pass of the loop set the clip to 3 units, so the 0 was written by the action: the
  // floor here is not liquid.
  EXPECT_EQ(mo->floorclip, 0);
  mo->floorclip = 10 * U;
  Run("UNSETFLOORCLIP", mo);
  EXPECT_EQ(mo->floorclip, 10 * U);
}

TEST_F(ExtraActions, MeleeDamageComesFromTheItemsOrTheType) {
  struct Case {
    const char* label;
    int32_t low, high;
  };
  const Case cases[] = {
      {"See", 3, 5},      // items 5 and 3: either order
      {"Melee", 9, 9},    // 0 and 0: the type's melee damage
      {"Missile", 7, 7},  // one item
      {"Pain", 9, 9},     // no items
  };
  // Entering the state runs the attack at once, so each pass lands one hit without a tic. The
  // target stands 40 units away, within melee reach. Thirty passes give the See row, which draws
  // from 3 to 5, room to show both its ends.
  for (const Case& c : cases) {
    std::vector<int32_t> seen;
    mobj_t* target = Make(dummy_, 340 * U, 128 * U);
    mobj_t* mo = Make(biter_, 300 * U, 128 * U);
    for (int32_t i = 0; i < 30; ++i) {
      // Refilled on each pass, so that 1000 minus the health is the damage of one hit and not the
      // sum so far.
      target->health = 1000;
      mo->target = target;
      P_SetMobjState(mo, SC_GetStateFromLabel(biter_, c.label));
      seen.push_back(1000 - target->health);
    }
    for (int32_t d : seen) {
      EXPECT_GE(d, c.low) << c.label;
      EXPECT_LE(d, c.high) << c.label;
    }
    // The bounds above would also pass if every hit did 4; the lowest and highest values show that
    // the whole range is drawn.
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), c.low) << c.label;
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), c.high) << c.label;
    Reset();
  }
  // Out of reach: nothing.
  mobj_t* target = Make(dummy_, 500 * U, 128 * U);
  // 200 units apart, where the same Missile state did 7 damage at 40.
  mobj_t* mo = Make(biter_, 300 * U, 128 * U);
  mo->target = target;
  P_SetMobjState(mo, SC_GetStateFromLabel(biter_, "Missile"));
  EXPECT_EQ(target->health, 1000);
}

TEST_F(ExtraActions, DieKillsEvenTheInvulnerable) {
  struct Case {
    int32_t version;
    int32_t health;
    bool dies;
    // Compared only where the actor survives; for one that dies, any health of 0 or less will do.
    int32_t left;
  };
  // From version 122 the damage is 10000; before, the actor's health.
  const Case cases[] = {{205, 100, true, 0}, {205, 20000, false, 10000}, {121, 20000, true, 0}};
  // At version 205 an actor with 20000 health loses 10000 and lives with 10000 left. At 121 the
  // damage equals its 20000 health, so it ends at 0.
  for (const Case& c : cases) {
    Version(c.version);
    mobj_t* mo = Make(biter_, 300 * U, 128 * U);
    mo->health = c.health;
    mo->flags_ex |= MF_EX_INVULNERABLE;
    mo->flags2_ex |= MF2_EX_NODAMAGE;
    Run("DIE", mo);
    // Both protections are gone even in the row where the actor lives through the damage.
    EXPECT_EQ(mo->flags_ex & MF_EX_INVULNERABLE, 0u);
    EXPECT_EQ(mo->flags2_ex & MF2_EX_NODAMAGE, 0u);
    if (c.dies) {
      EXPECT_LE(mo->health, 0) << c.version;
    } else {
      EXPECT_EQ(mo->health, c.left) << c.version;
    }
    Reset();
  }
}

TEST_F(ExtraActions, CountdownBurstsWhenItRunsOut) {
  struct Case {
    int32_t reactiontime;
    int32_t calls;  // until the burst
  };
  // The count is lowered first and then tested: 3 goes to 2, 1 and 0 and bursts on the third call,
  // while 0 and -4 are already spent and burst on the first.
  for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{0, 1}, Case{-4, 1}}) {
    mobj_t* mo = Make(MT_ROCKET, 300 * U, 128 * U, 32 * U);
    mo->flags |= MF_SKULLFLY;
    mo->momx = 10 * U;
    mo->reactiontime = c.reactiontime;
    int32_t calls = 0;
    // Leaving the spawn state is the sign of the burst, and with no tics run only the action can
    // cause it. The limit of 10 ends the loop if the burst does not come.
    while (P_MobjStateNum(mo) == mobjinfo[MT_ROCKET].spawnstate && calls < 10) {
      Run("COUNTDOWN", mo);
      ++calls;
    }
    EXPECT_EQ(calls, c.calls) << c.reactiontime;
    EXPECT_EQ(mo->flags & MF_SKULLFLY, 0u);
    EXPECT_EQ(mo->momx, 0);
    Reset();
  }
}

TEST_F(ExtraActions, BulletsFromTheTypeTheItemOrTheCustomList) {
  struct Case {
    const char* call;
    fixed_t distance;
    int32_t shots;   // bullets that hit the target
    int32_t damage;  // each; 0: the zombie's 3 to 15
  };
  // In the custom rows the second item is the number of bullets, the third the damage of each and
  // the fourth the range, where 0 stands for the default. A range of 100 reaches the target at 80
  // units, for 2 * 7 = 14 damage, but not the one at 300, which loses nothing.
  const Case cases[] = {
      // Straight along the facing, at the default range.
      {"CustomBulletAttack(0, 3, 5, 0)", 1500 * U, 3, 5},
      {"CustomBulletAttack(0, 2, 7, 100)", 80 * U, 2, 7},
      {"CustomBulletAttack(0, 2, 7, 100)", 300 * U, 0, 7},
      {"BulletAttack", 60 * U, 4, 0},
      {"BulletAttack(2)", 60 * U, 2, 0},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string name = "Gunner" + std::to_string(n++);
    Actordef(name, c.call);
    // The target stands due east at the gunner's own y, in line with the facing of an object made
    // at angle 0.
    mobj_t* target = Make(dummy_, 100 * U + c.distance, 100 * U);
    // Damage 4 is the number of bullets of BulletAttack.
    const int32_t type = Info_GetMobjNumForName(name);
    mobjinfo[type].damage = 4;
    const int32_t before = CountType(MT_PUFF) + CountType(MT_BLOOD);
    Caller(name, 100 * U, 100 * U, target);
    const int32_t lost = 1000 - target->health;
    if (c.damage != 0) {
      EXPECT_EQ(lost, c.shots * c.damage) << c.call << " at " << (c.distance >> FRACBITS);
    } else {
      EXPECT_GE(lost, 3 * c.shots) << c.call;
      EXPECT_LE(lost, 15 * c.shots) << c.call;
      // Damage alone can't tell the counts apart: four bullets do 12 to 60 and two do 6 to 30.
      // Each bullet leaves one puff or one blood spot, so these are counted as well.
      EXPECT_EQ(CountType(MT_PUFF) + CountType(MT_BLOOD) - before, c.shots) << c.call;
    }
    Reset();
  }
}

TEST_F(ExtraActions, ComboAndAnnihilatorAttacks) {
  const int32_t biter = biter_;
  // The missile is set on the type, so it holds for both actors made below, also after Reset.
  mobjinfo[biter].missiletype = MT_TROOPSHOT;
  // Near: the type's melee damage; far: its missile.
  mobj_t* near = Make(dummy_, 340 * U, 128 * U);
  mobj_t* mo = Make(biter, 300 * U, 128 * U);
  mo->target = near;
  Run("COMBOATTACK", mo);
  EXPECT_EQ(near->health, 1000 - 9);
  EXPECT_EQ(CountType(MT_TROOPSHOT), 0);
  Reset();
  mobj_t* far = Make(dummy_, 700 * U, 128 * U);
  mo = Make(biter, 300 * U, 128 * U);
  mo->target = far;
  Run("COMBOATTACK", mo);
  EXPECT_EQ(CountType(MT_TROOPSHOT), 1);
  Reset();

  far = Make(dummy_, 900 * U, 128 * U);
  mo = Make(biter, 300 * U, 128 * U);
  mo->target = far;
  Run("ANNIHILATORATTACK", mo);
  const std::vector<mobj_t*> rockets = OfType(MT_ROCKET);
  ASSERT_EQ(rockets.size(), 2u);
  // The first rocket is turned to the lower angle and the second to the higher. Multiplying by the
  // sign lets one pair of bounds, 2 to 6 degrees, serve both.
  const int32_t turns[2] = {-1, 1};
  for (int32_t i = 0; i < 2; ++i) {
    const mobj_t* r = rockets[i];
    // Angles are unsigned and wrap, so the difference is read as a signed number: 3 degrees below
    // the facing gives -3 and not 357.
    const double degrees = static_cast<int32_t>(r->angle - mo->angle) / static_cast<double>(ANGLEDEGREE);
    EXPECT_GE(degrees * turns[i], 1.99) << i;
    EXPECT_LE(degrees * turns[i], 6.01) << i;
    const double speed = std::hypot(r->momx, r->momy) / U;
    // The table may hold a speed in whole units or in fixed point; a value below 256 is taken as
    // whole units, and a larger one is divided down.
    const double base = mobjinfo[MT_ROCKET].speed < 256 ? mobjinfo[MT_ROCKET].speed
                                                        : mobjinfo[MT_ROCKET].speed / static_cast<double>(U);
    EXPECT_GE(speed, base - 2.01) << i;
    EXPECT_LE(speed, base + 2.01) << i;
  }
}

TEST_F(ExtraActions, MessagesFacingAndNoisesReachTheTargetsPlayer) {
  mobj_t* pmo = SpawnPlayer(100 * U, 128 * U);
  Actordef("Talker", "PlayerMessage(X)");
  // The definition reader upper-cases its text: the items as a patch's
  // parameter text gives them.
  const int32_t say = mobjinfo[Info_GetMobjNumForName("Talker")].seestate;
  // Put in place before Caller runs, since the action reads the items on entering the state. The
  // comma splits the text into two items, which the action joins with one blank: "Hello, there" is
  // shown as "Hello there".
  states[say].params = std::make_unique<TCustomParamList>("Hello, there");
  mobj_t* talker = Caller("Talker", 400 * U, 128 * U, pmo);
  EXPECT_EQ(players[0].message, "Hello there");
  // Without a player nothing is told.
  players[0].message.clear();
  Caller("Talker", 400 * U, 128 * U, Make(dummy_, 600 * U, 128 * U));
  EXPECT_EQ(players[0].message, "");

  Actordef("Caller", "PlayerFaceMe(12)");
  Caller("Caller", 400 * U, 200 * U, pmo);
  EXPECT_EQ(players[0].facetics, 12);
  // The spot to face is the caller's position, not the player's.
  EXPECT_EQ(players[0].facex, 400 * U);
  EXPECT_EQ(players[0].facey, 200 * U);

  talker->target = pmo;
  Run("NOISEALERT", talker);
  // The noise names the talker's target and not the talker, and it reaches the player's sector as
  // well as the talker's own.
  EXPECT_EQ(talker->subsector->sector->soundtarget, pmo);
  EXPECT_EQ(pmo->subsector->sector->soundtarget, pmo);
}

TEST_F(ExtraActions, SmokeRisesFromTheFloorAndFallsFromTheCeiling) {
  mobj_t* mo = Make(dummy_, 300 * U, 128 * U, 40 * U);
  Run("SPAWNSMOKEUP", mo);
  Run("SPAWNSMOKEDOWN", mo);
  // The actor is at height 40, so smoke found at the floor and just under the ceiling does not
  // start from the actor's own z. The rising one comes first in the list, as it was spawned first.
  const std::vector<mobj_t*> smoke = OfType(MT_LAVASMOKE);
  ASSERT_EQ(smoke.size(), 2u);
  EXPECT_EQ(smoke[0]->z, smoke[0]->floorz);
  EXPECT_GE(smoke[0]->momz, U);
  EXPECT_EQ(smoke[1]->z, smoke[1]->ceilingz - smoke[1]->height);
  EXPECT_LT(smoke[1]->momz, 0);

  Actordef("Chimney", "SpawnSmokeHorz(20)");
  mobj_t* c = Caller("Chimney", 300 * U, 128 * U, nullptr);
  const std::vector<mobj_t*> all = OfType(MT_LAVASMOKE);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]->z, c->z + 20 * U);
  // The actor faces angle 0, so the push of 3 to 5 units goes into momx and momy stays near 0. One
  // fixed-point step is allowed for rounding.
  EXPECT_GE(all[2]->momx, 3 * U - 1);
  EXPECT_LE(all[2]->momx, 5 * U);
  EXPECT_LT(std::abs(all[2]->momy), U / 100);
}

TEST_F(ExtraActions, DebrisDrawsInItsOrder) {
  Actordef("Crate", "SpawnDebris(Dummy, 2, 2.0, 0)");
  const int32_t keep = extrndindex;
  std::vector<int32_t> draws;
  // Reads ahead the 16 numbers that two chunks will use, eight for each, and then puts the index
  // back so the action draws the same ones.
  for (int32_t i = 0; i < 16; ++i) draws.push_back(P_ExtRandom());
  extrndindex = keep;
  const int32_t crate = Info_GetMobjNumForName("Crate");
  mobj_t* mo = Make(crate, 300 * U, 128 * U, 0);
  // The list is looked at only from the See state on.
  const int32_t before = static_cast<int32_t>(OfType(dummy_).size());
  // Put back once more after the crate is made, so that the first number the action draws is
  // draws[0].
  extrndindex = keep;
  P_SetMobjState(mo, mo->info->seestate);
  const std::vector<mobj_t*> chunks = OfType(dummy_);
  ASSERT_EQ(static_cast<int32_t>(chunks.size()) - before, 2);
  for (int32_t i = 0; i < 2; ++i) {
    // Chunk 0 uses draws 0 to 7 and chunk 1 draws 8 to 15, with y drawn before x. A draw of 0
    // shifts a chunk by -128 * 2048, which is 4 units down the axis. The item 2.0 doubles the
    // sideways speed, while the last item, 0, leaves the rise of 5 to 12 units as drawn.
    const int32_t* d = &draws[8 * i];
    const mobj_t* p = chunks[before + i];
    EXPECT_EQ(p->z, mo->z + d[0] * mo->height / 256) << i;
    EXPECT_EQ(p->y, mo->y + (d[1] - 128) * 2048) << i;
    EXPECT_EQ(p->x, mo->x + (d[2] - 128) * 2048) << i;
    EXPECT_LE(std::abs(p->x - mo->x), 4 * U);
    EXPECT_LE(std::abs(p->y - mo->y), 4 * U);
    EXPECT_EQ(p->momz, ((d[3] & 7) + 5) * U) << i;
    EXPECT_EQ(p->momx, ((d[4] - d[5]) << 10) * 2) << i;
    EXPECT_EQ(p->momy, ((d[6] - d[7]) << 10) * 2) << i;
  }
  // An unknown type makes nothing and says so once.
  Take();
  Actordef("Junk", "SpawnDebris(NoSuchThing, 3)");
  const int32_t count = CountMobjs();
  Caller("Junk", 300 * U, 128 * U, nullptr);
  // The one new object is the Junk actor itself.
  EXPECT_EQ(CountMobjs(), count + 1);
  const std::string printed = Take();
  EXPECT_NE(printed.find("A_SpawnDebris(): Unknown debris NOSUCHTHING"), std::string::npos) << printed;
}

TEST_F(ExtraActions, AttacksWithoutATargetDoNothing) {
  const char* const actions[] = {"MELEEATTACK", "COMBOATTACK", "BULLETATTACK", "CUSTOMBULLETATTACK",
                                 "ANNIHILATORATTACK", "NOISEALERT", "PLAYERMESSAGE", "PLAYERFACEME",
                                 "SPAWNDEBRIS", "SPAWNSMOKEHORZ", "COUNTDOWN", "FASTCHASE"};
  for (const char* action : actions) {
    mobj_t* mo = Make(biter_, 300 * U, 128 * U);
    mo->target = nullptr;
    // Above 1, so that COUNTDOWN lowers the count without bursting. The biter stays in its spawn
    // state, which has no items, so the actions that take them find none.
    mo->reactiontime = 5;
    const int32_t count = CountMobjs();
    Run(action, mo);
    EXPECT_EQ(CountMobjs(), count) << action;
    Reset();
  }
}

}  // namespace

}  // namespace quarn
