#pragma once
// The state of a running level as one CRC-32, for determinism tests: every
// map object's fields in thinker order, one by one in an order that does not
// depend on the record's layout (pointers replaced by what they name: the
// state's number, the target's key, the player's slot), its custom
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

// The map object's fields that are hashed as they are, in a fixed order
// that does not depend on the record's layout; and the pointer fields, which
// are hashed through what they name (or not at all: the thinker links, the
// sector and block links, the subsector and the info row follow from the
// rest). Together the two lists name every field of mobj_t (a test checks
// that nothing else but padding is left).
#define QUARN_STATEHASH_MOBJ_FIELDS(X)                                                                          \
  X(x) X(y) X(z) X(startx) X(starty) X(startz) X(angle) X(startangle) X(lookoffset) X(sprite) X(frame)           \
  X(blockcell) X(blockslot) X(floorz) X(ceilingz) X(radius) X(height) X(momx) X(momy) X(momz) X(statestamp)      \
  X(type) X(tics) X(flags) X(flags_ex) X(flags2_ex) X(renderstyle) X(alpha) X(bob) X(health) X(movedir)          \
  X(walkcount) X(reactiontime) X(targetlock) X(lookslot) X(spawnthing) X(dodgetics) X(friction) X(movefactor)    \
  X(key) X(floorclip) X(prevx) X(prevy) X(prevz) X(prevangle) X(nextx) X(nexty) X(nextz) X(nextangle)           \
  X(interpolationcount) X(dropitem) X(unused268) X(scale) X(pushfactor) X(gravity) X(flags3_ex) X(flags4_ex)     \
  X(unused292) X(carid) X(velocity) X(carreserved) X(pathnode) X(prevnode) X(lap) X(position) X(carinfo)         \
  X(particletic) X(wheelprev) X(wheelnext) X(wheelturn) X(steerprev) X(steernext) X(steer) X(enginesoundtics)    \
  X(lastcontrol) X(skidsoundtics) X(skidorigin) X(lastcrashtic) X(rpm) X(gear) X(nextgear) X(shiftdelay)         \
  X(shiftlock) X(drift) X(driftprev) X(driftnext)
#define QUARN_STATEHASH_MOBJ_POINTERS(X)                                                                        \
  X(thinker) X(sector_next) X(sector_prev) X(subsector) X(info) X(state) X(laststate) X(target) X(player)        \
  X(seektarget) X(touched_sectors) X(customparams)

inline uint32_t AddMobjFields(uint32_t crc, const mobj_t& mo) {
#define QUARN_STATEHASH_ADD(field) crc = AddValue(crc, mo.field);
  QUARN_STATEHASH_MOBJ_FIELDS(QUARN_STATEHASH_ADD)
#undef QUARN_STATEHASH_ADD
  return crc;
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
    crc = AddMobjFields(crc, *mo);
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
