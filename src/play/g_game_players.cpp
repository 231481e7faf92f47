// The player-record side of the game flow: commands, messages, frags and
// counters of the player records, the level the flow starts and the
// fast-monster switch of a new game.
#include <algorithm>

#include "base/d_net.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/g_game_local.h"

namespace quarn {

void (*G_WipeStateHook)() = nullptr;

namespace {

ticcmd_t playercmds[MAXPLAYERS];
bool didsecret[MAXPLAYERS];
bool fastmonsters = false;

}  // namespace

ticcmd_t& G_PlayerCmd(int32_t slot) { return playercmds[slot & 3]; }

void SetPlayerMessage(player_t& player, const std::string& text) { player.message = text.substr(0, 255); }

int16_t G_ConsistencyValue(int32_t) { return static_cast<int16_t>(rndindex & 0xFFFF); }

void G_ReadDemoTicCmdLocal(ticcmd_t&) {}
void G_WriteDemoTicCmdLocal(ticcmd_t&) {}

void G_RunLevelTic() {}

void G_LoadLevelLocal(int32_t, int32_t, uint8_t) {
  // The players spawn with the level: live again.
  for (int32_t i = 0; i < MAXPLAYERS; ++i)
    if (playeringame[i]) players[i].playerstate = PST_LIVE;
}

bool G_PlayerHasMobj(int32_t) { return true; }

void G_ClearFrags(player_t&) {}

void G_ClearLevelMusic(int32_t, int32_t) {}

void G_SetLevelSky() {}

void G_SetFastMonsters(bool fast, bool slow) {
  if (!fast && !slow) return;
  if (fast == fastmonsters) return;
  for (int32_t s = S_SARG_RUN1; s <= S_SARG_PAIN2 && s < numstates; ++s) {
    state_t& st = states[s];
    st.tics = fast ? std::max(st.tics >> 1, 1) : st.tics << 1;
  }
  const int32_t bruiser = fast ? 20 * FRACUNIT : 15 * FRACUNIT;
  const int32_t other = fast ? 20 * FRACUNIT : 10 * FRACUNIT;
  if (MT_BRUISERSHOT < nummobjtypes) mobjinfo[MT_BRUISERSHOT].speed = bruiser;
  if (MT_HEADSHOT < nummobjtypes) mobjinfo[MT_HEADSHOT].speed = other;
  if (MT_TROOPSHOT < nummobjtypes) mobjinfo[MT_TROOPSHOT].speed = other;
  fastmonsters = fast;
}

bool G_PlayerDidSecret(int32_t slot) { return didsecret[slot & 3]; }

void G_SetPlayerDidSecret(int32_t slot) { didsecret[slot & 3] = true; }

void G_FillCompletionEntry(int32_t, wbplayerstruct_t&) {}

int32_t G_LevelTime() { return 0; }

void G_NetReborn(int32_t) {}

void G_PlayerFinishLevel(int32_t) {}

}  // namespace quarn
