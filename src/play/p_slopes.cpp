/*
 * Gives floor and ceiling heights at a point, with slopes and 3D floor slabs taken into account.
 * P_FloorHeightAt and P_CeilingHeightAt choose between a plane and the sector's flat height; the
 * 3D floor functions look for a slab first and fall back on those two. The AtPoint and Of forms
 * only find the sector or position and pass it on.
 */
#include "play/p_slopes.h"

#include <cmath>

#include "play/p_mobj.h"
#include "play/p_setup.h"

namespace quarn {

namespace {

// Solves a*x + b*y + c*z + d = 0 for z, with ic as the factor 1/c. With a = -0.5, b = d = 0 and ic
// = 1, x = 64 gives z = 32.
fixed_t PlaneHeight(const plane_t& plane, fixed_t x, fixed_t y) {
  const double fx = x / 65536.0, fy = y / 65536.0;
  const double z = (-static_cast<double>(plane.a) * fx - static_cast<double>(plane.b) * fy -
                    static_cast<double>(plane.d)) * static_cast<double>(plane.ic);
  return DoubleToFixed(z);
}

// A slab is itself a sector: its floor height is the slab's bottom and its ceiling height the top.
const sector_t* SlabOf(const sector_t* sector) {
  if (sector == nullptr || sector->midsec < 0 || sector->midsec >= numsectors) return nullptr;
  return &sectors[sector->midsec];
}

const sector_t* SectorAt(fixed_t x, fixed_t y) { return P_PointInSubSector(x, y)->sector; }

}  // namespace

fixed_t P_FloorHeightAt(const sector_t* sector, fixed_t x, fixed_t y) {
  if (sector->renderflags & SRF_SLOPEFLOOR) return PlaneHeight(sector->floorplane, x, y);
  return sector->floorheight;
}

fixed_t P_CeilingHeightAt(const sector_t* sector, fixed_t x, fixed_t y) {
  if (sector->renderflags & SRF_SLOPECEILING) return PlaneHeight(sector->ceilingplane, x, y);
  return sector->ceilingheight;
}

fixed_t P_FloorHeightAtPoint(fixed_t x, fixed_t y) { return P_FloorHeightAt(SectorAt(x, y), x, y); }

fixed_t P_CeilingHeightAtPoint(fixed_t x, fixed_t y) { return P_CeilingHeightAt(SectorAt(x, y), x, y); }

bool P_MobjAbove3DFloor(const mobj_t* mobj) {
  const sector_t* slab = SlabOf(SectorAt(mobj->x, mobj->y));
  return slab != nullptr && slab->floorheight < mobj->z;
}

fixed_t P_3DFloorFloorHeight(const sector_t* sector, fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* slab = SlabOf(sector);
  // The opposite of the test in P_3DFloorCeilingHeight, so a z is either above the slab or below
  // it. For a slab from 64 to 80, z 70 gets floor 80, while z 64 gets the sector's floor and
  // ceiling 64.
  if (slab != nullptr && slab->floorheight < z) return slab->ceilingheight;
  return P_FloorHeightAt(sector, x, y);
}

fixed_t P_3DFloorCeilingHeight(const sector_t* sector, fixed_t x, fixed_t y, fixed_t z) {
  const sector_t* slab = SlabOf(sector);
  if (slab != nullptr && slab->floorheight >= z) return slab->floorheight;
  return P_CeilingHeightAt(sector, x, y);
}

fixed_t P_3DFloorFloorHeightAtPoint(fixed_t x, fixed_t y, fixed_t z) {
  return P_3DFloorFloorHeight(SectorAt(x, y), x, y, z);
}

fixed_t P_3DFloorCeilingHeightAtPoint(fixed_t x, fixed_t y, fixed_t z) {
  return P_3DFloorCeilingHeight(SectorAt(x, y), x, y, z);
}

fixed_t P_3DFloorFloorHeightOf(const mobj_t* mobj) {
  return P_3DFloorFloorHeightAtPoint(mobj->x, mobj->y, mobj->z);
}

fixed_t P_3DFloorCeilingHeightOf(const mobj_t* mobj) {
  return P_3DFloorCeilingHeightAtPoint(mobj->x, mobj->y, mobj->z);
}

bool P_PointIn3DFloor(fixed_t x, fixed_t y, fixed_t z, fixed_t margin) {
  const sector_t* slab = SlabOf(SectorAt(x, y));
  if (slab == nullptr) return false;
  // Widened to 64 bits so that adding the margin to an extreme height cannot overflow.
  return static_cast<int64_t>(slab->floorheight) - margin <= z &&
         z <= static_cast<int64_t>(slab->ceilingheight) + margin;
}

void P_Init3DFloors() {}
void P_InitSlopes() {}
void P_EvaluateSlopeThings(mobj_t* const*, int32_t) {}
void P_SlopeSector(sector_t*) {}

}  // namespace quarn
