// Map objects: creation, spawn heights, map things, state chains, removal
// with the item-respawn queue, keys and custom parameters, and the
// console commands.
#include <gtest/gtest.h>

#include <string>

#include "base/d_switches.h"
#include "base/i_system.h"
#include "mobj_fixture.h"
#include "play/p_mobjtic.h"

namespace quarn {
namespace {

using MobjTest = test::TMobjTest;

// The editor numbers 3001 to 3010 and 14165 are what the tests put in map things. Counter's first
// state carries an action so that a test can tell whether creation ran it, and its three zero-tic
// states each add 1 to steps. Brief and Keeper share a two-tic life and differ by +DONOTREMOVE,
// while Spinner's zero-tic states jump back among themselves. A changed duration, height or number
// here has to be followed through the expected values below.
const char* const kActors =
    "ACTOR Counter 3001\n"
    "{\n"
    "  Radius 10\n"
    "  Height 20\n"
    "  Health 30\n"
    "  ReactionTime 7\n"
    "  Vspeed 2\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 1 AddCustomParam(spawnran, 1)\n"
    "    TNT1 B 0 AddCustomParam(steps, 1)\n"
    "    TNT1 C 0 AddCustomParam(steps, 1)\n"
    "    TNT1 D 0 AddCustomParam(steps, 1)\n"
    "    TNT1 E 5\n"
    "    TNT1 F -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Bobber 3002\n"
    "{\n"
    "  +FLOATBOB\n"
    "  +SPAWNCEILING\n"
    "  Height 16\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Floater 3003\n"
    "{\n"
    "  +SPAWNFLOAT\n"
    "  Height 16\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 8\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Brief 3004\n"
    "{\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 2\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Keeper 3005\n"
    "{\n"
    "  +DONOTREMOVE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 2\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Spinner 3006\n"
    "{\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 1\n"
    "  Spin:\n"
    "    TNT1 B 0\n"
    "    TNT1 C 0\n"
    "    Goto Spin\n"
    "  }\n"
    "}\n"
    "ACTOR Pickup 3007\n"
    "{\n"
    "  +SPECIAL\n"
    "  +COUNTITEM\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 10\n"
    "    Loop\n"
    "  }\n"
    "}\n"
    "ACTOR Unknown 3008\n"
    "{\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR MusicChanger 14165\n"
    "{\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Grunt 3009\n"
    "{\n"
    "  Monster\n"
    "  Health 20\n"
    "  Height 40\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 10\n"
    "    Loop\n"
    "  }\n"
    "}\n"
    "ACTOR Precise 3010\n"
    "{\n"
    "  +PRECISESPAWNANGLE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n";

class MapObjectTest : public MobjTest {
 protected:
  // The order matters: the base fixture comes up first, then the actors are parsed, and Take()
  // empties the captured output so that a later Take() returns just what the test itself printed.
  // A warning from the parser fails here instead of surfacing as an odd value later. The random
  // generator is reset last, which lets a test name the exact table entry behind a draw.
  void SetUp() override {
    MobjTest::SetUp();
    Actordef(kActors);
    const std::string printed = Take();
    EXPECT_EQ(printed.find("Warning"), std::string::npos) << printed;
    M_ResetRandom();
  }
};

TEST_F(MapObjectTest, CreationFillsTheRecordFromTheType) {
  currentskill = sk_medium;
  mobj_t* mo = Spawn("Counter", 5 * FRACUNIT, 7 * FRACUNIT);
  ASSERT_NE(mo, nullptr);
  EXPECT_NE(mo->flags & MF_SPAWNTIC, 0u);
  // With the generator freshly reset in SetUp, the draw behind lookslot is entry 1 of the table;
  // taken modulo 4 it lands in 0 to 3. Another draw made earlier in creation would move this
  // index.
  EXPECT_EQ(mo->lookslot, rndtable[1] % 4);
  EXPECT_EQ(mo->reactiontime, 7);
  EXPECT_EQ(mo->health, 30);
  EXPECT_EQ(mo->radius, 10 * FRACUNIT);
  EXPECT_EQ(mo->height, 20 * FRACUNIT);
  EXPECT_EQ(mo->momz, 2 * FRACUNIT);
  EXPECT_EQ(mo->carid, -1);
  EXPECT_EQ(mo->carinfo, -1);
  EXPECT_EQ(mo->pathnode, -1);
  EXPECT_EQ(mo->bob, 0);
  EXPECT_EQ(mo->tics, 1);
  EXPECT_EQ(mo->startx, mo->x);
  EXPECT_EQ(mo->prevx, mo->x);
  EXPECT_EQ(mo->nexty, 7 * FRACUNIT);
  EXPECT_EQ(mo->startz, 0);
  EXPECT_EQ(mo->interpolationcount, 0);
  EXPECT_EQ(mo->subsector, &subsectors[0]);
  EXPECT_EQ(sectors[0].thinglist, mo);
  EXPECT_NE(mo->key, 0u);
  EXPECT_EQ(mobjlist->FindByKey(mo->key), mo);
  // The spawn state's action is not run.
  EXPECT_EQ(P_FindMobjCustomParam(mo, "spawnran"), nullptr);

  // Nightmare overrides the type's ReactionTime of 7 with 0, so the skill has to be set before the
  // object is created.
  currentskill = sk_nightmare;
  mobj_t* hard = Spawn("Counter");
  EXPECT_EQ(hard->reactiontime, 0);
  EXPECT_EQ(hard->key, mo->key + 1);

  // A FLOATBOB type takes one extra draw from a separate index, which is advanced first and then
  // read: from 10 it becomes 11 and entry 11 is used. The mask 63 limits bob to 0 to 63, and the
  // mask 255 keeps the lookup within 256 entries.
  const int32_t before = extrndindex;
  mobj_t* bob = Spawn("Bobber");
  EXPECT_EQ(extrndindex, before + 1);
  EXPECT_EQ(bob->bob, rndtable[(before + 1) & 255] & 63);
}

TEST_F(MapObjectTest, SpawnHeightsFollowTheMarkersAndTheThreeDFloor) {
  mapthing_t onmiddle = {};
  onmiddle.options = MTF_ONMIDDLEFLOOR;
  struct Case {
    const char* name;
    fixed_t x;
    fixed_t z;
    const mapthing_t* mthing;
    fixed_t wantz, wantfloor, wantceiling;
  };
  const fixed_t U = FRACUNIT;
  // The sign of x picks the side: at 8 the space is open from 0 to 256, at -8 a 3D floor fills 64
  // to 96. Counter is 20 high, so the highest position is 256 - 20 = 236 in the open and 64 - 20 =
  // 44 below the 3D floor. A given height picks its side by the bottom at 64: 80 is lifted to 96,
  // while 60 stays below and, since 60 + 20 passes 64, drops to 44.
  const Case cases[] = {
      {"floor", 8 * U, ONFLOORZ, nullptr, 0, 0, 256 * U},
      {"ceiling", 8 * U, ONCEILINGZ, nullptr, 256 * U - 20 * U, 0, 256 * U},
      {"given height", 8 * U, 100 * U, nullptr, 100 * U, 0, 256 * U},
      {"floor under the 3D floor", -8 * U, ONFLOORZ, nullptr, 0, 0, 64 * U},
      {"floor on the 3D floor", -8 * U, ONFLOORZ, &onmiddle, 96 * U, 96 * U, 256 * U},
      {"ceiling under the 3D floor", -8 * U, ONCEILINGZ, nullptr, 44 * U, 0, 64 * U},
      {"above the 3D floor's bottom goes on top", -8 * U, 80 * U, nullptr, 96 * U, 96 * U, 256 * U},
      {"below the 3D floor's bottom goes under", -8 * U, 30 * U, nullptr, 30 * U, 0, 64 * U},
      {"too high under it is clamped", -8 * U, 60 * U, nullptr, 44 * U, 0, 64 * U},
  };
  for (const Case& c : cases) {
    mobj_t* mo = P_CreateMobj(c.x, 0, c.z, Type("Counter"), c.mthing);
    EXPECT_EQ(mo->z, c.wantz) << c.name;
    EXPECT_EQ(mo->floorz, c.wantfloor) << c.name;
    EXPECT_EQ(mo->ceilingz, c.wantceiling) << c.name;
  }
  // A floating thing with room above and below the 3D floor goes on top or
  // underneath by a draw weighted with the two gaps (64 below, 160 above);
  // on top its height is drawn from 40 units over the 3D floor up.
  int32_t ontop = 0, under = 0;
  // The weights send about 64 / 224 of the objects below, roughly 11 of 40, so both counters
  // should move and ontop should lead. floorz tells which side was drawn.
  for (int32_t i = 0; i < 40; ++i) {
    mobj_t* f = P_CreateMobj(-8 * U, 0, ONFLOATZ, Type("Floater"), nullptr);
    if (f->floorz == 96 * U) {
      ++ontop;
      EXPECT_EQ(f->ceilingz, 256 * U);
      // The limits are 96 + 40 = 136 and 256 - 16 = 240, the 16 being Floater's height, so the top
      // of the object stays under the ceiling.
      EXPECT_GE(f->z, 136 * U);
      EXPECT_LE(f->z, 240 * U);
    } else {
      ++under;
      EXPECT_EQ(f->ceilingz, 64 * U);
      EXPECT_EQ(f->z, 0);  // 48 units of room are not enough to float
    }
  }
  EXPECT_GT(ontop, under);
  EXPECT_GT(under, 0);
  // Given a map thing, no draw is made: the object goes on top.
  mapthing_t plain = {};
  mobj_t* f = P_CreateMobj(-8 * U, 0, ONFLOATZ, Type("Floater"), &plain);
  // The bounds recorded here are 0 and 256, with neither face of the 3D floor among them, unlike
  // the drawn objects above, which got 96 to 256 or 0 to 64.
  EXPECT_EQ(f->floorz, 0);
  EXPECT_EQ(f->ceilingz, 256 * U);
}

TEST_F(MapObjectTest, MapThingsAreFilteredAndPlaced) {
  struct Case {
    const char* name;
    uint16_t type;
    int16_t options;
    bool net;
    int32_t dm;
    uint8_t skill;
    const char* wanttype;  // nullptr: nothing spawned
  };
  // Bits 1, 2 and 4 of the options admit easy, medium and hard; 7 sets all three so that the mode
  // bits 0x10, 0x20 and 0x40 alone decide. Single play is net false, and dm tells deathmatch from
  // cooperative play. An options value of -1 is 0xFFFF in 16 bits, so it has the skill bits and
  // all three exclusions set at once.
  const Case cases[] = {
      {"medium skill bit", 3001, 2, false, 0, sk_medium, "Counter"},
      {"skill bit missing", 3001, 1 | 4, false, 0, sk_medium, nullptr},
      {"easy", 3001, 1, false, 0, sk_baby, "Counter"},
      {"nightmare takes the hard bit", 3001, 4, false, 0, sk_nightmare, "Counter"},
      {"not in single play", 3001, 7 | 0x10, false, 0, sk_medium, nullptr},
      {"not in deathmatch", 3001, 7 | 0x20, true, 1, sk_medium, nullptr},
      {"deathmatch bit in cooperative play", 3001, 7 | 0x20, true, 0, sk_medium, "Counter"},
      {"not in cooperative play", 3001, 7 | 0x40, true, 0, sk_medium, nullptr},
      {"options 0xFFFF in single play", 3001, -1, false, 0, sk_medium, nullptr},
      {"options 0xFFFF in deathmatch", 3001, -1, true, 1, sk_medium, nullptr},
      {"type 0", 0, 7, false, 0, sk_medium, nullptr},
      {"deathmatch start", 11, 7, false, 0, sk_medium, nullptr},
      {"team start", 4002, 7, false, 0, sk_medium, nullptr},
      {"unknown becomes UNKNOWN", 4321, 7, false, 0, sk_medium, "Unknown"},
  };
  for (const Case& c : cases) {
    netgame = c.net;
    deathmatch = c.dm;
    currentskill = c.skill;
    mapthing_t mt = {16, 32, 90, c.type, c.options};
    // A null result alone would not reveal an object that was created and then abandoned, so the
    // number of objects is compared as well.
    const int32_t before = CountMobjs();
    mobj_t* mo = P_SpawnMapThing(mt);
    if (c.wanttype == nullptr) {
      EXPECT_EQ(mo, nullptr) << c.name;
      EXPECT_EQ(CountMobjs(), before) << c.name;
      continue;
    }
    ASSERT_NE(mo, nullptr) << c.name;
    EXPECT_EQ(mo->type, Type(c.wanttype)) << c.name;
    EXPECT_EQ(mo->x, 16 * FRACUNIT) << c.name;
    EXPECT_EQ(mo->angle, ANG90) << c.name;
    // The map thing is kept with its original number even when the type was replaced: the 4321
    // case yields type Unknown but spawnthing.type 4321.
    EXPECT_EQ(mo->spawnthing.type, c.type) << c.name;
  }
  netgame = false;
  deathmatch = 0;
  EXPECT_NE(Take().find("I_Warning: P_SpawnMapThing(): Unknown type 4321 at (16, 32)\r\n"), std::string::npos);
  // The type 11 case returned null yet had an effect: its position was stored as a start. The team
  // start 4002 added nothing to this count.
  EXPECT_EQ(numdeathmatchstarts, 1);
}

TEST_F(MapObjectTest, MapThingDetails) {
  currentskill = sk_medium;
  // The music changers 14100..14164 become 14165 with their number.
  mobj_t* music = P_SpawnMapThing({0, 0, 0, 14130, 7});
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->type, Type("MusicChanger"));
  // The place within the range becomes the parameter, 14130 - 14100 = 30; the default -1 would
  // show that it was not set. Unlike an unknown type, the stored map thing is rewritten too, to
  // 14165.
  EXPECT_EQ(P_GetMobjCustomParam(music, "MUSINFOPARAM", -1), 30);
  EXPECT_EQ(music->spawnthing.type, 14165);

  // Angles: 45-degree steps, or whole degrees for precise types.
  EXPECT_EQ(P_SpawnMapThing({0, 0, 100, 3001, 7})->angle, ANG90);
  // 100 degrees holds two whole steps of 45, so Counter above faces 90; Precise carries
  // +PRECISESPAWNANGLE and keeps all 100.
  EXPECT_EQ(P_SpawnMapThing({0, 0, 100, 3010, 7})->angle, static_cast<angle_t>(100 * ANGLEDEGREE));
  // Ambush and friend options, kills and items counted, tics spread.
  totalkills = totalitems = 0;
  // The friend option does not keep a Grunt out of the kill total: the totals were zeroed just
  // above, and this is the one monster spawned before totalkills is checked for 1. Its first state
  // lasts 10 tics and the starting count lies in 1 to 10, so that monsters placed together need
  // not change state in step.
  mobj_t* grunt = P_SpawnMapThing({0, 0, 0, 3009, 7 | MTF_AMBUSH | MTF_FRIEND});
  EXPECT_NE(grunt->flags & MF_AMBUSH, 0u);
  EXPECT_NE(grunt->flags2_ex & MF2_EX_FRIEND, 0u);
  EXPECT_GE(grunt->tics, 1);
  EXPECT_LE(grunt->tics, 10);
  P_SpawnMapThing({0, 0, 0, 3007, 7});
  EXPECT_EQ(totalkills, 1);
  EXPECT_EQ(totalitems, 1);
  // No monsters: monster types are skipped.
  nomonsters = true;
  EXPECT_EQ(P_SpawnMapThing({0, 0, 0, 3009, 7}), nullptr);
  nomonsters = false;

  // At most 10 deathmatch starts are kept.
  for (int16_t i = 0; i < 12; ++i) P_SpawnMapThing({i, 0, 0, 11, 7});
  // Starts with x from 0 to 11 are offered. Entry 9 still has x = 9, so the last two were ignored
  // and did not overwrite it.
  EXPECT_EQ(numdeathmatchstarts, 10);
  EXPECT_EQ(deathmatchstarts[9].x, 9);
}

TEST_F(MapObjectTest, PlayerStartsAndDogStarts) {
  // The slot is marked as in the game and awaiting rebirth before its start is placed. Spawning
  // then builds the object, links it with the player both ways and resets health, weapon and
  // ammunition. The map thing's options are 0, so a player start passes without a skill bit.
  playeringame[0] = true;
  players[0].playerstate = PST_REBORN;
  players[0].kills = 4;
  mobj_t* mo = P_SpawnMapThing({64, 0, 180, 1, 0});
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(players[0].mo, mo);
  EXPECT_EQ(mo->player, &players[0]);
  EXPECT_EQ(mo->type, MT_PLAYER);
  EXPECT_EQ(mo->angle, ANG180);
  EXPECT_EQ(players[0].playerstate, PST_LIVE);
  EXPECT_EQ(players[0].health, 100);
  EXPECT_EQ(mo->health, 100);
  EXPECT_EQ(players[0].kills, 4);  // kept by the reborn
  EXPECT_EQ(players[0].weapon, wp_pistol);
  EXPECT_EQ(players[0].ammo[am_clip], initialbullets);
  EXPECT_EQ(players[0].eyeheight, 10 * FRACUNIT);
  EXPECT_EQ(playerstarts[0].x, 64);

  // A slot not in the game stores its start and spawns nothing; with one
  // dog asked for, start 2 becomes a friendly dog.
  EXPECT_EQ(P_SpawnMapThing({0, 64, 0, 3, 0}), nullptr);
  EXPECT_EQ(playerstarts[2].y, 64);
  // dogs is set for this one call and cleared at once, so that start 2 is treated as a player
  // start again further down. The dog stands for slot 2 - 1 = 1, whose secrets field becomes 1
  // although no player is in it.
  dogs = 1;
  mobj_t* dog = P_SpawnMapThing({0, 0, 0, 2, 7});
  dogs = 0;
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(dog->type, MT_DOGS);
  EXPECT_NE(dog->flags2_ex & MF2_EX_FRIEND, 0u);
  EXPECT_EQ(players[1].secrets, 1);

  // In deathmatch the start is only stored.
  deathmatch = 1;
  // With slot 1 now in the game, deathmatch is the reason nothing spawns; an absent player can no
  // longer explain it.
  playeringame[1] = true;
  EXPECT_EQ(P_SpawnMapThing({8, 8, 0, 2, 0}), nullptr);
  EXPECT_EQ(players[1].mo, nullptr);
  deathmatch = 0;
}

TEST_F(MapObjectTest, StateChainsRunTheirZeroTicStatesInOneTic) {
  mobj_t* mo = Spawn("Counter");
  const int32_t spawn = StateOf(mo);
  // The first state lasts one tic, so this tic ends it and runs through B, C and D, adding 1 to
  // steps in each, until E at spawn + 4 holds with 5 tics. Five more tics use those up and reach F
  // at spawn + 5, whose -1 stops the countdown.
  Tic();
  EXPECT_EQ(P_GetMobjCustomParam(mo, "steps", 0), 3);
  EXPECT_EQ(StateOf(mo), spawn + 4);
  EXPECT_EQ(mo->tics, 5);
  for (int32_t i = 0; i < 5; ++i) Tic();
  EXPECT_EQ(StateOf(mo), spawn + 5);
  EXPECT_EQ(mo->tics, -1);
  // -1 stays forever.
  for (int32_t i = 0; i < 100; ++i) Tic();
  EXPECT_EQ(StateOf(mo), spawn + 5);
  EXPECT_FALSE(P_MobjRemoved(mo));
  // The thinker clears the spawn-tic bit.
  EXPECT_EQ(mo->flags & MF_SPAWNTIC, 0u);
}

TEST_F(MapObjectTest, TheNullStateRemovesUnlessDoNotRemove) {
  mobj_t* brief = Spawn("Brief");
  mobj_t* keeper = Spawn("Keeper");
  const uint32_t key = brief->key;
  const int32_t keeperstate = StateOf(keeper);
  // The spawn states last two tics, so the second tic leads both objects to the null state through
  // Stop. Brief is removed and leaves the key table and the sector's list; Keeper stays in the
  // state it had. The removed object's record is still read here, before another tic has run.
  Tic();
  Tic();
  EXPECT_TRUE(P_MobjRemoved(brief));
  EXPECT_EQ(mobjlist->FindByKey(key), nullptr);
  EXPECT_EQ(sectors[0].thinglist, keeper);
  EXPECT_FALSE(P_MobjRemoved(keeper));
  EXPECT_EQ(StateOf(keeper), keeperstate);
  Tic();
  EXPECT_EQ(CountMobjs(), 1);
}

TEST_F(MapObjectTest, AnEndlessZeroTicChainIsFatal) {
  Spawn("Spinner");
  try {
    // Spinner's first state ends in this tic, and then B and C, both of zero tics, lead to each
    // other. The cycle has to be detected inside the single tic, since a chain that never waits
    // would otherwise hang the test run. The message gives the type's name in capitals.
    Tic();
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_SetMobjState(): Infinite state cycle detected in object \"SPINNER\"!");
  }
}

TEST_F(MapObjectTest, RandomDurations) {
  mobj_t* mo = Spawn("Brief");
  state_t& st = states[StateOf(mo)];
  // The bounds are given high first, 8 then 4, and the draw still covers 4 to 8 with both ends
  // included.
  st.tics = 8;
  st.tics2 = 4;
  st.flags_ex |= MF_EX_STATE_RANDOM_RANGE;
  bool seen[9] = {};
  for (int32_t i = 0; i < 400; ++i) {
    const int32_t t = P_StateTics(&st);
    // A failed ASSERT leaves the test, which also keeps t inside the nine entries of seen.
    ASSERT_GE(t, 4);
    ASSERT_LE(t, 8);
    seen[t] = true;
  }
  for (int32_t t = 4; t <= 8; ++t) EXPECT_TRUE(seen[t]) << t;
  // Plain assignment clears the range flag set above, so selection alone is active: the result is
  // 3 or 30 and nothing between.
  st.flags_ex = MF_EX_STATE_RANDOM_SELECT;
  st.tics = 3;
  st.tics2 = 30;
  bool three = false, thirty = false;
  for (int32_t i = 0; i < 100; ++i) {
    const int32_t t = P_StateTics(&st);
    three = three || t == 3;
    thirty = thirty || t == 30;
    ASSERT_TRUE(t == 3 || t == 30);
  }
  EXPECT_TRUE(three && thirty);
}

TEST_F(MapObjectTest, RemovedItemsQueueAndComeBackInDeathmatchTwo) {
  // The queue keeps 127 entries; each removal past that drops the oldest.
  for (int16_t i = 0; i < 129; ++i) {
    mobj_t* item = P_SpawnMapThing({i, 0, 0, 3007, 7});
    ASSERT_NE(item, nullptr);
    RemoveSelf(item);
  }
  // Equal head and tail mean an empty ring, and adding ITEMQUESIZE before the remainder keeps the
  // count positive once the head has wrapped. Of 129 items with x from 0 to 128, 127 remain, so 0
  // and 1 are gone and the tail stands at 2.
  EXPECT_EQ((iquehead - iquetail + ITEMQUESIZE) % ITEMQUESIZE, 127);
  EXPECT_EQ(itemrespawnque[iquetail].spot.x, 2);
  // Dropped items and the two spheres are not queued.
  P_ClearMapObjectStarts();
  mobj_t* dropped = P_SpawnMapThing({0, 0, 0, 3007, 7});
  dropped->flags |= MF_DROPPED;
  RemoveSelf(dropped);
  EXPECT_EQ(iquehead, iquetail);

  leveltime = 100;
  // The item is queued at level time 100. The first attempt comes 2000 tics later, longer than the
  // wait, so that the refusal can come just from deathmatch being 1; then 1049 and 1050 test both
  // sides of the waiting time.
  RemoveSelf(P_SpawnMapThing({40, 8, 0, 3007, 7}));
  const int32_t count = CountMobjs();
  deathmatch = 1;
  leveltime = 100 + 2000;
  P_RespawnQueuedItem();
  EXPECT_EQ(CountMobjs(), count);  // only in deathmatch 2
  deathmatch = 2;
  leveltime = 100 + 1049;
  P_RespawnQueuedItem();
  EXPECT_EQ(CountMobjs(), count);
  Sounds().clear();
  leveltime = 100 + 1050;
  P_RespawnQueuedItem();
  // Two objects appear, the fog and the item. New thinkers join the end of the list, so
  // thinkercap.prev is the item, created last; the cast below relies on the thinker lying at the
  // start of mobj_t.
  EXPECT_EQ(CountMobjs(), count + 2);
  EXPECT_EQ(iquehead, iquetail);
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0].sound, S_GetSoundNumForName("itmbk"));
  EXPECT_EQ(Sounds()[0].origin->type, MT_IFOG);
  const mobj_t* back = reinterpret_cast<const mobj_t*>(thinkercap.prev);
  EXPECT_EQ(back->type, Type("Pickup"));
  EXPECT_EQ(back->x, 40 * FRACUNIT);
  EXPECT_EQ(back->spawnthing.y, 8);

  // A queued editor number that names no type is dropped.
  itemrespawnque[iquehead] = {{0, 0, 0, 4321, 7}, 0};
  // The entry is written by hand at the head, which then advances with a wrap. The tail passes it
  // even though nothing spawns, so it cannot block entries behind it. The same number 4321 placed
  // from a map gives an Unknown object instead.
  iquehead = (iquehead + 1) % ITEMQUESIZE;
  P_RespawnQueuedItem();
  EXPECT_EQ(iquehead, iquetail);
  EXPECT_EQ(CountMobjs(), count + 2);
  deathmatch = 0;
}

TEST_F(MapObjectTest, KeysWrapAndFindObjects) {
  mobjkeycounter = MAXMOBJKEY;
  // The counter holds the next key to hand out. At MAXMOBJKEY that key is still used and the
  // following one is 1, not 0; a counter of 0 also yields 1.
  EXPECT_EQ(P_NewMobjKey(), MAXMOBJKEY);
  EXPECT_EQ(P_NewMobjKey(), 1u);
  mobjkeycounter = 0;
  EXPECT_EQ(P_NewMobjKey(), 1u);

  mobjkeycounter = 10;
  mobj_t* mo = Spawn("Brief");
  EXPECT_EQ(mo->key, 10u);
  // Reserving is for an object that already carries a key. 5000 pushes the counter to 5001, so
  // that the key is not issued again soon; 20 lies below the counter and changes nothing;
  // 0x7FFFFFFF is not kept, and the object gets 5001 from the counter.
  mo->key = 5000;
  P_ReserveMobjKey(mo);
  EXPECT_EQ(mobjkeycounter, 5001u);
  mo->key = 20;
  P_ReserveMobjKey(mo);
  EXPECT_EQ(mobjkeycounter, 5001u);
  mo->key = 0x7FFFFFFF;
  P_ReserveMobjKey(mo);
  EXPECT_EQ(mo->key, 5001u);

  // Objects in one bucket (keys 8192 apart) are all found.
  mobjkeycounter = 100;
  mobj_t* a = Spawn("Brief");
  mobjkeycounter = 100 + 8192;
  mobj_t* b = Spawn("Brief");
  mobjkeycounter = 100 + 2 * 8192;
  mobj_t* c = Spawn("Brief");
  // The keys are 100, 8292 and 16484, equal modulo 8192. The lookups are repeated so that a search
  // that disturbed the chain would fail in a later round.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mobjlist->FindByKey(c->key), c);
    EXPECT_EQ(mobjlist->FindByKey(a->key), a);
    EXPECT_EQ(mobjlist->FindByKey(b->key), b);
  }
  // 24676 falls in the same bucket but belongs to no object, so the search has to reach the end of
  // the chain and give null.
  EXPECT_EQ(mobjlist->FindByKey(100 + 3 * 8192), nullptr);
  EXPECT_EQ(P_FindMobjByKeyInThinkers(b->key), b);
  RemoveSelf(b);
  EXPECT_EQ(mobjlist->FindByKey(b->key), nullptr);
  EXPECT_EQ(mobjlist->FindByKey(c->key), c);
}

TEST_F(MapObjectTest, CustomParametersByName) {
  mobj_t* mo = Spawn("Brief");
  P_SetMobjCustomParam(mo, "bonus", 1);
  // Case and surrounding quotes do not count in names, so the three calls write one entry and the
  // last value, 9, remains.
  P_SetMobjCustomParam(mo, "BONUS", 7);
  P_SetMobjCustomParam(mo, "\"Bonus\"", 9);
  int32_t n = 0;
  for (mobjcustomparam_t* p = mo->customparams; p != nullptr; p = p->next) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(P_GetMobjCustomParam(mo, "bOnUs", 0), 9);
  EXPECT_EQ(P_GetMobjCustomParam(mo, "other", -3), -3);
  EXPECT_EQ(P_GetMobjCustomParam(nullptr, "bonus", 42), 42);
  EXPECT_EQ(P_FindMobjCustomParam(nullptr, "bonus"), nullptr);

  // Names are cut to 64 characters both when stored and when looked up, so 70 and 64 letters q
  // reach the same entry. Two names that differ only after the 64th character would therefore
  // share a value.
  const std::string longname(70, 'q');
  P_SetMobjCustomParam(mo, longname, 5);
  EXPECT_EQ(P_CustomParamNameText(*mo->customparams), std::string(64, 'Q'));
  EXPECT_EQ(P_GetMobjCustomParam(mo, std::string(64, 'q'), 0), 5);
  EXPECT_EQ(P_GetMobjCustomParam(mo, longname, 0), 5);
  // New names go to the front.
  P_SetMobjCustomParam(mo, "last", 1);
  EXPECT_EQ(P_CustomParamNameText(*mo->customparams), "LAST");
  RemoveSelf(mo);
  EXPECT_EQ(mo->customparams, nullptr);
}

TEST_F(MapObjectTest, SpawnAndSummonCommands) {
  C_ExecuteCmd("spawnmobj");
  EXPECT_EQ(Take(), "Usage:\r\n spawnmobj [x y z angle zethednum/zethname]\r\n");
  C_ExecuteCmd("summon");
  EXPECT_EQ(Take(), "Usage:\r\n summon zethednum/zethname\r\n");

  // The expected keys follow from this counter: 50 to 52 go to the three objects spawned by
  // command, the refused names use none, the player takes 53 and the summoned Counter gets 54.
  // Another spawn put in between would shift the later numbers.
  mobjkeycounter = 50;
  C_ExecuteCmd("spawnmobj 32 -16 ONFLOORZ 90 counter");
  EXPECT_EQ(Take(), "spawnmobj: mobj COUNTER spawned, key=50\r\n");
  const mobj_t* mo = mobjlist->FindByKey(50);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->x, 32 * FRACUNIT);
  EXPECT_EQ(mo->y, -16 * FRACUNIT);
  EXPECT_EQ(mo->angle, static_cast<angle_t>(90 * ANGLEDEGREE));
  C_ExecuteCmd("p_spawnmobj 8 8 40 0 3004");
  EXPECT_EQ(Take(), "spawnmobj: mobj 3004 spawned, key=51\r\n");
  EXPECT_EQ(mobjlist->FindByKey(51)->z, 40 * FRACUNIT);
  C_ExecuteCmd("spawnmobj 8 8 CEILINGZ 0 counter");
  // Counter hangs from the ceiling: 256 - 20 = 236.
  EXPECT_EQ(mobjlist->FindByKey(52)->z, 236 * FRACUNIT);
  Take();
  C_ExecuteCmd("spawnmobj 0 0 0 0 nosuchthing");
  EXPECT_EQ(Take(), "Unknown mobj NOSUCHTHING\r\n");
  C_ExecuteCmd("spawnmobj 0 0 0 0 player");
  EXPECT_EQ(Take(), "Unknown mobj PLAYER\r\n");

  // No player has an object yet, so there is nobody to summon in front of, and a valid name is
  // refused with a message of its own.
  C_ExecuteCmd("summon counter");
  EXPECT_EQ(Take(), "summon: mobj COUNTER can not be spawned\r\n");
  playeringame[0] = true;
  P_SpawnMapThing({0, 0, 90, 1, 0});
  C_ExecuteCmd("summon counter");
  EXPECT_EQ(Take(), "summon: mobj COUNTER spawned, key=54\r\n");
  const mobj_t* s = mobjlist->FindByKey(54);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->angle, ANG90);
  // 10 + 16 + 32 units in front of the player, along its facing.
  EXPECT_NEAR(s->x, 0, FRACUNIT / 16);
  // The facing is 90 degrees, so all 58 units go into y. The tolerance of a sixteenth of a unit
  // allows for rounding in the fixed-point trigonometry.
  EXPECT_NEAR(s->y, 58 * FRACUNIT, FRACUNIT / 16);
  C_ExecuteCmd("summon 999999");
  EXPECT_EQ(Take(), "Unknown mobj 999999\r\n");

  struct Refusal {
    bool demo, record, net;
    uint8_t state;
  };
  // One condition is set at a time, so each is shown to be enough alone. The bare commands get
  // this refusal in place of their usage text, which means the game's state is checked before the
  // arguments.
  const Refusal refusals[] = {
      {true, false, false, GS_LEVEL},
      {false, true, false, GS_LEVEL},
      {false, false, true, GS_LEVEL},
      {false, false, false, GS_DEMOSCREEN},
  };
  for (const Refusal& r : refusals) {
    demoplayback = r.demo;
    demorecording = r.record;
    netgame = r.net;
    gamestate = r.state;
    for (const char* line : {"summon counter", "spawnmobj 0 0 0 0 counter", "summon", "spawnmobj"}) {
      C_ExecuteCmd(line);
      EXPECT_EQ(Take(), "You can't specify the command at this time.\r\n") << line;
    }
  }
  demoplayback = demorecording = netgame = false;
  gamestate = GS_LEVEL;
}

// The thinker pass's quick tic against the whole one, on twin objects set
// up alike: resting ones (which leave early) and each reason to take the
// whole tic.
TEST_F(MapObjectTest, TheQuickTicOfAnObjectEqualsTheWholeOne) {
  constexpr fixed_t U = FRACUNIT;
  struct Case {
    const char* type;
    fixed_t momx, momy, momz, dz;
    uint32_t addflags, addflags_ex;
    int32_t tics;  // 0 keeps the state's
  };
  const Case cases[] = {
      {"Unknown", 0, 0, 0, 0, 0, 0, 0},                    // rests forever
      {"Unknown", 0, 0, 0, 0, MF_SPAWNTIC, 0, 0},          // the spawn mark is cleared
      {"Brief", 0, 0, 0, 0, 0, 0, 0},                      // counts its tics
      {"Pickup", 0, 0, 0, 0, 0, 0, 1},                     // its state ends this tic
      {"Grunt", 0, 0, 0, 0, 0, 0, -1},                     // a kill, which counts to respawn
      {"Bobber", 0, 0, 0, 0, 0, 0, 0},                     // bobs
      {"Unknown", U, 0, 0, 0, 0, 0, 0},                    // moves
      {"Unknown", 0, -U, 0, 0, 0, 0, 0},
      {"Unknown", 0, 0, U, 0, 0, 0, 0},                    // rises
      {"Unknown", 0, 0, 0, 8 * U, 0, 0, 0},                // falls
      {"Unknown", 0, 0, 0, 0, MF_SKULLFLY, 0, 0},          // ends its flight
      {"Unknown", 0, 0, 0, 0, 0, MF_EX_FLOATBOB, -1},
  };
  // The Grunt case depends on this: with respawning on, a monster resting at tics -1 has a
  // walkcount to keep, and the comparison below includes it.
  respawnmonsters = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(&c - cases));
    mobj_t* twins[2];
    // Creation draws at random, so the twins can differ before either has run. A random field that
    // is compared below has to be set equal here, as bob is. The case's values are added after
    // creation, and a tics of -1 makes a timed state rest forever.
    for (mobj_t*& mo : twins) {
      mo = P_CreateMobj(8 * U, 4 * U, ONFLOORZ, Type(c.type), nullptr);
      mo->momx = c.momx;
      mo->momy = c.momy;
      mo->momz = c.momz;
      mo->z += c.dz;
      mo->flags |= c.addflags;
      mo->flags_ex |= c.addflags_ex;
      if (c.tics != 0) mo->tics = c.tics;
      mo->bob = 5;  // drawn at random at creation
    }
    P_RunMobj(&twins[0]->thinker);
    P_RunMobjInline(twins[1]);
    const mobj_t& a = *twins[0];
    const mobj_t& b = *twins[1];
    EXPECT_EQ(a.thinker.function, b.thinker.function);
    // Comparing whole lists makes a failure print both sides. lookslot is left out, since it is
    // drawn for each twin. The state pointers below can be compared directly because both point
    // into the shared states table.
    EXPECT_EQ(std::vector<fixed_t>({a.x, a.y, a.z, a.momx, a.momy, a.momz, a.floorz, a.tics, a.bob, a.walkcount}),
              std::vector<fixed_t>({b.x, b.y, b.z, b.momx, b.momy, b.momz, b.floorz, b.tics, b.bob, b.walkcount}));
    EXPECT_EQ(std::vector<fixed_t>({a.startx, a.starty, a.startz}), std::vector<fixed_t>({b.startx, b.starty, b.startz}));
    EXPECT_EQ(std::vector<uint32_t>({a.startangle, a.flags, a.flags_ex}),
              std::vector<uint32_t>({b.startangle, b.flags, b.flags_ex}));
    EXPECT_EQ(a.state, b.state);
  }
  respawnmonsters = false;
}

}  // namespace
}  // namespace quarn
