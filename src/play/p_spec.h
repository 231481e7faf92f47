#pragma once
// Sector and line specials: what a line crossed, used or shot does, what a
// sector does to a player standing on it, and the special thinkers spawned
// at level start and run every tic.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;
struct line_t;
struct sector_t;
struct player_t;

// A map object crossed line `linenum` that has a special; `side` 0 is the
// front, 1 the back.
void P_TriggerCrossedLine(int32_t linenum, int32_t side, mobj_t* thing);
// A map object used a line that has a special; false when the use is
// refused.
bool P_TriggerUsedLine(mobj_t* thing, line_t* line, int32_t side);
// A hitscan attack of the thing hit a line that has a special.
void P_TriggerShotLine(mobj_t* thing, line_t* line);
// The sector under the player (special not 0), with the floor height at the
// player's position; nothing unless the player's object stands at it.
void P_PlayerSectorEffects(player_t* player, sector_t* sector, fixed_t floorheight);

// Level start: the sector kinds and line specials that make thinkers.
void P_SpawnSpecials();
// Every play tic that is not frozen: timers, buttons, animated pictures.
void P_TickSpecials();

}  // namespace quarn
