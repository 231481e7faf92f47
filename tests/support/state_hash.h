#pragma once
// The state of a running level as one CRC-32, for determinism tests: every
// map object's record in thinker order (pointers replaced by what they name:
// the state's number, the target's key, the player's slot), its custom
// parameters, the four player records field by field and the random
// indices. Two runs that play alike give the same hash at every tic.
// Header-only: the executables that use it link the play simulation.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/d_net.h"
#include "base/m_crc32.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_tick.h"

namespace quarn::test {

namespace statehash {

inline uint32_t Add(uint32_t crc, const void* data, size_t size) { return M_CRC32(crc, data, size); }

template <class T>
inline uint32_t AddValue(uint32_t crc, const T& value) {
  return Add(crc, &value, sizeof(value));
}

inline int32_t KeyOf(const mobj_t* mo) { return mo != nullptr ? static_cast<int32_t>(mo->key) : 0; }

inline int32_t StateNum(const state_t* st) { return st != nullptr ? states.IndexOf(st) : -1; }

}  // namespace statehash

// The non-play index moves with the sounds this program started (their
// pitch), which follow its listener: nodes of one network game compare
// without it (withnonplay false).
inline uint32_t StateHash(bool withnonplay = true) {
  using namespace statehash;
  uint32_t crc = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    const mobj_t* mo = reinterpret_cast<const mobj_t*>(t);
    mobj_t copy;
    std::memcpy(static_cast<void*>(&copy), mo, sizeof(copy));
    copy.thinker = {};
    copy.sector_next = copy.sector_prev = nullptr;
    copy.subsector = nullptr;
    copy.info = nullptr;
    copy.state = copy.laststate = nullptr;
    copy.target = copy.seektarget = nullptr;
    copy.player = nullptr;
    copy.touched_sectors = nullptr;
    copy.customparams = nullptr;
    crc = Add(crc, &copy, sizeof(copy));
    crc = AddValue(crc, StateNum(mo->state));
    crc = AddValue(crc, StateNum(mo->laststate));
    crc = AddValue(crc, KeyOf(mo->target));
    crc = AddValue(crc, KeyOf(mo->seektarget));
    const int32_t slot = mo->player != nullptr ? static_cast<int32_t>(mo->player - players) : -1;
    crc = AddValue(crc, slot);
    for (const mobjcustomparam_t* p = mo->customparams; p != nullptr; p = p->next) {
      crc = Add(crc, p->name, p->namelength);
      crc = AddValue(crc, p->value);
    }
  }
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    const player_t& p = players[i];
    crc = AddValue(crc, playeringame[i]);
    crc = AddValue(crc, KeyOf(p.mo));
    for (int32_t v : {p.playerstate, p.eyez, p.eyeheight, p.eyedelta, p.bob, p.lookdir, p.lastlookturn, p.health,
                      p.armor, p.armorclass, p.cheats, p.refirecount, p.kills, p.items, p.secrets, p.hurtcount,
                      p.pickupcount, p.weaponlight, p.viewcolormap, p.deathviewx, p.deathviewy, p.hurtshake,
                      p.facex, p.facey, p.facetics, p.jumptics, p.bobofs, p.slopetics, p.lasteyez, p.viewfx1,
                      p.viewfx2, p.lookdirfine})
      crc = AddValue(crc, v);
    crc = Add(crc, p.powers, sizeof(p.powers));
    crc = Add(crc, p.cards, sizeof(p.cards));
    crc = Add(crc, p.frags, sizeof(p.frags));
    crc = Add(crc, p.weapons, sizeof(p.weapons));
    crc = Add(crc, p.ammo, sizeof(p.ammo));
    crc = Add(crc, p.ammolimit, sizeof(p.ammolimit));
    crc = AddValue(crc, p.weapon);
    crc = AddValue(crc, p.nextweapon);
    crc = AddValue(crc, p.lookangle);
    // What the race results and the championship pages show.
    crc = Add(crc, p.raceresults, sizeof(p.raceresults));
    crc = Add(crc, p.racetables, sizeof(p.racetables));
    crc = Add(crc, p.championship, sizeof(p.championship));
    crc = Add(crc, p.message.data(), p.message.size());
    uint8_t cmd[TICCMDSIZE];
    D_WriteTicCmd(p.ticcmd, cmd);
    crc = Add(crc, cmd, sizeof(cmd));
  }
  for (int32_t v : {prndindex, extrndindex, withnonplay ? rndindex : 0, sysrndindex, leveltime}) crc = AddValue(crc, v);
  return crc;
}

}  // namespace quarn::test
