#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p_map_fixture.h"
#include "play/p_sounds.h"
#include "play/p_terrain.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

using test::Row;
using test::TMapWriter;
using test::U;

constexpr const char* kMissiles =
    "ACTOR Ball 3110\n"
    "{\n"
    "  Radius 6\n"
    "  Height 8\n"
    "  Speed 20\n"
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
    "ACTOR Hugger : Ball 3111\n"
    "{\n"
    "  +FLOORHUGGER\n"
    "}\n"
    "ACTOR Launcher 3112\n"
    "{\n"
    "  Radius 16\n"
    "  Height 56\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A -1\n"
    "    Stop\n"
    "  Missile:\n"
    "    TNT1 A -1 CustomMissile(Ball, 32, 0, 0, 0, 0)\n"
    "    Stop\n"
    "  See:\n"
    "    TNT1 A -1 RandomMissile()\n"
    "    Stop\n"
    "  Melee:\n"
    "    TNT1 A -1 MissileAttack()\n"
    "    Stop\n"
    "  Pain:\n"
    "    TNT1 A -1 MissileAttack(Ball)\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Slither : Ball 3114\n"
    "{\n"
    "  States\n"
    "  {\n"
    "  See:\n"
    "    TNT1 A -1 CStaffMissileSlither\n"
    "    Stop\n"
    "  }\n"
    "}\n"
    "ACTOR Wall 3113\n"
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
    "}\n";

class Missiles : public test::MapMovement {
 protected:
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kMissiles);
    ball_ = Info_GetMobjNumForName("Ball");
    hugger_ = Info_GetMobjNumForName("Hugger");
    launcher_ = Info_GetMobjNumForName("Launcher");
    wall_ = Info_GetMobjNumForName("Wall");
    ASSERT_GE(ball_, 0);
    ASSERT_GE(hugger_, 0);
    ASSERT_GE(launcher_, 0);
    ASSERT_GE(wall_, 0);
    // Missile speeds in fixed point, as the velocity fix leaves them.
    mobjinfo[ball_].speed = 10 * U;
    mobjinfo[hugger_].speed = 10 * U;
  }
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  void TearDown() override {
    playeringame[0] = false;
    test::MapMovement::TearDown();
  }
  mobj_t* Make(int32_t type, fixed_t x, fixed_t y, fixed_t z = ONFLOORZ) {
    return P_CreateMobj(x, y, z, type, nullptr);
  }
  // A ball flying east at 10 a tic from x, at the height, fired by the
  // shooter; the tics until it burst or went (at most 100).
  mobj_t* Fly(mobj_t* shooter, fixed_t x, fixed_t z, fixed_t speed = 10 * U) {
    mobj_t* mo = Make(ball_, x, 128 * U, z);
    mo->target = shooter;
    mo->momx = speed;
    return mo;
  }
  static int32_t FlyUntilDone(mobj_t* mo) {
    int32_t tics = 0;
    while (!P_MobjRemoved(mo) && (mo->flags & MF_MISSILE) != 0 && tics < 100) {
      Tic();
      tics++;
    }
    return tics;
  }
  int32_t ball_ = -1, hugger_ = -1, launcher_ = -1, wall_ = -1;
};

TEST_F(Missiles, UnderASkyBackSectorAMissileGoesWithoutBursting) {
  // The second room's ceiling is low (64): a missile at 100 meets it at the
  // join, where the line gives the trial ceiling. Under the sky it is
  // removed silently, else it bursts there.
  for (bool sky : {false, true}) {
    SCOPED_TRACE(sky);
    LoadMap(Row({0, 0}));
    sectors[1].ceilingheight = 64 * U;
    if (sky) skyflatnum = sectors[1].ceilingpic;
    mobj_t* mo = Fly(nullptr, 200 * U, 100 * U, 4 * U);
    FlyUntilDone(mo);
    EXPECT_EQ(mo->x, 248 * U);
    EXPECT_EQ(P_MobjRemoved(mo), sky);
    if (!sky) {
      EXPECT_EQ(P_MobjStateNum(mo), SC_GetStateFromLabel(ball_, "Death"));
    }
    P_ClearThinkerList();
  }
  // Under the opening it flies on to the east wall.
  LoadMap(Row({0, 0}));
  sectors[1].ceilingheight = 64 * U;
  mobj_t* low = Fly(nullptr, 200 * U, 20 * U);
  FlyUntilDone(low);
  EXPECT_EQ(low->x, 500 * U);
  EXPECT_EQ(P_MobjStateNum(low), SC_GetStateFromLabel(ball_, "Death"));
}

TEST_F(Missiles, KnightsAndBruisersAreOneSpeciesForTheirMissiles) {
  struct speciescase_t {
    const char* name;
    int32_t shooter;
    int32_t inpath;  // -1: the shooter itself stands in the path
    bool blocked;
  };
  const speciescase_t cases[] = {
      {"a knight's own shooter", MT_KNIGHT, -1, false},
      {"another knight", MT_KNIGHT, MT_KNIGHT, true},
      {"a bruiser for a knight", MT_KNIGHT, MT_BRUISER, true},
      {"a knight for a bruiser", MT_BRUISER, MT_KNIGHT, true},
      {"another kind", MT_KNIGHT, -2, true},
  };
  for (const speciescase_t& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMap(Row({0, 0}));
    mobj_t* shooter = Make(c.shooter, 300 * U, 40 * U);
    mobj_t* blocker = nullptr;
    if (c.inpath == -1) {
      P_UnlinkMobj(shooter);
      shooter->y = 128 * U;
      P_LinkMobj(shooter);
      blocker = shooter;
    } else {
      blocker = Make(c.inpath == -2 ? wall_ : c.inpath, 300 * U, 128 * U);
    }
    mobj_t* mo = Fly(shooter, 200 * U, 20 * U);
    FlyUntilDone(mo);
    if (c.blocked) {
      EXPECT_LT(mo->x, blocker->x - blocker->radius);
    } else {
      EXPECT_EQ(mo->x, 500 * U);
    }
    EXPECT_EQ(P_MobjStateNum(mo), SC_GetStateFromLabel(ball_, "Death"));
    P_ClearThinkerList();
  }
  // A missile above or below a thing passes it.
  LoadMap(Row({0, 0}));
  Make(wall_, 300 * U, 128 * U);
  mobj_t* over = Fly(nullptr, 200 * U, 60 * U);
  FlyUntilDone(over);
  EXPECT_EQ(over->x, 500 * U);
}

TEST_F(Missiles, TheTurnTowardATargetAndSeekersFollowingIt) {
  LoadMap(Row({0, 0}));
  mobj_t* source = Make(mover_, 128 * U, 128 * U);
  mobj_t* target = Make(wall_, 228 * U, 228 * U);  // at 45 degrees
  const angle_t a = P_Renderer.R_PointToAngle2(source->x, source->y, target->x, target->y);
  ASSERT_NEAR(static_cast<double>(a), static_cast<double>(ANG45), 4.0);
  struct turncase_t {
    angle_t facing;
    bool left;
    angle_t delta;
  };
  const turncase_t turns[] = {
      {0, true, a},
      {ANG90, false, ANG90 - a},
      // Through angle 0: one less than the exact size.
      {ANG270 + ANG45, true, 0xFFFFFFFFu - (ANG270 + ANG45 - a)},
      {a, false, 0},
  };
  for (const turncase_t& c : turns) {
    source->angle = c.facing;
    angle_t delta = 0;
    EXPECT_EQ(P_TurnTowardMobj(source, target, delta), c.left) << c.facing;
    EXPECT_EQ(delta, c.delta) << c.facing;
  }

  // A seeker flying east turns by half the difference, capped.
  mobj_t* seeker = Fly(source, 128 * U, 100 * U);
  seeker->seektarget = target;
  P_SteerSeeker(seeker, ANG45 / 9, ANG45 / 3);
  EXPECT_EQ(seeker->angle, ANG45 / 3);
  EXPECT_EQ(seeker->momx, FixedMulInt(10 * U, FineCosineTable[(ANG45 / 3) >> ANGLETOFINESHIFT]));
  EXPECT_GT(seeker->momy, 0);
  // Within the half turn the whole difference is taken.
  const angle_t before = seeker->angle;
  P_SteerSeeker(seeker, ANG90, ANG90);
  EXPECT_GT(seeker->angle, before);
  EXPECT_EQ(seeker->angle, a);
  // Above the target it goes down toward its middle.
  EXPECT_LT(seeker->momz, 0);
  // A target that can no longer be shot is dropped.
  target->flags &= ~MF_SHOOTABLE;
  P_SteerSeeker(seeker, ANG90, ANG90);
  EXPECT_EQ(seeker->seektarget, nullptr);
}

TEST_F(Missiles, ActionMissilesStartAtTheGivenAbsoluteHeight) {
  LoadMap(Row({24, 0}));
  mobj_t* source = Make(launcher_, 100 * U, 128 * U);
  mobj_t* dest = Make(wall_, 180 * U, 128 * U);
  ASSERT_EQ(source->z, 24 * U);
  // The source stands on a floor of 24: the height given is where it starts.
  mobj_t* xyz = P_FireMissileXYZ(source->x, source->y, source->z + 20 * U, source, dest, ball_);
  ASSERT_NE(xyz, nullptr);
  EXPECT_EQ(xyz->z, 44 * U);
  EXPECT_EQ(xyz->target, source);
  EXPECT_EQ(xyz->momx, 10 * U);
  mobj_t* angled = P_FireMissileAngleZVel(source, source->z + 30 * U, ball_, 0, 0, 5 * U, dest);
  ASSERT_NE(angled, nullptr);
  EXPECT_EQ(angled->z, 54 * U);
  EXPECT_EQ(angled->target, dest);
  EXPECT_EQ(angled->momx, FixedMulInt(5 * U, FineCosineTable[0]));
  // A floor hugger takes the source's floor whatever height is given.
  mobj_t* hug = P_FireMissileAngleZ(source, 200 * U, hugger_, 0, 0);
  ASSERT_NE(hug, nullptr);
  EXPECT_EQ(hug->z, 24 * U);
  // The play random index is where it was before each.
  const int32_t index = prndindex;
  P_FireMissileXYZ(source->x, source->y, source->z, source, dest, ball_);
  EXPECT_EQ(prndindex, index);
  // Against a wall the first step fails: nothing is returned.
  mobj_t* atwall = Make(launcher_, 100 * U, 8 * U);
  EXPECT_EQ(P_FireMissileAngleZ(atwall, atwall->z + 20 * U, ball_, ANG270, 0), nullptr);
}

TEST_F(Missiles, MissileActionsWithoutItemsFireNothingAndTheVelocityFixSticks) {
  LoadMap(Row({0}));
  mobj_t* actor = Make(launcher_, 100 * U, 128 * U);
  actor->target = Make(wall_, 200 * U, 128 * U);
  Take();
  P_SetMobjState(actor, SC_GetStateFromLabel(launcher_, "See"));
  P_SetMobjState(actor, SC_GetStateFromLabel(launcher_, "Melee"));
  EXPECT_EQ(CountType(ball_), 0);
  // Whole-unit speeds become fixed point for good on the first use.
  mobjinfo[ball_].speed = 20;
  P_SetMobjState(actor, SC_GetStateFromLabel(launcher_, "Missile"));
  EXPECT_EQ(mobjinfo[ball_].speed, 20 * U);
  EXPECT_EQ(CountType(ball_), 1);
  P_SetMobjState(actor, SC_GetStateFromLabel(launcher_, "Pain"));
  EXPECT_EQ(mobjinfo[ball_].speed, 20 * U);
  EXPECT_EQ(CountType(ball_), 2);
}

TEST_F(Missiles, APlayerMissileWithoutATargetFollowsTheLookByVersion) {
  struct lookcase_t {
    int32_t version;
    bool slopes;
  };
  for (const lookcase_t& c : {lookcase_t{205, true}, lookcase_t{204, true}, lookcase_t{110, false}}) {
    SCOPED_TRACE(c.version);
    LoadMap(Row({0}));
    Version(c.version);
    mobj_t* pmo = SpawnPlayer(64 * U, 128 * U);
    players[0].lookdir = 173;
    mobj_t* mo = P_FirePlayerMissile(pmo, ball_);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->angle, 0u);
    EXPECT_EQ(mo->momz, c.slopes ? 10 * U : 0);
    EXPECT_EQ(mo->target, pmo);
    P_ClearThinkerList();
    demoplayback = false;
    players[0] = player_t();
  }
}

TEST_F(Missiles, PuffsAndBloodByRangeAndDamage) {
  LoadMap(Row({0}));
  shot_range = 2048 * U;
  EXPECT_EQ(P_MobjStateNum(P_CreatePuff(64 * U, 64 * U, 32 * U)), mobjinfo[MT_PUFF].spawnstate);
  shot_range = MELEERANGE;
  EXPECT_EQ(P_MobjStateNum(P_CreatePuff(64 * U, 64 * U, 32 * U)), S_PUFF3);
  struct bloodcase_t {
    int32_t damage;
    int32_t state;
  };
  for (const bloodcase_t& c : {bloodcase_t{20, mobjinfo[MT_BLOOD].spawnstate}, bloodcase_t{12, S_BLOOD2},
                               bloodcase_t{9, S_BLOOD2}, bloodcase_t{8, S_BLOOD3}}) {
    mobj_t* b = P_CreateBlood(64 * U, 64 * U, 32 * U, c.damage);
    EXPECT_EQ(P_MobjStateNum(b), c.state) << c.damage;
    EXPECT_EQ(b->momz, 2 * U);
    EXPECT_GE(b->tics, 1);
  }
  // The coloured kinds draw from the added random numbers.
  const int32_t play = prndindex;
  P_CreateGreenBlood(64 * U, 64 * U, 32 * U, 8);
  P_CreateBlueBlood(64 * U, 64 * U, 32 * U, 8);
  EXPECT_EQ(CountType(MT_GREENBLOOD), 1);
  EXPECT_EQ(CountType(MT_BLUEBLOOD), 1);
  EXPECT_EQ((prndindex - play) & 255, 2);  // the creations' look slots only
}

TEST_F(Missiles, ALandingOnLiquidSplashesOnlyInDemosAndWithTheOption) {
  for (bool demo : {false, true}) {
    SCOPED_TRACE(demo);
    LoadMap(Row({0}));
    P_Renderer.R_FlatTerrainType = [](int32_t) { return 1; };
    if (demo) Version(205);
    mobj_t* mo = Spawn(128 * U, 128 * U, 0, 40 * U);
    for (int32_t t = 0; t < 20 && mo->z > 0; t++) Tic();
    ASSERT_EQ(mo->z, 0);
    // The splash base and a chunk thrown up, on the tic it landed.
    EXPECT_EQ(CountType(MT_SPLASHBASE), demo ? 1 : 0);
    EXPECT_EQ(CountType(MT_SPLASH), demo ? 1 : 0);
    P_ClearThinkerList();
    demoplayback = false;
  }
}

TEST_F(Missiles, ANightmareRespawnComesBackAtTheSpawnPointThroughTwoFlashes) {
  LoadMap(Row({0, 16}));
  mobj_t* old = Make(wall_, 100 * U, 100 * U);
  old->spawnthing = {400, 128, 90, 3113, 8};
  old->flags2_ex |= MF2_EX_FRIEND;
  P_RespawnMonster(old);
  EXPECT_TRUE(P_MobjRemoved(old));
  EXPECT_EQ(CountType(MT_TFOG), 2);
  mobj_t* back = nullptr;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == wall_ && !P_MobjRemoved(reinterpret_cast<mobj_t*>(t)))
      back = reinterpret_cast<mobj_t*>(t);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->x, 400 * U);
  EXPECT_EQ(back->z, 16 * U);
  EXPECT_EQ(back->angle, ANG90);
  EXPECT_EQ(back->reactiontime, 18);
  EXPECT_NE(back->flags & MF_AMBUSH, 0u);
  EXPECT_NE(back->flags2_ex & MF2_EX_FRIEND, 0u);
  // A spawn point where it does not fit keeps it where it is.
  Make(wall_, 200 * U, 128 * U);
  back->spawnthing.x = 205;
  P_RespawnMonster(back);
  EXPECT_FALSE(P_MobjRemoved(back));
  EXPECT_EQ(CountType(MT_TFOG), 2);
}

TEST_F(Missiles, TheStaffMissileSlithersSidewaysAlongTheBobTable) {
  LoadMap(Row({0}));
  const int32_t type = Info_GetMobjNumForName("Slither");
  ASSERT_GE(type, 0);
  mobj_t* mo = Make(type, 128 * U, 128 * U, 32 * U);
  mo->angle = 0;
  mo->bob = 62;
  // Flying east, the side is north: y moves by T[(b + 3) & 63] - T[b].
  const fixed_t side = FineSineTable[ANG90 >> ANGLETOFINESHIFT];
  const fixed_t expected = 128 * U + FixedMulInt(side, floatbobtable[1]) - FixedMulInt(side, floatbobtable[62]);
  P_SetMobjState(mo, SC_GetStateFromLabel(type, "See"));
  EXPECT_EQ(mo->y, expected);
  EXPECT_EQ(mo->bob, 1);
}

TEST_F(Missiles, ActorSoundsByKindAndThePainSoundOfBosses) {
  LoadMap(Row({0}));
  mobj_t* knight = Make(MT_KNIGHT, 64 * U, 64 * U);
  mobj_t* cyborg = Make(MT_CYBORG, 160 * U, 160 * U);
  ASSERT_NE(mobjinfo[MT_KNIGHT].seesound, 0);
  P_PlaySeeSound(knight, knight);
  P_PlayDeathSound(knight, nullptr);
  P_PlayPainSoundAuto(knight);
  P_PlayPainSoundAuto(cyborg);
  ASSERT_EQ(Sounds().size(), 4u);
  EXPECT_EQ(Sounds()[0].sound, mobjinfo[MT_KNIGHT].seesound);
  EXPECT_EQ(Sounds()[0].origin, knight);
  EXPECT_EQ(Sounds()[1].sound, mobjinfo[MT_KNIGHT].deathsound);
  EXPECT_EQ(Sounds()[1].origin, nullptr);
  EXPECT_EQ(Sounds()[2].origin, knight);
  // The cyborg's pain is heard at full volume, from no origin.
  EXPECT_EQ(Sounds()[3].sound, mobjinfo[MT_CYBORG].painsound);
  EXPECT_EQ(Sounds()[3].origin, nullptr);
  // A kind without a sound plays nothing.
  mobjinfo[MT_KNIGHT].activesound = 0;
  P_PlayActiveSound(knight, knight);
  EXPECT_EQ(Sounds().size(), 4u);
}

}  // namespace

}  // namespace quarn
