#pragma once
// The things of the scene as OpenGL sprites: one record per projected thing,
// queued by the projection and drawn between the opaque and the translucent
// wall passes, as a camera-facing quad or through the model and voxel
// drawers when the thing's state binds models or voxels.
#include <cstdint>
#include <vector>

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

struct vissprite_t;
struct glitem_t;

// The sprite list of the scene (numglsprites entries of this frame) and the
// light-disc list (numlightdiscs entries); both counts are reset at each
// scene start.
extern std::vector<glsprite_t> glsprites;
extern std::vector<gllightdisc_t> gllightdiscs;

// Queues the projected thing; nothing when its picture has no texture.
void gly_QueueSprite(const vissprite_t* vis);
// Draws one queued sprite: race marker, then models, the own car model,
// voxels, or the camera-facing quad.
void gly_DrawSprite(const glsprite_t& sprite);
// The sprites of one draw item, farthest first (the scene draws this way
// when at most 10 sprites are queued).
void gly_DrawSpritesOfItem(const glitem_t& item);
// Every queued sprite in queue order.
void gly_DrawSpritesInQueueOrder();

// Binds the race-position marker of positions 1..5; false for any other
// position or when its lump is missing.
bool gly_BindRaceMarker(int32_t position);
// Forgets the cached marker lump numbers (another lump directory).
void gly_ForgetRaceMarkers();

// The render style of a sprite, model or voxel, and its undoing.
void gly_SetSpriteStyle(int32_t flags, float alpha, float light);
void gly_UndoSpriteStyle(int32_t flags);

// The light discs: the state's lights and the shadow of a thing.
void gly_AddStateLights(const glsprite_t& sprite);
// The light-boost halo of a glowing thing at twice its corners, drawn at
// the thing's translated and turned model view; nothing once light
// definitions were read or under the invulnerability colour map.
void gly_DrawGlow(const glsprite_t& sprite);
void gly_AddShadow(const glsprite_t& sprite);
// Sorted by squared distance from the camera, nearest first.
void gly_SortLightDiscs();
// Drawn additively after the scene, farthest first.
void gly_DrawLightDiscs();

}  // namespace quarn
