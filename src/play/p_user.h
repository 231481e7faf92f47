#pragma once
// Player think.
#include <cstdint>
#include <string>

namespace quarn {

struct mobj_t;
struct player_t;

// The player think of one player, run every tic before the thinkers.
void P_PlayerThink(player_t* player);

struct line_t;

// True when the object climbs a ladder this step (horizontal movement).
bool P_LadderClimb(mobj_t* mobj);
// Teleport line specials: 1 when the object was moved.
int32_t EV_Teleport(line_t* line, int32_t side, mobj_t* mobj);
int32_t EV_SilentTeleport(line_t* line, int32_t side, mobj_t* mobj);
int32_t EV_SilentLineTeleport(line_t* line, int32_t side, mobj_t* mobj, bool reverse);

// Services of the racing game, wired by the program. A null hook does
// nothing. The car's own tic from the player's tic command, at the start of
// the player's movement in place of any walking thrust:
extern void (*QB_PlayerCarThinkHook)(mobj_t* car);
// The player's two sound objects and the engine sound, first in every
// player think:
extern void (*QB_UpdatePlayerSoundsHook)(player_t* player);

// The console player's message becomes the text (at most 255 characters).
void P_SetConsolePlayerMessage(const std::string& message);

}  // namespace quarn
