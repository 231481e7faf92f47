#pragma once
// The effective gravity of an object and of a sector by engine version.
#include "base/m_fixed.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;

// From version 205 the sector's gravity times the object's; at 204 the
// sector's alone; before, 1.0.
fixed_t P_MobjGravity(const mobj_t* mobj);
// From version 204 the sector's gravity, else 1.0.
fixed_t P_SectorGravity(const sector_t* sector);

}  // namespace quarn
