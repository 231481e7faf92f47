#pragma once
// Actor sounds by kind, and the effective gravity of an object and of a sector by engine version.
#include "base/m_fixed.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;

// The type's sound of the kind from the origin (nullptr: full volume), a
// random variant with the kind's random flag; nothing for sound 0. The see
// sound of an object that finishes its sounds plays on from a copy of the
// position when the origin goes.
void P_PlaySeeSound(mobj_t* mobj, mobj_t* origin);
void P_PlayPainSound(mobj_t* mobj, mobj_t* origin);
void P_PlayAttackSound(mobj_t* mobj, mobj_t* origin);
void P_PlayMeleeSound(mobj_t* mobj, mobj_t* origin);
void P_PlayDeathSound(mobj_t* mobj, mobj_t* origin);
void P_PlayActiveSound(mobj_t* mobj, mobj_t* origin);
// The pain sound at full volume for bosses and MF2_EX_FULLVOLPAIN objects.
void P_PlayPainSoundAuto(mobj_t* mobj);

// From version 205 the sector's gravity times the object's; at 204 the
// sector's alone; before, 1.0.
fixed_t P_MobjGravity(const mobj_t* mobj);
// From version 204 the sector's gravity, else 1.0.
fixed_t P_SectorGravity(const sector_t* sector);

}  // namespace quarn
