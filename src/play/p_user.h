#pragma once
// Player think: the view (height, bob, looking up, down and around),
// jumping, ladders, death and the rebirth request, weapon changes and use,
// powers and counters, turning toward a point, and the teleporters that
// line specials call.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;
struct player_t;
struct line_t;

// One flag for all players: whether the object stood on its floor at the
// last death think (false at program start). The view bob and the jump
// read it.
extern bool onground;

// The player think of one player, run every tic before the thinkers.
void P_PlayerThink(player_t* player);
// The view height and bob; the old form for the oldest versions and the
// teleport view reset.
void P_CalcHeight(player_t* player);
void P_CalcHeightOld(player_t* player);
void P_MovePlayer(player_t* player);
void P_DeathThink(player_t* player);
void P_FaceTick(player_t* player);
// Turns the player toward the object's current point over `tics` tics.
void P_SetPlayerFacePoint(player_t* player, mobj_t* mobj, int32_t tics);

// True when the object climbs a ladder this step (horizontal movement).
bool P_LadderClimb(mobj_t* mobj);
// Teleport line specials: 1 when the object was moved.
int32_t EV_Teleport(line_t* line, int32_t side, mobj_t* mobj);
int32_t EV_SilentTeleport(line_t* line, int32_t side, mobj_t* mobj);
int32_t EV_SilentLineTeleport(line_t* line, int32_t side, mobj_t* mobj, bool reverse);


// The console player's message becomes the text (at most 255 characters).
void P_SetConsolePlayerMessage(const std::string& message);

}  // namespace quarn
