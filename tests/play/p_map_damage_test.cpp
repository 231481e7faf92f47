// Damage as the attacks deal it on a loaded map: the radius attack by
// distance, sight and the source's species, and the hits of missiles,
// hitscan shots, flying skulls and telefrags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p_map_fixture.h"
#include "play/p_sight.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

using test::Row;
using test::U;

constexpr const char* kVictims =
    "ACTOR Target 3102\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  Health 100\n"
    "  Mass 100\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 B -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Other 3104\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  Health 100\n"
    "  Mass 100\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 B -1\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Dart 3105\n"
    "{\n"
    "  Radius 8\n"
    "  Height 8\n"
    "  Damage 2\n"
    "  +MISSILE\n"
    "  +NOGRAVITY\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Death:\n"
    "    TNT1 B 8\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Skull 3106\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  Health 100\n"
    "  Mass 50\n"
    "  Damage 3\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  +NOGRAVITY\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n";

class MapDamage : public test::MapMovement {
 protected:
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kVictims);
    target_ = Info_GetMobjNumForName("Target");
    other_ = Info_GetMobjNumForName("Other");
    dart_ = Info_GetMobjNumForName("Dart");
    skull_ = Info_GetMobjNumForName("Skull");
    ASSERT_GE(target_, 0);
    ASSERT_GE(other_, 0);
    ASSERT_GE(dart_, 0);
    ASSERT_GE(skull_, 0);
    currentskill = sk_medium;
  }
  void TearDown() override {
    playeringame[0] = false;
    test::MapMovement::TearDown();
  }
  static mobj_t* Make(int32_t type, fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) {
    return P_CreateMobj(x, y, z, type, nullptr);
  }
  mobj_t* Player(fixed_t x, fixed_t y) {
    mobj_t* mo = SpawnPlayer(x, y);
    players[0].health = mo->health = 100;
    players[0].playerstate = PST_LIVE;
    return mo;
  }
  int32_t target_ = -1, other_ = -1, dart_ = -1, skull_ = -1;
  TSavedValue<uint8_t> saved_skill_{currentskill};
};

TEST_F(MapDamage, ABlastFallsWithDistanceStopsAtWallsAndFollowsTheSourcesSpecies) {
  // Rooms 0..256, 256..512 and a closed one 512..768 (floor at the
  // ceiling), which nothing sees into.
  struct Case {
    const char* what;
    bool donthurtspecies;
    // The health after a blast of 64 at (500, 128) from the source, for:
    // the source itself (at the spot), a thing of its species 30 units
    // west, a thing of another species 60 units north-west, one 96 units
    // west, one in the closed room, a player 40 units south, and a thing
    // without radius damage.
    int32_t source, same, other, far, closed, player, noradius;
  };
  // Distances count from the nearer edge: 30 - 16, 60 - 16, 40 - 16 for
  // the player; 96 - 16 is beyond the damage.
  const Case cases[] = {
      {"plain source", false, 100 - 64, 100 - 50, 100 - 20, 100, 100, 100 - 40, 100},
      {"source sparing its species", true, 100, 100, 100 - 20, 100, 100, 100 - 40, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadMap(Row({0, 0, 256}));
    mobj_t* source = Make(target_, 500 * U, 128 * U);
    mobj_t* same = Make(target_, 470 * U, 128 * U);
    mobj_t* other = Make(other_, 440 * U, 188 * U);
    mobj_t* far = Make(other_, 404 * U, 128 * U);
    mobj_t* closed = Make(other_, 530 * U, 128 * U);
    mobj_t* player = Player(500 * U, 88 * U);
    mobj_t* noradius = Make(other_, 500 * U, 160 * U);
    noradius->flags_ex |= MF_EX_NORADIUSDMG;
    if (c.donthurtspecies) source->flags_ex |= MF_EX_DONTHURTSPECIES;
    // The thing in the closed room would be hurt if it saw the spot.
    ASSERT_FALSE(P_SightCheck(closed, source));
    ASSERT_TRUE(P_SightCheck(far, source));

    P_BlastDamage(source, source, 64);
    EXPECT_EQ(source->health, c.source);
    EXPECT_EQ(same->health, c.same);
    EXPECT_EQ(other->health, c.other);
    EXPECT_EQ(far->health, c.far);
    EXPECT_EQ(closed->health, c.closed);
    EXPECT_EQ(player->health, c.player);
    EXPECT_EQ(players[0].health, c.player);
    EXPECT_EQ(noradius->health, c.noradius);
    // The hurt are pushed away from the spot.
    if (same->health < 100) {
      EXPECT_LT(same->momx, 0);
    } else {
      EXPECT_EQ(same->momx, 0);
    }
    EXPECT_LT(other->momx, 0);
    EXPECT_GT(other->momy, 0);
    EXPECT_EQ(far->momx, 0);
    P_ClearThinkerList();
    playeringame[0] = false;
    players[0] = player_t();
  }

  // The separate range only limits the cells searched; the damage still
  // falls from its own value.
  LoadMap(Row({0, 0}));
  mobj_t* spot = Make(target_, 128 * U, 128 * U);
  mobj_t* near = Make(other_, 168 * U, 128 * U);
  spot->flags &= ~MF_SHOOTABLE;
  P_BlastDamageEx(spot, nullptr, 40, 1);
  EXPECT_EQ(near->health, 100 - (40 - 24));
}

TEST_F(MapDamage, MissilesShotsSkullsAndTelefragsLowerHealthOrKill) {
  LoadMap(Row({0, 0}));
  // A missile flying east into a target: 1 to 8 times its damage of 2,
  // the source the missile's shooter, and the missile bursts.
  mobj_t* shooter = Make(other_, 40 * U, 128 * U);
  mobj_t* hit = Make(target_, 200 * U, 128 * U);
  mobj_t* dart = Make(dart_, 80 * U, 128 * U, 20 * U);
  dart->target = shooter;
  dart->momx = 10 * U;
  const state_t* flying = dart->state;
  for (int32_t t = 0; t < 20 && hit->health == 100; t++) Tic();
  EXPECT_GE(hit->health, 100 - 16);
  EXPECT_LE(hit->health, 100 - 2);
  EXPECT_EQ(hit->target, shooter);
  EXPECT_NE(dart->state, flying);
  EXPECT_EQ(dart->momx, 0);
  EXPECT_LT(dart->x, hit->x - hit->radius);
  P_ClearThinkerList();

  // A hitscan shot takes its damage exactly; enough of it kills.
  LoadMap(Row({0, 0}));
  shooter = Make(other_, 64 * U, 128 * U);
  hit = Make(target_, 300 * U, 128 * U);
  P_ShootAlong(shooter, 0, 1024 * U, 0, 30);
  EXPECT_EQ(hit->health, 70);
  EXPECT_EQ(hit->target, shooter);
  P_ShootAlong(shooter, 0, 1024 * U, 0, 200);
  EXPECT_LE(hit->health, 0);
  EXPECT_EQ(hit->flags & MF_SHOOTABLE, 0u);
  // Dead, it no longer stops a shot: the next one goes on to the wall.
  mobj_t* behind = Make(target_, 400 * U, 128 * U);
  P_ShootAlong(shooter, 0, 1024 * U, 0, 10);
  EXPECT_EQ(behind->health, 90);
  P_ClearThinkerList();

  // A flying skull slams into a target: 1 to 8 times its damage of 3, and
  // it stops flying and stands.
  LoadMap(Row({0, 0}));
  mobj_t* skull = Make(skull_, 64 * U, 128 * U);
  hit = Make(target_, 300 * U, 128 * U);
  skull->flags |= MF_SKULLFLY;
  for (int32_t t = 0; t < 30 && hit->health == 100; t++) {
    if ((skull->flags & MF_SKULLFLY) != 0) skull->momx = 20 * U;
    Tic();
  }
  EXPECT_GE(hit->health, 100 - 24);
  EXPECT_LE(hit->health, 100 - 3);
  EXPECT_EQ(skull->flags & MF_SKULLFLY, 0u);
  EXPECT_EQ(skull->momx, 0);
  EXPECT_LE(skull->x, hit->x - 32 * U);
  P_ClearThinkerList();

  // A player put where a thing stands kills it; the player is untouched.
  LoadMap(Row({0, 0}));
  hit = Make(target_, 300 * U, 128 * U);
  mobj_t* pmo = Player(64 * U, 128 * U);
  ASSERT_TRUE(P_PlaceAt(pmo, 305 * U, 128 * U));
  EXPECT_LE(hit->health, 0);
  EXPECT_EQ(hit->flags & MF_SHOOTABLE, 0u);
  EXPECT_EQ(players[0].health, 100);
  // A thing that is not shootable is no telefrag victim.
  mobj_t* mover = Spawn(128 * U, 200 * U);
  ASSERT_TRUE(P_PlaceAt(pmo, 130 * U, 200 * U));
  EXPECT_EQ(mover->x, 128 * U);
}

}  // namespace

}  // namespace quarn
