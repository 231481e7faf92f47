#include "play/p_user.h"

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "play/d_player.h"

namespace quarn {

player_t players[MAXPLAYERS];

void (*QB_PlayerCarThinkHook)(mobj_t*) = nullptr;
void (*QB_UpdatePlayerSoundsHook)(player_t*) = nullptr;

// The think itself comes with the players' movement.
void P_PlayerThink(player_t*) {}

void P_SetConsolePlayerMessage(const std::string& message) {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
  players[consoleplayer].message = LeftText(message, 255);
}

}  // namespace quarn
