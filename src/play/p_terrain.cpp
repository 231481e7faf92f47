/*
 * Turns a flat's name into a terrain number by searching a fixed table without regard to ASCII
 * case.
 */
#include "play/p_terrain.h"

#include "base/d_morvel.h"

namespace quarn {

namespace {

struct terraintypedef_t {
  const char* name;
  int32_t type;
};

constexpr terraintypedef_t terraintypes[] = {
    {"FWATER1", 1}, {"FWATER2", 1}, {"FWATER3", 1}, {"FWATER4", 1}, {"LAVA1", 2},   {"LAVA2", 2},
    {"LAVA3", 2},   {"LAVA4", 2},   {"SLIME01", 3}, {"SLIME02", 3}, {"SLIME03", 3}, {"SLIME04", 3},
    {"SLIME05", 3}, {"SLIME06", 3}, {"SLIME07", 3}, {"SLIME08", 3}, {"SLIME09", 3}, {"SLIME10", 3},
    {"SLIME11", 3}, {"SLIME12", 3}, {"NUKAGE1", 4}, {"NUKAGE2", 4}, {"NUKAGE3", 4}, {"END", -1},
};

}  // namespace


int32_t P_TerrainTypeForFlatName(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  for (const terraintypedef_t& row : terraintypes) {
    // The last row ends the search before its name is compared, so "END" gives 0 like an unlisted
    // name, while "lava3" gives 2.
    if (row.type == -1) break;
    if (upper == row.name) return row.type;
  }
  return 0;
}

}  // namespace quarn
