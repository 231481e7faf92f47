// The player on a loaded map: teleport lines crossed by walking, the
// silent teleport's turn, and the sector effects the player's think
// applies every tic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "p_map_fixture.h"
#include "play/p_spec.h"
#include "play/p_user.h"
#include "play/p_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

using test::Row;
using test::TMapWriter;
using test::U;

constexpr int32_t SFX_TELEPT = 35;
// The join of the first two rooms of a row, crossed eastward from its
// front side.
constexpr int32_t kJoin = 3;

class PlayerOnMap : public test::MapMovement {
 protected:
  void SetUp() override {
    test::MapMovement::SetUp();
    currentskill = sk_medium;
  }
  TServiceScope<p_raceservices_t> p_race_{P_Race};
  void TearDown() override {
    playeringame[0] = false;
    test::MapMovement::TearDown();
  }
  mobj_t* Player(fixed_t x, fixed_t y, angle_t angle = 0) {
    mobj_t* mo = SpawnPlayer(x, y, angle);
    players[0].health = mo->health = 100;
    players[0].playerstate = PST_LIVE;
    return mo;
  }
  // One play tic: the player's think, then the thinkers.
  static void PlayTic() {
    P_PlayerThink(&players[0]);
    Tic();
  }
  // Two rooms with a teleport line between them leading to a destination
  // in the second room (tag 1), whose floor is 16.
  static TMapWriter Teleporter(int32_t special) {
    TMapWriter m = Row({0, 16});
    m.lines[kJoin].special = special;
    m.lines[kJoin].tag = 1;
    m.sectors[1].tag = 1;
    return m;
  }
  int32_t SoundCount(int32_t sound) {
    int32_t n = 0;
    for (const sound_t& s : Sounds()) n += s.sound == sound ? 1 : 0;
    return n;
  }
  static int32_t& CarThinks() {
    static int32_t n = 0;
    return n;
  }
  TSavedValue<uint8_t> saved_skill_{currentskill};
};

TEST_F(PlayerOnMap, WalkingOverATeleportLineArrivesAtTheDestinationFrozenForEighteenTics) {
  struct Case {
    int32_t special;
    bool player;
    int32_t specialafter;
  };
  const Case cases[] = {{39, true, 0}, {97, true, 97}, {97, false, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    SCOPED_TRACE(c.player);
    LoadMap(Teleporter(c.special));
    Sounds().clear();
    mobj_t* dest = P_CreateMobj(400 * U, 64 * U, ONFLOORZ, MT_TELEPORTMAN, nullptr);
    ASSERT_NE(dest, nullptr);
    dest->angle = ANG90;
    mobj_t* mo = c.player ? Player(220 * U, 128 * U) : Spawn(220 * U, 128 * U);
    const int32_t reaction = mo->reactiontime;
    if (c.player) players[0].lookdir = 20;
    const int32_t fogs = CountType(MT_TFOG);
    int32_t t = 0;
    for (; t < 20 && mo->x < 256 * U; t++) {
      mo->momx = 8 * U;
      if (c.player) PlayTic();
      else Tic();
    }
    ASSERT_LT(t, 20);
    EXPECT_EQ(mo->x, 400 * U);
    EXPECT_EQ(mo->y, 64 * U);
    EXPECT_EQ(mo->z, 16 * U);
    EXPECT_EQ(mo->angle, ANG90);
    EXPECT_EQ(mo->momx, 0);
    EXPECT_EQ(mo->momy, 0);
    EXPECT_EQ(lines[kJoin].special, c.specialafter);
    // A flash with its sound where it left and one in front of the
    // destination.
    EXPECT_EQ(CountType(MT_TFOG), fogs + 2);
    EXPECT_EQ(SoundCount(SFX_TELEPT), 2);
    if (!c.player) {
      EXPECT_EQ(mo->reactiontime, reaction);
      P_ClearThinkerList();
      continue;
    }
    EXPECT_EQ(mo->reactiontime, 18);
    EXPECT_EQ(players[0].lookdir, 0);
    // Frozen: the think does not drive the car for 18 tics, then it does.
    CarThinks() = 0;
    P_Race.QB_PlayerCarThink = [](mobj_t*) { ++CarThinks(); };
    for (int32_t f = 0; f < 18; f++) PlayTic();
    EXPECT_EQ(CarThinks(), 0);
    EXPECT_EQ(mo->reactiontime, 0);
    PlayTic();
    EXPECT_EQ(CarThinks(), 1);
    P_Race.QB_PlayerCarThink = DefaultServices<p_raceservices_t>().QB_PlayerCarThink;
    P_ClearThinkerList();
    playeringame[0] = false;
    players[0] = player_t();
  }
}

TEST_F(PlayerOnMap, TheSilentTeleportTurnsByTheLineAndKeepsTheHeightAboveTheFloor) {
  LoadMap(Teleporter(0));
  mobj_t* dest = P_CreateMobj(400 * U, 64 * U, ONFLOORZ, MT_TELEPORTMAN, nullptr);
  dest->angle = ANG90;
  mobj_t* mo = Spawn(200 * U, 128 * U, MF_NOGRAVITY, 20 * U);
  mo->momx = 8 * U;
  const int32_t fogs = CountType(MT_TFOG);
  Sounds().clear();
  // The line runs south (a three-quarter turn); the turn is that minus the
  // destination's angle plus a quarter: three quarters.
  ASSERT_EQ(EV_SilentTeleport(&lines[kJoin], 0, mo), 1);
  EXPECT_EQ(mo->x, 400 * U);
  EXPECT_EQ(mo->y, 64 * U);
  EXPECT_EQ(mo->z, 36 * U);
  EXPECT_EQ(mo->angle, ANG270);
  EXPECT_LE(std::abs(mo->momx), U / 64);
  EXPECT_NEAR(mo->momy, -8 * U, U / 64);
  EXPECT_EQ(CountType(MT_TFOG), fogs);
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(PlayerOnMap, TheThinkHurtsOnDamagingFloorsEvery32TicsAndCountsASecretOnce) {
  struct Case {
    int16_t special;
    bool suit;
    int32_t health;   // after 70 tics
    int32_t secrets;
    int16_t specialafter;
  };
  const Case cases[] = {
      {5, false, 100 - 3 * 10, 0, 5},
      {7, false, 100 - 3 * 5, 0, 7},
      {5, true, 100, 0, 5},
      {9, false, 100, 1, 0},
      // The generalised form: damage 10 and a secret; the damage stays.
      {0x80 | (2 << 5), false, 100 - 3 * 10, 1, 2 << 5},
      {1 << 5, false, 100 - 3 * 5, 0, 1 << 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    TMapWriter m = Row({0, 0});
    m.sectors[0].special = c.special;
    LoadMap(m);
    mobj_t* mo = Player(128 * U, 128 * U);
    if (c.suit) players[0].powers[pw_ironfeet] = 10000;
    std::vector<int32_t> hurt;
    for (int32_t t = 0; t < 70; t++) {
      const int32_t before = players[0].health;
      PlayTic();
      if (players[0].health != before) hurt.push_back(t);
    }
    EXPECT_EQ(players[0].health, c.health);
    EXPECT_EQ(mo->health, c.health);
    EXPECT_EQ(players[0].secrets, c.secrets);
    EXPECT_EQ(sectors[0].special, c.specialafter);
    if (c.health != 100) {
      EXPECT_EQ(hurt, (std::vector<int32_t>{0, 32, 64}));
    }
    P_ClearThinkerList();
    playeringame[0] = false;
    players[0] = player_t();
  }

  // Off the floor, nothing happens.
  TMapWriter m = Row({0, 0});
  m.sectors[0].special = 9;
  LoadMap(m);
  mobj_t* mo = Player(128 * U, 128 * U);
  mo->flags |= MF_NOGRAVITY;
  mo->z = 8 * U;
  for (int32_t t = 0; t < 5; t++) PlayTic();
  EXPECT_EQ(players[0].secrets, 0);
  EXPECT_EQ(sectors[0].special, 9);
}

}  // namespace

}  // namespace quarn
