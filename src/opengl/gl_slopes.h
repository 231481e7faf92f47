#pragma once
// Heights of sloped floors and ceilings at a GL point (x, z), in GL units.
#include "play/r_defs.h"

namespace quarn {

float gly_FloorHeightAt(const sector_t* sector, float x, float z);
float gly_CeilingHeightAt(const sector_t* sector, float x, float z);

}  // namespace quarn
