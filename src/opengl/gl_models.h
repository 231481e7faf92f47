#pragma once
// The scene's hand-off to the model and voxel drawers: the models bound to a
// thing's state, a player's own car model, and the voxels bound to a state.
#include <cstdint>

#include "opengl/gl_sprites.h"

namespace quarn {

struct mobj_t;

// Draws every model bound to the sprite's state.
void gly_DrawSpriteModels(const glsprite_t& sprite);
// The model number of the car that the thing is (its player's own car with a
// car-table row), or -1.
int32_t gly_FindCarModel(const mobj_t* thing);
// Draws the car model; false when it drew nothing (not an I3D model, no grid
// place).
bool gly_DrawCarModel(const glsprite_t& sprite, int32_t model);
// The frame the thing's next state shows of the model, or -1.
int32_t gly_FindNextModelFrame(const mobj_t* thing, int32_t model);
// Draws every voxel bound to the sprite's state.
void gly_DrawSpriteVoxels(const glsprite_t& sprite);

}  // namespace quarn
