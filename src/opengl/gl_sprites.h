#pragma once
// The things of the scene as OpenGL sprites: one record per projected thing,
// queued by the projection and drawn between the opaque and the translucent
// wall passes, as a camera-facing quad or through the model and voxel
// drawers when the thing's state binds models or voxels.
#include <cstdint>

#include "base/m_fixed.h"
#include "opengl/gl_tex.h"

namespace quarn {

struct mobj_t;

// Style flags of a sprite.
constexpr int32_t GLS_SHADOW = 0x001;
constexpr int32_t GLS_TRANSLUCENT = 0x002;
constexpr int32_t GLS_LIFTED = 0x004;  // raised so that its bottom sits at the origin
constexpr int32_t GLS_GLOWWHITE = 0x008;
constexpr int32_t GLS_GLOWRED = 0x010;
constexpr int32_t GLS_GLOWGREEN = 0x020;
constexpr int32_t GLS_GLOWBLUE = 0x040;
constexpr int32_t GLS_GLOWYELLOW = 0x080;
constexpr int32_t GLS_ADDITIVE = 0x100;
constexpr int32_t GLS_SUBTRACTIVE = 0x200;

// One queued sprite. Positions are GL units (128 map units each).
struct glsprite_t {
  int32_t translation = 11;  // colour-map slot: 11 + the thing's translation bits
  float x = 0, y = 0, z = 0;
  float vt = 0, vb = 0;  // v of the top and the bottom edge
  float ul = 0, ur = 0;  // u of the left and the right edge
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // quad corners relative to x, y, z
  float light = 1.0f;
  fixed_t sortkey = 0;  // the projection scale: larger is nearer
  gltexinfo_t* texture = nullptr;
  int32_t flags = 0;
  float alpha = 1.0f;
  mobj_t* mo = nullptr;
  fixed_t distance = 0;  // approximate distance from the view in the map plane
};

// The current values of one light, as the light discs and the light maps
// read them: colour, size in GL units, offset from the thing, and whether it
// darkens (a shadow) instead of adding its colour.
struct gllightvalues_t {
  float r = 0, g = 0, b = 0;
  float size = 0;
  float x = 0, y = 0, z = 0;
  uint8_t shadow = 0;
};

struct gllightdisc_t {
  const gllightvalues_t* light = nullptr;
  float squaredist = 0;
  float x = 0, y = 0, z = 0;
};

}  // namespace quarn
