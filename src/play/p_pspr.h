#pragma once
// The weapon table and the ammunition tables: each weapon's ammunition and
// the states of its weapon sprite and flash, the ammunition limits and the
// amount of one pickup. DeHackEd text changes them. Each player carries two
// overlay sprites, the weapon and its flash, that run their own state
// chains; the weapon actions raise, lower, bob and fire them.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/zethdef.h"

namespace quarn {

// One weapon: its ammunition and the states of its weapon sprite.
struct weapondef_t {
  uint8_t ammo = am_noammo;  // ammotype_t
  int32_t raisestate = 0;
  int32_t lowerstate = 0;
  int32_t readystate = 0;
  int32_t attackstate = 0;
  int32_t flashstate = 0;
};

extern weapondef_t weapondefs[NUMWEAPONS];
// By ammotype_t: the most a player carries without a backpack, and one clip.
extern int32_t maxammo[NUMAMMO];
extern int32_t clipammo[NUMAMMO];

// Puts back the built-in weapon and ammunition tables.
void P_InitWeaponTables();

// The weapon sprite positions of player_t::weaponsprites.
constexpr int32_t ps_weapon = 0;
constexpr int32_t ps_flash = 1;

// Heights of the weapon sprite on the 320 x 200 screen.
constexpr fixed_t WEAPONTOP = 32 * FRACUNIT;
constexpr fixed_t WEAPONBOTTOM = 128 * FRACUNIT;
constexpr fixed_t WEAPONSTEP = 6 * FRACUNIT;

// The ammunition a weapon uses; am_noammo also for a type outside the
// four tables (a patch may give one).
int32_t P_WeaponAmmo(int32_t weapon);

struct player_t;
struct pspdef_t;

// Enters a state chain on sprite ps_weapon or ps_flash; state 0 hides it.
void P_SetWeaponSprite(player_t* player, int32_t position, int32_t state);
// Both sprites cleared and the ready weapon brought up (player spawn).
void P_InitWeaponSprites(player_t* player);
// The weapon and flash sprites step (every player think).
void P_TickWeaponSprites(player_t* player);
// The pending weapon (the ready one when none) starts its raise from the
// bottom.
void P_RaiseNewWeapon(player_t* player);
// True when the ready weapon has enough ammunition; otherwise the best
// loaded weapon becomes pending, the ready one goes down, and false.
bool P_HasAmmo(player_t* player);
// The ready weapon goes down (the player died).
void P_LowerWeapon(player_t* player);

// The slope of the last bullet aim.
extern fixed_t bulletslope;

using weaponactionf_t = void (*)(player_t* player, pspdef_t* psp);
// The weapon routine of a row of the action table; nullptr when the row
// has none (its map-object routine then runs on the player's object).
weaponactionf_t P_WeaponActionRoutine(int32_t row);
// Binds the weapon routines, and the ones run on map objects (the BFG
// ball's spray and sound).
void P_BindWeaponActions();

}  // namespace quarn
