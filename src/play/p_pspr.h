#pragma once
// The weapon table and the ammunition tables: each weapon's ammunition and
// the states of its weapon sprite and flash, the ammunition limits and the
// amount of one pickup. DeHackEd text changes them.
#include <cstdint>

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

struct player_t;
// The weapon and flash sprites step (every player think).
void P_TickWeaponSprites(player_t* player);
// The ready weapon goes down (the player died).
void P_LowerWeapon(player_t* player);

}  // namespace quarn
