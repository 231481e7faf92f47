/*
 * Declares the platform record, its states and kinds, and the calls that start, stop, resume and
 * run platforms.
 */
#pragma once
// Platforms: lifts, perpetual lifts, raise-and-change floors and toggles,
// with the table of active platforms.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

// P_StartPlatform draws 0 or 1 as a starting status, so these two values must stay up and down.
constexpr uint8_t PS_UP = 0;
constexpr uint8_t PS_DOWN = 1;
constexpr uint8_t PS_WAITING = 2;
constexpr uint8_t PS_INSTASIS = 3;

constexpr uint8_t PK_PERPETUALRAISE = 0;
constexpr uint8_t PK_DOWNWAITUPSTAY = 1;
constexpr uint8_t PK_RAISEANDCHANGE = 2;
constexpr uint8_t PK_RAISETONEARESTANDCHANGE = 3;
constexpr uint8_t PK_BLAZEDWUS = 4;
constexpr uint8_t PK_GENLIFT = 5;
constexpr uint8_t PK_GENPERPETUAL = 6;
constexpr uint8_t PK_TOGGLEUPDN = 7;

// Savegame class 3; 48 bytes in the 32-bit layout.
struct platform_t {
  // Has to stay first: P_PlatformThink casts the thinker pointer straight to platform_t.
  thinker_t thinker;
  sector_t* sector;
  fixed_t speed;
  fixed_t low;
  fixed_t high;
  int32_t wait;
  int32_t count;
  uint8_t status;
  // Status before PS_INSTASIS, from which a restart takes the direction.
  uint8_t oldstatus;
  uint8_t crush;
  uint8_t pad;
  int32_t tag;
  uint8_t kind;
  uint8_t pad2[3];
};
static_assert(sizeof(void*) != 4 || sizeof(platform_t) == 48);

// One more platform than this ends in I_Error.
constexpr int32_t MAXPLATS = 512;
extern platform_t* activeplats[MAXPLATS];

void P_PlatformThink(thinker_t* thinker);
bool P_StartPlatform(line_t* line, int32_t kind, int32_t amount);
bool P_StopPlatforms(line_t* line);
void P_ActivateInStasisPlatforms(int32_t tag);
void P_AddActivePlat(platform_t* plat);
void P_RemoveActivePlat(platform_t* plat);
void P_ClearActivePlats();

}  // namespace quarn
