/*
 * Answers the geometric questions of map movement and keeps objects filed under the sectors and
 * blockmap cells they occupy. A trace runs through P_TraceBlockmap, which collects crossings cell
 * by cell into a shared array and then hands them to a callback, nearest first. Linking sets an
 * object's subsector, sector list, touched sectors and cell; the nodes set free by an unlink wait
 * in handednodes for the next link. A position check fills the trial variables before openings are
 * taken, and may leave a line record that the touched-sector build uses if no other check came
 * between. Results sit in globals, so a later opening or trace overwrites them.
 */
#include "play/p_maputl.h"

#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/i_system.h"
#include "base/z_zone.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_slopes.h"

namespace quarn {

int32_t checkcount = 1;
// The lines a position check found across its box (P_StartLineRecord).
linerecord_t linerecord;
// Points into cellboxes below, and celllinelist into celllinestore; null means the lists must be
// built before use, which P_CellLinesReady sees to.
const celllines_t* celllines = nullptr;
const cellline_t* celllinelist = nullptr;
traceline_t trace = {};
fixed_t opening_top = 0;
fixed_t opening_bottom = 0;
fixed_t opening_range = 0;
fixed_t opening_lowfloor = 0;
mobj_t* trial_thing = nullptr;
fixed_t trial_x = 0;
fixed_t trial_y = 0;
int32_t trial_floorpic = 0;
sectornode_t* handednodes = nullptr;
fixed_t blockthingreach = 0;

namespace {

constexpr int32_t CROSSINGSTART = 128;
constexpr int32_t CROSSINGSTEP = 64;
// Bounds the walk in P_TraceBlockmap, so a trace visits at most this many cells even when it has
// not reached its end cell.
constexpr int32_t MAXTRACECELLS = 64;

// Shared by all traces and refilled from index 0 by each one. The array moves when it grows, so a
// pointer to an entry does not outlive the next append.
crossing_t* crossings = nullptr;
int32_t crossingcapacity = 0;
int32_t crossingcount = 0;
bool earlyout = false;


// Stores one crossing, with either line or thing set and the other null. A full array is replaced
// by one 64 entries larger: the 129th crossing takes it from 128 to 192. The result is true
// throughout, so the callers can return it as "go on with the walk".
bool AppendCrossing(fixed_t frac, line_t* line, mobj_t* thing) {
  if (crossingcount >= crossingcapacity) {
    const int32_t capacity = crossingcapacity + CROSSINGSTEP;
    auto* grown = static_cast<crossing_t*>(
        Z_Malloc(capacity * static_cast<int32_t>(sizeof(crossing_t)), ZT_LEVEL, nullptr));
    for (int32_t i = 0; i < crossingcount; i++) grown[i] = crossings[i];
    if (crossings != nullptr) Z_Free(crossings);
    crossings = grown;
    crossingcapacity = capacity;
  }
  crossing_t& c = crossings[crossingcount++];
  c.frac = frac;
  c.isline = line != nullptr ? 1 : 0;
  c.line = line;
  c.thing = thing;
  return true;
}

// Adds the line if the trace crosses it. True lets the walk go on, whether or not something was
// added; false ends the whole trace.
bool AddLineCrossing(line_t* line) {
  int32_t s1, s2;
  // A trace longer than 16 units on either axis is precise enough to test the line's ends against
  // it. P_SideOfTrace drops the low 8 bits of the trace's deltas, which would cost a short trace
  // too much, so there the trace's two ends are tested against the line instead.
  if (trace.dx > 16 * FRACUNIT || trace.dy > 16 * FRACUNIT || trace.dx < -16 * FRACUNIT ||
      trace.dy < -16 * FRACUNIT) {
    s1 = P_SideOfTrace(line->v1->x, line->v1->y, &trace);
    s2 = P_SideOfTrace(line->v2->x, line->v2->y, &trace);
  } else {
    s1 = P_SideOfLine(trace.x, trace.y, line);
    s2 = P_SideOfLine(trace.x + trace.dx, trace.y + trace.dy, line);
  }
  // Both ends on one side means no crossing. In the long case the trace counts as endless, so
  // lines behind its start or past its end get through here: the first are dropped by the negative
  // fraction below, the second by the limit in HandOutCrossings.
  if (s1 == s2) return true;
  traceline_t linetrace;
  P_LineToTrace(line, &linetrace);
  const fixed_t frac = P_TraceCrossing(&trace, &linetrace);
  if (frac < 0) return true;
  // With PT_EARLYOUT a one-sided line within the trace ends everything at once: P_TraceBlockmap
  // returns false and the callback is not called for any crossing collected so far.
  if (earlyout && frac < FRACUNIT && line->backsector == nullptr) return false;
  return AppendCrossing(frac, line, nullptr);
}

// Treats the object as one diagonal of its bounding box and finds where the trace crosses that, so
// the fraction lies at the diagonal and not at the box's near edge.
bool AddThingCrossing(mobj_t* thing) {
  // Picks the diagonal by the signs of the deltas. For dx = 3 and dy = 1 units the xor is
  // positive, and the diagonal from top left to bottom right is used, which lies across a trace
  // rising to the right.
  const bool tracepositive = (trace.dx ^ trace.dy) > 0;
  fixed_t x1, y1, x2, y2;
  if (tracepositive) {
    x1 = thing->x - thing->radius;
    y1 = thing->y + thing->radius;
    x2 = thing->x + thing->radius;
    y2 = thing->y - thing->radius;
  } else {
    x1 = thing->x - thing->radius;
    y1 = thing->y - thing->radius;
    x2 = thing->x + thing->radius;
    y2 = thing->y + thing->radius;
  }
  if (P_SideOfTrace(x1, y1, &trace) == P_SideOfTrace(x2, y2, &trace)) return true;
  const traceline_t cross = {x1, y1, x2 - x1, y2 - y1};
  const fixed_t frac = P_TraceCrossing(&trace, &cross);
  if (frac < 0) return true;
  return AppendCrossing(frac, nullptr, thing);
}

// Repeatedly searches the whole array for the smallest fraction, leaving the entries where they
// are. With fractions 0.5, 0.2 and 1.5 and a limit of 1.0, the callback gets 0.2, then 0.5, and
// the 1.5 ends the run with true. False means that the callback stopped it.
bool HandOutCrossings(bool (*trav)(crossing_t*), fixed_t maxfrac) {
  for (int32_t n = crossingcount; n > 0; n--) {
    fixed_t dist = INT32_MAX;
    crossing_t* nearest = nullptr;
    for (int32_t i = 0; i < crossingcount; i++) {
      // The strict comparison hands out equal fractions in the order they were added, and passes
      // over entries already marked as used with INT32_MAX.
      if (crossings[i].frac < dist) {
        dist = crossings[i].frac;
        nearest = &crossings[i];
      }
    }
    // The nearest one left is past the limit, so all the others are too.
    if (nearest == nullptr || dist > maxfrac) return true;
    if (!trav(nearest)) return false;
    nearest->frac = INT32_MAX;
  }
  return true;
}

// A node of the object's list for the sector: renewed when it exists, else
// made and put at the head of both lists.
void AddTouchedNode(mobj_t* mobj, sector_t* sector) {
  for (sectornode_t* node = mobj->touched_sectors; node != nullptr; node = node->tnext) {
    if (node->sector == sector) {
      // Writing the object back is what keeps the node: RebuildTouchedSectors nulls this field in
      // the whole list first and frees the nodes where it is still null.
      node->thing = mobj;
      return;
    }
  }
  auto* node = static_cast<sectornode_t*>(Z_Malloc(sizeof(sectornode_t), ZT_LEVEL, nullptr));
  node->sector = sector;
  node->thing = mobj;
  node->visited = 0;
  node->tprev = nullptr;
  node->tnext = mobj->touched_sectors;
  if (node->tnext != nullptr) node->tnext->tprev = node;
  mobj->touched_sectors = node;
  node->sprev = nullptr;
  node->snext = sector->touching_thinglist;
  if (node->snext != nullptr) node->snext->sprev = node;
  sector->touching_thinglist = node;
}

}  // namespace

int32_t P_SideOfLine(fixed_t x, fixed_t y, const line_t* line) {
  const fixed_t vx = line->v1->x, vy = line->v1->y;
  // Upright line: for one going up (dy > 0), a point to its left or exactly on it gives 1, a point
  // to its right 0. Going down turns this round.
  if (line->dx == 0) return x <= vx ? (line->dy > 0) : (line->dy < 0);
  if (line->dy == 0) return y <= vy ? (line->dx < 0) : (line->dx > 0);
  // Compares the two halves of a cross product, with the line's deltas cut to whole units. For a
  // line with dx = dy = 64 and a point 32 units straight above its start, left is 0 and right is
  // positive, so the result is 1. A tie, such as a point on the line, also gives 1.
  const fixed_t left = FixedMulInt(line->dy >> FRACBITS, x - vx);
  const fixed_t right = FixedMulInt(y - vy, line->dx >> FRACBITS);
  return right >= left ? 1 : 0;
}

// Tests just two opposite corners, those farthest apart across the line's slope. If they agree,
// the rest of the box lies on that side as well.
int32_t P_BoxOnLineSide(const fixed_t box[4], const line_t* line) {
  int32_t p1, p2;
  switch (line->slopetype) {
    case ST_HORIZONTAL:
      // Written for a line running right, where above is side 1; a line running left flips both
      // answers. A box whose bottom edge lies exactly on the line gets 1 and 0 and so counts as
      // crossing, while one whose top edge lies on it does not.
      p1 = box[BOXTOP] > line->v1->y;
      p2 = box[BOXBOTTOM] > line->v1->y;
      if (line->dx < 0) {
        p1 ^= 1;
        p2 ^= 1;
      }
      break;
    case ST_VERTICAL:
      p1 = box[BOXRIGHT] < line->v1->x;
      p2 = box[BOXLEFT] < line->v1->x;
      if (line->dy < 0) {
        p1 ^= 1;
        p2 ^= 1;
      }
      break;
    case ST_POSITIVE:
      // A rising line is straddled first by the top left and bottom right corners; a falling one,
      // below, by the other pair.
      p1 = P_SideOfLine(box[BOXLEFT], box[BOXTOP], line);
      p2 = P_SideOfLine(box[BOXRIGHT], box[BOXBOTTOM], line);
      break;
    case ST_NEGATIVE:
      p1 = P_SideOfLine(box[BOXRIGHT], box[BOXTOP], line);
      p2 = P_SideOfLine(box[BOXLEFT], box[BOXBOTTOM], line);
      break;
    default:
      // p1 and p2 have no value on this path, so the code relies on I_Error not returning.
      I_Error("P_BoxOnLineSide(): wierd slopetype %d", static_cast<int32_t>(line->slopetype));
  }
  return p1 == p2 ? p1 : -1;
}

// The same test as P_SideOfLine, but for a trace, whose deltas may be fractions of a unit and so
// keep more of their low bits.
int32_t P_SideOfTrace(fixed_t x, fixed_t y, const traceline_t* t) {
  if (t->dx == 0) return x <= t->x ? (t->dy > 0) : (t->dy < 0);
  if (t->dy == 0) return y <= t->y ? (t->dx < 0) : (t->dx > 0);
  const fixed_t dx = x - t->x;
  const fixed_t dy = y - t->y;
  // A negative xor of the four signs means that the two products below would differ in sign, so
  // the answer is known without multiplying: 1 when the left one is the negative one. For a trace
  // up and right and a point up and left of its start, that gives 1.
  if ((t->dy ^ t->dx ^ dx ^ dy) < 0) return ((t->dy ^ dx) < 0) ? 1 : 0;
  const fixed_t left = FixedMulInt(t->dy >> 8, dx >> 8);
  const fixed_t right = FixedMulInt(dy >> 8, t->dx >> 8);
  return right >= left ? 1 : 0;
}

void P_LineToTrace(const line_t* line, traceline_t* out) {
  out->x = line->v1->x;
  out->y = line->v1->y;
  out->dx = line->dx;
  out->dy = line->dy;
}

// Solves for the fraction of t at which it meets the endless line through l. For t from (0,0) with
// dx = 128 and l from (64,-32) with dy = 64, den is 32 and num is 16 units, giving 0.5. The shifts
// by 8 scale both alike and keep the products small. The fraction may be negative or above 1.0,
// which the callers must sort out.
fixed_t P_TraceCrossing(const traceline_t* t, const traceline_t* l) {
  const fixed_t den = FixedMulInt(l->dy >> 8, t->dx) - FixedMulInt(l->dx >> 8, t->dy);
  if (den == 0) return 0;
  const fixed_t num = FixedMulInt((l->x - t->x) >> 8, l->dy) + FixedMulInt((t->y - l->y) >> 8, l->dx);
  return FixedDivInt(num, den);
}

namespace {

// The slab of a sector's 3D floor narrows the opening for the checked
// object: from above when the object is nearer below the slab's middle,
// else from below.
void NarrowBySlab(const sector_t* sector, fixed_t slabpicfloor, bool setpic) {
  // A midsec outside the sector table, such as -1, means that there is no slab to apply.
  if (sector == nullptr || sector->midsec < 0 || sector->midsec >= numsectors) return;
  const sector_t* slab = &sectors[sector->midsec];
  const fixed_t bottom = slab->floorheight;
  const fixed_t top = slab->ceilingheight;
  const fixed_t z = trial_thing != nullptr ? trial_thing->z : 0;
  const fixed_t height = trial_thing != nullptr ? trial_thing->height : 0;
  // Summed in 64 bits, since two large heights could overflow a fixed_t.
  const int64_t middle = (static_cast<int64_t>(bottom) + top) / 2;
  const int64_t below = std::llabs(z - middle);
  const int64_t above = std::llabs(static_cast<int64_t>(z) + height - middle);
  (void)slabpicfloor;
  // Compares the distance of the object's feet and of its top from the slab's middle. With a slab
  // from 64 to 80 the middle is 72: an object 56 tall at z = 0 has 72 against 16, so the slab's
  // underside at 64 becomes a ceiling; at z = 80 it has 8 against 64, so the top at 80 becomes a
  // floor. A tie counts as below.
  if (below >= above) {
    if (bottom < opening_top) opening_top = bottom;
  } else if (top > opening_bottom) {
    opening_bottom = top;
    if (setpic) trial_floorpic = slab->ceilingpic;
  } else if (top > opening_lowfloor) {
    // The slab's top is no higher than the opening's floor, but it can still raise the lower of
    // the two floors.
    opening_lowfloor = top;
  }
}

void Opening(const line_t* line, bool with3dfloors, bool sloped) {
  // On a one-sided line only the range is written; top, bottom, low floor and floor picture keep
  // the values of an earlier call. Callers must look at opening_range before the others.
  if (line->sidenum[1] == -1 || line->backsector == nullptr) {
    opening_range = 0;
    return;
  }
  const sector_t* front = line->frontsector;
  const sector_t* back = line->backsector;
  fixed_t frontfloor = front->floorheight, frontceiling = front->ceilingheight;
  fixed_t backfloor = back->floorheight, backceiling = back->ceilingheight;
  if (sloped) {
    // The object's own side at its position, the other side where it goes.
    fixed_t ox = trial_x, oy = trial_y;
    if (trial_thing != nullptr) {
      ox = trial_thing->x;
      oy = trial_thing->y;
    }
    // Without a trial object both sides are sampled at the trial position, because ox and oy still
    // hold it.
    const bool onback = trial_thing != nullptr && P_SideOfLine(ox, oy, line) == 1;
    const fixed_t fx = onback ? trial_x : ox, fy = onback ? trial_y : oy;
    const fixed_t bx = onback ? ox : trial_x, by = onback ? oy : trial_y;
    frontfloor = P_FloorHeightAt(front, fx, fy);
    frontceiling = P_CeilingHeightAt(front, fx, fy);
    backfloor = P_FloorHeightAt(back, bx, by);
    backceiling = P_CeilingHeightAt(back, bx, by);
  }
  // The sky allowance is 0 for the engine version in force.
  opening_top = frontceiling < backceiling ? frontceiling : backceiling;
  // The higher floor bounds the opening and gives the floor picture; equal floors use the back
  // sector's. With a front of 0 to 128 and a back of 24 to 96, the top is 96, the bottom 24, the
  // low floor 0 and the range 72.
  if (backfloor < frontfloor) {
    opening_bottom = frontfloor;
    opening_lowfloor = backfloor;
    trial_floorpic = front->floorpic;
  } else {
    opening_bottom = backfloor;
    opening_lowfloor = frontfloor;
    trial_floorpic = back->floorpic;
  }
  // Has to follow the plane heights, because the slabs can only narrow the values set above.
  if (with3dfloors) {
    NarrowBySlab(front, 0, sloped);
    NarrowBySlab(back, 0, sloped);
  }
  // Taken last so that the slabs count. It is negative when the lowest ceiling lies under the
  // highest floor.
  opening_range = opening_top - opening_bottom;
}

}  // namespace

void P_GapAtLine(const line_t* line, bool with3dfloors) { Opening(line, with3dfloors, false); }

void P_GapAtLineSloped(const line_t* line, bool with3dfloors) { Opening(line, with3dfloors, true); }

sectornode_t* P_FreeTouchedNode(sectornode_t* node) {
  sectornode_t* next = node->tnext;
  // A node without a predecessor is the head of its list. The object's head is moved only if it
  // really is this node, since nodes waiting in handednodes still name an object that no longer
  // points to them.
  if (node->tprev != nullptr) node->tprev->tnext = node->tnext;
  else if (node->thing != nullptr && node->thing->touched_sectors == node) node->thing->touched_sectors = node->tnext;
  if (node->tnext != nullptr) node->tnext->tprev = node->tprev;
  if (node->sprev != nullptr) node->sprev->snext = node->snext;
  else node->sector->touching_thinglist = node->snext;
  if (node->snext != nullptr) node->snext->sprev = node->sprev;
  Z_Free(node);
  return next;
}

void P_FreeTouchedSectors(mobj_t* mobj) {
  // Nodes from this object's last unlink may still be waiting. They are taken back first, or a
  // later link would pick up nodes of an object that is gone.
  if (handednodes != nullptr && handednodes->thing == mobj) {
    mobj->touched_sectors = handednodes;
    handednodes = nullptr;
  }
  while (mobj->touched_sectors != nullptr) {
    sectornode_t* node = mobj->touched_sectors;
    // Takes the node out of the object's list before the call, so that P_FreeTouchedNode has only
    // the sector's list left to mend. Setting the owner here also keeps it from following a former
    // owner's pointer.
    node->thing = mobj;
    mobj->touched_sectors = node->tnext;
    if (mobj->touched_sectors != nullptr) mobj->touched_sectors->tprev = nullptr;
    node->tprev = nullptr;
    node->tnext = nullptr;
    P_FreeTouchedNode(node);
  }
}

namespace {

std::vector<celllines_t> cellboxes;
std::vector<cellline_t> celllinestore;
std::vector<cellfree_t> cellfreestore;

// The map coordinate where a cell column or row starts; false outside the
// fixed range.
bool CellEdge(int32_t cell, fixed_t origin, fixed_t& edge) {
  // Computed in 64 bits, because a cell near the edge of the range can start beyond what a fixed_t
  // holds.
  const int64_t e = static_cast<int64_t>(origin) + (static_cast<int64_t>(cell) << MAPBLOCKSHIFT);
  if (e < INT32_MIN || e > INT32_MAX) return false;
  edge = static_cast<fixed_t>(e);
  return true;
}

}  // namespace

cellfree_t* cellfree = nullptr;

// Starts from the reached cells and a ring of one cell around them, then cuts that area back until
// no cell's lines touch it. Each cut leaves the checked box, as far as it is inside the map,
// within the remaining area. Any early return leaves the cell's earlier note as it was.
void P_NoteFreeBox(fixed_t left, fixed_t right, fixed_t bottom, fixed_t top, int32_t xl, int32_t xh, int32_t yl,
                   int32_t yh) {
  const int32_t cx = P_MapToBlock(left, bmaporgx), cy = P_MapToBlock(bottom, bmaporgy);
  if (cellfree == nullptr || cx < 0 || cy < 0 || cx >= bmapwidth || cy >= bmapheight) return;
  // The cells reached and one more around them, inside the map: a box in
  // their squares reaches none but them.
  const int32_t sxl = std::max(xl - 1, 0), sxh = std::min(xh + 1, bmapwidth - 1);
  const int32_t syl = std::max(yl - 1, 0), syh = std::min(yh + 1, bmapheight - 1);
  fixed_t fl, fr, fb, ft;
  if (!CellEdge(sxl, bmaporgx, fl) || !CellEdge(sxh + 1, bmaporgx, fr) || !CellEdge(syl, bmaporgy, fb) ||
      !CellEdge(syh + 1, bmaporgy, ft))
    return;
  // CellEdge gave the first coordinate of the next cell; one less is the last that still maps into
  // the wanted cells.
  fr -= 1;
  ft -= 1;
  // A box inside them must not wrap in the cell look-up either.
  if ((static_cast<int64_t>(sxh + 1) << MAPBLOCKSHIFT) > INT32_MAX ||
      (static_cast<int64_t>(syh + 1) << MAPBLOCKSHIFT) > INT32_MAX)
    return;
  // Each cell's lines are kept out by a cut between them and the box: at
  // their box's edge when it misses the checked box, else at the edge of
  // the cell's square (a cell the checked box does not reach). The cut
  // that leaves the most is taken.
  for (int32_t bx = sxl; bx <= sxh; bx++) {
    for (int32_t by = syl; by <= syh; by++) {
      const celllines_t& cell = celllines[by * bmapwidth + bx];
      if (cell.count == 0) continue;
      // The cell's lines already lie outside what is left, so no cut is needed. Touching edges
      // count as missing.
      if (fr <= cell.box[BOXLEFT] || fl >= cell.box[BOXRIGHT] || ft <= cell.box[BOXBOTTOM] ||
          fb >= cell.box[BOXTOP])
        continue;
      // Measured against the checked box, not the shrinking free area, because the cut has to pass
      // between the lines and that box.
      const bool misses = right <= cell.box[BOXLEFT] || left >= cell.box[BOXRIGHT] || top <= cell.box[BOXBOTTOM] ||
                          bottom >= cell.box[BOXTOP];
      fixed_t kl, kr, kb, kt;  // the part to keep out
      fixed_t sl, sr, sb, st;
      if (!CellEdge(bx, bmaporgx, sl) || !CellEdge(bx + 1, bmaporgx, sr) || !CellEdge(by, bmaporgy, sb) ||
          !CellEdge(by + 1, bmaporgy, st))
        return;
      // A box's right edge reaches the cell from its square's left edge on;
      // its left edge reaches it up to the square's last unit.
      if (misses) {
        kl = cell.box[BOXLEFT];
        kr = cell.box[BOXRIGHT];
        kb = cell.box[BOXBOTTOM];
        kt = cell.box[BOXTOP];
      } else if (bx >= xl && bx <= xh && by >= yl && by <= yh) {
        return;  // cannot happen: the box met none of these
      } else {
        // The square's left and bottom are moved out by one because a box whose right edge equals
        // sl already maps into this cell, while one whose left edge equals sr no longer does.
        kl = sl - 1;
        kr = sr;
        kb = sb - 1;
        kt = st;
      }
      double best = -1;
      fixed_t nl = fl, nr = fr, nb = fb, nt = ft;
      // Keeps the cut with the largest area left. From an area of 400 by 300, keeping out a part
      // that starts at x = 300 and y = 100 leaves 300 * 300 = 90000 or 400 * 100 = 40000, so the
      // first wins. Doubles are used because the product of two full ranges does not fit 64 signed
      // bits.
      const auto consider = [&](fixed_t l, fixed_t r, fixed_t b, fixed_t t) {
        const double area = (static_cast<double>(r) - l) * (static_cast<double>(t) - b);
        if (area > best) {
          best = area;
          nl = l;
          nr = r;
          nb = b;
          nt = t;
        }
      };
      // The kept-out part lies wholly beyond one of the box's sides: "right
      // <= kl" keeps a box out of it (and of the square: right < sl).
      if (kl >= right) consider(fl, std::min(fr, kl), fb, ft);
      if (kr <= left) consider(std::max(fl, kr), fr, fb, ft);
      if (kb >= top) consider(fl, fr, fb, std::min(ft, kb));
      if (kt <= bottom) consider(fl, fr, std::max(fb, kt), ft);
      // No side of the checked box has the kept-out part wholly beyond it, so nothing can be
      // noted.
      if (best < 0) return;
      fl = nl;
      fr = nr;
      fb = nb;
      ft = nt;
    }
  }
  cellfree[cy * bmapwidth + cx] = {fl, fr, fb, ft};
}

// What the cell lists were built from.
const int32_t* cellsfromlump = nullptr;
// Used with the lump pointer and line count to tell whether the lists still fit the level;
// P_CellLinesReady rebuilds them when one differs.
const line_t* cellsfromlines = nullptr;
int32_t cellsfromnumlines = 0;

// Copies each cell's lines into one long array, with first and count marking the cell's share. A
// line listed in several cells is copied for each. The boxes are copies too, so a line's bbox must
// not change while the lists stand.
void P_BuildCellLines() {
  const int32_t cells = bmapwidth * bmapheight;
  cellboxes.assign(static_cast<size_t>(cells), celllines_t{});
  celllinestore.clear();
  for (int32_t cell = 0; cell < cells; cell++) {
    celllines_t& c = cellboxes[static_cast<size_t>(cell)];
    // An inside-out box, so that the first line's edges replace all four values.
    c.box[BOXLEFT] = c.box[BOXBOTTOM] = INT32_MAX;
    c.box[BOXRIGHT] = c.box[BOXTOP] = INT32_MIN;
    // Kept as an index, because the array may move while lines are still being added.
    c.first = static_cast<int32_t>(celllinestore.size());
    for (const int32_t* list = blockmaplump + blockmap[cell]; *list != -1; list++) {
      if (*list < 0 || *list >= numlines) continue;
      line_t* ld = &lines[*list];
      cellline_t e;
      for (int32_t k = 0; k < 4; k++) e.bbox[k] = ld->bbox[k];
      e.line = ld;
      celllinestore.push_back(e);
      c.box[BOXLEFT] = std::min(c.box[BOXLEFT], ld->bbox[BOXLEFT]);
      c.box[BOXBOTTOM] = std::min(c.box[BOXBOTTOM], ld->bbox[BOXBOTTOM]);
      c.box[BOXRIGHT] = std::max(c.box[BOXRIGHT], ld->bbox[BOXRIGHT]);
      c.box[BOXTOP] = std::max(c.box[BOXTOP], ld->bbox[BOXTOP]);
    }
    c.count = static_cast<int32_t>(celllinestore.size()) - c.first;
  }
  // The pointers are taken once both vectors are full; an earlier one could be left dangling by
  // push_back.
  celllines = cellboxes.data();
  celllinelist = celllinestore.data();
  // The free boxes were proved against the old lists, so they have to be emptied together with
  // them.
  cellfreestore.assign(static_cast<size_t>(cells), cellfree_t{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN});
  cellfree = cellfreestore.data();
  cellsfromlump = blockmaplump;
  cellsfromlines = lines;
  cellsfromnumlines = numlines;
}

void P_ClearCellLines() {
  // Only the pointers are cleared and the vectors keep their memory. The null celllines alone is
  // enough to force a rebuild at the next P_CellLinesReady.
  celllines = nullptr;
  celllinelist = nullptr;
  cellfree = nullptr;
  cellsfromlump = nullptr;
}

namespace {

// The touched-sector list built afresh from the recorded lines or the
// blockmap's (the list's nodes renewed, new ones put at its head, the rest
// freed).
[[gnu::noinline]] void RebuildTouchedSectors(mobj_t* mobj, fixed_t x, fixed_t y, bool recorded) {
  // Marks all nodes as stale. AddTouchedNode restores the mark on those still touched, and the
  // sweep at the end frees the rest, so an object that stays in its sectors causes no allocation.
  for (sectornode_t* node = mobj->touched_sectors; node != nullptr; node = node->tnext) node->thing = nullptr;
  fixed_t box[4];
  box[BOXTOP] = y + mobj->radius;
  box[BOXBOTTOM] = y - mobj->radius;
  box[BOXRIGHT] = x + mobj->radius;
  box[BOXLEFT] = x - mobj->radius;
  if (recorded) {
    for (int32_t i = 0; i < linerecord.count; i++) {
      line_t* ld = linerecord.lines[i];
      if (ld->frontsector != nullptr) AddTouchedNode(mobj, ld->frontsector);
      if (ld->backsector != nullptr && ld->backsector != ld->frontsector) AddTouchedNode(mobj, ld->backsector);
    }
  } else if (blockmap != nullptr) {
    const int32_t xl = P_MapToBlock(box[BOXLEFT], bmaporgx), xh = P_MapToBlock(box[BOXRIGHT], bmaporgx);
    const int32_t yl = P_MapToBlock(box[BOXBOTTOM], bmaporgy), yh = P_MapToBlock(box[BOXTOP], bmaporgy);
    for (int32_t bx = xl; bx <= xh; bx++) {
      for (int32_t by = yl; by <= yh; by++) {
        if (bx < 0 || by < 0 || bx >= bmapwidth || by >= bmapheight) continue;
        for (const int32_t* list = blockmaplump + blockmap[by * bmapwidth + bx]; *list != -1; list++) {
          if (*list < 0 || *list >= numlines) continue;
          line_t* ld = &lines[*list];
          // A line can be listed in several cells. The caller has just raised checkcount, so each
          // line is handled once here.
          if (ld->validcount == checkcount) continue;
          ld->validcount = checkcount;
          if (box[BOXRIGHT] <= ld->bbox[BOXLEFT] || box[BOXLEFT] >= ld->bbox[BOXRIGHT] ||
              box[BOXTOP] <= ld->bbox[BOXBOTTOM] || box[BOXBOTTOM] >= ld->bbox[BOXTOP])
            continue;
          if (P_BoxOnLineSide(box, ld) != -1) continue;
          if (ld->frontsector != nullptr) AddTouchedNode(mobj, ld->frontsector);
          if (ld->backsector != nullptr && ld->backsector != ld->frontsector) AddTouchedNode(mobj, ld->backsector);
        }
      }
    }
  }
  // An object well inside a sector crosses no line, so its own sector has to be added separately.
  if (mobj->subsector != nullptr && mobj->subsector->sector != nullptr)
    AddTouchedNode(mobj, mobj->subsector->sector);
  // Sweeps out the nodes still marked stale, unlinking each from both lists; the successor is read
  // before the node is freed.
  sectornode_t* node = mobj->touched_sectors;
  while (node != nullptr) {
    if (node->thing == nullptr) {
      sectornode_t* next = node->tnext;
      if (node->tprev != nullptr) node->tprev->tnext = next;
      else mobj->touched_sectors = next;
      if (next != nullptr) next->tprev = node->tprev;
      node->tprev = node->tnext = nullptr;
      if (node->sprev != nullptr) node->sprev->snext = node->snext;
      else node->sector->touching_thinglist = node->snext;
      if (node->snext != nullptr) node->snext->sprev = node->sprev;
      Z_Free(node);
      node = next;
    } else {
      node = node->tnext;
    }
  }
}

}  // namespace

void P_BuildTouchedSectors(mobj_t* mobj, fixed_t x, fixed_t y) {
  // The check just made here met the same lines in the same order (the
  // lines' marks are not needed: every walk of the lines renews them).
  const bool recorded = linerecord.complete && linerecord.mobj == mobj && linerecord.x == x && linerecord.y == y &&
                        linerecord.radius == mobj->radius && linerecord.checkcount == checkcount && blockmap != nullptr;
  // The record serves one build. This and the new checkcount must come after the comparison above,
  // which needs the old values.
  linerecord.complete = false;
  checkcount++;
  // No line across the box and the one node already for the own sector:
  // the list stays as it is.
  const sector_t* own = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
  sectornode_t* first = mobj->touched_sectors;
  if (recorded && linerecord.count == 0 && own != nullptr && first != nullptr && first->tnext == nullptr &&
      first->sector == own) {
    // The kept node may have come through handednodes from another object, so its owner is set
    // again.
    first->thing = mobj;
    return;
  }
  RebuildTouchedSectors(mobj, x, y, recorded);
}

namespace {

// Out of its blockmap cell: the cell's last object takes its slot. An
// emptied cell keeps its array for the next object: a car crossing the map
// empties and fills cells every tic.
void LeaveCell(mobj_t* mobj) {
  // An object in no cell has blockcell -1 and is left alone.
  if (blockthings == nullptr || mobj->blockcell < 0 || mobj->blockcell >= bmapwidth * bmapheight) return;
  blockthings_t& cell = blockthings[mobj->blockcell];
  cell.count--;
  if (cell.count > 0) {
    // With A, B and C in the cell and A leaving slot 0, C moves to slot 0 and its blockslot
    // becomes 0, so the order is then C, B. If the object is itself the last, it is written onto
    // its own slot and cleared below.
    mobj_t* last = cell.things[cell.count];
    cell.things[mobj->blockslot] = last;
    last->blockslot = mobj->blockslot;
  }
  mobj->blockcell = mobj->blockslot = -1;
}

// The cell under the object's place, -1 outside the map.
int32_t CellAt(const mobj_t* mobj) {
  const int32_t cx = P_MapToBlock(mobj->x, bmaporgx), cy = P_MapToBlock(mobj->y, bmaporgy);
  if (blockthings != nullptr && cx >= 0 && cy >= 0 && cx < bmapwidth && cy < bmapheight) return cy * bmapwidth + cx;
  return -1;
}

// Into the cell under its place, as its last object.
void EnterCell(mobj_t* mobj) {
  const int32_t at = CellAt(mobj);
  if (at < 0) {
    mobj->blockcell = mobj->blockslot = -1;
    return;
  }
  blockthings_t& cell = blockthings[at];
  if (cell.count >= cell.capacity) {
    const int32_t capacity = cell.capacity + 8;
    auto* grown =
        static_cast<mobj_t**>(Z_Malloc(capacity * static_cast<int32_t>(sizeof(mobj_t*)), ZT_LEVEL, nullptr));
    for (int32_t i = 0; i < cell.count; i++) grown[i] = cell.things[i];
    if (cell.things != nullptr) Z_Free(cell.things);
    cell.things = grown;
    cell.capacity = capacity;
  }
  mobj->blockcell = at;
  mobj->blockslot = cell.count;
  cell.things[cell.count++] = mobj;
  // The reach only grows here; an object that leaves does not lower it, which at worst makes walks
  // look at more cells than needed.
  if (mobj->radius > blockthingreach) blockthingreach = mobj->radius;
}


}  // namespace

// The flags choose the lists to leave, and the next link reads them again. MF_NOSECTOR and
// MF_NOBLOCKMAP should therefore change only while the object is unlinked.
void P_UnlinkMobj(mobj_t* mobj) {
  if (!(mobj->flags & MF_NOSECTOR)) {
    P_LeaveSectorList(mobj);
    // Kept for the next link to reuse.
    if (handednodes != nullptr && handednodes != mobj->touched_sectors) {
      // Nodes of another object are still waiting. They are hung on a temporary owner to be freed,
      // as there is room for one waiting list.
      mobj_t owner = {};
      owner.touched_sectors = handednodes;
      handednodes = nullptr;
      P_FreeTouchedSectors(&owner);
    }
    // While they wait, these nodes stay in their sectors' lists and still name this object. A link
    // or P_FreeTouchedSectors has to follow before the object goes away.
    handednodes = mobj->touched_sectors;
    mobj->touched_sectors = nullptr;
  }
  if (!(mobj->flags & MF_NOBLOCKMAP)) LeaveCell(mobj);
}

void P_NoteUnlinkedMove(const mobj_t* mobj) {
  if (mobj->blockcell >= 0) blockthingreach = std::max(blockthingreach, MAXTHINGRADIUS);
}

void P_LinkMobj(mobj_t* mobj) { P_LinkMobjInSubsector(mobj, P_PointInSubSector(mobj->x, mobj->y)); }

// The object's x and y must already be set, and the subsector must be the one that holds them.
void P_LinkMobjInSubsector(mobj_t* mobj, subsector_t* subsector) {
  mobj->subsector = subsector;
  if (!(mobj->flags & MF_NOSECTOR)) {
    P_EnterSectorList(mobj);
    if (handednodes != nullptr) {
      // The waiting nodes are adopted before the build, whoever they came from, so that it can
      // renew them instead of allocating. If the object has a list already, they are freed.
      if (mobj->touched_sectors == nullptr) {
        mobj->touched_sectors = handednodes;
      } else {
        mobj_t owner = {};
        owner.touched_sectors = handednodes;
        P_FreeTouchedSectors(&owner);
      }
      handednodes = nullptr;
    }
    P_BuildTouchedSectors(mobj, mobj->x, mobj->y);
  }
  if (!(mobj->flags & MF_NOBLOCKMAP)) EnterCell(mobj);
}

void P_RelinkMobjInSubsector(mobj_t* mobj, subsector_t* subsector) {
  // The general way when the unlink would free nodes handed over before,
  // or the object is outside one of the lists.
  if ((mobj->flags & (MF_NOSECTOR | MF_NOBLOCKMAP)) != 0 || handednodes != nullptr || mobj->subsector == nullptr ||
      blockthings == nullptr) {
    P_UnlinkMobj(mobj);
    P_LinkMobjInSubsector(mobj, subsector);
    return;
  }
  // The touched-sector nodes would be handed over and taken back untouched.
  if (mobj->sector_prev != nullptr || mobj->subsector->sector != subsector->sector ||
      subsector->sector->thinglist != mobj) {
    P_LeaveSectorList(mobj);
    mobj->subsector = subsector;
    P_EnterSectorList(mobj);
  } else {
    // The object already heads the list of the same sector, so leaving and entering would put it
    // back where it is.
    mobj->subsector = subsector;
  }
  // Must follow the change of subsector, since the build adds the sector found through it.
  P_BuildTouchedSectors(mobj, mobj->x, mobj->y);
  const int32_t at = CellAt(mobj);
  const int32_t from = mobj->blockcell;
  if (at >= 0 && at == from) {
    // The reach is not raised on this path; a radius that grew while the object stayed in its cell
    // is reported through P_NoteCellRadius.
    P_MoveToCellEnd(mobj, blockthings[at]);
    return;
  }
  LeaveCell(mobj);
  EnterCell(mobj);
}

bool P_IterateBlockLines(int32_t cx, int32_t cy, bool (*func)(line_t*)) { return P_WalkBlockLines(cx, cy, func); }

bool P_IterateBlockThings(int32_t cx, int32_t cy, bool (*func)(mobj_t*)) { return P_WalkBlockThings(cx, cy, func); }

// Steps through the cells along the segment, collecting crossings, then hands them out in order.
// The callback must not start another trace, which would reset the crossing array and trace while
// they are being read.
bool P_TraceBlockmap(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int32_t flags,
                     bool (*trav)(crossing_t*)) {
  earlyout = (flags & PT_EARLYOUT) != 0;
  checkcount++;
  crossingcount = 0;
  constexpr fixed_t CELL = MAPBLOCKUNITS << FRACBITS;
  // A start exactly on a cell border is moved one unit inwards, so that it belongs clearly to one
  // cell. The end point stays, so the trace's direction takes in the shift.
  if (((x1 - bmaporgx) & (CELL - 1)) == 0) x1 += FRACUNIT;
  if (((y1 - bmaporgy) & (CELL - 1)) == 0) y1 += FRACUNIT;
  // The trace keeps map coordinates for the crossing tests; from here on the points are relative
  // to the blockmap's origin.
  trace = {x1, y1, x2 - x1, y2 - y1};
  x1 -= bmaporgx;
  y1 -= bmaporgy;
  x2 -= bmaporgx;
  y2 -= bmaporgy;
  const int32_t xt1 = x1 >> MAPBLOCKSHIFT, yt1 = y1 >> MAPBLOCKSHIFT;
  const int32_t xt2 = x2 >> MAPBLOCKSHIFT, yt2 = y2 >> MAPBLOCKSHIFT;
  int32_t mapxstep, mapystep;
  fixed_t partial, xstep, ystep;
  if (xt2 > xt1) {
    mapxstep = 1;
    // The part of a cell left before the first column border. From (32, 64) with dx = 256 and dy =
    // 128, partial is 0.75 and ystep 0.5 cells per column, so yintercept becomes 0.5 + 0.75 * 0.5
    // = 0.875, the row position where the trace reaches x = 128.
    partial = FRACUNIT - ((x1 >> MAPBTOFRAC) & (FRACUNIT - 1));
    ystep = FixedDivInt(y2 - y1, std::abs(x2 - x1));
  } else if (xt2 < xt1) {
    mapxstep = -1;
    partial = (x1 >> MAPBTOFRAC) & (FRACUNIT - 1);
    ystep = FixedDivInt(y2 - y1, std::abs(x2 - x1));
  } else {
    mapxstep = 0;
    partial = FRACUNIT;
    // The trace stays in one column. A step of 256 cells puts the intercept far beyond any row
    // that the bounded walk can reach, so no column step is chosen.
    ystep = 256 * FRACUNIT;
  }
  fixed_t yintercept = (y1 >> MAPBTOFRAC) + FixedMulInt(partial, ystep);
  if (yt2 > yt1) {
    mapystep = 1;
    partial = FRACUNIT - ((y1 >> MAPBTOFRAC) & (FRACUNIT - 1));
    xstep = FixedDivInt(x2 - x1, std::abs(y2 - y1));
  } else if (yt2 < yt1) {
    mapystep = -1;
    partial = (y1 >> MAPBTOFRAC) & (FRACUNIT - 1);
    xstep = FixedDivInt(x2 - x1, std::abs(y2 - y1));
  } else {
    mapystep = 0;
    partial = FRACUNIT;
    xstep = 256 * FRACUNIT;
  }
  fixed_t xintercept = (x1 >> MAPBTOFRAC) + FixedMulInt(partial, xstep);
  int32_t mapx = xt1, mapy = yt1;
  // The start and end cells are both visited, as the end test comes after the cell's walk. The
  // example above goes through (0,0), (1,0), (1,1) and (2,1). If the bound ends the loop first,
  // the crossings found by then are still handed out.
  for (int32_t count = 0; count < MAXTRACECELLS; count++) {
    if ((flags & PT_ADDLINES) && !P_IterateBlockLines(mapx, mapy, AddLineCrossing)) return false;
    if ((flags & PT_ADDTHINGS) && !P_IterateBlockThings(mapx, mapy, AddThingCrossing)) return false;
    if (mapx == xt2 && mapy == yt2) break;
    // The trace leaves through the side of the cell if its next column crossing lies in the
    // current row, otherwise through the top or bottom.
    if ((yintercept >> FRACBITS) == mapy) {
      yintercept += ystep;
      mapx += mapxstep;
    } else if ((xintercept >> FRACBITS) == mapx) {
      xintercept += xstep;
      mapy += mapystep;
    }
  }
  // Crossings are ordered only now, since a long line may be met in an early cell but crossed in a
  // later one. The limit drops those past the trace's end.
  return HandOutCrossings(trav, FRACUNIT);
}

// Needed before the first trace of a level. The old array is not freed here, nor are the nodes in
// handednodes; both are ZT_LEVEL blocks, and their pointers are simply replaced or dropped.
void P_ResetCrossings() {
  crossings = static_cast<crossing_t*>(
      Z_Malloc(CROSSINGSTART * static_cast<int32_t>(sizeof(crossing_t)), ZT_LEVEL, nullptr));
  crossingcapacity = CROSSINGSTART;
  crossingcount = 0;
  handednodes = nullptr;
  linerecord.complete = false;
}

int32_t P_CrossingCapacity() { return crossingcapacity; }

}  // namespace quarn
