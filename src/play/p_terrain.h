#pragma once
// Terrain types of floor flats: 1 water, 2 lava, 3 slime, 4 nukage, 0 a
// plain floor.
#include <cstdint>
#include <string>

namespace quarn {

int32_t P_TerrainTypeForFlatName(const std::string& name);

// The terrain type the texture data stored for a flat number (the program
// wires it); null: every floor is plain.
extern int32_t (*R_FlatTerrainTypeHook)(int32_t flat);

}  // namespace quarn
