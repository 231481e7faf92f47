#pragma once
// The view front end: renderer start-up and shut-down, the player's view
// and the view state the scene reads, the view size with the screen's
// aspect and the detail level, the view window and its border, the disk
// icon, palettes and colour maps.
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_fixed.h"
#include "base/tables.h"

namespace quarn {

struct player_t;

// A custom colour map in force for the view: its tint and fog colour
// (0..1 each), its fog density factor and its 32 rows of 256 bytes.
struct customcolormap_t {
  float red = 0;
  float green = 0;
  float blue = 0;
  float fogdensity = 1;
  const uint8_t* table = nullptr;
  // Rows of 256 palette indices (row 0 full brightness), at least 32.
  std::vector<uint8_t> data;
  int32_t rows = 0;
  int32_t lump = -1;
  // Up to 8 characters, upper case.
  std::string name;
  // Row 0 through the palette, 0xRRGGBB.
  uint32_t colors[256] = {};
};

// ---- View state, written by R_SetupView once per drawn view ----
extern player_t* viewplayer;
// viewx and viewy are declared with the geometry helpers below.
extern fixed_t viewz;
extern angle_t viewangle;
extern angle_t viewangleoffset;
extern fixed_t viewsin;
extern fixed_t viewcos;
extern int32_t viewextralight;
// The player's fixed colour map number (0 none, 32 invulnerability) and
// its row of 256 bytes (nullptr for none).
extern int32_t viewfixedcolormapnum;
extern const uint8_t* viewfixedcolormap;
// The displayed player's look up/down value, and the look the sprites use
// (0 without the z-axis shift).
extern int32_t viewplayerlook;
extern int32_t viewlook;
extern int32_t viewlookabs;
extern customcolormap_t* activecustomcolormap;
extern int32_t visitstamp;
extern int32_t renderframe;
// Set by the console player's spawn; the next view set-up takes it (and
// clears it).
extern bool viewresetflag;
void R_SetViewResetFlag();

// ---- View size, written by R_ApplyViewSize ----
extern int32_t viewwidth;
extern int32_t viewheight;
extern int32_t viewwindowx;
// The view window's top row (always 0: the view covers the screen).
extern int32_t viewwindowy;
extern double relativeaspect;
extern fixed_t viewprojection;
extern fixed_t viewprojectiony;
extern int32_t centerx;
extern fixed_t centerxfrac;
// A setting that alters the view changed; R_ApplyViewSize is due.
extern bool viewrecalc;
inline bool& setsizeneeded = viewrecalc;
// viewwindowx + column for every view column.
extern int32_t* columnofs;

// The detail level in force (0 lowest .. 5 ultra).
extern int32_t detaillevelinforce;
// Display rows the disk icon took in the last frame (virtual rows).
extern int32_t diskiconheight;

// Sines of the angle shifted right by 16: entry i = sin(i x 2 pi / 65536)
// x 65536 rounded, a quarter turn more than a full turn long; the cosine
// table starts a quarter turn into it. Built by R_InitTables (later calls
// do nothing).
constexpr int32_t SINE65536COUNT = 65536 + 16384;
extern fixed_t sinetable65536[SINE65536COUNT];
extern fixed_t* const cosinetable65536;
void R_InitTables();

void R_Init();
void R_ShutDown();
void R_DrawPlayerView(player_t* player);
void R_RenderView(player_t* player);
void R_SetupView(player_t* player);
// The frame of R_RenderView after its view set-up: planes, scene start,
// clipper, BSP walk, scene draw and end, from the view state as it is.
void R_RenderScene();
void R_SetViewSize();
void R_ApplyViewSize();
void R_SetViewAngleOffset(angle_t angle);

// ---- Aspect and detail ----

// The widest display modes give the screen's shape: width / height over
// 4:3, limited to 1..2. The list holds (width, height, bits per pixel).
double R_DetectRelativeAspect();
extern double detectedrelativeaspect;
void R_InitAspect();
// The forcedaspect text as a number (0 for none); the text is rewritten
// as that number.
double R_GetForcedAspect();
// 1.0 .. 2.0.
double R_GetRelativeAspect();
// "LOWEST" .. "ULTRA".
extern const char* const detaillevelnames[6];

// ---- View window and 2D helpers ----

void R_InitViewWindow(int32_t width);
// Fills the view window with one palette colour.
void R_FillViewWindow(uint8_t colour);
void R_FillScreenSpan(int32_t screen, int32_t offset, int32_t count, uint8_t colour);
void R_EraseScreenSpan(int32_t offset, int32_t count);
void R_RefreshViewBorder();
void R_DrawDiskIcon();
// Forgets the disk icon's own state (no icon is due).
void R_ResetDiskIcon();
// Forgets the icon's picture too (another lump directory).
void R_ForgetDiskIcon();
// The PLAYPAL lump in zone memory with the tag; its first 768 bytes are
// palette 0. nullptr when there is no such lump.
void* R_CachePlayPal(int32_t tag);
// Replaces count bytes of an 8-bit screen from offset by their entries in
// colour-map level 0..31.
void R_RemapScreenArea(int32_t offset, int32_t count, int32_t screen, int32_t level);

// ---------------------------------------------------------------------------
// Geometry helpers and the point-in-subsector grid (r_main_geometry.cpp)
// ---------------------------------------------------------------------------
struct node_t;
struct seg_t;
struct subsector_t;

// The view point of the last view set up; 0 before the first.
extern fixed_t viewx;
extern fixed_t viewy;

// 0 front, 1 back of the node's partition line; on the line is back.
int32_t R_PointOnNodeSide(fixed_t x, fixed_t y, const node_t* node);
// 0 front, 1 back of the line through the seg's two vertexes.
int32_t R_PointOnSegLineSide(fixed_t x, fixed_t y, const seg_t* seg);
// Angle from the view point to (x, y); 0 at the view point.
angle_t R_PointToAngle(fixed_t x, fixed_t y);
angle_t R_PointToAnglePrecise(fixed_t x, fixed_t y);
// Angle of the direction from (x1, y1) to (x2, y2).
angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);
// Distance from the view point.
fixed_t R_PointToDist(fixed_t x, fixed_t y);
// The subsector reached down the BSP from the root; the first one when the
// map has no nodes.
subsector_t* R_PointInSubSectorByNodes(fixed_t x, fixed_t y);
// The grid first, else the nodes.
subsector_t* R_PointInSubSector(fixed_t x, fixed_t y);

// Builds the grid of 32-unit cells for the loaded level, each holding the
// subsector that contains it entirely.
void R_PrecalcPointInSubSector();
// The grid's answer, nullptr when the cell is empty or outside.
subsector_t* R_GridPointInSubSector(fixed_t x, fixed_t y);
// The subsector by the nodes when the point is strictly inside it.
subsector_t* R_StrictPointInSubSector(fixed_t x, fixed_t y);
// Forgets the grid (its memory went with the level's).
void R_ClearPointInSubSectorGrid();
// The grid's corner (the vertexes' minimum x and y), size and filled
// cells, for reports.
int64_t R_GridOriginX();
int64_t R_GridOriginY();
int32_t R_GridWidth();
int32_t R_GridHeight();
int32_t R_GridHits();

}  // namespace quarn
