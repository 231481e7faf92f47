#pragma once
// The tic of one map object as the thinker pass runs it: the same steps as
// P_RunMobj, with the object that has nothing to do this tic (most of the
// level's things: path points, decorations) leaving after a few tests.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "definitions/info.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"

namespace quarn {

// The editor number of the racing game's cars, whose tic starts with the
// car thinker.
constexpr int32_t CAR_EDNUM = 241;

// Notes the place and facing at the start of the tic (the four words
// copied as one block) and clears the spawn-tic mark.
inline void P_MobjNoteStart(mobj_t* mobj) {
  static_assert(offsetof(mobj_t, y) == offsetof(mobj_t, x) + 4 && offsetof(mobj_t, z) == offsetof(mobj_t, x) + 8 &&
                offsetof(mobj_t, angle) == offsetof(mobj_t, x) + 12);
  static_assert(offsetof(mobj_t, starty) == offsetof(mobj_t, startx) + 4 &&
                offsetof(mobj_t, startz) == offsetof(mobj_t, startx) + 8 &&
                offsetof(mobj_t, startangle) == offsetof(mobj_t, startx) + 12);
  std::memcpy(&mobj->startx, &mobj->x, 16);
  mobj->flags &= ~MF_SPAWNTIC;
}

// The rest of the tic after P_MobjNoteStart: the moves, the float bob and
// the state's tics.
void P_MobjTicBody(mobj_t* mobj);

// Does what P_RunMobj(&mobj->thinker) does. An object that is no car, has
// no momentum, does not fly as a skull or bob, rests on its floor and is
// not counted as a kill (which may respawn) only counts its state's tics.
// False when nothing but the object's own fields was touched (no function
// was called).
inline bool P_RunMobjInline(mobj_t* mobj) {
  if (mobj->info->zethednum == CAR_EDNUM) {
    P_RunMobj(&mobj->thinker);
    return true;
  }
  // The two momentum words and the two flag words are each read as one.
  // The flag words are read before the start is noted: that clears the
  // spawn-tic bit, which the test does not look at, with a store of one
  // word, and a read of both words just after it would wait for the store
  // to reach the cache instead of taking its value on the way.
  static_assert(offsetof(mobj_t, momy) == offsetof(mobj_t, momx) + 4);
  static_assert(offsetof(mobj_t, flags_ex) == offsetof(mobj_t, flags) + 4 && std::endian::native == std::endian::little);
  uint64_t momxy, flagwords;
  std::memcpy(&flagwords, &mobj->flags, 8);
  P_MobjNoteStart(mobj);
  std::memcpy(&momxy, &mobj->momx, 8);
  constexpr uint64_t busy = (static_cast<uint64_t>(MF_EX_FLOATBOB) << 32) | MF_SKULLFLY | MF_COUNTKILL;
  static_assert((busy & MF_SPAWNTIC) == 0);
  if (momxy != 0 || (flagwords & busy) != 0 || ((mobj->z ^ mobj->floorz) | mobj->momz) != 0) {
    P_MobjTicBody(mobj);
    return true;
  }
  if (mobj->tics == -1) return false;
  if (--mobj->tics != 0) return false;
  P_SetMobjState(mobj, mobj->state->nextstate);
  return true;
}

}  // namespace quarn
