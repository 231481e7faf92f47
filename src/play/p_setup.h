#pragma once
// Level loading: the lumps of one map become the level's records.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"
#include "base/tables.h"
#include "play/r_defs.h"
#include "play/p_services.h"

namespace quarn {



// The subsector under the point (the renderer's look-up).
inline subsector_t* P_PointInSubSector(fixed_t x, fixed_t y) { return P_Renderer.R_PointInSubSector(x, y); }

// The GL node version in force for the loaded level (0 none).
extern int32_t glnodesversion;
// The loaded map's name.
extern std::string levelmapname;
extern int32_t totalkills;
extern int32_t totalitems;
extern int32_t totalsecrets;
// Precache the level's pictures and sounds (the setting precache, or files
// given on the command line).
extern bool precachelevel;

// "E%dM%d".
std::string P_EpisodeMapName(int32_t episode, int32_t map);
// Loads and starts the level.
void P_LoadLevel(int32_t episode, int32_t map, int32_t playermask, int32_t skill);

// The loaders of the classic lumps, each taking a lump number.
void P_LoadVertexes(int32_t lump, int32_t gllump);
void P_LoadSectors(int32_t lump);
void P_LoadSideDefs(int32_t lump);
void P_LoadLineDefs(int32_t lump);
void P_LoadBlockMap(int32_t lump);
void P_LoadSubsectors(int32_t lump);
void P_LoadNodes(int32_t lump);
void P_LoadSegs(int32_t lump);
void P_LoadThings(int32_t lump);
// Builds the blockmap from the lines.
void P_CreateBlockMap();
// Gives subsectors their sectors and sectors their lines and boxes.
void P_GroupLines();
// Moves seg vertexes that are not line ends onto their lines.
void P_SnapSegVertexes();

// Play start-up and shut-down.
void P_Init();
void P_ShutDown();

}  // namespace quarn
