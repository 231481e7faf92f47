#include "play/p_user.h"

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "play/d_player.h"

namespace quarn {

player_t players[MAXPLAYERS];

void (*QB_PlayerCarThinkHook)(mobj_t*) = nullptr;
void (*QB_UpdatePlayerSoundsHook)(player_t*) = nullptr;

// So far the think hands the car to the racing game; the view, looking,
// jumping, ladders and death come with the players' movement.
bool P_LadderClimb(mobj_t*) { return false; }
int32_t EV_Teleport(line_t*, int32_t, mobj_t*) { return 0; }
int32_t EV_SilentTeleport(line_t*, int32_t, mobj_t*) { return 0; }
int32_t EV_SilentLineTeleport(line_t*, int32_t, mobj_t*, bool) { return 0; }

void P_PlayerThink(player_t* player) {
  if (QB_UpdatePlayerSoundsHook != nullptr) QB_UpdatePlayerSoundsHook(player);
  if (player->mo != nullptr && QB_PlayerCarThinkHook != nullptr) QB_PlayerCarThinkHook(player->mo);
}

void P_SetConsolePlayerMessage(const std::string& message) {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
  players[consoleplayer].message = LeftText(message, 255);
}

}  // namespace quarn
