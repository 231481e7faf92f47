/*
 * Holds the sky texture number and its middle, 100 units.
 */
#include "opengl/r_sky.h"

namespace quarn {

int32_t skytexture = -1;
fixed_t skytexturemid = 100 * FRACUNIT;

void R_InitSkyMap() { skytexturemid = 100 * FRACUNIT; }

}  // namespace quarn
