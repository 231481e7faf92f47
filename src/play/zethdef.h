#pragma once
// Enumerations shared by the play simulation, the front end and the
// definitions: keys, weapons, ammunition and powers, numbered from 0.
#include <cstdint>

namespace quarn {

enum card_t : int32_t {
  it_bluecard, it_yellowcard, it_redcard, it_blueskull, it_yellowskull, it_redskull,
  NUMCARDS
};

enum weapontype_t : int32_t {
  wp_fist, wp_pistol, wp_shotgun, wp_chaingun, wp_missile, wp_plasma, wp_bfg, wp_chainsaw, wp_supershotgun,
  NUMWEAPONS,
  wp_nochange
};

enum ammotype_t : int32_t {
  am_clip, am_shell, am_cell, am_misl,
  NUMAMMO,
  am_noammo
};

enum powertype_t : int32_t {
  pw_invulnerability, pw_strength, pw_invisibility, pw_ironfeet, pw_allmap, pw_infrared,
  NUMPOWERS
};

}  // namespace quarn
