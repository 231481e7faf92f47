#include "play/p_setup.h"

#include "base/d_morvel.h"

namespace quarn {

int32_t (*R_FlatNumForNameHook)(const std::string& name) = nullptr;
int32_t (*R_SafeTextureNumForNameHook)(const std::string& name) = nullptr;
int32_t (*R_CustomColormapForNameHook)(const std::string& name) = nullptr;
angle_t (*R_PointToAngle2Hook)(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) = nullptr;
subsector_t* (*R_PointInSubSectorHook)(fixed_t x, fixed_t y) = nullptr;
void (*R_PrecalcPointInSubSectorHook)() = nullptr;
void (*R_ClearPointInSubSectorGridHook)() = nullptr;

int32_t glnodesversion = 0;

int32_t numvertexes = 0;
vertex_t* vertexes = nullptr;
int32_t numsectors = 0;
sector_t* sectors = nullptr;
int32_t numsides = 0;
side_t* sides = nullptr;
int32_t numlines = 0;
line_t* lines = nullptr;
int32_t numsegs = 0;
seg_t* segs = nullptr;
int32_t numsubsectors = 0;
subsector_t* subsectors = nullptr;
int32_t numnodes = 0;
node_t* nodes = nullptr;
int32_t* blockmaplump = nullptr;
int32_t blockmaplength = 0;
int32_t* blockmap = nullptr;
fixed_t bmaporgx = 0;
fixed_t bmaporgy = 0;
int32_t bmapwidth = 0;
int32_t bmapheight = 0;
blockthings_t* blockthings = nullptr;
uint8_t* rejectmatrix = nullptr;
int32_t rejectlength = 0;

std::string P_EpisodeMapName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }

void P_LoadLevel(int32_t, int32_t, int32_t, int32_t) {}
void P_LoadVertexes(int32_t, int32_t) {}
void P_LoadSectors(int32_t) {}
void P_LoadSideDefs(int32_t) {}
void P_LoadLineDefs(int32_t) {}
void P_LoadBlockMap(int32_t) {}
void P_LoadSubsectors(int32_t) {}
void P_LoadNodes(int32_t) {}
void P_LoadSegs(int32_t) {}
void P_LoadThings(int32_t) {}
void P_CreateBlockMap() {}
void P_GroupLines() {}
void P_SnapSegVertexes() {}

// The play simulation's start-up and shut-down come with level loading.
void P_Init() {}
void P_ShutDown() {}

}  // namespace quarn
