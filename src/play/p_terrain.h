#pragma once
// Terrain types of floor flats: 1 water, 2 lava, 3 slime, 4 nukage, 0 a
// plain floor.
#include <cstdint>
#include <string>

namespace quarn {

int32_t P_TerrainTypeForFlatName(const std::string& name);


}  // namespace quarn
