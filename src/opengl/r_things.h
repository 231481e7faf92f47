#pragma once
// Sprite definitions and projection: the frames and views of every sprite
// name built once from the sprite lumps, and every frame the things of the
// visited sectors (and the modelled things near the eye) projected into
// vissprites with the picture of the angle they are seen from.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;

// One projected thing, as the scene's sprite drawing reads it.
struct vissprite_t {
  fixed_t scale;          // viewprojectiony / depth
  int32_t patch;          // lump relative to firstspritelump
  uint32_t mobjflags;
  uint32_t mobjflags_ex;  // the thing's, with the state's low 6 bits
  uint32_t mobjflags2_ex;
  mobj_t* mo;
  uint8_t flip;
  fixed_t mobjscale;
};

// The sprite used when a thing's frame does not exist.
constexpr int32_t SPR_TNT1_ROW = 144;

// Builds the sprite definitions for the packed names (0-terminated).
void R_InitSprites(const int32_t* names);
void R_InstallSpriteLump(int32_t lump, uint32_t frame, uint32_t rotation, bool flipped);
void R_ShutDownSprites();
// The value of a rotation character: 0..32, 33 for anything else.
uint32_t R_SpriteRotationValue(char c);

// The vissprites of this frame.
void R_ClearVisSprites();
vissprite_t* R_NewVisSprite();
int32_t R_NumVisSprites();
vissprite_t* R_VisSprite(int32_t index);
// The level memory was freed: the pool's records are allocated again.
void R_ResetVisSpritePool();

void R_ProjectSprite(mobj_t* thing);
// Whether the thing was projected in the frame of the current renderframe.
bool R_ThingProjectedThisFrame(const mobj_t* thing);
// The modelled things of the blockmap cells within 384 units of the eye.
void R_AddNearbyThings();

// The view position of a 16-view (32-view) frame by its angular order.
extern const int32_t spriteorder16[16];
extern const int32_t spriteorder32[32];

}  // namespace quarn
