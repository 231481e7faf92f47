// Weapon sprites on a fixture map: raising and lowering, holding attack in
// the ready state, patched ready states leading into the attacks, the
// ammunition of each weapon and the switch when it runs out, the saw's turn
// and the BFG spray.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/m_defs.h"
#include "p_map_fixture.h"
#include "play/p_pspr.h"

namespace quarn {

namespace {

using test::Row;
using test::U;

// Damage is read as 10000 minus health, so a target must outlive what a test does to it: the
// heaviest, forty rays of at most 120, comes to 4800. The spawn state's -1 tics keep it from ever
// changing by itself.
constexpr const char* kTargets =
    "ACTOR Dummy 3130\n"
    "{\n"
    "  Health 10000\n"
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
    "}\n";

constexpr uint8_t kAttack = 1;

class Weapons : public test::MapMovement {
 protected:
  // Dummy's type number can be looked up only after the lump is parsed, and a failed lookup ends
  // the set-up. Skill, net play and deathmatch are globals that other tests write to, so they are
  // given fixed values here.
  void SetUp() override {
    test::MapMovement::SetUp();
    SC_ParseActordefLump(kTargets);
    dummy_ = Info_GetMobjNumForName("Dummy");
    ASSERT_GE(dummy_, 0);
    currentskill = sk_medium;
    netgame = false;
    deathmatch = 0;
    zaxisshift = false;
    LoadMap(Row({0, 0, 0}));
  }
  // players is global and its record points to a map object, so it is blanked before the base
  // fixture is taken down and no later test meets a player with an old object.
  void TearDown() override {
    playeringame[0] = false;
    players[0] = player_t();
    test::MapMovement::TearDown();
  }
  // The player at (x, y) holding the weapon, already raised.
  player_t* Armed(int32_t weapon, fixed_t x = 64 * U, fixed_t y = 128 * U, angle_t angle = 0) {
    // Health is held both in the object and in the player record, and both are set. The fist and
    // pistol stay owned beside the weapon under test. The limit of 40 steps ends the wait for a
    // weapon that never becomes ready, and the check after it reports that. Sounds made while
    // raising are cleared so that a test counts just its own.
    mobj_t* mo = SpawnPlayer(x, y, angle);
    player_t* p = &players[0];
    mo->health = p->health = 100;
    p->playerstate = PST_LIVE;
    for (int32_t& w : p->weapons) w = 0;
    p->weapons[wp_fist] = p->weapons[wp_pistol] = 1;
    p->weapons[weapon] = 1;
    p->ammo[am_clip] = 50;
    p->ammo[am_shell] = 20;
    p->ammo[am_cell] = 100;
    p->ammo[am_misl] = 10;
    p->weapon = static_cast<uint8_t>(weapon);
    P_InitWeaponSprites(p);
    for (int32_t i = 0; i < 40 && Sprite(p) != weapondefs[weapon].readystate; ++i) Step(p);
    EXPECT_EQ(Sprite(p), weapondefs[weapon].readystate);
    Sounds().clear();
    return p;
  }
  // A fresh level: the objects of the last case leave the blockmap too.
  void Reset() {
    P_ClearThinkerList();
    LoadMap(Row({0, 0, 0}));
  }
  mobj_t* Dummy(fixed_t x, fixed_t y) { return P_CreateMobj(x, y, ONFLOORZ, dummy_, nullptr); }
  // One tic of the player's weapon and of the map objects.
  static void Step(player_t* p) {
    // The weapon is ticked before the objects, so a puff or missile made by a shot has its first
    // object tic in the same step.
    P_TickWeaponSprites(p);
    Tic();
  }
  static int32_t Sprite(const player_t* p, int32_t position = ps_weapon) {
    // 0 stands for an empty slot, so tests compare with 0 to see that a sprite was put away.
    const state_t* st = p->weaponsprites[position].state;
    return st == nullptr ? 0 : static_cast<int32_t>(st - &states[0]);
  }
  static std::vector<mobj_t*> Puffs() {
    std::vector<mobj_t*> list;
    // The list is a ring closed by thinkercap. The function is checked before the cast because a
    // thinker need not be a map object. The result runs from oldest to newest, which lets a caller
    // take back() as the latest puff.
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == MT_PUFF)
        list.push_back(reinterpret_cast<mobj_t*>(t));
    return list;
  }
  // The ready state leads into the attack state, as a patch makes it.
  static void ReadyFires(int32_t weapon) {
    // The patch is built from the weapon's own state numbers, as "Frame N" followed by "Next frame
    // = M". Without it holding attack does not fire, as HoldingAttackInTheReadyStateNeverFires
    // shows, so tests that fire by button call this before Armed.
    DEH_ParseText("Frame " + std::to_string(weapondefs[weapon].readystate) +
                  "\nNext frame = " + std::to_string(weapondefs[weapon].attackstate) + "\n");
    ASSERT_EQ(states[weapondefs[weapon].readystate].nextstate, weapondefs[weapon].attackstate);
  }
  int32_t dummy_ = -1;
};

TEST_F(Weapons, RaisingAndLoweringMoveBySixUnitsATic) {
  mobj_t* mo = SpawnPlayer(64 * U, 128 * U);
  player_t* p = &players[0];
  mo->health = p->health = 100;
  p->weapons[wp_shotgun] = 1;
  p->weapon = wp_pistol;
  P_InitWeaponSprites(p);
  // Entering the raise state lifts it once at once.
  std::vector<fixed_t> heights{p->weaponsprites[ps_weapon].sy};
  while (Sprite(p) == S_PISTOLUP && heights.size() < 40) {
    Step(p);
    heights.push_back(p->weaponsprites[ps_weapon].sy);
  }
  ASSERT_EQ(Sprite(p), S_PISTOL);
  EXPECT_EQ(heights.front(), WEAPONBOTTOM - WEAPONSTEP);
  EXPECT_EQ(heights.back(), WEAPONTOP);
  for (size_t i = 1; i < heights.size(); ++i) EXPECT_EQ(heights[i - 1] - heights[i], WEAPONSTEP) << i;
  // Fifteen gaps of 6 between the sixteen heights, plus the lift made on entry, give 16 * 6 = 96
  // units from bottom to top.
  EXPECT_EQ(heights.size(), 16u);

  // A change: the ready state sends it down, the new weapon comes up.
  p->nextweapon = wp_shotgun;
  Step(p);
  ASSERT_EQ(Sprite(p), S_PISTOLDOWN);
  fixed_t last = p->weaponsprites[ps_weapon].sy;
  int32_t tics = 0;
  while (Sprite(p) == S_PISTOLDOWN && tics++ < 40) {
    Step(p);
    // On the last step the sprite already belongs to the shotgun and stands one step above the
    // bottom, so the height is compared just while the pistol is still going down.
    if (Sprite(p) == S_PISTOLDOWN) {
      EXPECT_EQ(p->weaponsprites[ps_weapon].sy - last, WEAPONSTEP);
    }
    last = p->weaponsprites[ps_weapon].sy;
  }
  EXPECT_EQ(p->weapon, wp_shotgun);
  EXPECT_EQ(p->nextweapon, wp_nochange);
  EXPECT_EQ(Sprite(p), S_SGUNUP);
  EXPECT_EQ(p->weaponsprites[ps_weapon].sy, WEAPONBOTTOM - WEAPONSTEP);
}

TEST_F(Weapons, ADeadPlayersWeaponStopsAtTheBottom) {
  player_t* p = Armed(wp_shotgun);
  p->playerstate = PST_DEAD;
  p->health = p->mo->health = 0;
  P_LowerWeapon(p);
  // Sixty steps are far more than the sixteen the full way takes, so the sprite is seen resting at
  // the bottom, still in its lowering state and with no change of weapon.
  for (int32_t i = 0; i < 60; ++i) Step(p);
  EXPECT_EQ(Sprite(p), S_SGUNDOWN);
  EXPECT_EQ(p->weaponsprites[ps_weapon].sy, WEAPONBOTTOM);
  EXPECT_EQ(p->weapon, wp_shotgun);

  // Out of health but not yet dead: the sprite is put away.
  p->playerstate = PST_LIVE;
  Step(p);
  EXPECT_EQ(Sprite(p), 0);
}

TEST_F(Weapons, HoldingAttackInTheReadyStateNeverFires) {
  for (int32_t weapon : {wp_pistol, wp_shotgun, wp_missile, wp_chainsaw}) {
    player_t* p = Armed(weapon);
    const int32_t ammo[NUMAMMO] = {p->ammo[0], p->ammo[1], p->ammo[2], p->ammo[3]};
    p->ticcmd.buttons = kAttack;
    for (int32_t i = 0; i < 70; ++i) Step(p);
    // The saw's idle animation leaves S_SAW and comes back, so its state after 70 steps is not
    // held to the ready state; ammunition, sounds and puffs are what is checked for it.
    EXPECT_EQ(Sprite(p), weapondefs[weapon].readystate == S_SAW ? Sprite(p) : weapondefs[weapon].readystate);
    EXPECT_EQ(p->attackheld, 1);
    for (int32_t a = 0; a < NUMAMMO; ++a) EXPECT_EQ(p->ammo[a], ammo[a]) << weapon;
    EXPECT_EQ(CountSounds("pistol") + CountSounds("shotgn") + CountSounds("sawful"), 0) << weapon;
    EXPECT_TRUE(Puffs().empty());
    Reset();
  }
}

TEST_F(Weapons, APatchedPistolFiresHitsAndRefiresInaccurately) {
  ReadyFires(wp_pistol);
  player_t* p = Armed(wp_pistol, 64 * U, 128 * U);
  mobj_t* dummy = Dummy(400 * U, 128 * U);
  p->ticcmd.buttons = kAttack;
  int32_t tics = 0;
  while (p->ammo[am_clip] == 50 && tics++ < 20) Step(p);
  EXPECT_EQ(p->ammo[am_clip], 49);
  EXPECT_EQ(CountSounds("pistol"), 1);
  // The loop above stops on the step in which the ammunition falls, so the damage, flash, light
  // and firing pose are seen right after a single shot. One bullet takes 5, 10 or 15.
  const int32_t lost = 10000 - dummy->health;
  EXPECT_TRUE(lost == 5 || lost == 10 || lost == 15) << lost;
  EXPECT_EQ(Sprite(p, ps_flash), S_PISTOLFLASH);
  EXPECT_EQ(p->weaponlight, 1);
  EXPECT_EQ(P_MobjStateNum(p->mo), S_PLAY_ATK2);
  // The flash runs out and puts the light back.
  for (int32_t i = 0; i < 8; ++i) Step(p);
  EXPECT_EQ(Sprite(p, ps_flash), 0);
  EXPECT_EQ(p->weaponlight, 0);
}

TEST_F(Weapons, OnlyTheFirstPistolShotIsAccurate) {
  ReadyFires(wp_pistol);
  // Facing the east wall: where the puffs land shows the spread.
  player_t* p = Armed(wp_pistol, 400 * U, 100 * U);
  // Where a shot straight along the facing lands.
  P_ShootAlong(p->mo, p->mo->angle, 2048 * U, 0, 0);
  ASSERT_EQ(Puffs().size(), 1u);
  // The puff of this reference shot gives the line of exact aim. It is removed so that it is not
  // taken for one of the pistol's.
  const fixed_t straight = Puffs()[0]->y;
  RemoveSelf(Puffs()[0]);
  p->ticcmd.buttons = kAttack;
  std::vector<fixed_t> ys;
  for (int32_t tics = 0; tics < 200 && ys.size() < 4; ++tics) {
    // A fall in ammunition marks the step of a shot. Its puff is the newest in the list, and all
    // are removed afterwards so that the next shot is read alone.
    const int32_t before = p->ammo[am_clip];
    Step(p);
    if (p->ammo[am_clip] == before) continue;
    const std::vector<mobj_t*> puffs = Puffs();
    ASSERT_FALSE(puffs.empty());
    ys.push_back(puffs.back()->y);
    for (mobj_t* puff : puffs) RemoveSelf(puff);
  }
  ASSERT_EQ(ys.size(), 4u);
  EXPECT_EQ(ys[0], straight);
  int32_t off = 0;
  for (size_t i = 1; i < ys.size(); ++i) off += ys[i] != straight ? 1 : 0;
  // A later shot can land on the straight line by chance, so two of the three are asked to be off
  // it.
  EXPECT_GE(off, 2);
  EXPECT_GT(p->refirecount, 0);
}

TEST_F(Weapons, ShotgunsTakeTheirShellsAndFireTheirPellets) {
  struct Case {
    int32_t weapon;
    int32_t shells;
    size_t pellets;
    const char* sound;
  };
  const Case cases[] = {{wp_shotgun, 1, 7, "shotgn"}, {wp_supershotgun, 2, 20, "dshtgn"}};
  for (const Case& c : cases) {
    // Close to the east wall, so that every pellet meets it.
    player_t* p = Armed(c.weapon, 700 * U, 100 * U);
    // Setting the attack state directly needs neither the button nor a patched ready state. The
    // puffs are counted on the step that takes the shells, before they can fade; from 20 shells
    // the shotgun leaves 19 and the super shotgun 18.
    P_SetWeaponSprite(p, ps_weapon, weapondefs[c.weapon].attackstate);
    int32_t tics = 0;
    while (p->ammo[am_shell] == 20 && tics++ < 20) Step(p);
    EXPECT_EQ(p->ammo[am_shell], 20 - c.shells) << c.sound;
    EXPECT_EQ(Puffs().size(), c.pellets) << c.sound;
    EXPECT_EQ(CountSounds(c.sound), 1);
    Reset();
  }
}

TEST_F(Weapons, AnEmptyWeaponSwitchesToTheBestLoadedOne) {
  struct Case {
    int32_t ready;
    std::vector<int32_t> owned;
    int32_t ammo[NUMAMMO];  // clip, shell, cell, misl
    int32_t expected;
  };
  // The cases fix parts of the order: plasma before chaingun when both are loaded, chainsaw before
  // missile launcher, and the fist when nothing else will do. For the BFG 40 cells fail and 41
  // pass, although one shot takes 40.
  const Case cases[] = {
      {wp_shotgun, {wp_plasma, wp_chaingun}, {50, 0, 40, 0}, wp_plasma},
      {wp_shotgun, {wp_chaingun}, {50, 0, 40, 0}, wp_chaingun},
      {wp_missile, {wp_shotgun}, {0, 4, 0, 0}, wp_shotgun},
      // The pistol's ownership is not asked.
      {wp_shotgun, {}, {5, 0, 0, 0}, wp_pistol},
      {wp_shotgun, {wp_chainsaw, wp_missile}, {0, 0, 0, 5}, wp_chainsaw},
      {wp_shotgun, {wp_missile}, {0, 0, 0, 5}, wp_missile},
      // The BFG needs more cells than one shot.
      {wp_shotgun, {wp_bfg}, {0, 0, 40, 0}, wp_fist},
      {wp_plasma, {wp_bfg}, {0, 0, 0, 0}, wp_fist},
      {wp_missile, {wp_bfg}, {0, 0, 41, 0}, wp_bfg},
      // The super shotgun is never chosen, and wants two shells itself.
      {wp_missile, {wp_supershotgun}, {0, 4, 0, 0}, wp_fist},
      {wp_supershotgun, {}, {0, 1, 0, 0}, wp_fist},
  };
  for (const Case& c : cases) {
    player_t* p = Armed(c.ready);
    p->weapons[wp_pistol] = 0;
    for (int32_t w : c.owned) p->weapons[w] = 1;
    for (int32_t a = 0; a < NUMAMMO; ++a) p->ammo[a] = c.ammo[a];
    // P_HasAmmo does more than answer: when it returns false it has also chosen nextweapon and
    // started lowering the sprite, which the next two checks read.
    EXPECT_FALSE(P_HasAmmo(p)) << c.ready << " -> " << c.expected;
    EXPECT_EQ(p->nextweapon, c.expected) << c.ready << " -> " << c.expected;
    EXPECT_EQ(Sprite(p), weapondefs[c.ready].lowerstate);
    Reset();
  }
  player_t* p = Armed(wp_supershotgun);
  p->ammo[am_shell] = 2;
  EXPECT_TRUE(P_HasAmmo(p));
  EXPECT_EQ(p->nextweapon, wp_nochange);
}

TEST_F(Weapons, MiscValuesOfZeroKeepTheOffsets) {
  struct Case {
    int32_t misc1, misc2;
    fixed_t sx, sy;
  };
  // A nonzero value replaces its own offset in whole units, negative ones included, and the two
  // are judged separately: 5 and 0 turn 7, 40 into 5, 40, while 0 and -3 give 7, -3.
  const Case cases[] = {
      {0, 0, 7 * U, 40 * U},
      {5, 0, 5 * U, 40 * U},
      {0, -3, 7 * U, -3 * U},
      {2, 90, 2 * U, 90 * U},
  };
  player_t* p = Armed(wp_pistol);
  for (const Case& c : cases) {
    states[S_PISTOL3].misc1 = c.misc1;
    states[S_PISTOL3].misc2 = c.misc2;
    p->weaponsprites[ps_weapon].sx = 7 * U;
    p->weaponsprites[ps_weapon].sy = 40 * U;
    P_SetWeaponSprite(p, ps_weapon, S_PISTOL3);
    EXPECT_EQ(p->weaponsprites[ps_weapon].sx, c.sx) << c.misc1 << " " << c.misc2;
    EXPECT_EQ(p->weaponsprites[ps_weapon].sy, c.sy) << c.misc1 << " " << c.misc2;
    // The flash follows the weapon at the next tick.
    P_TickWeaponSprites(p);
    EXPECT_EQ(p->weaponsprites[ps_flash].sx, p->weaponsprites[ps_weapon].sx);
  }
}

TEST_F(Weapons, TheChainsawHumsOnEveryEntryOfItsIdleState) {
  // Armed is not used because it clears the sounds of raising, and here the start sound and the
  // first entry into the idle state count too.
  mobj_t* mo = SpawnPlayer(64 * U, 128 * U);
  player_t* p = &players[0];
  mo->health = p->health = 100;
  p->weapons[wp_chainsaw] = 1;
  p->weapon = wp_chainsaw;
  P_InitWeaponSprites(p);
  EXPECT_EQ(CountSounds("sawup"), 1);
  int32_t entries = 0;
  for (int32_t i = 0; i < 120; ++i) {
    const int32_t before = Sprite(p);
    Step(p);
    if (Sprite(p) == S_SAW && before != S_SAW) ++entries;
  }
  EXPECT_GE(entries, 5);
  EXPECT_EQ(CountSounds("sawidl"), entries);
}

TEST_F(Weapons, TheSawTurnsTowardWhatItHits) {
  // Angles are fractions of 2^32, and 0u minus a value wraps to the right of east. 0x1000000 is
  // about 1.4 degrees and the step 0x3333333 about 4.5, so a target slightly off is overshot: -1.4
  // becomes about +3.1. 0x8000000 is 11.25 degrees, and from there the facing is set outright to
  // 0x30C30C3, about 4.3 degrees short of the target.
  struct Case {
    angle_t facing;
    angle_t expected;
    const char* name;
  };
  // The target lies due east (angle 0).
  const Case cases[] = {
      {0u - 0x1000000u, 0u - 0x1000000u + 0x3333333u, "a little right: a small step left"},
      {0u - 0x8000000u, 0u - 0x30C30C3u, "far right: just short of it"},
      {0x1000000u, 0x1000000u - 0x3333333u, "a little left: a small step right"},
      {0x8000000u, 0x30C30C3u, "far left: just short of it"},
  };
  for (const Case& c : cases) {
    player_t* p = Armed(wp_chainsaw, 150 * U, 64 * U, c.facing);
    // Both in one block: a thing is found through the block of its centre.
    Dummy(194 * U, 64 * U);
    // Entering the state runs its action at once, so the hit can be checked without a step.
    P_SetWeaponSprite(p, ps_weapon, S_SAW1);
    EXPECT_EQ(CountSounds("sawhit"), 1) << c.name;
    EXPECT_EQ(p->mo->angle, c.expected) << c.name;
    EXPECT_NE(p->mo->flags & MF_JUSTATTACKED, 0u) << c.name;
    Reset();
  }
  player_t* p = Armed(wp_chainsaw, 100 * U, 128 * U, 0);
  P_SetWeaponSprite(p, ps_weapon, S_SAW1);
  EXPECT_EQ(CountSounds("sawful"), 1);
  EXPECT_EQ(p->mo->angle, 0u);
}

TEST_F(Weapons, TheBfgSprayCastsFortyRays) {
  player_t* p = Armed(wp_bfg, 100 * U, 128 * U);
  // A wall of targets across the whole fan: every ray meets one.
  std::vector<mobj_t*> wall;
  // y runs from 18 to 238, which makes 12 targets. With radius 10 they touch, so the row is closed
  // from 8 to 248, 120 units to each side of the player's y of 128.
  for (int32_t y = 18; y <= 238; y += 20) wall.push_back(Dummy(210 * U, y * U));
  mobj_t* ball = P_CreateMobj(100 * U, 128 * U, 32 * U, MT_BFG, nullptr);
  // The ball names its shooter as target, and the action is run directly, without flight or
  // impact. A ray does 15 to 120 damage, so forty give 600 to 4800 over the whole row.
  ball->target = p->mo;
  ball->angle = 0;
  P_RunAction(DEH_FindAction("BFGSPRAY"), ball);
  EXPECT_EQ(CountType(MT_EXTRABFG), 40);
  int32_t damage = 0;
  for (const mobj_t* t : wall) damage += 10000 - t->health;
  EXPECT_GE(damage, 40 * 15);
  EXPECT_LE(damage, 40 * 120);
}

TEST_F(Weapons, MissileWeaponsUseTheirAmmunition) {
  struct Case {
    int32_t weapon;
    int32_t ammo;
    int32_t used;
    int32_t missile;
  };
  const Case cases[] = {
      {wp_missile, am_misl, 1, MT_ROCKET},
      {wp_plasma, am_cell, 1, MT_PLASMA},
      {wp_bfg, am_cell, 40, MT_BFG},
  };
  for (const Case& c : cases) {
    player_t* p = Armed(c.weapon);
    const int32_t before = p->ammo[c.ammo];
    P_SetWeaponSprite(p, ps_weapon, weapondefs[c.weapon].attackstate);
    // The loop ends on the first step with a missile in the map, so it is counted before a second
    // can follow. Of 100 cells the BFG leaves 60.
    for (int32_t i = 0; i < 40 && CountType(c.missile) == 0; ++i) Step(p);
    EXPECT_EQ(CountType(c.missile), 1) << c.weapon;
    EXPECT_EQ(before - p->ammo[c.ammo], c.used) << c.weapon;
    Reset();
  }
}

TEST_F(Weapons, BadPatchesFireWithoutAmmunitionAndWarn) {
  // Ammunition types outside the four tables count as none.
  for (int32_t type : {4, 5, 200}) {
    // Weapon 1 in the patch is the pistol. With no ammunition type it still fires, takes nothing
    // from the four counts, and P_HasAmmo stays true.
    DEH_ParseText("Weapon 1\nAmmo type = " + std::to_string(type) + "\n");
    EXPECT_EQ(P_WeaponAmmo(wp_pistol), am_noammo) << type;
    player_t* p = Armed(wp_pistol, 400 * U, 128 * U);
    const int32_t ammo[NUMAMMO] = {p->ammo[0], p->ammo[1], p->ammo[2], p->ammo[3]};
    P_SetWeaponSprite(p, ps_weapon, S_PISTOL2);
    EXPECT_EQ(Puffs().size(), 1u) << type;
    for (int32_t a = 0; a < NUMAMMO; ++a) EXPECT_EQ(p->ammo[a], ammo[a]) << type;
    EXPECT_TRUE(P_HasAmmo(p));
    Reset();
  }
  // A state past the table puts the sprite away with a warning.
  player_t* p = Armed(wp_shotgun);
  Take();
  weapondefs[wp_shotgun].attackstate = numstates + 5;
  P_SetWeaponSprite(p, ps_weapon, weapondefs[wp_shotgun].attackstate);
  EXPECT_EQ(Sprite(p), 0);
  EXPECT_NE(Take().find("P_SetWeaponSprite(): State"), std::string::npos);
  // A cycle of zero-tic states does not hang.
  states[S_SGUN1].tics = 0;
  states[S_SGUN1].action = 0;
  states[S_SGUN1].nextstate = S_SGUN1;
  // The state now leads to itself in zero tics. Where such a chain in a map object is a fatal
  // error, a weapon sprite is put away with a warning and the game goes on.
  P_SetWeaponSprite(p, ps_weapon, S_SGUN1);
  EXPECT_EQ(Sprite(p), 0);
  EXPECT_NE(Take().find("cycle"), std::string::npos);
}

}  // namespace

}  // namespace quarn
