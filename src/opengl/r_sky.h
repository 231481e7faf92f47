#pragma once
// The level's sky: the sky texture (a sky-transfer line may set it) and
// the sky texture middle.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

// The level's sky texture number (-1 none), set at level start.
extern int32_t skytexture;
extern fixed_t skytexturemid;

void R_InitSkyMap();

}  // namespace quarn
