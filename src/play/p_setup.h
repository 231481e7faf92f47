#pragma once
// Level loading: the lumps of one map become the level's records.
#include <cstdint>
#include <string>

#include "base/m_fixed.h"
#include "base/tables.h"
#include "play/r_defs.h"

namespace quarn {

// Renderer services level loading and the map utilities call; the program
// wires them (D_WireServices), tests wire them to the renderer's routines.
extern int32_t (*R_FlatNumForNameHook)(const std::string& name);
extern int32_t (*R_SafeTextureNumForNameHook)(const std::string& name);
extern int32_t (*R_CustomColormapForNameHook)(const std::string& name);
extern angle_t (*R_PointToAngle2Hook)(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);
extern subsector_t* (*R_PointInSubSectorHook)(fixed_t x, fixed_t y);
extern void (*R_PrecalcPointInSubSectorHook)();
extern void (*R_ClearPointInSubSectorGridHook)();

// The upper layers' steps of a level load, each skipped while not wired.
extern void (*S_StartLevelSoundsHook)();
extern void (*gly_FreeLevelDataHook)();
extern void (*R_ResetLevelPoolsHook)();
// Builds the renderer's sprite definitions from the sprite-name table.
extern void (*R_InitSpritesHook)(const int32_t* names);
extern void (*PS_LinkMapScriptHook)(const std::string& mapname);
extern void (*QB_LoadPathHook)(const std::string& mapname, int32_t thingslump, int32_t pathlump);
extern void (*QB_InitRaceHook)(const std::string& mapname, int32_t mapdatalump);
extern void (*QB_InitLevelCarsHook)();
extern void (*R_PrecacheLevelHook)();
extern void (*S_PrecacheSoundsHook)();
extern void (*gly_PreprocessLevelHook)();
extern void (*R_SkipInterpolationHook)(int32_t tics);

// The subsector under the point (the renderer's look-up).
inline subsector_t* P_PointInSubSector(fixed_t x, fixed_t y) { return R_PointInSubSectorHook(x, y); }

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
