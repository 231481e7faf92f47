#include "opengl/gl_models.h"

namespace quarn {

// No model kind is loaded yet: no state binds a model and nothing is drawn.
void gly_DrawSpriteModels(const glsprite_t&) {}
int32_t gly_FindCarModel(const mobj_t*) { return -1; }
bool gly_DrawCarModel(const glsprite_t&, int32_t) { return false; }
int32_t gly_FindNextModelFrame(const mobj_t*, int32_t) { return -1; }
void gly_DrawSpriteVoxels(const glsprite_t&) {}

}  // namespace quarn
