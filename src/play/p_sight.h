#pragma once
// Line of sight: whether one map object sees another, by the reject
// table, 3D floors and height-transfer sectors, and by walking the BSP tree
// along the sight line through every wall it crosses.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;
struct line_t;
struct traceline_t;

// True when the looker sees the target.
bool P_SightCheck(mobj_t* looker, mobj_t* target);
// True when the point sees the target; a null target gives false. Only the
// BSP walk decides (no reject table, 3D floor or same-sector rules). For the
// view: it changes no play state (the play's check count stays).
bool P_SightCheckFromPoint(fixed_t x, fixed_t y, fixed_t z, mobj_t* target);

// The side of the trace the point lies on: 0 front, 1 back, 2 on the line.
int32_t P_SightSide(fixed_t x, fixed_t y, const traceline_t* trace);
// Fraction of the sight trace at which the line crosses it.
fixed_t P_SightCrossing(const traceline_t* trace, const line_t* line);

}  // namespace quarn
