/*
 * Tests one player's per-tic think, with the moves, view height, ladder climb and teleport calls
 * around it, on a bare object with no map loaded. A fixture ties a fresh player in slot 0 to a new
 * object, and each test sets the fields it needs, runs a tic through Think or calls one function
 * directly, then reads back the player, the object or a recorded call list. Much of the state is
 * global (onground, the compatibility flag, the service tables), so the fixture must reset it
 * between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mobj_fixture.h"
#include "opengl/r_main.h"
#include "play/p_user.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

constexpr fixed_t U = FRACUNIT;

class PlayerThink : public test::TMobjTest {
 protected:
  // The player must be reborn before the object is made, since the object copies its health. The
  // link is then set both ways, mo_->player and players[0].mo, because the think starts from the
  // player while P_LadderClimb starts from the object. R_PointToAngle2 goes into the service table
  // so that the code under test and the expected angles use the same function.
  void SetUp() override {
    test::TMobjTest::SetUp();
    P_Renderer.R_PointToAngle2 = R_PointToAngle2;
    demoversion = 0;
    onground = true;
    G_PlayerReborn(0);
    playeringame[0] = true;
    mo_ = P_CreateMobj(0, 0, ONFLOORZ, MT_PLAYER, nullptr);
    mo_->player = &players[0];
    mo_->health = players[0].health;
    players[0].mo = mo_;
    p_ = &players[0];
    // The view tests count on this standing height of 10 units.
    p_->eyeheight = 10 * U;
    Calls().clear();
  }
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  TServiceScope<p_raceservices_t> p_race_{P_Race};
  // Some tests end with these globals changed: the looking test leaves compatibility mode on, for
  // example, and would spoil the next test without this reset.
  void TearDown() override {
    onground = false;
    demoplayback = false;
    demoversion = 0;
    forcecompatibilitymode = false;
    test::TMobjTest::TearDown();
  }
  // The service entries are set to lambdas that capture nothing, so they can't reach the fixture
  // object. A static list gives them a place to record, and because it outlives a test, SetUp
  // clears it.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  void Think(const ticcmd_t& cmd = ticcmd_t()) {
    p_->ticcmd = cmd;
    P_PlayerThink(p_);
  }
  // Packs a signed look step into the low four bits, so -8 goes out as 8 and -3 as 13. The think
  // turns it back into the signed value, which the test finds in lastlookturn.
  static ticcmd_t Look(int32_t t) {
    ticcmd_t c;
    c.lookleftright = static_cast<uint8_t>(t & 15);
    return c;
  }

  mobj_t* mo_ = nullptr;
  player_t* p_ = nullptr;
};

TEST_F(PlayerThink, SoundsFirstThenTheCarInPlaceOfWalking) {
  P_Race.QB_UpdatePlayerSounds = [](player_t*) { Calls().push_back("sounds"); };
  P_Race.QB_PlayerCarThink = [](mobj_t*) { Calls().push_back("car"); };
  Think();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sounds", "car"}));
  // A teleported player waits: the reaction time counts down instead.
  Calls().clear();
  // Two tics use up the reaction time (2, 1, 0), so the car runs on the third.
  mo_->reactiontime = 2;
  Think();
  Think();
  Think();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sounds", "sounds", "sounds", "car"}));
  // A dead player's car is not driven; without an object only the sounds.
  Calls().clear();
  p_->playerstate = PST_DEAD;
  Think();
  p_->mo = nullptr;
  Think();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sounds", "sounds"}));
}

TEST_F(PlayerThink, LookingAroundStepsClampsAndCentres) {
  struct Step {
    int32_t t;
    int32_t want;
  };
  // Seven to the left for five tics, then -8 (centering) until 0.
  const Step steps[] = {{7, 14},  {7, 28},  {7, 42},  {7, 56},  {7, 63},  {-8, 57}, {0, 51}, {0, 45},
                        {0, 39},  {0, 33},  {0, 27},  {0, 21},  {0, 15},  {0, 9},   {0, 0},  {0, 0},
                        {-3, -6}, {-7, -20}, {0, -14}, {0, 0},  {0, 0},   {2, 4},   {0, 0}};
  // A look step moves the angle by twice its value, up to 63: 56 + 14 would be 70. The way back
  // goes by 6 a tic and ends at 0 once little is left, so 15 goes to 9 but 9 goes straight to 0. A
  // zero command also leads back, as -20, -14, 0 shows.
  int32_t tic = 0;
  for (const Step& s : steps) {
    Think(Look(s.t));
    EXPECT_EQ(p_->lookangle, s.want) << "tic " << tic;
    // The whole degree count sits in the top byte of the angle, so -6 becomes 0xFA000000.
    EXPECT_EQ(mo_->lookoffset, static_cast<angle_t>(s.want) << 24) << "tic " << tic;
    EXPECT_EQ(p_->lastlookturn, s.t);
    ++tic;
  }
  // Compatibility mode knows no looking around.
  Think(Look(5));
  forcecompatibilitymode = true;
  Think(Look(5));
  EXPECT_EQ(p_->lookangle, 0);
}

TEST_F(PlayerThink, JumpingNeedsTheGroundOrTheCheat) {
  struct Case {
    bool ground;
    int32_t cheats;
    uint8_t jump;
    fixed_t momz;
  };
  const Case cases[] = {{true, 0, 2, 8 * U}, {true, 0, 1, 0}, {false, 0, 2, 0}, {false, CF_LOWGRAVITY, 2, 8 * U}};
  for (const Case& c : cases) {
    onground = c.ground;
    p_->cheats = c.cheats;
    mo_->momz = 0;
    ticcmd_t cmd;
    cmd.jump = c.jump;
    p_->ticcmd = cmd;
    // Called directly, so the onground value set above is the one the jump sees. Only jump value 2
    // lifts the player here; 1 does nothing.
    P_MovePlayer(p_);
    EXPECT_EQ(mo_->momz, c.momz) << c.ground << " " << c.cheats << " " << int(c.jump);
  }
}

TEST_F(PlayerThink, FacingAPointTurnsOverItsTics) {
  mobj_t* mark = Spawn("Clip", 0, 100 * U);
  mo_->angle = 0;
  P_SetPlayerFacePoint(p_, mark, 4);
  ticcmd_t cmd;
  cmd.angleturn = 500;
  const angle_t goal = R_PointToAngle2(0, 0, 0, 100 * U);
  std::vector<angle_t> seen;
  for (int32_t i = 0; i < 5; i++) {
    Think(cmd);
    seen.push_back(mo_->angle);
    // While the forced turn runs, the command's own turn is wiped. The fifth tic leaves the 500 in
    // place.
    EXPECT_EQ(p_->ticcmd.angleturn, i < 4 ? 0 : 500);
  }
  EXPECT_EQ(seen[0], goal / 4);
  // The per-tic share is an integer division, so a few angle units of rounding are allowed.
  EXPECT_NEAR(static_cast<double>(seen[3]), static_cast<double>(goal), 4.0);
  EXPECT_EQ(seen[4], seen[3]);
  EXPECT_EQ(p_->facetics, 0);
  // The other way round takes the shorter turn.
  mo_->angle = ANG90;
  p_->facex = 100 * U;
  p_->facey = 0;
  p_->facetics = 1;
  // With one tic left the whole difference is turned in a single call.
  P_FaceTick(p_);
  EXPECT_EQ(mo_->angle, R_PointToAngle2(0, 0, 100 * U, 0));
}

TEST_F(PlayerThink, TheDeathViewSinksAndTurnsToTheKiller) {
  mobj_t* killer = Spawn("Clip", 0, 100 * U);
  p_->playerstate = PST_DEAD;
  p_->hurtby = killer;
  p_->deathviewx = 0;
  p_->deathviewy = 100 * U;
  p_->hurtcount = 10;
  mo_->angle = 0;
  onground = false;
  const angle_t goal = R_PointToAngle2(0, 0, 0, 100 * U);
  int32_t tics = 0;
  while (mo_->angle != goal && tics < 40) {
    Think();
    ++tics;
    // Each step is 0x38E38E3, an eighteenth of 90 degrees rounded down. Eighteen of them end just
    // short of the goal, so a nineteenth tic has to set the exact angle.
    if (mo_->angle != goal) {
      EXPECT_EQ(mo_->angle, static_cast<angle_t>(tics) * 0x38E38E3u);
    }
  }
  EXPECT_EQ(tics, 19) << "90 degrees: 18 steps of about 5, then the snap";
  EXPECT_TRUE(onground) << "the death think takes the ground from the object";
  EXPECT_EQ(p_->hurtcount, 9) << "the red fades once the view looks at the killer";
  EXPECT_EQ(p_->eyeheight, 6 * U);
  EXPECT_EQ(p_->lookdir, 15) << "rises while the eyes still sink (four tics)";
  EXPECT_EQ(p_->lookdirfine, 15 * 16);
  EXPECT_EQ(p_->playerstate, PST_DEAD);
  ticcmd_t use;
  use.buttons = 2;
  Think(use);
  EXPECT_EQ(p_->playerstate, PST_REBORN);
}

TEST_F(PlayerThink, PowersCountersAndTheViewColourMap) {
  struct Case {
    int32_t invul, infra;
    int32_t colormap;
  };
  // The counts are taken after this tic's step down.
  const Case cases[] = {{200, 0, 32}, {120, 0, 0}, {121, 0, 32}, {0, 300, 1}, {0, 120, 0}, {0, 121, 1},
                        {120, 300, 0}, {0, 0, 0}};
  // The colour map is steady while the stepped-down count is at least 120: 121 becomes 120 and
  // shows, 120 becomes 119 and does not. Invulnerability goes first even when its own map is off,
  // so {120, 300} gives 0 although infrared still has 299 tics.
  for (const Case& c : cases) {
    p_->powers[pw_invulnerability] = c.invul;
    p_->powers[pw_infrared] = c.infra;
    Think();
    EXPECT_EQ(p_->viewcolormap, c.colormap) << c.invul << " " << c.infra;
  }
  // Strength counts up while the other powers count down. Invisibility starts at 2 so that the
  // shadow flag can be seen to survive the first tic and go with the second.
  p_->powers[pw_strength] = 1;
  p_->powers[pw_invisibility] = 2;
  p_->powers[pw_ironfeet] = 5;
  mo_->flags |= MF_SHADOW;
  p_->hurtcount = 3;
  p_->pickupcount = 1;
  p_->hurtshake = 1;
  p_->viewfx1 = 15 * U;
  // Less than one tic's step of a whole unit, so it must stop at 0 and not go negative.
  p_->viewfx2 = U / 2;
  Think();
  EXPECT_EQ(p_->powers[pw_strength], 2);
  EXPECT_EQ(p_->powers[pw_invisibility], 1);
  EXPECT_NE(mo_->flags & MF_SHADOW, 0u);
  Think();
  EXPECT_EQ(p_->powers[pw_invisibility], 0);
  EXPECT_EQ(mo_->flags & MF_SHADOW, 0u);
  EXPECT_EQ(p_->powers[pw_ironfeet], 3);
  EXPECT_EQ(p_->hurtcount, 1);
  EXPECT_EQ(p_->pickupcount, 0);
  EXPECT_EQ(p_->hurtshake, 0);
  EXPECT_EQ(p_->viewfx1, 13 * U);
  EXPECT_EQ(p_->viewfx2, 0);
}

TEST_F(PlayerThink, WeaponChangesFistChainsawAndSpecialCommands) {
  struct Case {
    const char* name;
    int32_t ready;
    bool saw, berserk, compat;
    // Bit 4 asks for a weapon change and the weapon number sits from bit 3 up, so a bare 4 asks
    // for weapon 0, the fist. Bit 0x80 marks a special command, whose other bits must not be read
    // as a weapon.
    uint8_t buttons;
    int32_t want;
  };
  const Case cases[] = {
      {"the shotgun", wp_pistol, false, false, false, 4 | (wp_shotgun << 3), wp_shotgun},
      {"a weapon not owned", wp_pistol, false, false, false, 4 | (wp_plasma << 3), wp_nochange},
      {"the ready weapon", wp_shotgun, false, false, false, 4 | (wp_shotgun << 3), wp_nochange},
      {"the fist means the chainsaw", wp_pistol, true, false, false, 4, wp_chainsaw},
      {"berserk with the saw ready keeps the fist", wp_chainsaw, true, true, false, 4, wp_fist},
      {"the saw ready keeps the fist", wp_chainsaw, true, false, false, 4, wp_fist},
      {"compatibility mode swaps back to the saw", wp_chainsaw, true, false, true, 4, wp_nochange},
      {"a special command is no change", wp_pistol, false, false, false, 0x80 | 4 | (wp_shotgun << 3), wp_nochange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p_->weapon = static_cast<uint8_t>(c.ready);
    // The player is shared by all rows, so every input is set again; a change left pending by one
    // row would otherwise show up in the next.
    p_->nextweapon = wp_nochange;
    p_->weapons[wp_shotgun] = 1;
    p_->weapons[wp_chainsaw] = c.saw ? 1 : 0;
    p_->powers[pw_strength] = c.berserk ? 1 : 0;
    forcecompatibilitymode = c.compat;
    ticcmd_t cmd;
    cmd.buttons = c.buttons;
    Think(cmd);
    EXPECT_EQ(p_->nextweapon, c.want);
    if ((c.buttons & 0x80) != 0) {
      EXPECT_EQ(p_->ticcmd.buttons, 0);
    }
  }
  forcecompatibilitymode = false;
  // An attack just made pushes the command forward.
  mo_->flags |= MF_JUSTATTACKED;
  // The forced lunge replaces the whole move: the side step and turn given here must be dropped,
  // and the flag is cleared so that it lasts one tic.
  ticcmd_t cmd;
  cmd.angleturn = 300;
  cmd.sidemove = 20;
  Think(cmd);
  EXPECT_EQ(p_->ticcmd.forwardmove, 100);
  EXPECT_EQ(p_->ticcmd.sidemove, 0);
  EXPECT_EQ(p_->ticcmd.angleturn, 0);
  EXPECT_EQ(mo_->flags & MF_JUSTATTACKED, 0u);
  // The use button is held from its first tic.
  cmd = ticcmd_t();
  cmd.buttons = 2;
  Think(cmd);
  EXPECT_EQ(p_->useheld, 1);
  Think();
  EXPECT_EQ(p_->useheld, 0);
  // The no-clipping cheat is the object's flag.
  p_->cheats = CF_NOCLIP;
  Think();
  EXPECT_NE(mo_->flags & MF_NOCLIP, 0u);
  p_->cheats = 0;
  Think();
  EXPECT_EQ(mo_->flags & MF_NOCLIP, 0u);
}

TEST_F(PlayerThink, TheViewHeightRecoversAndStaysUnderTheCeiling) {
  mo_->z = 0;
  mo_->floorz = 0;
  mo_->ceilingz = 256 * U;
  p_->eyeheight = 4 * U;
  p_->eyedelta = 0;
  std::vector<fixed_t> heights;
  for (int32_t i = 0; i < 12; i++) {
    P_CalcHeight(p_);
    heights.push_back(p_->eyeheight);
    EXPECT_EQ(p_->eyez, p_->eyeheight) << "no bob without momentum";
  }
  EXPECT_EQ(heights[0], 5 * U) << "held at half the height";
  for (size_t i = 1; i < heights.size(); i++) EXPECT_GE(heights[i], heights[i - 1]);
  EXPECT_EQ(heights.back(), 10 * U);
  EXPECT_EQ(p_->eyedelta, 0);

  // In the air, or with the no-momentum cheat, the eyes are 10 up.
  onground = false;
  mo_->z = 100 * U;
  P_CalcHeight(p_);
  EXPECT_EQ(p_->eyez, 110 * U);
  // The eyes stay 4 units below the ceiling: 108 - 4 = 104, not the 110 they would reach.
  mo_->ceilingz = 108 * U;
  P_CalcHeight(p_);
  EXPECT_EQ(p_->eyez, 104 * U);
  onground = true;
  P_CalcHeightOld(p_);
  EXPECT_EQ(p_->eyez, 104 * U);
  EXPECT_EQ(p_->lasteyez, 104 * U) << "the old form takes the last height first";

  // On a slope the view follows in steps, never turning back within a tic,
  // and never under the floor.
  mo_->ceilingz = 256 * U;
  mo_->floorz = 0;
  mo_->z = 40 * U;
  p_->eyez = 10 * U;
  p_->lasteyez = 10 * U;
  // The weight of the last view height against the new one, 3 to 1. P_CalcHeight does not count it
  // down, so the same weight holds for the calls below.
  p_->slopetics = 3;
  P_CalcHeight(p_);
  EXPECT_EQ(p_->eyez, 20 * U);  // (3 x 10 + 50) / 4
  mo_->z = 0;
  P_CalcHeight(p_);
  EXPECT_EQ(p_->eyez, 20 * U) << "the view rose last tic: it does not sink now";
  P_CalcHeight(p_);
  EXPECT_EQ(p_->eyez, 17 * U + U / 2);  // (3 x 20 + 10) / 4
  // The eyes also keep 4 units above the floor: 19 + 4 = 23.
  mo_->floorz = 19 * U;
  P_CalcHeight(p_);
  EXPECT_EQ(p_->eyez, 23 * U);
  p_->slopetics = 0;
  mo_->floorz = 0;

  // Momentum bobs the view.
  mo_->momx = 4 * U;
  // Fixes the phase of the bob: the sine index is 409 x 5 = 2045.
  leveltime = 5;
  P_CalcHeight(p_);
  EXPECT_EQ(p_->bob, 4 * U);
  EXPECT_EQ(p_->bobofs, FixedMulInt(2 * U, FineSineTable[(409 * 5) & FINEMASK]));
  EXPECT_EQ(p_->eyez, mo_->z + p_->eyeheight + p_->bobofs);
}

TEST_F(PlayerThink, LadderClimbsBetweenOneAndAHalfAndFour) {
  // A hand-made line stands in for the map: sector 0 is the ladder's foot and sector 1, with its
  // floor at 64, is the top. At z = 64 the player has arrived and the climb ends.
  line_t side = {};
  side.frontsector = &sectors[0];
  side.backsector = &sectors[1];
  line_t* list[1] = {&side};
  sectors[0].lines = list;
  sectors[0].linecount = 1;
  sectors[1].floorheight = 64 * U;
  mo_->z = 0;
  struct Case {
    const char* name;
    int32_t flags2;
    fixed_t z;
    int8_t forward;
    fixed_t speed;
    bool climbs;
    fixed_t momz;
  };
  const Case cases[] = {
      {"slow push", 1, 0, 50, U / 2, true, U * 3 / 2},
      {"fast push", 1, 0, 50, 10 * U, true, 4 * U},
      {"in between", 1, 0, 50, 3 * U, true, 3 * U},
      {"at the top", 1, 64 * U, 50, 3 * U, false, 0},
      {"backwards", 1, 0, -50, 3 * U, false, 0},
      {"no ladder", 0, 0, 50, 3 * U, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sectors[0].renderflags2 = c.flags2;
    mo_->z = c.z;
    // The climb speed comes from the horizontal momentum, held between 1.5 and 4 units: 0.5 gives
    // 1.5, 10 gives 4 and 3 stays 3.
    mo_->momx = c.speed;
    mo_->momz = 0;
    p_->jumptics = 0;
    p_->ticcmd.forwardmove = c.forward;
    EXPECT_EQ(P_LadderClimb(mo_), c.climbs);
    EXPECT_EQ(mo_->momz, c.momz);
    EXPECT_EQ(p_->jumptics, c.climbs ? 5 : 0);
  }
  mobj_t* thing = Spawn("Clip");
  EXPECT_FALSE(P_LadderClimb(thing)) << "only players climb";
  // The line and its list live on this function's stack, so the sector must let go of them before
  // the test returns.
  sectors[0].lines = nullptr;
  sectors[0].linecount = 0;
}

TEST_F(PlayerThink, TeleportersRefuseMissilesTheBackSideAndNoTeleport) {
  // The second argument of the teleport calls is the side crossed from; 1 is the back.
  line_t line = {};
  line.tag = 5;
  mobj_t* shot = Spawn("Clip");
  shot->flags |= MF_MISSILE;
  EXPECT_EQ(EV_Teleport(&line, 0, shot), 0);
  EXPECT_EQ(EV_SilentTeleport(&line, 0, shot), 0);
  EXPECT_EQ(EV_SilentLineTeleport(&line, 0, shot, false), 0);
  EXPECT_EQ(EV_Teleport(&line, 1, mo_), 0);
  EXPECT_EQ(EV_SilentTeleport(&line, 1, mo_), 0);
  EXPECT_EQ(EV_SilentLineTeleport(&line, 1, mo_, true), 0);
  mo_->flags2_ex |= MF2_EX_NOTELEPORT;
  EXPECT_EQ(EV_Teleport(&line, 0, mo_), 0);
  // No sector carries the tag: nothing moves.
  mo_->flags2_ex &= ~MF2_EX_NOTELEPORT;
  EXPECT_EQ(EV_Teleport(&line, 0, mo_), 0);
  EXPECT_EQ(mo_->x, 0);
  EXPECT_EQ(mo_->reactiontime, 0);
}

}  // namespace

}  // namespace quarn
