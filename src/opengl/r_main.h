#pragma once
// The view front end: renderer start-up, the player's view, the view
// window and its border, the disk icon, palettes and colour maps.
#include <cstdint>

#include "base/m_fixed.h"
#include "base/tables.h"

namespace quarn {

struct player_t;

// The view size changed; R_ApplyViewSize is due.
extern bool setsizeneeded;
// The view window's top and width in display pixels.
extern int32_t viewwindowy;
extern int32_t viewwidth;

void R_Init();
void R_ShutDown();
void R_DrawPlayerView(player_t* player);
// Fills the view window with one palette colour.
void R_FillViewWindow(uint8_t colour);
void R_RefreshViewBorder();
void R_DrawDiskIcon();
// Forgets the disk icon's own state (no icon is due).
void R_ResetDiskIcon();
void R_ApplyViewSize();
// The constant angle added to the view of a watching node.
void R_SetViewAngleOffset(uint32_t angle);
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
// The grid's size and filled cells, for reports.
int32_t R_GridWidth();
int32_t R_GridHeight();
int32_t R_GridHits();

}  // namespace quarn
