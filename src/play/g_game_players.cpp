// The player-record side of the game flow: commands, messages, frags and
// counters of the player records, reborn players, the level the flow
// starts and the fast-monster switch of a new game.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/g_demo.h"
#include "play/g_game_local.h"
#include "play/p_inter.h"
#include "play/p_levelinfo.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_pspr.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "play/p_services.h"

namespace quarn {


namespace {

// These flags sit outside player_t, so the record reset in G_PlayerReborn leaves them standing.
bool didsecret[MAXPLAYERS];
// Tells which values the state and speed tables hold now. They are changed in place, so
// G_SetFastMonsters needs it to know whether a change is still due.
bool fastmonsters = false;
constexpr int32_t BODYQUESIZE = 32;
// A ring of the bodies that reborn players left behind; bodyqueslot is the next place to fill and,
// once the ring is full, holds the oldest body. The pointers are valid only within the level that
// made them.
mobj_t* bodyque[BODYQUESIZE];
int32_t bodyqueslot = 0;

sector_t* SectorAt(fixed_t x, fixed_t y) {
  subsector_t* ss = P_Renderer.R_PointInSubSector(x, y);
  return ss != nullptr ? ss->sector : nullptr;
}

// Whether a player may spawn at the start: nobody of a lower slot stands
// there on the first spawn; later the old body must leave room.
bool G_CheckSpot(int32_t slot, const mapthing_t& start) {
  const fixed_t x = start.x * FRACUNIT;
  const fixed_t y = start.y * FRACUNIT;
  mobj_t* old = players[slot].mo;
  if (old == nullptr) {
    // On a first spawn there is no body to test, so only an exact match of coordinates with a
    // lower slot blocks the start.
    for (int32_t i = 0; i < slot; ++i)
      if (players[i].mo != nullptr && players[i].mo->x == x && players[i].mo->y == y) return false;
    return true;
  }
  // The flag is off while P_FitsAt runs. Rules above 120 then set it again before the result is
  // looked at, so a refused spot gets it back too; under older rules it stays off.
  old->flags2_ex &= ~MF2_EX_PASSMOBJ;
  sector_t* sector = SectorAt(x, y);
  fixed_t z = sector != nullptr ? sector->floorheight : 0;
  // A start marked for the middle floor takes its height from the top of the control sector. The
  // range check comes first because midsec is used as an index.
  if (sector != nullptr && sector->midsec >= 0 && sector->midsec < numsectors &&
      (old->spawnthing.options & MTF_ONMIDDLEFLOOR) != 0)
    z = sectors[sector->midsec].ceilingheight;
  const fixed_t oldz = old->z;
  // The body borrows the start's height for the test only, so a refused spot leaves it where it
  // was.
  old->z = z;
  const bool fits = P_FitsAt(old, x, y);
  old->z = oldz;
  if (G_GameVersion() > 120) old->flags2_ex |= MF2_EX_PASSMOBJ;
  if (!fits) return false;

  // Reached only once the spot is accepted, so a refused spot costs no body. The 33rd body wraps
  // round to place 0 and removes the first one, unless that is already gone.
  if (bodyque[bodyqueslot] != nullptr && !P_MobjRemoved(bodyque[bodyqueslot])) RemoveSelf(bodyque[bodyqueslot]);
  bodyque[bodyqueslot] = old;
  bodyqueslot = (bodyqueslot + 1) % BODYQUESIZE;

  // The integer division drops the angle to a multiple of 45: 100 / 45 is 2, which gives 90
  // degrees and puts the fog 20 units north of the start.
  const angle_t an = static_cast<angle_t>(ANG45 * (start.angle / 45));
  const int32_t fine = static_cast<int32_t>(an >> ANGLETOFINESHIFT);
  mobj_t* fog = P_CreateMobj(x + 20 * FineCosineTable[fine], y + 20 * FineSineTable[fine], z, MT_TFOG, nullptr);
  if (players[consoleplayer & 3].eyez != 1)
    P_Sound.S_StartSound(fog, 35);
  return true;
}

// The start is passed by value, so writing slot + 1 as its type makes it spawn this player without
// touching the shared table.
void SpawnAtStart(int32_t slot, mapthing_t start) {
  start.type = static_cast<uint16_t>(slot + 1);
  P_CreatePlayerMobj(start);
}

void G_DeathMatchSpawnPlayer(int32_t slot) {
  // Leaving here also keeps the modulo below from dividing by zero on a map without deathmatch
  // starts.
  if (numdeathmatchstarts < 4) {
    I_WarningFmt("G_DeathMatchSpawnPlayer(): Only %d deathmatch spots, 4 required", numdeathmatchstarts);
    return;
  }
  // Each try draws from the play random sequence, so the number of tries is part of the game's
  // state and must be the same on all nodes. After 20 refusals the player's own start is used
  // unchecked.
  for (int32_t j = 0; j < 20; ++j) {
    const int32_t i = P_Random() % numdeathmatchstarts;
    if (G_CheckSpot(slot, deathmatchstarts[i])) {
      SpawnAtStart(slot, deathmatchstarts[i]);
      return;
    }
  }
  SpawnAtStart(slot, playerstarts[slot]);
}

}  // namespace

ticcmd_t& G_PlayerCmd(int32_t slot) { return players[slot & 3].ticcmd; }

void SetPlayerMessage(player_t& player, const std::string& text) { player.message = text.substr(0, 255); }

// The low 16 bits of a fixed-point x are its fraction, so even a tiny drift between nodes shows.
int16_t G_ConsistencyValue(int32_t slot) {
  const mobj_t* mo = players[slot & 3].mo;
  if (mo != nullptr) return static_cast<int16_t>(mo->x & 0xFFFF);
  return static_cast<int16_t>(rndindex & 0xFFFF);
}

void G_ReadDemoTicCmdLocal(ticcmd_t& cmd) { G_ReadDemoTicCmd(cmd); }
void G_WriteDemoTicCmdLocal(ticcmd_t& cmd) { G_WriteDemoTicCmd(cmd); }

void G_RunLevelTic() { P_PlayTic(); }

// Must run before players spawn in the new level: G_CheckSpot would otherwise test a body, or
// remove a queued one, whose memory is gone.
void G_ClearLevelObjects() {
  // The old level's objects go with its zone memory.
  std::memset(bodyque, 0, sizeof(bodyque));
  bodyqueslot = 0;
  for (player_t& p : players) p.mo = nullptr;
  P_ClearMapObjectStarts();
}

void G_LoadLevelLocal(int32_t episode, int32_t map, uint8_t skill) { P_LoadLevel(episode, map, 0, skill); }

bool G_PlayerHasMobj(int32_t slot) { return players[slot & 3].mo != nullptr; }

void G_ClearFrags(player_t& player) { std::memset(player.frags, 0, sizeof(player.frags)); }

void G_ClearLevelMusic(int32_t episode, int32_t map) {
  levelinfo_t* info = P_GetLevelInfo(P_EpisodeMapName(episode, map));
  std::memset(info->musicname, 0, sizeof(info->musicname));
  std::memset(info->secondname, 0, sizeof(info->secondname));
}


// The sky flat, and the sky texture of the episode (SKY1..SKY4, else SKY1);
// data without them have no sky.
void G_SetLevelSky() {
  skyflatnum = P_Renderer.R_FindFlatNumForName("F_SKY1");
  P_Renderer.R_SetSkyTexture(gameepisode >= 1 && gameepisode <= 4 ? "SKY" + std::to_string(gameepisode) : "SKY1");
}

// With both switches set, fast wins. With neither set nothing is restored, so going back to normal
// speed takes a call with slow.
void G_SetFastMonsters(bool fast, bool slow) {
  if (!fast && !slow) return;
  // Applied once: a second fast game must not halve the durations again.
  if (fast == fastmonsters) return;
  for (int32_t s = S_SARG_RUN1; s <= S_SARG_PAIN2 && s < numstates; ++s) {
    state_t& st = states[s];
    // A duration of 8 becomes 4 and returns to 8; the lower limit of 1 keeps a one-tic state from
    // reaching 0.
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

// Only the counters are filled in; the in-game mark and the level time are left to the caller.
void G_FillCompletionEntry(int32_t slot, wbplayerstruct_t& entry) {
  const player_t& p = players[slot & 3];
  entry.skills = p.kills;
  entry.sitems = p.items;
  entry.ssecret = p.secrets;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) entry.frags[i] = p.frags[i];
}

int32_t G_LevelTime() { return leveltime; }

void G_NetReborn(int32_t slot) {
  // The old body stops naming the player, but the player keeps its pointer to the body, which
  // G_CheckSpot needs to test the spot and queue the body.
  if (players[slot].mo != nullptr) players[slot].mo->player = nullptr;
  if (deathmatch != 0) {
    G_DeathMatchSpawnPlayer(slot);
    return;
  }
  // A start the map does not have (type 0) is no place to spawn.
  const bool own = playerstarts[slot].type != 0;
  if (own && G_CheckSpot(slot, playerstarts[slot])) {
    SpawnAtStart(slot, playerstarts[slot]);
    return;
  }
  int32_t first = -1;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (playerstarts[i].type == 0) continue;
    if (first < 0) first = i;
    if (G_CheckSpot(slot, playerstarts[i])) {
      // The table entry is lent to this player for the spawn and then given back: slot 2 on start
      // 0 writes type 3, then 1 again.
      playerstarts[i].type = static_cast<uint16_t>(slot + 1);
      P_CreatePlayerMobj(playerstarts[i]);
      playerstarts[i].type = static_cast<uint16_t>(i + 1);
      return;
    }
  }
  // No start was free, so the player spawns unchecked: at its own start if the map has one, else
  // at the first that exists.
  SpawnAtStart(slot, own || first < 0 ? playerstarts[slot] : playerstarts[first]);
}

// Strips what must not carry into the next map; health, weapons and ammunition are not touched.
void G_PlayerFinishLevel(int32_t slot) {
  player_t& p = players[slot & 3];
  std::memset(p.powers, 0, sizeof(p.powers));
  std::memset(p.cards, 0, sizeof(p.cards));
  if (p.mo != nullptr) p.mo->flags &= ~MF_SHADOW;
  p.lookdir = 0;
  p.lookangle = 0;
  p.lookcentering = 0;
  p.hurtcount = 0;
  p.pickupcount = 0;
  p.weaponlight = 0;
  p.viewcolormap = 0;
  p.lookdirfine = 0;
}

void G_PlayerReborn(int32_t slot) {
  player_t& p = players[slot & 3];
  int32_t frags[MAXPLAYERS];
  std::memcpy(frags, p.frags, sizeof(frags));
  const int32_t kills = p.kills;
  const int32_t items = p.items;
  const int32_t secrets = p.secrets;
  const std::string drivername = p.drivername.substr(0, 16);
  const int32_t cheats = p.cheats;
  // The cheat setting is ignored during a demo, so playback does not depend on it.
  const bool keepcheats = keepcheatsinplayerreborn && !demoplayback;

  p = player_t();
  std::memcpy(p.frags, frags, sizeof(frags));
  p.kills = kills;
  p.items = items;
  p.secrets = secrets;
  p.drivername = drivername;
  if (keepcheats) p.cheats = cheats;
  // Both buttons count as already held, so the press that brought the player back does not also
  // fire or use something.
  p.attackheld = 1;
  p.useheld = 1;
  p.playerstate = PST_LIVE;
  p.health = nummobjtypes > 0 ? mobjinfo[MT_PLAYER].spawnhealth : 0;
  p.weapon = wp_pistol;
  p.nextweapon = wp_pistol;
  p.weapons[wp_fist] = 1;
  p.weapons[wp_pistol] = 1;
  p.ammo[am_clip] = initialbullets;
  for (int32_t i = 0; i < NUMAMMO; ++i) p.ammolimit[i] = maxammo[i];
}

}  // namespace quarn
