#pragma once
// Map utilities: distances, the side of a line a point or box lies on, the
// opening between two sectors at a line, linking map objects into their
// sector, touched sectors and blockmap cell, iterating one cell's lines and
// things, and tracing a segment across the blockmap in order of distance.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/m_fixed.h"
#include "play/p_mobj.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;

// Blockmap cells are 128 units: map coordinate to cell, and the fraction
// inside a cell used by the path traversal.
constexpr int32_t MAPBLOCKSHIFT = FRACBITS + 7;
constexpr int32_t MAPBLOCKUNITS = 128;
constexpr int32_t MAPBTOFRAC = MAPBLOCKSHIFT - FRACBITS;
inline int32_t P_MapToBlock(fixed_t c, fixed_t origin) { return (c - origin) >> MAPBLOCKSHIFT; }
inline int32_t P_MapToBlockFrac(fixed_t c) { return c >> MAPBTOFRAC; }

// One node linking a map object and a sector it touches: in the object's
// list (from touched_sectors) and in the sector's (touching_thinglist).
struct sectornode_t {
  sector_t* sector;
  mobj_t* thing;
  sectornode_t* tprev;  // the thing's list
  sectornode_t* tnext;
  sectornode_t* sprev;  // the sector's list
  sectornode_t* snext;
  int32_t visited;
};

// A point and a direction.
struct traceline_t {
  fixed_t x;
  fixed_t y;
  fixed_t dx;
  fixed_t dy;
};

// One crossing of the path traversal.
struct crossing_t {
  fixed_t frac;   // 0 start .. 1.0 end of the trace
  uint8_t isline;
  line_t* line;
  mobj_t* thing;
};

// Path traversal flags.
constexpr int32_t PT_ADDLINES = 1;
constexpr int32_t PT_ADDTHINGS = 2;
constexpr int32_t PT_EARLYOUT = 4;

// Stamps lines and objects so each is handled once per check.
extern int32_t checkcount;

// The trace of the current path traversal.
extern traceline_t trace;

// The opening at a line: its top, bottom, height and the lower floor.
extern fixed_t opening_top;
extern fixed_t opening_bottom;
extern fixed_t opening_range;
extern fixed_t opening_lowfloor;

// The object and trial position the openings are taken for (the position
// check fills them), and the trial floor picture they write.
extern mobj_t* trial_thing;
extern fixed_t trial_x;
extern fixed_t trial_y;
extern int32_t trial_floorpic;

// |dx| + |dy| - min(|dx|, |dy|) / 2 (written out where it is called: the race
// asks for it every tic for each car).
inline fixed_t P_AproxDistance(fixed_t dx, fixed_t dy) {
  dx = std::abs(dx);
  dy = std::abs(dy);
  return dx + dy - ((dx < dy ? dx : dy) >> 1);
}
// The Euclidean length in 16.16, rounded half to even. The length is below
// 2^32 units of 1/65536, so adding and taking away 2^52 rounds it exactly
// as nearbyint does, without a library call (the move checks and the race
// ask for it a few hundred times a tic).
inline int64_t P_ExactDistance(fixed_t dx, fixed_t dy) {
  const double fx = dx / 65536.0, fy = dy / 65536.0;
  const double length = std::sqrt(fx * fx + fy * fy) * 65536.0;
  constexpr double kRound = 4503599627370496.0;  // 2^52
  return static_cast<int64_t>((length + kRound) - kRound);
}

// 0 front, 1 back.
int32_t P_SideOfLine(fixed_t x, fixed_t y, const line_t* line);
// 0 or 1 when the whole box lies on that side, -1 when the line crosses it.
int32_t P_BoxOnLineSide(const fixed_t box[4], const line_t* line);
int32_t P_SideOfTrace(fixed_t x, fixed_t y, const traceline_t* trace);
void P_LineToTrace(const line_t* line, traceline_t* out);
// Position of the crossing along the trace (0 when parallel).
fixed_t P_TraceCrossing(const traceline_t* trace, const traceline_t* linetrace);

// The opening at a line for the object of the current check.
void P_GapAtLine(const line_t* line, bool with3dfloors);
// The same with sloped planes sampled at the right points.
void P_GapAtLineSloped(const line_t* line, bool with3dfloors);

// Take an object out of, and put it into, its sector's thing list, its
// touched-sector list and its blockmap cell.
void P_UnlinkMobj(mobj_t* mobj);
void P_LinkMobj(mobj_t* mobj);
// The link with the subsector under the object's place already known (a
// move's check found it).
void P_LinkMobjInSubsector(mobj_t* mobj, subsector_t* subsector);
// An unlink and a link in the subsector for an object whose place has
// been set, with the lists left as those two leave them.
void P_RelinkMobjInSubsector(mobj_t* mobj, subsector_t* subsector);
// The touched-sector nodes an unlink handed over to the next link, nullptr
// when none wait.
extern sectornode_t* handednodes;

// How far from the place it was put in its blockmap cell by any object of
// the level may reach: the largest radius an object had when it entered its
// cell, or when its radius grew there. An object in a cell beyond that reach
// of a box, on either axis, cannot meet the box. Starts at 0 with the level's
// cells.
extern fixed_t blockthingreach;
// After an object in a blockmap cell got a larger radius.
inline void P_NoteCellRadius(const mobj_t* mobj) {
  if (mobj->blockcell >= 0 && mobj->radius > blockthingreach) blockthingreach = mobj->radius;
}
// After an object in a blockmap cell was moved without being relinked: its
// cell no longer tells where it is, and no reach of the level can be trusted
// below the largest a walk ever looks at.
void P_NoteUnlinkedMove(const mobj_t* mobj);

// The touched-sector list of an object whose box stands at (x, y).
void P_BuildTouchedSectors(mobj_t* mobj, fixed_t x, fixed_t y);
// The lines across an object's box at (x, y), in the order the blockmap
// gives them: a position check records them as it goes through the lines,
// and when it went through all of them the touched-sector build that
// follows at the same place, with no other check between, takes the record
// instead of the blockmap.
constexpr int32_t LINERECORDSIZE = 64;
struct linerecord_t {
  const mobj_t* mobj = nullptr;
  fixed_t x = 0, y = 0, radius = 0;
  int32_t checkcount = 0;
  int32_t count = 0;
  bool complete = false;
  line_t* lines[LINERECORDSIZE];
};
extern linerecord_t linerecord;
inline void P_StartLineRecord(const mobj_t* mobj, fixed_t x, fixed_t y, fixed_t radius) {
  linerecord.mobj = mobj;
  linerecord.x = x;
  linerecord.y = y;
  linerecord.radius = radius;
  linerecord.checkcount = checkcount;
  linerecord.count = 0;
  linerecord.complete = false;
}
inline void P_RecordLine(line_t* line) {
  if (linerecord.count < LINERECORDSIZE) linerecord.lines[linerecord.count] = line;
  linerecord.count++;
}
inline void P_FinishLineRecord() { linerecord.complete = linerecord.count <= LINERECORDSIZE; }

// The blockmap's cell lists as the position check walks them: for every
// cell its lines in the lump's order (the entries that name no line left
// out), each with a copy of its box, and the box around them all, so that
// a cell or a line the checked box does not reach is passed over without
// reading the line. Built from the blockmap and the lines at the first
// walk after a blockmap was set; kept outside the zone, so that building
// it moves no zone block.
struct cellline_t {
  fixed_t bbox[4];
  line_t* line;
};
struct celllines_t {
  fixed_t box[4];
  int32_t first;
  int32_t count;
};
extern const celllines_t* celllines;
extern const cellline_t* celllinelist;
// What the cell lists were built from, and their build.
extern const int32_t* cellsfromlump;
extern const line_t* cellsfromlines;
extern int32_t cellsfromnumlines;
void P_BuildCellLines();
// The cell lists for the blockmap and lines in force (a blockmap just set
// clears them); false when there is no blockmap.
inline bool P_CellLinesReady() {
  if (blockmap == nullptr || blockmaplump == nullptr) return false;
  if (celllines == nullptr || cellsfromlump != blockmaplump || cellsfromlines != lines || cellsfromnumlines != numlines)
    P_BuildCellLines();
  return true;
}
void P_ClearCellLines();
// For each cell, a box such that a checked box lying wholly inside it
// meets no line of the cells it reaches (each of those cells' box misses
// it), so that the walk of the cell lists would find nothing: noted by a
// check whose box had its lower left corner in the cell and met no line,
// kept while the cell lists stand. Empty (left > right) until then.
struct cellfree_t {
  fixed_t left, right, bottom, top;
};
extern cellfree_t* cellfree;
// Notes the free box of the cell under the box's lower left corner, from a
// box that met no line of the cells [xl, xh] x [yl, yh] it reaches.
void P_NoteFreeBox(fixed_t left, fixed_t right, fixed_t bottom, fixed_t top, int32_t xl, int32_t xh, int32_t yl,
                   int32_t yh);
// Unlinks a node from both lists and frees it; the next node of the
// thing's list.
sectornode_t* P_FreeTouchedNode(sectornode_t* node);
// Frees every node of the object's list.
void P_FreeTouchedSectors(mobj_t* mobj);

// The object out of its sector's list, and back in at the head of its
// subsector's sector's list: the two halves of a sector relink.
inline void P_LeaveSectorList(mobj_t* mobj) {
  if (mobj->sector_next != nullptr) mobj->sector_next->sector_prev = mobj->sector_prev;
  if (mobj->sector_prev != nullptr) mobj->sector_prev->sector_next = mobj->sector_next;
  else if (mobj->subsector != nullptr && mobj->subsector->sector->thinglist == mobj)
    mobj->subsector->sector->thinglist = mobj->sector_next;
  mobj->sector_next = mobj->sector_prev = nullptr;
}

inline void P_EnterSectorList(mobj_t* mobj) {
  sector_t* sec = mobj->subsector->sector;
  mobj->sector_prev = nullptr;
  mobj->sector_next = sec->thinglist;
  if (sec->thinglist != nullptr) sec->thinglist->sector_prev = mobj;
  sec->thinglist = mobj;
}

// A relink inside the object's own blockmap cell: the object goes to the end
// of the cell's array and the cell's last object to its slot, as leaving and
// entering the cell would put them.
inline void P_MoveToCellEnd(mobj_t* mobj, blockthings_t& cell) {
  const int32_t end = cell.count - 1;
  if (mobj->blockslot == end) return;
  mobj_t* last = cell.things[end];
  cell.things[mobj->blockslot] = last;
  last->blockslot = mobj->blockslot;
  cell.things[end] = mobj;
  mobj->blockslot = end;
}

// False as soon as func returns false, else true (also outside the map).
bool P_IterateBlockLines(int32_t cx, int32_t cy, bool (*func)(line_t*));
bool P_IterateBlockThings(int32_t cx, int32_t cy, bool (*func)(mobj_t*));
// The same walks with the routine given as a callable the compiler can see
// through (the position check's).
template <class F>
inline bool P_WalkBlockLines(int32_t cx, int32_t cy, F&& func) {
  if (blockmap == nullptr || cx < 0 || cy < 0 || cx >= bmapwidth || cy >= bmapheight) return true;
  for (const int32_t* list = blockmaplump + blockmap[cy * bmapwidth + cx]; *list != -1; list++) {
    if (*list < 0 || *list >= numlines) continue;
    line_t* ld = &lines[*list];
    if (ld->validcount == checkcount) continue;
    ld->validcount = checkcount;
    if (!func(ld)) return false;
  }
  return true;
}
template <class F>
inline bool P_WalkBlockThings(int32_t cx, int32_t cy, F&& func) {
  if (blockthings == nullptr || cx < 0 || cy < 0 || cx >= bmapwidth || cy >= bmapheight) return true;
  blockthings_t& cell = blockthings[cy * bmapwidth + cx];
  const int32_t count = cell.count;
  for (int32_t i = 0; i < count; i++) {
    // The array is read afresh: func may have moved things.
    if (i >= cell.count) break;
    if (!func(cell.things[i])) return false;
  }
  return true;
}

// True when the traversal ran to its end.
bool P_TraceBlockmap(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int32_t flags,
                     bool (*trav)(crossing_t*));
// A new crossing array for the level.
void P_ResetCrossings();
// Entries the crossing array holds now.
int32_t P_CrossingCapacity();

}  // namespace quarn
