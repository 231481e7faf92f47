#pragma once
// Player think.
#include <string>

namespace quarn {

struct mobj_t;
struct player_t;

// The player think of one player, run every tic before the thinkers.
void P_PlayerThink(player_t* player);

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
