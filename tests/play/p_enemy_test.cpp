// Monster behaviour on fixture maps: looking and waking on a noise carried
// through the sectors, closing in and attacking, the chase directions, the
// range tests, doors on the way, target choice of friends and infighting,
// and the boss deaths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "p_map_fixture.h"
#include "play/p_enemy.h"
#include "play/p_doors.h"
#include "play/p_services.h"

namespace quarn {

namespace {

using test::Row;
using test::TMapWriter;
using test::U;

// Two actors that differ in their attack labels: Grunt has only Melee and so must walk up to its
// target, Spitter has only Missile and shoots from where it stands. Spawn runs Look every 2 tics,
// which sets how soon a test may expect a monster to wake. Grunt chases every tic, Spitter every
// second one.
constexpr const char* kMonsters =
    "ACTOR Grunt 3120\n"
    "{\n"
    "  Health 40\n"
    "  Radius 20\n"
    "  Height 56\n"
    "  Speed 8\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  +COUNTKILL\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 2 Look\n"
    "    Loop\n"
    "  See:\n"
    "    TNT1 B 1 Chase\n"
    "    Loop\n"
    "  Melee:\n"
    "    TNT1 C 4 FaceTarget\n"
    "    TNT1 D 4 SargAttack\n"
    "    Goto See\n"
    "  }\n"
    "}\n"
    "ACTOR Spitter 3121\n"
    "{\n"
    "  Health 40\n"
    "  Radius 20\n"
    "  Height 56\n"
    "  Speed 8\n"
    "  +SOLID\n"
    "  +SHOOTABLE\n"
    "  +COUNTKILL\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    TNT1 A 2 Look\n"
    "    Loop\n"
    "  See:\n"
    "    TNT1 B 2 Chase\n"
    "    Loop\n"
    "  Missile:\n"
    "    TNT1 C 4 FaceTarget\n"
    "    TNT1 D 4 TroopAttack\n"
    "    Goto See\n"
    "  }\n"
    "}\n";

// Puts the two test monsters on the map movement fixture and fixes the game state to episode 1,
// map 1, medium skill, single play. Tests that change the episode or map rely on SetUp writing
// these values again.
class Monsters : public test::MapMovement {
 protected:
  // The actor text must be parsed before the name look-up, as the number exists only after
  // parsing. A grunt_ below 0 stops the test here instead of spawning a bad type later.
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kMonsters);
    grunt_ = Info_GetMobjNumForName("Grunt");
    ASSERT_GE(grunt_, 0);
    gameepisode = 1;
    gamemap = 1;
    currentskill = sk_medium;
    netgame = false;
    deathmatch = 0;
  }
  // Clears the player slot and the pending game action, which the tests write directly, before the
  // base fixture takes down the rest.
  void TearDown() override {
    playeringame[0] = false;
    players[0] = player_t();
    gameaction = 0;
    test::MapMovement::TearDown();
  }
  mobj_t* Grunt(fixed_t x, fixed_t y, angle_t angle = 0) {
    mobj_t* mo = P_CreateMobj(x, y, ONFLOORZ, grunt_, nullptr);
    mo->angle = angle;
    return mo;
  }
  // Health is kept twice, on the object and in players[0], so both are set to 100; damage checks
  // read the object's copy.
  mobj_t* Player(fixed_t x, fixed_t y) {
    mobj_t* mo = SpawnPlayer(x, y);
    mo->health = players[0].health = 100;
    return mo;
  }
  // Tells which value the next P_Random will give. The index is put back, so the code called
  // afterwards draws the same value and the test can work out its outcome beforehand.
  static int32_t PeekRandom() {
    const int32_t keep = prndindex;
    const int32_t v = P_Random();
    prndindex = keep;
    return v;
  }
  static fixed_t Distance(const mobj_t* a, const mobj_t* b) { return P_AproxDistance(b->x - a->x, b->y - a->y); }
  int32_t grunt_ = -1;
};

// The two start 636 units apart. At 8 units for each one-tic Chase the whole way takes fewer than
// 80 steps, so 200 tics leave ample room.
TEST_F(Monsters, AMonsterLooksClosesInTicByTicAndHitsThePlayer) {
  LoadMap(Row({0, 0, 0}));
  mobj_t* player = Player(700 * U, 128 * U);
  mobj_t* grunt = Grunt(64 * U, 128 * U);
  const int32_t see = SC_GetStateFromLabel(grunt_, "See");
  const int32_t melee = SC_GetStateFromLabel(grunt_, "Melee");
  // Both hold a tic number, with -1 for "not yet". The loop ends on the first tic that finds the
  // melee state, so attacked is its first entry.
  int32_t woke = -1, attacked = -1;
  fixed_t last = Distance(grunt, player);
  for (int32_t tic = 0; tic < 200 && attacked < 0; ++tic) {
    Tic();
    const int32_t s = P_MobjStateNum(grunt);
    if (woke < 0 && s == see) woke = tic;
    if (s == melee) attacked = tic;
    const fixed_t d = Distance(grunt, player);
    EXPECT_LE(d, last) << "tic " << tic;
    // From the tic after waking until the attack each tic must bring the grunt strictly nearer.
    // The waking tic itself is left out, since it may do no more than change the state.
    if (woke >= 0 && attacked < 0 && tic > woke) {
      EXPECT_LT(d, last) << "tic " << tic;
    }
    last = d;
  }
  ASSERT_GE(woke, 0);
  EXPECT_LE(woke, 3);
  EXPECT_EQ(grunt->target, player);
  ASSERT_GT(attacked, woke);
  EXPECT_LT(Distance(grunt, player), 44 * U + player->radius);
  // FaceTarget takes 4 tics before the bite, and a second bite would need 4 + 4 + 4 = 12 tics. Ten
  // tics therefore hold exactly one bite, whose damage is a multiple of 4 from 4 to 40.
  for (int32_t tic = 0; tic < 10; ++tic) Tic();
  const int32_t lost = 100 - player->health;
  EXPECT_GT(lost, 0);
  EXPECT_LE(lost, 40);
  EXPECT_EQ(lost % 4, 0);
}

TEST_F(Monsters, AMonsterWithoutMeleeShootsFromAfarAndTwoRunsAgree) {
  const int32_t spitter = Info_GetMobjNumForName("Spitter");
  ASSERT_GE(spitter, 0);
  // Each run records the position after every tic and, at the end, the random index. Equal vectors
  // mean the same path, the same number of tics and the same final index.
  std::vector<fixed_t> runs[2];
  for (std::vector<fixed_t>& trace : runs) {
    LoadMap(Row({0, 0, 0}));
    mobj_t* player = Player(700 * U, 128 * U);
    mobj_t* mo = P_CreateMobj(64 * U, 128 * U, ONFLOORZ, spitter, nullptr);
    const int32_t missile = SC_GetStateFromLabel(spitter, "Missile");
    int32_t shots = 0;
    for (int32_t tic = 0; tic < 350 && shots == 0; ++tic) {
      Tic();
      // Entering the Missile state is what counts here. No missile need be in flight yet, so the 1
      // is added to make shots nonzero and end the loop.
      if (P_MobjStateNum(mo) == missile) shots = CountType(MT_TROOPSHOT) + 1;
      trace.push_back(mo->x);
      trace.push_back(mo->y);
    }
    EXPECT_GT(shots, 0);
    // Ten tics pass the 4 tics of FaceTarget and reach TroopAttack, so a missile must exist by
    // now. The distance check then shows that it was fired from beyond melee reach.
    for (int32_t tic = 0; tic < 10; ++tic) Tic();
    EXPECT_GE(CountType(MT_TROOPSHOT), 1);
    EXPECT_GT(Distance(mo, player), 44 * U + player->radius);
    trace.push_back(prndindex);
    // The second run needs an empty thinker list and a free player slot, or things left from the
    // first would change its path.
    P_ClearThinkerList();
    playeringame[0] = false;
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(Monsters, WanderTurnsRoundByTheDrawFromABlockedDirection) {
  // In the south-west corner only east, north-east and north are open.
  struct Case {
    int32_t olddir;
    bool odd;  // the second extra draw
    int32_t expected;
  };
  // An odd draw searches clockwise and an even one anticlockwise. From west, odd tries northwest,
  // which is blocked, and then north. Even tries southwest, south and southeast, all blocked,
  // skips east as the reverse and ends at northeast.
  const Case cases[] = {
      {DI_WEST, true, DI_NORTH},
      {DI_WEST, false, DI_NORTHEAST},
      // North is the reverse: passed over on the way round.
      {DI_SOUTH, true, DI_NORTHEAST},
      {DI_SOUTH, false, DI_EAST},
  };
  LoadMap(Row({0, 0, 0}));
  const int32_t wander = DEH_FindAction("WANDER");
  ASSERT_GT(wander, 0);
  for (const Case& c : cases) {
    // Draws until the second extra draw has the wanted parity.
    for (;;) {
      // Looks two draws ahead and restores the index, so the action itself sees the same pair.
      // When the parity is wrong one draw is used up and the next overlapping pair is tried.
      const int32_t keep = extrndindex;
      P_ExtRandom();
      const bool odd = (P_ExtRandom() & 1) != 0;
      extrndindex = keep;
      if (odd == c.odd) break;
      P_ExtRandom();
    }
    // With a radius of 20 the centre at 21, 21 leaves one unit to the west and south walls, so a
    // step with any part towards either wall is blocked.
    mobj_t* mo = Grunt(21 * U, 21 * U);
    mo->movedir = c.olddir;
    // Starting from 0 means that the count of 5 to 20 found below was set by this action.
    mo->walkcount = 0;
    P_RunAction(wander, mo);
    EXPECT_EQ(mo->movedir, c.expected) << c.olddir << (c.odd ? " odd" : " even");
    EXPECT_GE(mo->walkcount, 5);
    EXPECT_LE(mo->walkcount, 20);
    // The tic after the removal lets the thinker list drop the old body before the next case
    // spawns one on the same spot.
    RemoveSelf(mo);
    Tic();
  }
}

TEST_F(Monsters, BrainAwakeTakesAtMost32Targets) {
  LoadMap(Row({0, 0, 0}));
  mobj_t* brain = Grunt(64 * U, 64 * U);
  // Exactly the limit: 32 targets at x = 100 to 224 in steps of 4. This call must succeed, and the
  // one after the 33rd target is added must fail.
  for (int32_t i = 0; i < 32; ++i) P_CreateMobj((100 + i * 4) * U, 128 * U, ONFLOORZ, MT_BOSSTARGET, nullptr);
  Sounds().clear();
  P_RunAction(DEH_FindAction("BRAINAWAKE"), brain);
  ASSERT_EQ(Sounds().size(), 1u);
  // The sound has no origin, so it does not come from the brain's place on the map.
  EXPECT_EQ(Sounds()[0].origin, nullptr);
  EXPECT_EQ(Sounds()[0].sound, S_GetSoundNumForName("bossit"));
  P_CreateMobj(300 * U, 128 * U, ONFLOORZ, MT_BOSSTARGET, nullptr);
  try {
    P_RunAction(DEH_FindAction("BRAINAWAKE"), brain);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    // The number in the text is the count already stored when the 33rd target turns up, hence 32
    // and not 33.
    EXPECT_EQ(e.Message(), "A_BrainAwake(): numbraintargets = 32 >= MAXBRAINTARGETS");
  }
}

TEST_F(Monsters, AMonsterFacingAwayWakesOnANoise) {
  LoadMap(Row({0, 0, 0}));
  mobj_t* player = Player(700 * U, 128 * U);
  // The player stands to the east and the grunt faces west, so ten tics of looking find nobody.
  // That makes the noise the only cause of the later waking.
  mobj_t* grunt = Grunt(64 * U, 128 * U, ANG180);
  const int32_t spawn = P_MobjStateNum(grunt);
  for (int32_t tic = 0; tic < 10; ++tic) Tic();
  EXPECT_EQ(P_MobjStateNum(grunt), spawn);
  EXPECT_EQ(grunt->target, nullptr);
  P_AlertSectors(player, player);
  // Three tics cover the 2-tic Look loop wherever it stood when the noise came.
  for (int32_t tic = 0; tic < 3; ++tic) Tic();
  EXPECT_EQ(P_MobjStateNum(grunt), SC_GetStateFromLabel(grunt_, "See"));
  EXPECT_EQ(grunt->target, player);
}

TEST_F(Monsters, NoisesStopAtTheSecondSoundBlockingLine) {
  struct Case {
    int16_t joinflags;
    int32_t traversed[3];  // rooms 0..2; the noise starts in room 2
  };
  // The value is 1 plus the number of sound-blocking lines passed, and 0 where the noise never
  // came. With blocking joins room 2 has 1, room 1 has 2, and the second blocking line keeps room
  // 0 at 0 with no sound target.
  const Case cases[] = {
      {0, {1, 1, 1}},
      {ML_SOUNDBLOCK, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    LoadMap(Row({0, 0, 0}, c.joinflags));
    mobj_t* player = Player(700 * U, 128 * U);
    P_AlertSectors(player, player);
    for (int32_t room = 0; room < 3; ++room) {
      // Takes the middle of each 256-unit room: x = 128, 384 and 640.
      const sector_t* sec = P_Renderer.R_PointInSubSector((room * 256 + 128) * U, 128 * U)->sector;
      EXPECT_EQ(sec->soundtraversed, c.traversed[room]) << c.joinflags << " room " << room;
      EXPECT_EQ(sec->soundtarget, c.traversed[room] != 0 ? player : nullptr) << c.joinflags << " room " << room;
    }
    P_ClearThinkerList();
    playeringame[0] = false;
  }
}

TEST_F(Monsters, NewChaseDirByTargetOffsetAndOldDirection) {
  struct Case {
    int32_t dx, dy;  // target offset in whole units
    int32_t olddir;
    int32_t expected;
  };
  // An offset of 10 units or less on an axis gives no direction on that axis. So 100, 100 gives
  // the diagonal northeast, while 5, 100 leaves only north.
  const Case cases[] = {
      {100, 100, DI_EAST, DI_NORTHEAST},
      {100, -100, DI_EAST, DI_SOUTHEAST},
      {-100, 100, DI_EAST, DI_NORTHWEST},
      {-100, -100, DI_NODIR, DI_SOUTHWEST},
      {5, 100, DI_EAST, DI_NORTH},
      {5, -100, DI_NODIR, DI_SOUTH},
      {100, 5, DI_NORTH, DI_EAST},
      {-100, -5, DI_NODIR, DI_WEST},
      // The diagonal is the reverse of the old direction: the straight
      // choices are taken instead.
      {100, 40, DI_SOUTHWEST, DI_EAST},
      {40, 100, DI_SOUTHWEST, DI_NORTH},
      // Within 10 units on both axes: the old direction is kept.
      {5, 5, DI_NORTH, DI_NORTH},
  };
  LoadMap(Row({0, 0, 0}));
  for (const Case& c : cases) {
    mobj_t* target = P_CreateMobj((384 + c.dx) * U, (128 + c.dy) * U, ONFLOORZ, mover_, nullptr);
    // The centre of the middle room leaves every direction open, so the choice follows from the
    // offsets, the old direction and the draw, not from walls.
    mobj_t* grunt = Grunt(384 * U, 128 * U);
    grunt->target = target;
    grunt->movedir = c.olddir;
    // The peek has to come before the call, which uses up this draw.
    const bool swapped = PeekRandom() > 200;
    P_NewChaseDir(grunt);
    int32_t expected = c.expected;
    // A draw above 200 swaps the two straight choices.
    if (swapped && (c.expected == DI_EAST || c.expected == DI_NORTH) && c.olddir == DI_SOUTHWEST)
      expected = c.expected == DI_EAST ? DI_NORTH : DI_EAST;
    EXPECT_EQ(grunt->movedir, expected) << c.dx << "," << c.dy << " old " << c.olddir;
    EXPECT_GE(grunt->walkcount, 0);
    EXPECT_LE(grunt->walkcount, 15);
    RemoveSelf(grunt);
    RemoveSelf(target);
  }
  // With both choices none and no old direction, the sweep by the draw.
  mobj_t* target = P_CreateMobj(384 * U, 128 * U, ONFLOORZ, mover_, nullptr);
  mobj_t* grunt = Grunt(384 * U, 128 * U);
  grunt->target = target;
  grunt->movedir = DI_NODIR;
  // Reads the two draws the call will make and rewinds. The target stands on the same spot, so
  // there is no straight choice, and the low bit of the second draw picks the end where the sweep
  // starts: east going up, southeast going down. Both are open, so the first one tried is kept.
  const int32_t keep = prndindex;
  P_Random();  // the swap draw
  const bool upward = (P_Random() & 1) != 0;
  prndindex = keep;
  P_NewChaseDir(grunt);
  EXPECT_EQ(grunt->movedir, upward ? DI_EAST : DI_SOUTHEAST);
}

TEST_F(Monsters, MeleeReachAndMissileRange) {
  LoadMap(Row({0, 0, 0}));
  mobj_t* player = Player(300 * U, 128 * U);
  const fixed_t reach = 44 * U + player->radius;
  // One fixed-point unit, 1/65536 of a map unit, inside the reach. The move below puts the grunt
  // exactly at the reach, which no longer counts: the test is strictly "less than".
  mobj_t* grunt = Grunt(300 * U - reach + 1, 128 * U);
  grunt->target = player;
  EXPECT_TRUE(P_InMeleeReach(grunt));
  P_MoveTo(grunt, 300 * U - reach, 128 * U);
  EXPECT_FALSE(P_InMeleeReach(grunt));
  // A monster just hit answers at once; one still reacting does not.
  grunt->flags |= MF_JUSTHIT;
  EXPECT_TRUE(P_WantsMissile(grunt));
  // The call uses up the flag, so a hit gives one sure answer and the checks that follow start
  // without it.
  EXPECT_EQ(grunt->flags & MF_JUSTHIT, 0u);
  grunt->reactiontime = 5;
  EXPECT_FALSE(P_WantsMissile(grunt));
  grunt->reactiontime = 0;
  // Near (d capped below the draw) against the draw.
  const int32_t draw = PeekRandom();
  // The grunt stands 44 units plus the player's radius away, so d is that radius less 20, held at
  // 0 from below. With d at 0 every draw passes.
  const int32_t d = std::max(0, (P_AproxDistance(player->x - grunt->x, 0) >> FRACBITS) - 64);
  EXPECT_EQ(P_WantsMissile(grunt), draw >= d);
  // No target: neither.
  grunt->target = nullptr;
  EXPECT_FALSE(P_InMeleeReach(grunt));
  EXPECT_FALSE(P_WantsMissile(grunt));
}

TEST_F(Monsters, AMonsterBlockedByADoorLineOpensItAndCountsTheStep) {
  // Two rooms 256 units wide joined by a door sector 16 units wide whose ceiling lies on its
  // floor. Each line runs so that its first sector is on its right: v2 to v3 goes south, which
  // puts room a to the west.
  TMapWriter m;
  const int32_t a = m.Sector(0, 256);
  const int32_t door = m.Sector(0, 0);
  const int32_t b = m.Sector(0, 256);
  const int32_t v0 = m.Vertex(0, 0), v1 = m.Vertex(0, 256), v2 = m.Vertex(256, 256), v3 = m.Vertex(256, 0);
  const int32_t v4 = m.Vertex(272, 256), v5 = m.Vertex(272, 0), v6 = m.Vertex(528, 256), v7 = m.Vertex(528, 0);
  m.Wall(v0, v1, a);
  m.Wall(v1, v2, a);
  m.Wall(v3, v0, a);
  const int32_t doorline = m.TwoSided(v2, v3, a, door, 1);
  m.Wall(v2, v4, door);
  m.Wall(v5, v3, door);
  m.TwoSided(v5, v4, b, door, 1);
  m.Wall(v4, v6, b);
  m.Wall(v6, v7, b);
  m.Wall(v7, v5, b);
  LoadMap(m);
  // With radius 20 the front edge is at 250, so a step of 8 would reach 258 and cross the door
  // line at 256.
  mobj_t* grunt = Grunt(230 * U, 128 * U);
  grunt->movedir = DI_EAST;
  // P_Move reports success although the grunt has not moved, because opening the door counts as
  // the step. The direction is cleared, so the monster has to choose a new one.
  EXPECT_TRUE(P_Move(grunt));
  EXPECT_EQ(grunt->movedir, DI_NODIR);
  EXPECT_EQ(grunt->x, 230 * U);
  EXPECT_NE(lines[doorline].backsector->ceilingdata, nullptr);
  for (int32_t tic = 0; tic < 40; ++tic) Tic();
  // Past 56 units the opening is higher than the grunt.
  EXPECT_GT(lines[doorline].backsector->ceilingheight, 56 * U);
}

TEST_F(Monsters, FriendsHuntMonstersAndOnlyZombiesFightTheirOwnKind) {
  LoadMap(Row({0, 0, 0}));
  Player(128 * U, 200 * U);
  // A friend with a monster in view takes the monster.
  // (Of another species: a friend of the same one is passed over too.)
  mobj_t* grunt = P_CreateMobj(600 * U, 128 * U, ONFLOORZ, MT_TROOP, nullptr);
  mobj_t* ally = Grunt(200 * U, 128 * U);
  ally->flags2_ex |= MF2_EX_FRIEND;
  // The draw below 16 that passes over a candidate.
  while (PeekRandom() < 16) P_Random();
  EXPECT_TRUE(P_FindTarget(ally, false));
  EXPECT_EQ(ally->target, grunt);
  RemoveSelf(grunt);
  Tic();
  // No monster left: the player only on a draw below 200.
  ally->target = nullptr;
  // With no monster left the first draw decides. It is read ahead so that both outcomes can be
  // checked: 199 takes the player, 200 leaves the target empty.
  const int32_t draw = PeekRandom();
  EXPECT_EQ(P_FindTarget(ally, false), draw < 200);
  EXPECT_EQ(ally->target, draw < 200 ? players[0].mo : nullptr);
  RemoveSelf(ally);
  Tic();

  struct Case {
    int32_t type;
    bool fights;
  };
  const Case cases[] = {{MT_POSSESSED, true}, {MT_SHOTGUY, true}, {MT_CHAINGUY, true},
                        {MT_TROOP, false},    {MT_SERGEANT, false}, {MT_BRUISER, false}};
  for (const Case& c : cases) {
    mobj_t* one = P_CreateMobj(300 * U, 128 * U, ONFLOORZ, c.type, nullptr);
    mobj_t* two = P_CreateMobj(500 * U, 128 * U, ONFLOORZ, c.type, nullptr);
    bool hit = false;
    // One try may pass over the candidate on a low draw, so a kind that fights gets up to ten. A
    // kind that does not fight must miss all ten.
    for (int32_t i = 0; i < 10 && !hit; ++i) hit = P_FindMonsterTarget(one);
    EXPECT_EQ(hit, c.fights) << Info_GetBuiltInMobjTypeName(c.type);
    if (c.fights) {
      EXPECT_EQ(one->target, two);
    }
    RemoveSelf(one);
    RemoveSelf(two);
    Tic();
  }
}

TEST_F(Monsters, BossDeathByEpisodeAndMap) {
  struct Case {
    int32_t episode, map, type;
    bool exits;
  };
  // Rows that exit need the right episode, map and type together. The other rows change one of
  // them, such as a Cyborg on map 7 of episode 2 instead of map 8.
  const Case cases[] = {
      {2, 8, MT_CYBORG, true},  {2, 8, MT_SPIDER, false}, {2, 7, MT_CYBORG, false},
      {3, 8, MT_SPIDER, true},  {4, 3, MT_TROOP, true},   {4, 8, MT_CYBORG, false},
      {5, 8, MT_TROOP, true},   {5, 7, MT_TROOP, false},  {1, 8, MT_CYBORG, false},
  };
  LoadMap(Row({0, 0, 0}));
  Player(128 * U, 128 * U);
  for (const Case& c : cases) {
    gameepisode = c.episode;
    gamemap = c.map;
    // A_BossDeath reports only through this global, so it is cleared before each call; otherwise
    // an exit from the call before would count again.
    gameaction = 0;
    mobj_t* boss = P_CreateMobj(600 * U, 128 * U, ONFLOORZ, c.type, nullptr);
    boss->health = 0;
    A_BossDeath(boss);
    EXPECT_EQ(gameaction != 0, c.exits) << c.episode << " " << c.map << " " << c.type;
    // Another of its type alive keeps the level going.
    gameaction = 0;
    mobj_t* other = P_CreateMobj(400 * U, 128 * U, ONFLOORZ, c.type, nullptr);
    A_BossDeath(boss);
    EXPECT_EQ(gameaction, 0);
    RemoveSelf(boss);
    RemoveSelf(other);
    Tic();
  }
  // A dead player: nothing.
  gameepisode = 2;
  gamemap = 8;
  players[0].health = 0;
  mobj_t* boss = P_CreateMobj(600 * U, 128 * U, ONFLOORZ, MT_CYBORG, nullptr);
  boss->health = 0;
  A_BossDeath(boss);
  EXPECT_EQ(gameaction, 0);
}

}  // namespace

}  // namespace quarn
