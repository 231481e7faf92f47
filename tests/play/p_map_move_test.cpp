#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/m_rnd.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "p_map_fixture.h"
#include "play/p_slopes.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_mobjkeys.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "support/state_hash.h"

namespace quarn {

namespace {

using test::MapMovement;
using test::Row;
using test::TMapWriter;
using test::U;

// A thing pushed along x at 8 units a tic, from x = 200 towards the
// join at 256, for 20 tics.
struct stepcase_t {
  const char* name;
  std::vector<int32_t> floors;
  uint32_t flags;
  bool crosses;
  fixed_t z;  // where it ends when it crossed
};

TEST_F(MapMovement, StepsUpAndDropsFollowTheHeightRules) {
  const stepcase_t cases[] = {
      {"climbs 24", {0, 24}, 0, true, 24 * U},
      {"stops at 25", {0, 25}, 0, false, 0},
      {"drops 24", {24, 0}, 0, true, 0},
      {"refuses a drop of 25", {25, 0}, 0, false, 25 * U},
      {"drops 25 with DROPOFF", {25, 0}, MF_DROPOFF, true, 0},
      {"drops 25 floating", {25, 0}, MF_FLOAT | MF_NOGRAVITY, true, 25 * U},
  };
  for (const stepcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row(c.floors));
    mobj_t* mo = Spawn(200 * U, 128 * U, c.flags);
    for (int32_t t = 0; t < 20; t++) {
      mo->momx = 8 * U;
      Tic();
    }
    if (c.crosses) {
      EXPECT_EQ(mo->x, 360 * U);
      EXPECT_EQ(mo->floorz, c.floors[1] * U);
      if (c.z == 0 && (c.flags & MF_FLOAT) == 0) {
        // Falling from the drop: it has reached the floor by now.
        EXPECT_EQ(mo->z, mo->floorz);
      } else {
        EXPECT_EQ(mo->z, c.z);
      }
    } else {
      // The box touches the line at 240 and the next step is refused.
      EXPECT_EQ(mo->x, 240 * U);
      EXPECT_EQ(mo->z, c.floors[0] * U);
    }
    P_ClearThinkerList();
  }
}

TEST_F(MapMovement, BlockingAndMonsterBlockingLines) {
  struct linecase_t {
    const char* name;
    int16_t lineflags;
    uint32_t flags;
    bool player;
    bool crosses;
  };
  const linecase_t cases[] = {
      {"open line", 0, 0, false, true},
      {"flag 1 blocks a monster", ML_BLOCKING, 0, false, false},
      {"flag 1 blocks a player", ML_BLOCKING, 0, true, false},
      {"flag 1 lets a missile pass", ML_BLOCKING, MF_MISSILE | MF_NOGRAVITY, false, true},
      {"flag 2 blocks a monster", ML_BLOCKMONSTERS, 0, false, false},
      {"flag 2 lets a player pass", ML_BLOCKMONSTERS, 0, true, true},
      {"flag 0x1000 never blocks", ML_BLOCKING | ML_NOCLIP, 0, false, true},
  };
  for (const linecase_t& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0, 0}, c.lineflags));
    mobj_t* mo = Spawn(200 * U, 128 * U, c.flags);
    if (c.player) {
      players[0].mo = mo;
      mo->player = &players[0];
    }
    for (int32_t t = 0; t < 20; t++) {
      mo->momx = 8 * U;
      Tic();
    }
    EXPECT_EQ(mo->x, c.crosses ? 360 * U : 240 * U);
    mo->player = nullptr;
    players[0] = player_t();
    P_ClearThinkerList();
  }
}

TEST_F(MapMovement, ThingsBlockBySolidityAndHeight) {
  struct thingcase_t {
    const char* name;
    uint32_t blockerflags;
    fixed_t blockerz;  // above its floor
    bool playermover;
    int32_t version;
    bool blocked;
  };
  const thingcase_t cases[] = {
      {"solid blocks", MF_SOLID, 0, false, 205, true},
      {"not solid passes", 0, 0, false, 205, false},
      {"shootable but not solid passes", MF_SHOOTABLE, 0, false, 205, false},
      {"solid special blocks", MF_SOLID | MF_SPECIAL, 0, false, 205, true},
      {"solid above a monster blocks", MF_SOLID | MF_NOGRAVITY, 100 * U, false, 205, true},
      {"solid above a player passes", MF_SOLID | MF_NOGRAVITY, 100 * U, true, 205, false},
      {"solid above a player blocks before 122", MF_SOLID | MF_NOGRAVITY, 100 * U, true, 121, true},
  };
  for (const thingcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0}));
    Version(c.version);
    mobj_t* blocker = Spawn(150 * U, 128 * U, c.blockerflags, c.blockerz);
    mobj_t* mo = Spawn(64 * U, 128 * U);
    if (c.playermover) {
      players[0].mo = mo;
      mo->player = &players[0];
    }
    EXPECT_EQ(P_MoveTo(mo, 120 * U, 128 * U), !c.blocked);
    // The sum of the radii apart never touches.
    EXPECT_TRUE(P_MoveTo(mo, 118 * U, 128 * U));
    EXPECT_EQ(blocker->x, 150 * U);
    mo->player = nullptr;
    players[0] = player_t();
    P_ClearThinkerList();
    demoplayback = false;
    demoversion = 0;
  }
}

// The walk over the cells' things: a thing stops the check only when its
// flags count, it is not the checked object, and it lies inside the sum of
// the radii (32 here) on both axes; the others, wherever they stand among
// the cell's things, leave the check alone.
TEST_F(MapMovement, OnlyAThingInsideTheRadiiOnBothAxesIsChecked) {
  struct Case {
    const char* name;
    fixed_t dx, dy;       // the blocker from the checked place
    uint32_t flags;       // the blocker's
    bool besides;         // a thing that does not count shares its place, met first
    bool fits;
  };
  const Case cases[] = {
      {"touching on x", 32 * U, 0, MF_SOLID, false, true},
      {"a unit inside on x", 32 * U - 1, 0, MF_SOLID, false, false},
      {"touching on -x", -32 * U, 0, MF_SOLID, false, true},
      {"a unit inside on -x", -32 * U + 1, 0, MF_SOLID, false, false},
      {"touching on y", 0, 32 * U, MF_SOLID, false, true},
      {"a unit inside on -y", 0, -32 * U + 1, MF_SOLID, false, false},
      {"inside on x, touching on y", 31 * U, 32 * U, MF_SOLID, false, true},
      {"inside on both", -31 * U, 31 * U, MF_SOLID, false, false},
      {"not solid on the place", 0, 0, 0, false, true},
      {"shootable only, checked and let through", 0, 0, MF_SHOOTABLE, false, true},
      {"solid special", 0, 0, MF_SOLID | MF_SPECIAL, false, false},
      {"behind a thing that does not count", 8 * U, 0, MF_SOLID, true, false},
      {"far, behind a thing that does not count", 40 * U, 0, MF_SOLID, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0}));
    constexpr fixed_t X = 128 * U, Y = 128 * U;
    if (c.besides) Spawn(X + c.dx, Y + c.dy);
    Spawn(X + c.dx, Y + c.dy, c.flags);
    // The checked object stands in the cell of the place and is solid
    // itself: it never stops its own check.
    mobj_t* mo = Spawn(X + 4 * U, Y, MF_SOLID);
    EXPECT_EQ(P_FitsAt(mo, X, Y), c.fits);
    P_ClearThinkerList();
  }
}

// The thing walk looks only at the cells within the reach of the level's
// objects around the box: over a grid of places next to solid objects near
// cell edges it must answer as the walk over every cell within the largest
// radius does, with an object made wider before or after entering its cell,
// or moved without a relink.
TEST_F(MapMovement, TheThingWalkWithinTheObjectsReachAnswersAsTheWholeWalk) {
  struct Scene {
    const char* name;
    fixed_t radius;  // of the odd object, 0 for none
    bool inside;     // its radius grows while it is in its cell
    fixed_t shift;   // it is moved this far along x without a relink
  };
  const Scene scenes[] = {
      {"objects of one radius", 0, false, 0},
      {"a wider object linked", 30 * U, false, 0},
      {"an object grown in its cell", 30 * U, true, 0},
      {"an object moved without a relink", 0, false, 40 * U},
  };
  for (const Scene& c : scenes) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0, 0, 0}));
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
             {125, 131}, {131, 125}, {250, 60}, {385, 200}, {510, 130}, {300, 127}})
      Spawn(x * U, y * U, MF_SOLID);
    mobj_t* odd = Spawn(254 * U, 190 * U, MF_SOLID);
    if (c.radius != 0 && !c.inside) {
      P_UnlinkMobj(odd);
      odd->radius = c.radius;
      P_LinkMobj(odd);
    } else if (c.radius != 0) {
      odd->radius = c.radius;
      P_NoteCellRadius(odd);
    }
    if (c.shift != 0) {
      odd->x += c.shift;
      P_NoteUnlinkedMove(odd);
    }
    mobj_t* mo = Spawn(700 * U, 200 * U);
    int32_t fits = 0, blocked = 0, differ = 0;
    for (fixed_t y = 20 * U; y <= 236 * U; y += 4 * U)
      for (fixed_t x = 40 * U; x <= 600 * U; x += 4 * U) {
        const bool walked = P_FitsAt(mo, x, y);
        const TSavedValue<fixed_t> whole(blockthingreach, MAXTHINGRADIUS);
        const bool wholewalk = P_FitsAt(mo, x, y);
        if (walked != wholewalk && differ++ == 0) ADD_FAILURE() << "at " << (x >> FRACBITS) << ", " << (y >> FRACBITS);
        (wholewalk ? fits : blocked)++;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(fits, 0);
    EXPECT_GT(blocked, 0);
    P_ClearThinkerList();
  }
}

TEST_F(MapMovement, TheTrialStateTellsTheOpeningAfterACheck) {
  LoadMap(Row({0, 16, 41}));
  mobj_t* mo = Spawn(240 * U, 128 * U);
  ASSERT_TRUE(P_FitsAt(mo, 250 * U, 128 * U));
  EXPECT_EQ(trial_floorz, 16 * U);
  EXPECT_EQ(trial_dropoffz, 0);
  EXPECT_EQ(trial_ceilingz, 256 * U);
  // The step onto 41 fails on height alone.
  mo->x = 500 * U;
  P_UnlinkMobj(mo);
  mo->x = 490 * U;
  P_LinkMobj(mo);
  mo->z = mo->floorz = 16 * U;
  EXPECT_FALSE(P_MoveTo(mo, 510 * U, 128 * U));
  EXPECT_TRUE(trial_heightonly);
  EXPECT_EQ(trial_floorz, 41 * U);
  // Outside every wall the one-sided line refuses the move outright.
  EXPECT_FALSE(P_MoveTo(mo, 490 * U, 250 * U));
  EXPECT_FALSE(trial_heightonly);
  // Without clipping anything goes.
  mo->flags |= MF_NOCLIP;
  EXPECT_TRUE(P_MoveTo(mo, 510 * U, 128 * U));
}

TEST_F(MapMovement, ARunIntoAWallSlidesAlongItAndNeverCrosses) {
  LoadMap(Row({0}));
  mobj_t* slider = Spawn(64 * U, 200 * U, MF_SLIDE);
  fixed_t lastx = slider->x;
  for (int32_t t = 0; t < 40; t++) {
    slider->momx = 4 * U;
    slider->momy = 4 * U;
    Tic();
    EXPECT_LE(slider->y, 240 * U) << "tic " << t;
    EXPECT_GE(slider->x, lastx) << "tic " << t;
    lastx = slider->x;
  }
  // At the wall it keeps going along x, by less than a free run.
  EXPECT_GT(slider->y, 236 * U);
  EXPECT_GT(slider->x, 64 * U + 40 * 2 * U);
  EXPECT_LT(slider->x, 64 * U + 40 * 4 * U);
  // Without MF_SLIDE it stops at the wall.
  mobj_t* stopper = Spawn(128 * U, 200 * U);
  for (int32_t t = 0; t < 40; t++) {
    if (t < 20) {
      stopper->momx = 4 * U;
      stopper->momy = 4 * U;
    }
    Tic();
  }
  EXPECT_EQ(stopper->momx, 0);
  EXPECT_LE(stopper->y, 240 * U);
  EXPECT_LT(stopper->x, 128 * U + 50 * U);
}

TEST_F(MapMovement, FrictionStopsInsideASixteenthAndTheClampHoldsAtThirty) {
  LoadMap(Row({0}));
  mobj_t* mo = Spawn(64 * U, 128 * U);
  mo->momx = U;
  Tic();
  EXPECT_EQ(mo->momx, 59392);  // 1.0 x 0xE800
  int32_t tics = 1;
  fixed_t last = mo->momx, before = 0;
  while (mo->momx != 0 && tics < 200) {
    before = last;
    last = mo->momx;
    Tic();
    tics++;
  }
  EXPECT_EQ(mo->momx, 0);
  // The last momentum kept is the first below 1/16; it stops on the tic
  // after.
  EXPECT_LT(last, 0x1000);
  EXPECT_GE(before, 0x1000);
  EXPECT_LT(tics, 200);

  // In the air there is no friction; the clamp cuts 40 to 30.
  mobj_t* flyer = Spawn(40 * U, 64 * U, MF_NOGRAVITY, 100 * U);
  flyer->momx = 40 * U;
  flyer->momy = -45 * U;
  Tic();
  EXPECT_EQ(flyer->momx, 30 * U);
  EXPECT_EQ(flyer->momy, -30 * U);
  EXPECT_EQ(flyer->x, 70 * U);
  EXPECT_EQ(flyer->y, 34 * U);
}

TEST_F(MapMovement, NegativeMomentumSplitsFromVersion205) {
  // A thin solid thing at 290 meets only the middle step of a -20 move from
  // 300.
  struct splitcase_t {
    int32_t version;
    fixed_t endx;
  };
  const splitcase_t cases[] = {{205, 300 * U}, {204, 280 * U}};
  for (const splitcase_t& c : cases) {
    SCOPED_TRACE(c.version);
    LoadMap(Row({0, 0}));
    Version(c.version);
    mobj_t* thin = Spawn(290 * U, 128 * U, MF_SOLID);
    thin->radius = U;
    P_UnlinkMobj(thin);
    P_LinkMobj(thin);
    mobj_t* mo = Spawn(300 * U, 128 * U, MF_NOGRAVITY, 100 * U);
    mo->radius = 4 * U;
    mo->z = 0;
    mo->momx = -20 * U;
    Tic();
    EXPECT_EQ(mo->x, c.endx);
    P_ClearThinkerList();
    demoplayback = false;
  }
}

TEST_F(MapMovement, GravityPullsDownAndTheCeilingStopsARise) {
  struct fallcase_t {
    const char* name;
    uint32_t flags_ex;
    uint32_t flags2_ex;
    std::vector<fixed_t> z;  // tic by tic from 64 above a floor at 0
  };
  const fallcase_t cases[] = {
      // From rest twice the gravity, then one gravity a tic.
      {"full gravity", 0, 0, {64 * U, 62 * U, 59 * U, 55 * U, 50 * U}},
      // Each tic's new momentum is halved.
      {"low gravity", MF_EX_LOWGRAVITY, 0, {64 * U, 63 * U, 62 * U, 61 * U}},
      // -1.5, then (-1.5 - 1.0) x 3/4.
      {"medium gravity", 0, MF2_EX_MEDIUMGRAVITY, {64 * U, 62 * U + U / 2, 60 * U + U * 5 / 8}},
  };
  for (const fallcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0}));
    mobj_t* mo = Spawn(128 * U, 128 * U, 0, 64 * U);
    mo->flags_ex |= c.flags_ex;
    mo->flags2_ex |= c.flags2_ex;
    for (size_t t = 0; t < c.z.size(); t++) {
      Tic();
      EXPECT_EQ(mo->z, c.z[t]) << "tic " << t;
    }
    P_ClearThinkerList();
  }
  // It lands on the floor and keeps no momentum.
  LoadMap(Row({0}));
  mobj_t* faller = Spawn(128 * U, 128 * U, 0, 64 * U);
  for (int32_t t = 0; t < 30; t++) Tic();
  EXPECT_EQ(faller->z, 0);
  EXPECT_EQ(faller->momz, 0);
  // A rise stops under the ceiling (256, height 56).
  mobj_t* riser = Spawn(64 * U, 64 * U, 0, 185 * U);
  riser->momz = 10 * U;
  Tic();
  EXPECT_EQ(riser->z, 195 * U);
  EXPECT_EQ(riser->momz, 9 * U);
  Tic();
  EXPECT_EQ(riser->z, 200 * U);
  EXPECT_EQ(riser->momz, 0);
}

TEST_F(MapMovement, TwoRunsOfTheSameMovesHashAlikeEveryTic) {
  std::vector<uint32_t> runs[2];
  for (std::vector<uint32_t>& hashes : runs) {
    LoadMap(Row({0, 24, 0}));
    std::vector<mobj_t*> things;
    for (int32_t i = 0; i < 6; i++)
      things.push_back(Spawn((40 + 110 * i) * U, (40 + 30 * i) * U, MF_SOLID | (i % 2 ? MF_SLIDE : 0)));
    for (int32_t t = 0; t < 200; t++) {
      if (t % 8 == 0) {
        for (mobj_t* mo : things) {
          mo->momx = (P_Random() - 128) * 2048;
          mo->momy = (P_Random() - 128) * 2048;
        }
      }
      Tic();
      hashes.push_back(test::StateHash());
    }
    P_ClearThinkerList();
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t t = 0; t < runs[0].size(); t++) ASSERT_EQ(runs[0][t], runs[1][t]) << "tic " << t;
}

TEST_F(MapMovement, AJumperTakesAFortyUnitStepOnlyFromVersion205) {
  // Seen from the top of the step the lowest floor under the box is 40
  // below, so the drop rule refuses the climb unless the thing may drop.
  struct jumpcase_t {
    int32_t version;
    uint32_t flags;
    uint32_t flags2_ex;
    bool climbs;
  };
  const jumpcase_t cases[] = {{205, MF_DROPOFF, MF2_EX_JUMPUP, true},
                              {204, MF_DROPOFF, MF2_EX_JUMPUP, false},
                              {205, MF_DROPOFF, 0, false},
                              {205, 0, MF2_EX_JUMPUP, false},
                              {205, 0, MF2_EX_JUMPUP | MF2_EX_JUMPDOWN, true}};
  for (const jumpcase_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.flags << " " << c.flags2_ex);
    LoadMap(Row({0, 40}));
    Version(c.version);
    mobj_t* mo = Spawn(200 * U, 128 * U, c.flags);
    mo->flags2_ex |= c.flags2_ex;
    const bool onlyjumpup = c.flags2_ex == MF2_EX_JUMPUP && c.version >= 205;
    for (int32_t t = 0; t < 40; t++) {
      mo->momx = 8 * U;
      const bool atstep = mo->x == 240 * U;
      const int32_t next = rndtable[(extrndindex + 1) & (RNDTABLESIZE - 1)];
      Tic();
      // At the step it climbs exactly on the tics whose draw exceeds 20.
      if (atstep && onlyjumpup) {
        EXPECT_EQ(mo->x > 240 * U, next > 20 && c.climbs) << "tic " << t;
      }
    }
    EXPECT_EQ(mo->z == 40 * U, c.climbs);
    EXPECT_EQ(mo->x > 256 * U, c.climbs);
    P_ClearThinkerList();
    demoplayback = false;
  }
}

TEST_F(MapMovement, BounceFlagsTurnTheMomentum) {
  LoadMap(Row({0}));
  // The floor: half the fall back up, half the reaction time.
  mobj_t* ball = Spawn(128 * U, 128 * U, 0, 4 * U);
  ball->flags3_ex |= MF3_EX_FLOORBOUNCE;
  ball->momz = -8 * U;
  ball->reactiontime = 8;
  Tic();
  EXPECT_EQ(ball->z, 0);
  EXPECT_EQ(ball->momz, 4 * U);
  EXPECT_EQ(ball->reactiontime, 4);
  // The ceiling: half the rise back down.
  mobj_t* up = Spawn(64 * U, 64 * U, MF_NOGRAVITY, 196 * U);
  up->flags3_ex |= MF3_EX_CEILINGBOUNCE;
  up->momz = 8 * U;
  Tic();
  EXPECT_EQ(up->z, 200 * U);
  EXPECT_EQ(up->momz, -4 * U);
  // A wall: the first half step reaches it, the second is refused; an
  // eighth of the momentum is kept, the move back to where it stands
  // succeeds and turns the y momentum; bouncing things feel no friction.
  mobj_t* wall = Spawn(232 * U, 128 * U);
  wall->flags3_ex |= MF3_EX_WALLBOUNCE;
  wall->momx = 16 * U;
  wall->momy = 8 * U;
  Tic();
  EXPECT_EQ(wall->x, 240 * U);
  EXPECT_EQ(wall->y, 132 * U);
  EXPECT_EQ(wall->momx, 2 * U);
  EXPECT_EQ(wall->momy, -U);
}

TEST_F(MapMovement, AMissileBurstsOnAOneSidedWall) {
  LoadMap(Row({0}));
  const int32_t shot = Info_GetMobjNumForName("Shot");
  ASSERT_GE(shot, 0);
  mobj_t* mo = P_CreateMobj(200 * U, 128 * U, 32 * U, shot, nullptr);
  mo->momx = 10 * U;
  mo->momz = U;
  int32_t tics = 0;
  while ((mo->flags & MF_MISSILE) != 0 && tics < 20) {
    Tic();
    tics++;
  }
  // 200, 210 .. 240 fit (box to 248); 250 would cross the wall at 256.
  EXPECT_EQ(tics, 5);
  EXPECT_EQ(mo->x, 240 * U);
  EXPECT_EQ(P_MobjStateNum(mo), SC_GetStateFromLabel(shot, "Death"));
  EXPECT_EQ(mo->momx | mo->momy | mo->momz, 0);
  EXPECT_GE(mo->tics, 1);
  EXPECT_LE(mo->tics, 8);
}

TEST_F(MapMovement, RefittingAfterAPlaneMoved) {
  LoadMap(Row({0}));
  mobj_t* standing = Spawn(64 * U, 64 * U);
  mobj_t* hanging = Spawn(160 * U, 160 * U, MF_NOGRAVITY, 150 * U);
  // A raised floor carries what stood on it; the other keeps its height.
  sectors[0].floorheight = 8 * U;
  EXPECT_TRUE(P_RefitHeight(standing));
  EXPECT_TRUE(P_RefitHeight(hanging));
  EXPECT_EQ(standing->z, 8 * U);
  EXPECT_EQ(standing->floorz, 8 * U);
  EXPECT_EQ(hanging->z, 150 * U);
  // A lowered ceiling pushes the top down; below the height nothing fits.
  sectors[0].ceilingheight = 180 * U;
  EXPECT_TRUE(P_RefitHeight(hanging));
  EXPECT_EQ(hanging->z, 124 * U);
  sectors[0].ceilingheight = 60 * U;
  EXPECT_FALSE(P_RefitHeight(standing));
  EXPECT_EQ(standing->ceilingz, 60 * U);
}

TEST_F(MapMovement, ASlidingThingKeepsContactWithASlopedFloorFromVersion204) {
  // The first room's floor slopes from 64 at x = 0 down to the second
  // room's 0 at the join: a quarter unit down per unit along x.
  for (int32_t version : {203, 204}) {
    SCOPED_TRACE(version);
    TMapWriter m = Row({64, 0});
    m.lines[3].special = 386;
    LoadMap(m);
    Version(version);
    ASSERT_NE(sectors[0].renderflags & SRF_SLOPEFLOOR, 0);
    mobj_t* mo = Spawn(40 * U, 128 * U);
    ASSERT_EQ(mo->z, 54 * U);
    int32_t airborne = 0;
    for (int32_t t = 0; t < 40; t++) {
      mo->momx = 4 * U;
      Tic();
      ASSERT_EQ(mo->floorz, P_FloorHeightAt(&sectors[0], mo->x, mo->y)) << "tic " << t;
      if (mo->z != mo->floorz) airborne++;
    }
    EXPECT_EQ(mo->x, 200 * U);
    // Before 204 it leaves the slope on every other tic and falls back.
    if (version >= 204) {
      EXPECT_EQ(airborne, 0);
    } else {
      EXPECT_GT(airborne, 10);
    }
    P_ClearThinkerList();
    demoplayback = false;
  }
}

TEST_F(MapMovement, GravityBySectorAndObjectFollowsTheEngineVersion) {
  struct gravitycase_t {
    int32_t version;
    fixed_t sector;
    fixed_t object;
    fixed_t g;  // what the object falls by per tic
  };
  const gravitycase_t cases[] = {
      {205, U / 2, U / 2, U / 4},  // both factors
      {204, U / 2, U / 4, U / 2},  // the sector's alone
      {203, U / 2, U / 4, U},      // neither
      {205, U, U, U},
  };
  for (const gravitycase_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.sector << " " << c.object);
    LoadMap(Row({0}));
    Version(c.version);
    sectors[0].gravity = c.sector;
    mobj_t* mo = Spawn(128 * U, 128 * U, 0, 64 * U);
    mo->gravity = c.object;
    // From rest twice the gravity, then once a tic.
    const fixed_t expected[] = {64 * U, 64 * U - 2 * c.g, 64 * U - 5 * c.g, 64 * U - 9 * c.g};
    for (fixed_t z : expected) {
      Tic();
      EXPECT_EQ(mo->z, z);
    }
    P_ClearThinkerList();
    demoplayback = false;
  }
}

TEST_F(MapMovement, ASkyCeilingLetsThingsRiseHigherUpToVersion204) {
  for (int32_t version : {204, 205}) {
    SCOPED_TRACE(version);
    LoadMap(Row({0}));
    Version(version);
    skyflatnum = sectors[0].ceilingpic;
    mobj_t* riser = Spawn(128 * U, 128 * U, MF_NOGRAVITY, 190 * U);
    for (int32_t t = 0; t < 40; t++) {
      riser->momz = 8 * U;
      Tic();
    }
    // Ceiling 256, height 56: 200 under a plain ceiling, 128 more under
    // the sky while the allowance holds.
    EXPECT_EQ(riser->z, version <= 204 ? 328 * U : 200 * U);
    P_ClearThinkerList();
    demoplayback = false;
  }
}

TEST_F(MapMovement, ARunningPlayerObjectThatStopsStandsAgain) {
  LoadMap(Row({0}));
  mobj_t* mo = P_CreateMobj(128 * U, 128 * U, ONFLOORZ, MT_PLAYER, nullptr);
  players[0].mo = mo;
  mo->player = &players[0];
  P_SetMobjState(mo, S_PLAY_RUN1);
  mo->momx = 2 * U;
  int32_t tics = 0;
  while (mo->momx != 0 && tics < 200) {
    EXPECT_NE(P_MobjStateNum(mo), S_PLAY) << "tic " << tics;
    Tic();
    tics++;
  }
  EXPECT_LT(tics, 200);
  EXPECT_EQ(P_MobjStateNum(mo), S_PLAY);
  // While the player still asks to move it keeps running.
  P_SetMobjState(mo, S_PLAY_RUN2);
  players[0].ticcmd.forwardmove = 10;
  Tic();
  EXPECT_NE(P_MobjStateNum(mo), S_PLAY);
  mo->player = nullptr;
  players[0] = player_t();
}

// The lists a move leaves: the cell arrays (keys in order, with the slots),
// the sectors' thing lists and the moved thing's touched sectors.
std::vector<int64_t> LinkLists(const mobj_t* moved) {
  std::vector<int64_t> out;
  for (int32_t cell = 0; cell < bmapwidth * bmapheight; cell++) {
    for (int32_t i = 0; i < blockthings[cell].count; i++) {
      const mobj_t* t = blockthings[cell].things[i];
      out.insert(out.end(), {cell, i, static_cast<int64_t>(t->key), t->blockcell, t->blockslot});
    }
  }
  for (int32_t s = 0; s < numsectors; s++) {
    out.push_back(-s - 1);
    for (const mobj_t* t = sectors[s].thinglist; t != nullptr; t = t->sector_next) out.push_back(t->key);
  }
  out.push_back(-1000);
  for (const sectornode_t* n = moved->touched_sectors; n != nullptr; n = n->tnext) out.push_back(n->sector - sectors);
  return out;
}

TEST_F(MapMovement, AMoveInOneStepLeavesTheListsAsAnUnlinkAndALink) {
  struct relinkcase_t {
    const char* name;
    fixed_t fromx, tox;
  };
  const relinkcase_t cases[] = {
      {"inside its cell", 200 * U, 202 * U},
      {"into another cell", 200 * U, 100 * U},
      {"into the next room", 240 * U, 280 * U},
      {"onto the join", 245 * U, 247 * U},
  };
  for (const relinkcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> lists[2];
    for (int32_t onestep = 0; onestep < 2; onestep++) {
      LoadMap(Row({0, 16}));
      // Two more in the mover's cell and one in the next room, spawned
      // after it: it is neither last in its cell nor first in its sector.
      mobj_t* mo = Spawn(c.fromx, 100 * U);
      Spawn(c.fromx + 2 * U, 100 * U);
      Spawn(c.fromx + 4 * U, 100 * U);
      Spawn(300 * U, 100 * U);
      ASSERT_TRUE(P_FitsAt(mo, c.tox, 100 * U));
      subsector_t* reached = P_PointInSubSector(c.tox, 100 * U);
      if (onestep == 0) P_UnlinkMobj(mo);
      mo->x = c.tox;
      if (onestep == 1)
        P_RelinkMobjInSubsector(mo, reached);
      else
        P_LinkMobjInSubsector(mo, reached);
      lists[onestep] = LinkLists(mo);
      P_ClearThinkerList();
    }
    EXPECT_EQ(lists[1], lists[0]);
  }
}

}  // namespace

}  // namespace quarn
