// The weapon and ammunition tables, the weapon and flash sprites of each
// player, and the weapon actions with their hitscan, melee and missile
// attacks. The ready and refire actions never start an attack: attack
// states are reached only through the states that definitions lead to.
#include "play/p_pspr.h"

#include <string>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "definitions/info_names.h"
#include "definitions/sc_params.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_actions_local.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "play/p_services.h"

namespace quarn {

weapondef_t weapondefs[NUMWEAPONS];
int32_t maxammo[NUMAMMO];
int32_t clipammo[NUMAMMO];
// Shared between BulletSlope, which sets it, and GunShot and A_FireShotgun2, which read it; the
// aim has to come before the shots.
fixed_t bulletslope = 0;

namespace {

// The weapon sprite states of the built-in state table, in weapontype_t order.
const weapondef_t kBuiltinWeapons[NUMWEAPONS] = {
    {am_noammo, S_PUNCHUP, S_PUNCHDOWN, S_PUNCH, S_PUNCH1, S_NULL},
    {am_clip, S_PISTOLUP, S_PISTOLDOWN, S_PISTOL, S_PISTOL1, S_PISTOLFLASH},
    {am_shell, S_SGUNUP, S_SGUNDOWN, S_SGUN, S_SGUN1, S_SGUNFLASH1},
    {am_clip, S_CHAINUP, S_CHAINDOWN, S_CHAIN, S_CHAIN1, S_CHAINFLASH1},
    {am_misl, S_MISSILEUP, S_MISSILEDOWN, S_MISSILE, S_MISSILE1, S_MISSILEFLASH1},
    {am_cell, S_PLASMAUP, S_PLASMADOWN, S_PLASMA, S_PLASMA1, S_PLASMAFLASH1},
    {am_cell, S_BFGUP, S_BFGDOWN, S_BFG, S_BFG1, S_BFGFLASH1},
    {am_noammo, S_SAWUP, S_SAWDOWN, S_SAW, S_SAW1, S_NULL},
    {am_shell, S_DSGUNUP, S_DSGUNDOWN, S_DSGUN, S_DSGUN1, S_DSGUNFLASH1},
};
const int32_t kBuiltinMaxAmmo[NUMAMMO] = {200, 50, 300, 50};
const int32_t kBuiltinClipAmmo[NUMAMMO] = {10, 4, 20, 1};

constexpr uint8_t BT_ATTACK = 1;
constexpr fixed_t BULLETRANGE = 2048 * FRACUNIT;
constexpr fixed_t AIMRANGE = 1024 * FRACUNIT;
// A chain of zero-tic states longer than this is a cycle.
constexpr int32_t MAXWEAPONSTATESTEPS = 10000;

// Indexed by action row. A row left at nullptr is no weapon action, and P_SetWeaponSprite runs it
// on the player's object instead.
weaponactionf_t weaponroutines[NUMDEHACTIONS];

// Two draws in their order, as one spread value.
int32_t Spread() {
  // Separate statements fix the order of the draws; in P_Random() - P_Random() the compiler could
  // take either call first.
  const int32_t a = P_Random();
  const int32_t b = P_Random();
  return a - b;
}

angle_t AngleTo(const mobj_t* from, const mobj_t* to) {
  return P_Renderer.R_PointToAngle2(from->x, from->y, to->x, to->y);
}

fixed_t Cos(uint32_t fine) { return FineCosineTable[fine & FINEMASK]; }

int32_t Sound(const char* name) { return P_SoundNumForName(name); }

int32_t ReadyWeapon(const player_t* player) {
  return player->weapon < NUMWEAPONS ? player->weapon : static_cast<int32_t>(wp_fist);
}

const weapondef_t& Ready(const player_t* player) { return weapondefs[ReadyWeapon(player)]; }

// Takes ammunition of the ready weapon's type; a weapon without one uses none.
void UseAmmo(player_t* player, int32_t count) {
  const int32_t am = P_WeaponAmmo(ReadyWeapon(player));
  if (am != am_noammo) player->ammo[am] -= count;
}

bool Attacking(const player_t* player) { return (player->ticcmd.buttons & BT_ATTACK) != 0; }

void PlayerAttackState(player_t* player) {
  if (player->mo != nullptr) P_SetMobjState(player->mo, S_PLAY_ATK2);
}

void Flash(player_t* player, int32_t offset) {
  // The offset is added to the state number, so a weapon's flash states must follow one another in
  // the state table.
  P_SetWeaponSprite(player, ps_flash, Ready(player).flashstate + offset);
}

// Aim along the facing, then a little to each side; with nothing found the
// view's pitch gives the slope when the view may look up and down.
void BulletSlope(mobj_t* mo) {
  // Angles are 32-bit fractions of a turn, so 1u << 26 is 1/64 turn or 5.625 degrees. The second
  // try is that far to one side, and taking off twice the step puts the third as far to the other.
  // If that fails too, its slope stays in bulletslope unless the view's pitch replaces it.
  angle_t an = mo->angle;
  bulletslope = P_AimAlong(mo, an, AIMRANGE);
  if (aim_target != nullptr) return;
  an += 1u << 26;
  bulletslope = P_AimAlong(mo, an, AIMRANGE);
  if (aim_target != nullptr) return;
  an -= 2u << 26;
  bulletslope = P_AimAlong(mo, an, AIMRANGE);
  if (aim_target == nullptr && zaxisshift && mo->player != nullptr)
    bulletslope = mo->player->lookdir * FRACUNIT / 173;
}

void GunShot(mobj_t* mo, bool accurate) {
  // Damage is 5, 10 or 15, drawn before the spread. Both use the same random sequence, so swapping
  // the draws would change the shots.
  const int32_t damage = 5 * (P_Random() % 3 + 1);
  angle_t angle = mo->angle;
  // A spread of 64 gives 64 << 18 = 1 << 24, which is 1/256 turn or about 1.4 degrees; the
  // unsigned cast lets a negative spread wrap to the other side.
  if (!accurate) angle += static_cast<angle_t>(Spread()) << 18;
  P_ShootAlong(mo, angle, BULLETRANGE, bulletslope, damage);
}

// ---------------------------------------------------------------------------
// Weapon actions
// ---------------------------------------------------------------------------

void A_WeaponReady(player_t* player, pspdef_t* psp) {
  mobj_t* mo = player->mo;
  if (mo != nullptr && (mo->state == &states[S_PLAY_ATK1] || mo->state == &states[S_PLAY_ATK2]))
    P_SetMobjState(mo, S_PLAY);
  if (mo != nullptr && player->weapon == wp_chainsaw && psp->state == &states[S_SAW])
    P_StartSound(mo, Sound("sawidl"));
  if (player->nextweapon != wp_nochange || player->health <= 0) {
    P_SetWeaponSprite(player, ps_weapon, Ready(player).lowerstate);
    return;
  }
  if (Attacking(player)) {
    // With the button held, wp_missile and wp_bfg stop here only the first time and bob after it;
    // the other weapons return at each call, so their sprite stands still.
    const bool repeating = player->weapon == wp_missile || player->weapon == wp_bfg;
    if (player->attackheld == 0 || !repeating) {
      player->attackheld = 1;
      return;
    }
  } else {
    player->attackheld = 0;
  }
  const uint32_t angle = static_cast<uint32_t>(128 * leveltime) & FINEMASK;
  psp->sx = FRACUNIT + FixedMul(player->bob, Cos(angle));
  // The mask keeps the angle in the first half turn, where the sine is not negative, so the sprite
  // dips below WEAPONTOP and comes back but does not rise above it.
  psp->sy = WEAPONTOP + FixedMul(player->bob, FineSineTable[angle & (FINEANGLES / 2 - 1)]);
}

// Counts the rounds of a held attack. A_FirePistol and A_FireCGun are accurate only while
// refirecount is 0, so letting go of the button restores the straight first shot; it is also the
// moment when P_HasAmmo may switch weapons.
void A_ReFire(player_t* player, pspdef_t*) {
  if (Attacking(player) && player->nextweapon == wp_nochange && player->health > 0) {
    player->refirecount++;
    return;
  }
  player->refirecount = 0;
  P_HasAmmo(player);
}

void A_CheckReload(player_t* player, pspdef_t*) { P_HasAmmo(player); }

// Moves the sprite down one step per call until WEAPONBOTTOM. There a dead player's weapon stays
// put, a player without health but not yet PST_DEAD loses the sprite, and otherwise the new weapon
// is taken and raised.
void A_Lower(player_t* player, pspdef_t* psp) {
  psp->sy += WEAPONSTEP;
  if (psp->sy < WEAPONBOTTOM) return;
  if (player->playerstate == PST_DEAD) {
    psp->sy = WEAPONBOTTOM;
    return;
  }
  if (player->health <= 0) {
    P_SetWeaponSprite(player, ps_weapon, S_NULL);
    return;
  }
  // The weapon has to change before P_RaiseNewWeapon, which clears nextweapon.
  if (player->nextweapon < NUMWEAPONS) player->weapon = player->nextweapon;
  P_RaiseNewWeapon(player);
}

void A_Raise(player_t* player, pspdef_t* psp) {
  psp->sy -= WEAPONSTEP;
  if (psp->sy > WEAPONTOP) return;
  psp->sy = WEAPONTOP;
  P_SetWeaponSprite(player, ps_weapon, Ready(player).readystate);
}

void A_GunFlash(player_t* player, pspdef_t*) {
  PlayerAttackState(player);
  Flash(player, 0);
}

// The melee swing of the fist and the saw: the damage, then the spread.
angle_t SwingAngle(const mobj_t* mo) { return mo->angle + (static_cast<angle_t>(Spread()) << 18); }

void A_Punch(player_t* player, pspdef_t*) {
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;
  // Gives the even numbers 2 to 20, or 20 to 200 with pw_strength: a draw of 37 makes (7 + 1) << 1
  // = 16, then 160.
  int32_t damage = (P_Random() % 10 + 1) << 1;
  if (player->powers[pw_strength] != 0) damage *= 10;
  const angle_t angle = SwingAngle(mo);
  const fixed_t slope = P_AimAlong(mo, angle, MELEERANGE);
  // Copied because aim_target is shared and the next aim replaces it.
  mobj_t* target = aim_target;
  P_ShootAlong(mo, angle, MELEERANGE, slope, damage);
  if (target == nullptr) return;
  P_StartSound(mo, Sound("punch"));
  mo->angle = AngleTo(mo, target);
}

void A_Saw(player_t* player, pspdef_t*) {
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;
  const int32_t damage = 2 * (P_Random() % 10 + 1);
  const angle_t swing = SwingAngle(mo);
  // One unit more than the reach, so that the puff is not a melee one.
  const fixed_t slope = P_AimAlong(mo, swing, MELEERANGE + 1);
  mobj_t* target = aim_target;
  P_ShootAlong(mo, swing, MELEERANGE + 1, slope, damage);
  if (target == nullptr) {
    P_StartSound(mo, Sound("sawful"));
    return;
  }
  P_StartSound(mo, Sound("sawhit"));
  const angle_t angle = AngleTo(mo, target);
  // The unsigned difference tells the side: above ANG180 the target lies clockwise. 0x3333333 is
  // 1/80 turn (4.5 degrees) and 0x30C30C3 is 1/84 (about 4.3). A target 10 degrees
  // counterclockwise leaves the player 4.3 short of it, a turn of 5.7; one 2 degrees off gets the
  // full 4.5 step and is passed by 2.5, so the view swings to and fro while sawing.
  const angle_t d = angle - mo->angle;
  if (d > ANG180) {
    if (d < 0xFCCCCCCDu)
      mo->angle = angle + 0x30C30C3u;
    else
      mo->angle -= 0x3333333u;
  } else {
    if (d > 0x3333333u)
      mo->angle = angle - 0x30C30C3u;
    else
      mo->angle += 0x3333333u;
  }
  mo->flags |= MF_JUSTATTACKED;
}

void A_FireMissile(player_t* player, pspdef_t*) {
  UseAmmo(player, 1);
  P_FirePlayerMissile(player->mo, MT_ROCKET);
}

void A_FireBFG(player_t* player, pspdef_t*) {
  UseAmmo(player, bfgcells);
  P_FirePlayerMissile(player->mo, MT_BFG);
}

void A_FirePlasma(player_t* player, pspdef_t*) {
  UseAmmo(player, 1);
  Flash(player, P_Random() & 1);
  P_FirePlayerMissile(player->mo, MT_PLASMA);
}

void A_FirePistol(player_t* player, pspdef_t*) {
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;
  P_StartSound(mo, Sound("pistol"));
  PlayerAttackState(player);
  UseAmmo(player, 1);
  Flash(player, 0);
  BulletSlope(mo);
  GunShot(mo, player->refirecount == 0);
}

void A_FireShotgun(player_t* player, pspdef_t*) {
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;
  P_StartSound(mo, Sound("shotgn"));
  PlayerAttackState(player);
  UseAmmo(player, 1);
  Flash(player, 0);
  BulletSlope(mo);
  // One aim serves all seven pellets, so they spread sideways only and share the slope.
  for (int32_t i = 0; i < 7; ++i) GunShot(mo, false);
}

void A_FireShotgun2(player_t* player, pspdef_t*) {
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;
  P_StartSound(mo, Sound("dshtgn"));
  PlayerAttackState(player);
  UseAmmo(player, 2);
  Flash(player, 0);
  BulletSlope(mo);
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t damage = 5 * (P_Random() % 3 + 1);
    // One bit more shift than in GunShot makes the sideways spread twice as wide, and each pellet
    // also gets its own slope. Damage, angle and slope take five draws a pellet, in that order.
    const angle_t angle = mo->angle + (static_cast<angle_t>(Spread()) << 19);
    const fixed_t slope = bulletslope + static_cast<fixed_t>(static_cast<uint32_t>(Spread()) << 5);
    P_ShootAlong(mo, angle, BULLETRANGE, slope, damage);
  }
}

void A_FireCGun(player_t* player, pspdef_t* psp) {
  mobj_t* mo = player->mo;
  if (mo == nullptr) return;
  P_StartSound(mo, Sound("pistol"));
  const int32_t am = P_WeaponAmmo(ReadyWeapon(player));
  if (am != am_noammo && player->ammo[am] == 0) return;
  PlayerAttackState(player);
  UseAmmo(player, 1);
  // The distance from S_CHAIN1 picks the matching flash state, 0 for the first firing state and 1
  // for the next, so this action belongs only on states from S_CHAIN1 on.
  Flash(player, static_cast<int32_t>(psp->state - &states[S_CHAIN1]));
  BulletSlope(mo);
  GunShot(mo, player->refirecount == 0);
}

void A_Light0(player_t* player, pspdef_t*) { player->weaponlight = 0; }
void A_Light1(player_t* player, pspdef_t*) { player->weaponlight = 1; }
void A_Light2(player_t* player, pspdef_t*) { player->weaponlight = 2; }

// A sound from the player's object; none without one (never at full volume).
void PlayerSound(const player_t* player, const char* name) {
  if (player->mo != nullptr) P_StartSound(player->mo, Sound(name));
}

void A_OpenShotgun2(player_t* player, pspdef_t*) { PlayerSound(player, "dbopn"); }
void A_LoadShotgun2(player_t* player, pspdef_t*) { PlayerSound(player, "dbload"); }
void A_CloseShotgun2(player_t* player, pspdef_t* psp) {
  PlayerSound(player, "dbcls");
  A_ReFire(player, psp);
}

// ---------------------------------------------------------------------------
// Routines of map objects
// ---------------------------------------------------------------------------

// 40 rays across a quarter turn from the ball, aimed from its shooter.
void A_BFGSpray(mobj_t* mo) {
  mobj_t* shooter = mo->target;
  if (shooter == nullptr) return;
  for (int32_t i = 0; i < 40; ++i) {
    // 0x1999999 is 1/160 turn or 2.25 degrees, and 0x1E666667 is 42.75 degrees, so the rays run
    // from 42.75 degrees on one side to -42.75 + 39 * 2.25 = 45 on the other. A target met by
    // several rays takes damage from each of them.
    const angle_t an = mo->angle - 0x1E666667u + static_cast<angle_t>(i) * 0x1999999u;
    P_AimAlong(shooter, an, AIMRANGE);
    mobj_t* target = aim_target;
    if (target == nullptr) continue;
    P_CreateMobj(target->x, target->y, target->z + (target->height >> 2), MT_EXTRABFG, nullptr);
    int32_t damage = 0;
    // Fifteen draws of 1 to 8 add up to 15 to 120 for a ray.
    for (int32_t j = 0; j < 15; ++j) damage += (P_Random() & 7) + 1;
    P_DamageMobj(target, shooter, shooter, damage);
  }
}

void A_BFGSound(mobj_t* mo) { P_StartSound(mo, Sound("bfg")); }

void Bind(const char* name, weaponactionf_t routine) {
  for (int32_t row = 1; row < NUMDEHACTIONS; ++row) {
    if (std::string(dehactionnames[row]) == name) {
      weaponroutines[row] = routine;
      return;
    }
  }
}

}  // namespace

void P_InitWeaponTables() {
  for (int32_t i = 0; i < NUMWEAPONS; ++i) weapondefs[i] = kBuiltinWeapons[i];
  for (int32_t i = 0; i < NUMAMMO; ++i) {
    maxammo[i] = kBuiltinMaxAmmo[i];
    clipammo[i] = kBuiltinClipAmmo[i];
  }
}

// Anything at or above NUMAMMO becomes am_noammo, so a caller that has ruled out am_noammo stays
// below the end of player->ammo.
int32_t P_WeaponAmmo(int32_t weapon) {
  if (weapon < 0 || weapon >= NUMWEAPONS) return am_noammo;
  const int32_t am = weapondefs[weapon].ammo;
  return am < NUMAMMO ? am : static_cast<int32_t>(am_noammo);
}

// Enters a state and runs its action, then goes on through the following states while they last
// zero tics, so a chain of them is done within one call. The tics are set before the action, which
// may itself call this function for the same sprite.
void P_SetWeaponSprite(player_t* player, int32_t position, int32_t state) {
  if (position < 0 || position >= NUMPSPRITES) return;
  pspdef_t* psp = &player->weaponsprites[position];
  for (int32_t steps = 0;; ++steps) {
    if (state <= 0 || state >= numstates) {
      // The null state; a number outside the table counts as it.
      if (state != 0)
        I_WarningFmt("P_SetWeaponSprite(): State %d is outside the state table\r\n", state);
      psp->state = nullptr;
      return;
    }
    if (steps > MAXWEAPONSTATESTEPS) {
      I_WarningFmt("P_SetWeaponSprite(): Infinite state cycle at state %d\r\n", state);
      psp->state = nullptr;
      return;
    }
    state_t* st = &states[state];
    psp->state = st;
    psp->tics = P_StateTics(st);
    // Zero leaves the position alone, so a state cannot place the sprite at 0 this way.
    if (st->misc1 != 0) psp->sx = static_cast<fixed_t>(static_cast<uint32_t>(st->misc1) << FRACBITS);
    if (st->misc2 != 0) psp->sy = static_cast<fixed_t>(static_cast<uint32_t>(st->misc2) << FRACBITS);
    if (st->action != 0) {
      if (weaponactionf_t routine = P_WeaponActionRoutine(st->action); routine != nullptr) {
        routine(player, psp);
      } else if (player->mo != nullptr) {
        // Any other action runs on the player's object.
        if (st->params) st->params->actor = player->mo;
        P_RunAction(st->action, player->mo);
      }
      // The action may have removed the sprite, and nextstate below would be read through a null
      // pointer.
      if (psp->state == nullptr) return;
    }
    // Read from psp and not st, since the action may have moved the sprite to another state by its
    // own call, as A_Raise does.
    state = psp->state->nextstate;
    if (psp->tics != 0) return;
  }
}

void P_InitWeaponSprites(player_t* player) {
  for (pspdef_t& psp : player->weaponsprites) psp = pspdef_t{};
  player->nextweapon = player->weapon;
  P_RaiseNewWeapon(player);
}

void P_TickWeaponSprites(player_t* player) {
  for (int32_t i = 0; i < NUMPSPRITES; ++i) {
    pspdef_t* psp = &player->weaponsprites[i];
    if (psp->state == nullptr || psp->tics == -1) continue;
    if (--psp->tics == 0) P_SetWeaponSprite(player, i, psp->state->nextstate);
  }
  // After both sprites have ticked, the flash takes the weapon's place, so it follows the bob.
  player->weaponsprites[ps_flash].sx = player->weaponsprites[ps_weapon].sx;
  player->weaponsprites[ps_flash].sy = player->weaponsprites[ps_weapon].sy;
}

// Starts the pending weapon, or the present one when none is pending, from WEAPONBOTTOM. It does
// not change player->weapon; A_Lower does that first.
void P_RaiseNewWeapon(player_t* player) {
  if (player->nextweapon == wp_nochange) player->nextweapon = player->weapon;
  const int32_t weapon = player->nextweapon < NUMWEAPONS ? player->nextweapon : ReadyWeapon(player);
  if (weapon == wp_chainsaw && player->mo != nullptr) P_StartSound(player->mo, Sound("sawup"));
  // Cleared before the raise state is entered, so that A_WeaponReady does not see a pending change
  // and lower the weapon again.
  player->nextweapon = wp_nochange;
  player->weaponsprites[ps_weapon].sy = WEAPONBOTTOM;
  P_SetWeaponSprite(player, ps_weapon, weapondefs[weapon].raisestate);
}

// Returns true when the ready weapon has enough for one shot. Otherwise picks a replacement, the
// first in the chain that qualifies with the fist as the last resort, starts lowering and returns
// false.
bool P_HasAmmo(player_t* player) {
  const int32_t weapon = ReadyWeapon(player);
  const int32_t am = P_WeaponAmmo(weapon);
  int32_t count = 1;
  if (weapon == wp_supershotgun) count = 2;
  if (weapon == wp_bfg) count = bfgcells;
  if (am == am_noammo || player->ammo[am] >= count) return true;

  const int32_t* owned = player->weapons;
  const int32_t* ammo = player->ammo;
  int32_t next = wp_fist;
  if (owned[wp_plasma] != 0 && ammo[am_cell] != 0)
    next = wp_plasma;
  else if (owned[wp_chaingun] != 0 && ammo[am_clip] != 0)
    next = wp_chaingun;
  else if (owned[wp_shotgun] != 0 && ammo[am_shell] != 0)
    next = wp_shotgun;
  else if (ammo[am_clip] != 0)
    next = wp_pistol;
  else if (owned[wp_chainsaw] != 0)
    next = wp_chainsaw;
  else if (owned[wp_missile] != 0 && ammo[am_misl] != 0)
    next = wp_missile;
  else if (owned[wp_bfg] != 0 && ammo[am_cell] > bfgcells)
    next = wp_bfg;
  player->nextweapon = static_cast<uint8_t>(next);
  P_SetWeaponSprite(player, ps_weapon, weapondefs[weapon].lowerstate);
  return false;
}

void P_LowerWeapon(player_t* player) {
  P_SetWeaponSprite(player, ps_weapon, Ready(player).lowerstate);
}

weaponactionf_t P_WeaponActionRoutine(int32_t row) {
  if (row <= 0 || row >= NUMDEHACTIONS) return nullptr;
  P_InitActions();
  return weaponroutines[row];
}

void P_BindWeaponActions() {
  Bind("WeaponReady", A_WeaponReady);
  Bind("ReFire", A_ReFire);
  Bind("CheckReload", A_CheckReload);
  Bind("Lower", A_Lower);
  Bind("Raise", A_Raise);
  Bind("GunFlash", A_GunFlash);
  Bind("Punch", A_Punch);
  Bind("Saw", A_Saw);
  Bind("FireMissile", A_FireMissile);
  Bind("FireBFG", A_FireBFG);
  Bind("FirePlasma", A_FirePlasma);
  Bind("FirePistol", A_FirePistol);
  Bind("FireShotgun", A_FireShotgun);
  Bind("FireShotgun2", A_FireShotgun2);
  Bind("FireCGun", A_FireCGun);
  Bind("Light0", A_Light0);
  Bind("Light1", A_Light1);
  Bind("Light2", A_Light2);
  Bind("OpenShotgun2", A_OpenShotgun2);
  Bind("LoadShotgun2", A_LoadShotgun2);
  Bind("CloseShotgun2", A_CloseShotgun2);
  // These two take the map object, not the player and sprite, so they are registered with
  // P_BindAction instead of Bind.
  P_BindAction("BFGSpray", A_BFGSpray);
  P_BindAction("BFGSound", A_BFGSound);
}

}  // namespace quarn
