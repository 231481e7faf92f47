#include "opengl/gl_slopes.h"

namespace quarn {

namespace {

// With GL x = -X / 128 and GL z = Y / 128 this is the plane's Z / 128.
float PlaneHeightAt(const plane_t& p, float x, float z) { return -(-p.a * x + p.b * z + p.d / 128.0f) * p.ic; }

}  // namespace

float gly_FloorHeightAt(const sector_t* sector, float x, float z) {
  if (sector->renderflags & SRF_SLOPEFLOOR) return PlaneHeightAt(sector->floorplane, x, z);
  return static_cast<float>(sector->floorheight) / 8388608.0f;
}

float gly_CeilingHeightAt(const sector_t* sector, float x, float z) {
  if (sector->renderflags & SRF_SLOPECEILING) return PlaneHeightAt(sector->ceilingplane, x, z);
  return static_cast<float>(sector->ceilingheight) / 8388608.0f;
}

}  // namespace quarn
