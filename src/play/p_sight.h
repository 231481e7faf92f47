#pragma once
// Line of sight through the BSP tree, the reject table and 3D floors.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;

// True when the looker sees the target.
bool P_SightCheck(mobj_t* looker, mobj_t* target);
// True when the point sees the target; a null target gives false.
bool P_SightCheckFromPoint(fixed_t x, fixed_t y, fixed_t z, mobj_t* target);

}  // namespace quarn
