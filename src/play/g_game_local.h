#pragma once
// What the game flow's files share: the player-record side of the flow and
// the level it runs.
#include <cstdint>
#include <string>

#include "base/d_ticcmd.h"
#include "play/d_player.h"
#include "play/g_game.h"

namespace quarn {

// The command the player record holds for this tic.
ticcmd_t& G_PlayerCmd(int32_t slot);
void SetPlayerMessage(player_t& player, const std::string& text);
// The consistency value of a player for this tic: the low 16 bits of its
// map object's x, or of the non-play random index without one.
int16_t G_ConsistencyValue(int32_t slot);
void G_ReadDemoTicCmdLocal(ticcmd_t& cmd);
void G_WriteDemoTicCmdLocal(ticcmd_t& cmd);
// The level's tic (state 1).
void G_RunLevelTic();
void G_LoadLevelLocal(int32_t episode, int32_t map, uint8_t skill);
// The players' objects, the body queue and the starts forgotten.
void G_ClearLevelObjects();
bool G_PlayerHasMobj(int32_t slot);
void G_ClearFrags(player_t& player);
void G_ClearLevelMusic(int32_t episode, int32_t map);
void G_SetLevelSky();
// Halves (fast) or doubles (slow) the fast monsters' states and speeds.
void G_SetFastMonsters(bool fast, bool slow);
bool G_PlayerDidSecret(int32_t slot);
void G_SetPlayerDidSecret(int32_t slot);
void G_FillCompletionEntry(int32_t slot, wbplayerstruct_t& entry);
int32_t G_LevelTime();
// The settings a demo saved given back, and the game one local player's
// again: no network, no deathmatch, no respawn, fast or no-monsters switch.
void G_ResetToLocalGame();
// A reborn player of a network game.
void G_NetReborn(int32_t slot);

}  // namespace quarn
