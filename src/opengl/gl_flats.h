#pragma once
// Floors and ceilings of the visible sectors: queued once per sector per
// frame from the planes of the registry and drawn from the sector loops
// of the level's vertex arrays, one display list per sector.
#include <cstdint>
#include <vector>

#include "base/m_fixed.h"

namespace quarn {

struct gltexinfo_t;
struct glitem_t;
struct visplane_t;

struct glflat_t {
  int32_t sector;
  float light;
  float height;  // GL units
  gltexinfo_t* texture;
  float xoffs, yoffs;
  uint8_t hasoffset;
  uint8_t ripple;
  uint8_t ceiling;
};

extern std::vector<glflat_t> glflats;

void gly_QueuePlane(int32_t subsector, const visplane_t* floor, const visplane_t* ceiling);
void gly_AddFlat(int32_t sector, bool ceiling, const visplane_t* plane);
// A flat at a given height with its own flat and light level (fills and
// 3D-floor planes); offsets in 16.16.
void gly_AddExtraFlat(int32_t sector, int32_t flat, fixed_t height, int32_t lightlevel, fixed_t xoffs,
                      fixed_t yoffs, bool ripple);
void gly_DrawFlat(const glflat_t& flat);
// The flats of the item, from the last to the first.
void gly_DrawFlatsOfItem(const glitem_t& item);
// Whether the box of a flat loop at the height (GL units) lies wholly
// outside the view of the column-major matrix mvp (projection times model
// view): beyond one side or nearer than the near plane, with a margin.
struct glloopbox_t;
bool gly_FlatLoopOutsideView(const glloopbox_t& box, float height, const double mvp[16]);
void gly_FreeFlatData();

}  // namespace quarn
