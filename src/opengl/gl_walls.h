#pragma once
// Walls: every visible seg is split into its pieces (upper, middle, lower,
// masked middle, 3D-floor side, fills for missing textures) with heights,
// texture coordinates, light and translucency, queued in the wall list and
// drawn kind by kind.
#include <cstdint>
#include <vector>

#include "play/r_defs.h"

namespace quarn {

struct gltexinfo_t;
struct glcamera_t;
struct glitem_t;

// GL end points of a seg, built once per level.
struct segends_t {
  float x1, x2, z1, z2;
  sector_t* frontsector;
  sector_t* backsector;
};

enum : uint8_t {
  GLW_UPPER = 1,
  GLW_MIDDLE = 2,
  GLW_3DSIDE = 3,
  GLW_MASKED = 4,
  GLW_LOWER = 5,
  GLW_UPPERFILL = 6,
  GLW_LOWERFILL = 7,
  GLW_SKY = 8,
};

struct glwall_t {
  const segends_t* ends;
  const seg_t* seg;
  float ytop, ybottom;
  float middle;
  float ul, ur, vt, vb;
  float light, light2;
  uint8_t haslight2;
  float alpha;
  float sky1, sky2;
  gltexinfo_t* texture;
  uint8_t kind;
  uint8_t translucent;
  float lineheight;
};

extern std::vector<segends_t> glsegends;
extern std::vector<glwall_t> glwalls;

void gly_BuildSegEnds();
void gly_QueueWall(seg_t* seg);
void gly_AddWall(const glwall_t& wall);
void gly_DrawWall(const glwall_t& wall, bool translucent);
// The plane of a missing-texture fill (kinds 6 and 7): at the height of
// its near edge, from the wall's ends toward the camera to where the far
// edge's line of sight meets it. False when the far edge is at the eye.
bool gly_FillPolygon(const glwall_t& wall, const glcamera_t& camera, float px[4], float pz[4], float& height);
// The walls of the item of one kind, from the last to the first; the
// number drawn.
int32_t gly_DrawWallsOfItem(const glitem_t& item, int32_t kind, bool translucent);
// The walls of the item of one kind, from the last to the first, that the
// pass draws (with a texture, of its translucency) appended to order; the
// number of walls of the kind.
int32_t gly_CollectWallsOfItem(const glitem_t& item, int32_t kind, bool translucent,
                               std::vector<const glwall_t*>& order);

// Where a wall's fragments can fall: its window box (pixels) and depth
// range, from its corners through the column-major matrix mvp (projection
// times model view) and the viewport. known is false, and the function
// too, when that cannot be told (a fill, a sloped piece, a corner at or
// before the near plane).
struct glwallreach_t {
  bool known;
  double left, right, bottom, top;
  double nearest, farthest;
};
// Projection times model view of the present GL matrices, column-major.
void gly_SceneMatrix(double mvp[16]);
bool gly_WallReach(const glwall_t& wall, const double mvp[16], const int32_t viewport[4], glwallreach_t& reach);
// Two opaque walls give the same pixels in either order: their boxes are
// apart on screen or their depths apart, with margins.
bool gly_WallsCommute(const glwallreach_t& a, const glwallreach_t& b);
// A drawing order of the walls (indexes) that keeps each texture's walls
// together where that changes no pixel: a later wall of the texture bound
// last comes forward only past walls it commutes with.
void gly_OrderOpaqueWalls(const std::vector<const glwall_t*>& walls, const std::vector<glwallreach_t>& reaches,
                          std::vector<int32_t>& order);
// The opaque walls in the pass order given, each run between fills in an
// order of gly_OrderOpaqueWalls: the same pixels as drawing them one by one
// in the given order, with fewer texture changes.
void gly_DrawOpaqueWalls(const std::vector<const glwall_t*>& walls);

void gly_QueueFlatFill(sector_t* sector, int32_t flat, fixed_t height, bool ripple, bool ceilingmarker);
void gly_QueueFlatFill2(sector_t* sector, int32_t flat, fixed_t height, int32_t lightlevel, bool ripple);
void gly_FreeWallData();

}  // namespace quarn
