#pragma once
// Sloped floors and ceilings and 3D floors: set up at level load, and the
// floor and ceiling heights at a point with both applied.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;

// Line specials that slope a sector (front 386..388, back 389..391) and
// the one that gives tagged sectors a 3D floor.
constexpr int16_t SPECIAL_3DFLOOR = 281;

// The planes at (x, y), rounded to fixed point; flat sectors give their
// heights.
fixed_t P_FloorHeightAt(const sector_t* sector, fixed_t x, fixed_t y);
fixed_t P_CeilingHeightAt(const sector_t* sector, fixed_t x, fixed_t y);
fixed_t P_FloorHeightAtPoint(fixed_t x, fixed_t y);
fixed_t P_CeilingHeightAtPoint(fixed_t x, fixed_t y);

// The sector at the object has a 3D floor whose bottom is below its z.
bool P_MobjAbove3DFloor(const mobj_t* mobj);
// With a 3D floor whose bottom is below z, the slab's top; else the floor.
fixed_t P_3DFloorFloorHeight(const sector_t* sector, fixed_t x, fixed_t y, fixed_t z);
// With a 3D floor whose bottom is at or above z, the slab's bottom; else
// the ceiling.
fixed_t P_3DFloorCeilingHeight(const sector_t* sector, fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3DFloorFloorHeightAtPoint(fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3DFloorCeilingHeightAtPoint(fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3DFloorFloorHeightOf(const mobj_t* mobj);
fixed_t P_3DFloorCeilingHeightOf(const mobj_t* mobj);
// The sector at the point has a 3D floor and bottom - margin <= z <= top +
// margin.
bool P_PointIn3DFloor(fixed_t x, fixed_t y, fixed_t z, fixed_t margin);

// Level load: 3D floors, line slopes, slope things.
void P_Init3DFloors();
void P_InitSlopes();
// The slope things spawned by the first pass of the thing loader.
void P_EvaluateSlopeThings(mobj_t* const* things, int32_t count);
// After a sector moved: its slope again and the things in it re-seated.
void P_SlopeSector(sector_t* sector);

}  // namespace quarn
