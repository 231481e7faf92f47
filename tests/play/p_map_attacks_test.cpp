#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "p_map_fixture.h"
#include "play/p_setup.h"
#include "support/state_hash.h"

namespace quarn {

namespace {

using test::Row;
using test::TMapWriter;
using test::U;

constexpr const char* kTargets =
    "ACTOR Target 3102\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  Health 100\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Lever 3103\n"
    "{\n"
    "  Radius 8\n"
    "  Height 32\n"
    "  Health 10\n"
    "  +INTERACTIVE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Interact:\n"
    "    TNT1 B -1\n"
    "    Stop\n"
    "  }\n"
    "}\n";

// Three strips along x: 0..256, 256..264 and 264..512, joined by two
// two-sided lines 8 units apart (lines 3 and 6 of the map).
TMapWriter Strips(int16_t joinflags) {
  TMapWriter m;
  m.Row({{}, {}, {}}, {.xs = {0, 256, 264, 512}, .joinflags = joinflags});
  return m;
}

class MapAttacks : public test::MapMovement {
 protected:
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kTargets);
    target_ = Info_GetMobjNumForName("Target");
    lever_ = Info_GetMobjNumForName("Lever");
    ASSERT_GE(target_, 0);
    ASSERT_GE(lever_, 0);
  }
  void TearDown() override {
    playeringame[0] = false;
    test::MapMovement::TearDown();
  }
  mobj_t* Make(int32_t type, fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) {
    return P_CreateMobj(x, y, z, type, nullptr);
  }
  std::vector<mobj_t*> OfType(int32_t type) {
    std::vector<mobj_t*> list;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == type)
        list.push_back(reinterpret_cast<mobj_t*>(t));
    return list;
  }
  int32_t target_ = -1;
  int32_t lever_ = -1;
};

TEST_F(MapAttacks, CrossingsRaiseTheScriptEventWithTheSideComeFromLastFoundFirst) {
  LoadMap(Row({0, 0, 0}, ML_TRIGGERSCRIPTS));
  mobj_t* mo = Spawn(200 * U, 128 * U);
  for (int32_t t = 0; t < 50; t++) {
    mo->momx = 8 * U;
    Tic();
  }
  // East across both joins (lines 3 and 6) from their front sides, then
  // back west across the second from its back side.
  for (int32_t t = 0; t < 15; t++) {
    mo->momx = -8 * U;
    Tic();
  }
  ASSERT_EQ(Events().size(), 3u);
  EXPECT_EQ(Events()[0].kind, 'X');
  EXPECT_EQ(Events()[0].line, 3);
  EXPECT_EQ(Events()[0].side, 0);
  EXPECT_EQ(Events()[1].line, 6);
  EXPECT_EQ(Events()[1].side, 0);
  EXPECT_EQ(Events()[2].line, 6);
  EXPECT_EQ(Events()[2].side, 1);
  EXPECT_EQ(Events()[2].actor, mo);

  // One move across two lines: the events come in the reverse of the order
  // the check found them.
  LoadMap(Strips(ML_TRIGGERSCRIPTS));
  Events().clear();
  // The box must touch both lines at the end of the move to find them.
  mobj_t* two = Spawn(240 * U, 128 * U, MF_NOGRAVITY);
  two->radius = 12 * U;
  P_UnlinkMobj(two);
  P_LinkMobj(two);
  ASSERT_TRUE(P_MoveTo(two, 266 * U, 128 * U));
  std::vector<int32_t> found;
  for (int32_t i = crossed_count - 1; i >= 0; i--) found.push_back(static_cast<int32_t>(crossed_lines[i] - lines));
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].line, found[0]);
  EXPECT_EQ(Events()[1].line, found[1]);
  // Objects that do not run scripts, teleport moves and no-clip moves raise
  // nothing.
  Events().clear();
  two->flags2_ex |= MF2_EX_DONTRUNSCRIPTS;
  ASSERT_TRUE(P_MoveTo(two, 250 * U, 128 * U));
  two->flags2_ex &= ~MF2_EX_DONTRUNSCRIPTS;
  two->flags |= MF_TELEPORT;
  ASSERT_TRUE(P_MoveTo(two, 266 * U, 128 * U));
  two->flags = (two->flags & ~MF_TELEPORT) | MF_NOCLIP;
  ASSERT_TRUE(P_MoveTo(two, 250 * U, 128 * U));
  EXPECT_TRUE(Events().empty());
}

TEST_F(MapAttacks, TheAimFindsTheFirstShootableThingInsideTheWindow) {
  LoadMap(Row({0, 0}));
  mobj_t* shooter = Make(target_, 64 * U, 128 * U);
  EXPECT_EQ(P_AimAlong(shooter, 0, 1024 * U), 0);
  EXPECT_EQ(aim_target, nullptr);
  // A thing on the same floor: the window is clipped to it; its middle
  // slopes down a little (the shot starts 8 above the shooter's middle).
  mobj_t* near = Make(target_, 300 * U, 128 * U);
  Make(target_, 400 * U, 128 * U);
  const fixed_t slope = P_AimAlong(shooter, 0, 1024 * U);
  EXPECT_EQ(aim_target, near);
  EXPECT_LT(slope, 0);
  EXPECT_GT(slope, -40960);
  // Behind the shooter, or out of range, nothing.
  EXPECT_EQ(P_AimAlong(shooter, ANG180, 1024 * U), 0);
  EXPECT_EQ(aim_target, nullptr);
  EXPECT_EQ(P_AimAlong(shooter, 0, 128 * U), 0);
  EXPECT_EQ(aim_target, nullptr);
  // High above the window: passed over.
  near->z = 600 * U;
  EXPECT_EQ(P_AimAlong(shooter, 0, 1024 * U) != 0, true);
  EXPECT_NE(aim_target, near);
}

TEST_F(MapAttacks, ShotsLeaveAPuffOnWallsBloodOnThingsAndNothingInTheSky) {
  struct shotcase_t {
    const char* name;
    bool sky;
    fixed_t slope;
    bool puff;
  };
  const shotcase_t walls[] = {
      {"a wall", false, 0, true},
      {"a wall under a sky", true, 0, true},
      {"above a sky ceiling", true, 2 * U, false},
  };
  for (const shotcase_t& c : walls) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0}));
    if (c.sky) skyflatnum = sectors[0].ceilingpic;
    mobj_t* shooter = Make(target_, 64 * U, 128 * U);
    P_ShootAlong(shooter, 0, 1024 * U, c.slope, 0);
    const std::vector<mobj_t*> puffs = OfType(MT_PUFF);
    ASSERT_EQ(puffs.size(), c.puff ? 1u : 0u);
    if (c.puff) {
      // 4 units before the wall at 256, at the height of the shot.
      EXPECT_NEAR(puffs[0]->x, 252 * U, U);
      EXPECT_NEAR(puffs[0]->z, 36 * U, 1 << 18);
    }
    P_ClearThinkerList();
  }

  struct thingcase_t {
    const char* name;
    uint32_t flags;
    uint32_t flags2_ex;
    int32_t made;
  };
  const thingcase_t things[] = {
      {"red blood", 0, 0, MT_BLOOD},
      {"green blood", 0, MF2_EX_GREENBLOOD, MT_GREENBLOOD},
      {"blue blood", 0, MF2_EX_BLUEBLOOD, MT_BLUEBLOOD},
      {"a puff for no blood", MF_NOBLOOD, 0, MT_PUFF},
  };
  for (const thingcase_t& c : things) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0}));
    mobj_t* shooter = Make(target_, 64 * U, 128 * U);
    mobj_t* victim = Make(target_, 160 * U, 128 * U);
    victim->flags |= c.flags;
    victim->flags2_ex |= c.flags2_ex;
    P_ShootAlong(shooter, 0, 1024 * U, 0, 10);
    const std::vector<mobj_t*> made = OfType(c.made);
    ASSERT_EQ(made.size(), 1u);
    // 10 units before where the shot meets the thing, nothing on the wall
    // behind it.
    EXPECT_LT(made[0]->x, 160 * U);
    EXPECT_GT(made[0]->x, 120 * U);
    if (c.made != MT_PUFF) {
      EXPECT_EQ(CountType(MT_PUFF), 0);
    }
    P_ClearThinkerList();
  }
}

TEST_F(MapAttacks, AShotRaisesTheShootLineEventOfTheLinesItMeets) {
  LoadMap(Row({0, 0}, ML_TRIGGERSCRIPTS));
  mobj_t* shooter = Make(target_, 64 * U, 128 * U);
  P_ShootAlong(shooter, 0, 1024 * U, 0, 0);
  // Through the open join (line 3) to the east wall (line 6).
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].kind, 'S');
  EXPECT_EQ(Events()[0].line, 3);
  EXPECT_EQ(Events()[0].side, 0);
  ASSERT_EQ(CountType(MT_PUFF), 1);
  EXPECT_NEAR(OfType(MT_PUFF)[0]->x, 508 * U, U);
  Events().clear();
  shooter->flags2_ex |= MF2_EX_DONTRUNSCRIPTS;
  P_ShootAlong(shooter, 0, 1024 * U, 0, 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(MapAttacks, TheUseActionFindsLeversThenLinesAndSaysNoWayAtAWall) {
  // An open line without a special lets the use go on; a wall within 64
  // refuses it with "noway".
  LoadMap(Row({0, 0}, ML_TRIGGERSCRIPTS));
  mobj_t* pmo = SpawnPlayer(220 * U, 128 * U);
  P_PlayerUse(&players[0]);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].kind, 'U');
  EXPECT_EQ(Events()[0].line, 3);
  EXPECT_EQ(CountSounds("noway"), 0);
  P_UnlinkMobj(pmo);
  pmo->x = 470 * U;
  P_LinkMobj(pmo);
  P_PlayerUse(&players[0]);
  EXPECT_EQ(CountSounds("noway"), 1);

  // A used special stops the search unless the line lets the use pass.
  struct passcase_t {
    int16_t flags;
    size_t events;
  };
  for (const passcase_t& c : {passcase_t{0, 1}, passcase_t{ML_PASSUSE, 2}}) {
    SCOPED_TRACE(c.flags);
    LoadMap(Strips(ML_TRIGGERSCRIPTS));
    lines[3].special = 1;
    lines[3].flags |= c.flags;
    Events().clear();
    SpawnPlayer(220 * U, 128 * U);
    P_PlayerUse(&players[0]);
    EXPECT_EQ(Events().size(), c.events);
    P_ClearThinkerList();
  }

  // A living interactive thing within 96 enters its interact state and
  // takes the user as its target; out of reach it stays.
  LoadMap(Row({0}));
  mobj_t* user = SpawnPlayer(64 * U, 128 * U);
  mobj_t* lever = Make(lever_, 140 * U, 128 * U);
  mobj_t* far = Make(lever_, 64 * U, 20 * U);
  P_PlayerUse(&players[0]);
  EXPECT_EQ(P_MobjStateNum(lever), SC_GetStateFromLabel(lever_, "Interact"));
  EXPECT_EQ(lever->target, user);
  EXPECT_EQ(P_MobjStateNum(far), SC_GetStateFromLabel(lever_, "Spawn"));
}

TEST_F(MapAttacks, TheCrashSoundStartsOnlyNearTheViewAndTheSimulationNeverKnows) {
  // A player's object pushed into the east wall every tic for 300 tics;
  // the view far away or on the spot.
  struct run_t {
    std::vector<uint32_t> hashes;
    std::vector<int32_t> soundtics;
  };
  run_t runs[2];
  for (int32_t near = 0; near < 2; near++) {
    LoadMap(Row({0}));
    Sounds().clear();
    mobj_t* pmo = SpawnPlayer(200 * U, 128 * U);
    viewposx = near != 0 ? 230 * U : 2000 * U;
    viewposy = 128 * U;
    for (int32_t t = 0; t < 300; t++) {
      pmo->momx = 8 * U;
      const size_t before = Sounds().size();
      Tic();
      for (size_t i = before; i < Sounds().size(); i++)
        if (Sounds()[i].point != nullptr) {
          runs[near].soundtics.push_back(leveltime);
          // From the object's position, without a map object.
          EXPECT_EQ(Sounds()[i].point->x, pmo->x);
          EXPECT_EQ(Sounds()[i].point->y, pmo->y);
        }
      runs[near].hashes.push_back(test::StateHash());
    }
    P_ClearThinkerList();
    playeringame[0] = false;
    players[0] = player_t();
  }
  EXPECT_EQ(runs[0].hashes, runs[1].hashes);
  EXPECT_TRUE(runs[0].soundtics.empty());
  ASSERT_GE(runs[1].soundtics.size(), 2u);
  for (size_t i = 1; i < runs[1].soundtics.size(); i++)
    EXPECT_GE(runs[1].soundtics[i] - runs[1].soundtics[i - 1], 106);
  EXPECT_LE(runs[1].soundtics.size(), 3u);
}

TEST_F(MapAttacks, PlacingKillsForPlayersAndIsRefusedForMonsters) {
  LoadMap(Row({0, 16}));
  mobj_t* standing = Make(target_, 400 * U, 128 * U);
  mobj_t* monster = Make(target_, 64 * U, 64 * U);
  // A monster cannot be put where a shootable thing stands.
  EXPECT_FALSE(P_PlaceAt(monster, 410 * U, 128 * U));
  EXPECT_EQ(monster->x, 64 * U);
  // Elsewhere it lands on that sector's floor without a move through the
  // lines between, and is marked as placed.
  monster->flags &= ~MF_SPAWNTIC;
  monster->interpolationcount = 5;
  ASSERT_TRUE(P_PlaceAt(monster, 300 * U, 200 * U));
  EXPECT_EQ(monster->x, 300 * U);
  EXPECT_EQ(monster->floorz, 16 * U);
  EXPECT_NE(monster->flags & MF_SPAWNTIC, 0u);
  EXPECT_EQ(monster->interpolationcount, 0);
  EXPECT_EQ(monster->subsector->sector, &sectors[1]);
  // A player's object goes there anyway (what stood there takes the
  // telefrag damage).
  mobj_t* pmo = SpawnPlayer(64 * U, 128 * U);
  EXPECT_TRUE(P_PlaceAt(pmo, 405 * U, 128 * U));
  EXPECT_EQ(pmo->x, 405 * U);
  EXPECT_EQ(standing->x, 400 * U);
  EXPECT_TRUE(Events().empty());
}

TEST_F(MapAttacks, AMovedPlaneGibsCorpsesRemovesDroppedItemsAndCrushesTheRest) {
  LoadMap(Row({0}));
  mobj_t* fits = Make(target_, 40 * U, 40 * U);
  mobj_t* corpse = Make(target_, 100 * U, 100 * U);
  corpse->health = 0;
  mobj_t* dropped = Make(mover_, 200 * U, 200 * U);
  dropped->flags |= MF_DROPPED;
  dropped->health = 10;
  mobj_t* crushed = Make(target_, 200 * U, 60 * U);
  sectors[0].ceilingheight = 40 * U;
  leveltime = 4;
  // The floor under the fitting thing stays; a ceiling at 40 leaves no room
  // for the 56-high things.
  fits->height = 32 * U;
  EXPECT_TRUE(P_SectorHeightChanged(&sectors[0], true));
  EXPECT_EQ(fits->ceilingz, 40 * U);
  EXPECT_EQ(P_MobjStateNum(corpse), S_GIBS);
  EXPECT_EQ(corpse->height, 0);
  EXPECT_EQ(corpse->flags & MF_SOLID, 0u);
  EXPECT_TRUE(P_MobjRemoved(dropped));
  // Crushing on a tic that is a multiple of 4 spills blood with a random
  // spread; on other tics, or without crushing, only the misfit is told.
  EXPECT_EQ(CountType(MT_BLOOD), 1);
  leveltime = 5;
  EXPECT_TRUE(P_SectorHeightChanged(&sectors[0], true));
  EXPECT_EQ(CountType(MT_BLOOD), 1);
  leveltime = 8;
  EXPECT_TRUE(P_SectorHeightChanged(&sectors[0], false));
  EXPECT_EQ(CountType(MT_BLOOD), 1);
  crushed->flags |= MF_NOBLOOD;
  EXPECT_TRUE(P_SectorHeightChanged(&sectors[0], true));
  EXPECT_EQ(CountType(MT_BLOOD), 1);
  // Room again: nothing is left that does not fit.
  sectors[0].ceilingheight = 256 * U;
  EXPECT_FALSE(P_SectorHeightChanged(&sectors[0], true));
}

TEST_F(MapAttacks, ThingsThatPassOverEachOtherStandOnWhatIsBelow) {
  LoadMap(Row({0}));
  mobj_t* base = Make(target_, 128 * U, 128 * U);
  mobj_t* rider = Make(target_, 136 * U, 128 * U, 80 * U);
  rider->flags2_ex |= MF2_EX_PASSMOBJ;
  // Falling from 80 it stops on the top of the thing below at 56.
  for (int32_t t = 0; t < 30; t++) Tic();
  EXPECT_EQ(P_FindMobjUnderOver(rider), base);
  EXPECT_GE(rider->z, 56 * U);
  EXPECT_LT(rider->z, 80 * U);
  EXPECT_EQ(rider->x, 136 * U);
  // The look leaves the record as it was.
  const fixed_t z = rider->z, momz = rider->momz;
  P_FindMobjUnderOver(rider);
  EXPECT_EQ(rider->z, z);
  EXPECT_EQ(rider->momz, momz);
  // Away from it nothing is found and the object falls to the floor.
  P_UnlinkMobj(rider);
  rider->x = 40 * U;
  P_LinkMobj(rider);
  EXPECT_EQ(P_FindMobjUnderOver(rider), nullptr);
  for (int32_t t = 0; t < 30; t++) Tic();
  EXPECT_EQ(rider->z, 0);
}

TEST_F(MapAttacks, HugeThingsHugeMomentumAndPlacesOutsideTheMapDoNoHarm) {
  LoadMap(Row({0, 24}));
  mobj_t* huge = Spawn(128 * U, 128 * U, MF_SOLID);
  huge->radius = 20000 * U;
  mobj_t* fast = Spawn(300 * U, 128 * U, MF_SLIDE);
  mobj_t* outside = Spawn(-30000 * U, 30000 * U, MF_NOGRAVITY);
  mobj_t* spot = Spawn(-32000 * U, -32000 * U, MF_NOGRAVITY);
  for (int32_t t = 0; t < 8; t++) {
    huge->momx = INT32_MAX;
    huge->momy = INT32_MIN;
    fast->momx = INT32_MIN;
    fast->momy = INT32_MAX;
    fast->flags3_ex ^= MF3_EX_NOMAXMOVE;
    outside->momx = 20 * U;
    Tic();
    P_FitsAt(outside, INT32_MAX, INT32_MIN);
    P_MoveTo(outside, INT32_MIN, INT32_MAX);
    P_PlaceAt(outside, 30000 * U, -30000 * U);
    P_FindMobjUnderOver(huge);
    P_BlastDamageEx(spot, spot, INT32_MAX, INT32_MAX);
    P_ShootAlong(outside, ANG45, INT32_MAX, INT32_MAX, 1);
    P_AimAlong(huge, ANG90, INT32_MAX);
    P_SectorHeightChanged(&sectors[0], true);
  }
  SUCCEED();
}

}  // namespace

}  // namespace quarn
