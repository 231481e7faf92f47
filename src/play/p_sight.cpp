/*
 * Decides whether the straight line from an eye to a target is open. P_SightCheck first tries
 * cheap answers by sector: the reject bit, slabs, height transfers and a same-sector rule. Both
 * entry points then set the mark, the eye height and the vertical window, call StartTrace and walk
 * the BSP tree from its root. CrossSubsector narrows the window at the walls crossed until it
 * closes or the trace ends. The trace, window and mark are shared by the whole file, so one check
 * must end before another begins.
 */
#include "play/p_sight.h"

#include <cstdint>

#include "base/m_bbox.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

// The trace of the current check: from the eye to the target's point.
traceline_t strace;
fixed_t t2x;
fixed_t t2y;
// Eye height, and the highest and lowest height differences still open at
// the end of the trace (compared per full trace length).
fixed_t sightz;
fixed_t sighttop;
fixed_t sightbottom;
fixed_t sightbox[4];

sector_t* SectorOf(const mobj_t* mo) { return mo->subsector != nullptr ? mo->subsector->sector : nullptr; }

sector_t* ValidSector(int32_t index) {
  return index >= 0 && index < numsectors && sectors != nullptr ? &sectors[index] : nullptr;
}

// Sets only the trace and its box. The caller must have set sightmark, sightz, sighttop and
// sightbottom before it walks the tree.
void StartTrace(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  strace.x = x1;
  strace.y = y1;
  t2x = x2;
  t2y = y2;
  strace.dx = x2 - x1;
  strace.dy = y2 - y1;
  sightbox[BOXTOP] = y1 > y2 ? y1 : y2;
  sightbox[BOXBOTTOM] = y1 > y2 ? y2 : y1;
  sightbox[BOXLEFT] = x1 > x2 ? x2 : x1;
  sightbox[BOXRIGHT] = x1 > x2 ? x1 : x2;
}

// The mark of the lines visited by the trace under way: the play's check
// count for the play's own checks; a count of its own, below zero, for the
// view's checks, which run between tics as often as frames are drawn and so
// must leave the play's count (and what it decides) alone.
int32_t sightmark = 0;
int32_t viewsightcount = 0;

// False when a wall of the subsector blocks the trace.
bool CrossSubsector(int32_t num) {
  // A number out of range counts as open, so it never hides a target.
  if (num < 0 || num >= numsubsectors) return true;
  const subsector_t& sub = subsectors[num];
  const int32_t version = G_GameVersion();
  for (int32_t i = 0; i < sub.numsegs; i++) {
    const int32_t segnum = sub.firstseg + i;
    if (segnum < 0 || segnum >= numsegs) break;
    const seg_t& seg = segs[segnum];
    line_t* line = seg.linedef;
    if (seg.miniseg != 0 || line == nullptr) continue;
    // A line can be split into segs in several subsectors; the mark has each trace test it once.
    if (line->validcount == sightmark) continue;
    line->validcount = sightmark;

    // More than a shortcut: the side tests below drop fractions, so they can take a line just
    // outside the box as crossed.
    if (version >= 122 &&
        (line->bbox[BOXRIGHT] < sightbox[BOXLEFT] || line->bbox[BOXLEFT] > sightbox[BOXRIGHT] ||
         line->bbox[BOXTOP] < sightbox[BOXBOTTOM] || line->bbox[BOXBOTTOM] > sightbox[BOXTOP]))
      continue;

    // An end exactly on the trace gives 2, which differs from both 0 and 1, so a line that only
    // touches the trace still counts as crossed.
    if (P_SightSide(line->v1->x, line->v1->y, &strace) == P_SightSide(line->v2->x, line->v2->y, &strace)) continue;
    traceline_t divl;
    P_LineToTrace(line, &divl);
    if (P_SightSide(strace.x, strace.y, &divl) == P_SightSide(t2x, t2y, &divl)) continue;

    if ((line->flags & ML_TWOSIDED) == 0 || seg.backsector == nullptr) return false;
    const sector_t* front = seg.frontsector;
    const sector_t* back = seg.backsector;
    if (front == nullptr) return false;

    if (const sector_t* slab = ValidSector(back->midsec)) {
      // Only the eye height is compared, with both faces included; the slope of the sight line
      // plays no part here.
      if (sightz >= slab->floorheight && sightz <= slab->ceilingheight) return false;
    }

    fixed_t ff, bf, fc, bc;
    if (version < 122) {
      ff = front->floorheight;
      bf = back->floorheight;
      fc = front->ceilingheight;
      bc = back->ceilingheight;
    } else {
      // From version 122 sloped planes count, but are measured only at the line's midpoint,
      // wherever along the line the trace crosses.
      const fixed_t mx = line->v1->x + line->dx / 2;
      const fixed_t my = line->v1->y + line->dy / 2;
      ff = P_FloorHeightAt(front, mx, my);
      bf = P_FloorHeightAt(back, mx, my);
      fc = P_CeilingHeightAt(front, mx, my);
      bc = P_CeilingHeightAt(back, mx, my);
    }
    // With equal heights on both sides the line cannot narrow the window.
    if (ff == bf && fc == bc) continue;

    const fixed_t opentop = fc < bc ? fc + P_SkyCeilingAllowance(front) : bc + P_SkyCeilingAllowance(back);
    const fixed_t openbottom = ff > bf ? ff : bf;
    if (openbottom >= opentop) return false;

    const fixed_t frac = P_SightCrossing(&strace, line);
    if (ff != bf) {
      // Dividing by the crossing fraction stretches the height difference to the full trace
      // length. A step 16 above the eye, crossed halfway, gives 16 / 0.5 = 32: at the target's
      // distance only heights more than 32 above the eye stay visible.
      const fixed_t slope = FixedDivInt(openbottom - sightz, frac);
      if (slope > sightbottom) sightbottom = slope;
    }
    if (fc != bc) {
      const fixed_t slope = FixedDivInt(opentop - sightz, frac);
      if (slope < sighttop) sighttop = slope;
    }
    // The limits gather over all walls crossed, so two walls that each leave a gap can close the
    // window together.
    if (sighttop <= sightbottom) return false;
  }
  return true;
}

bool CrossBSPNode(int32_t bspnum) {
  if ((static_cast<uint32_t>(bspnum) & NF_SUBSECTOR) != 0) {
    // All bits of -1 are set, so it passes the subsector test. WalkTree starts with it when the
    // level has no nodes, and subsector 0 is then the whole map.
    if (bspnum == -1) return CrossSubsector(0);
    return CrossSubsector(static_cast<int32_t>(static_cast<uint32_t>(bspnum) & ~NF_SUBSECTOR));
  }
  if (bspnum >= numnodes) return true;
  const node_t& node = nodes[bspnum];
  const traceline_t divl = {node.x, node.y, node.dx, node.dy};
  int32_t side = P_SightSide(strace.x, strace.y, &divl);
  if (side == 2) side = 0;
  if (!CrossBSPNode(node.children[side])) return false;
  // A target on the partition gives side 2, which never equals side, so the far child is walked as
  // well.
  if (side == P_SightSide(t2x, t2y, &divl)) return true;
  return CrossBSPNode(node.children[side ^ 1]);
}

bool WalkTree() { return CrossBSPNode(numnodes - 1); }

// A 3D floor slab of the sector between the looker and the target.
bool SlabBlocks(const sector_t* slab, const mobj_t* looker, const mobj_t* target) {
  // The looker is wholly under the bottom plane and the target's feet are at or above it. With the
  // bottom at 64, a looker 56 tall at z 0 cannot see a target at z 80.
  if (looker->z + looker->height <= slab->floorheight && target->z >= slab->floorheight) return true;
  if (looker->z >= slab->ceilingheight && slab->ceilingheight >= target->z + looker->height) return true;
  return false;
}

}  // namespace

int32_t P_SightSide(fixed_t x, fixed_t y, const traceline_t* trace) {
  // Traces along an axis compare at full precision. In the general case below, a point within a
  // unit of the trace can come out as on it.
  if (trace->dx == 0) {
    if (x == trace->x) return 2;
    return x > trace->x ? (trace->dy < 0) : (trace->dy > 0);
  }
  if (trace->dy == 0) {
    if (y == trace->y) return 2;
    return y > trace->y ? (trace->dx > 0) : (trace->dx < 0);
  }
  // Whole units, multiplied in 32 bits as they always were.
  const int64_t left64 = static_cast<int64_t>(trace->dy >> FRACBITS) * ((x - trace->x) >> FRACBITS);
  const int64_t right64 = static_cast<int64_t>((y - trace->y) >> FRACBITS) * (trace->dx >> FRACBITS);
  const int32_t left = static_cast<int32_t>(left64);
  const int32_t right = static_cast<int32_t>(right64);
  // The right hand of the trace's heading is the front: for a trace of (10, 10) from the origin,
  // the point (5, 0) gives left 50 and right 0, so 0.
  if (right < left) return 0;
  if (right == left) return 2;
  return 1;
}

fixed_t P_SightCrossing(const traceline_t* trace, const line_t* line) {
  traceline_t linetrace;
  P_LineToTrace(line, &linetrace);
  return P_TraceCrossing(trace, &linetrace);
}

bool P_SightCheck(mobj_t* looker, mobj_t* target) {
  if (looker == nullptr || target == nullptr) return false;
  sector_t* s1 = SectorOf(looker);
  sector_t* s2 = SectorOf(target);
  if (s1 == nullptr || s2 == nullptr) return false;

  if (numsectors > 1 && rejectmatrix != nullptr) {
    // One bit for each ordered pair of sectors. With 10 sectors, looker in 2 and target in 5, pnum
    // is 25: byte 3, bit 1. Pairs beyond the table's length are not rejected.
    const int64_t pnum = static_cast<int64_t>(s1->index) * numsectors + s2->index;
    const int64_t bytenum = pnum >> 3;
    if (bytenum >= 0 && bytenum < rejectlength && (rejectmatrix[bytenum] & (1 << (pnum & 7))) != 0) return false;
  }

  if (const sector_t* slab = ValidSector(s2->midsec)) {
    if (SlabBlocks(slab, looker, target)) return false;
  }

  if (const sector_t* hs = ValidSector(s1->heightsec)) {
    if (SlabBlocks(hs, looker, target)) return false;
  }
  if (const sector_t* hs = ValidSector(s2->heightsec)) {
    if (target->z + target->height <= hs->floorheight && looker->z >= hs->floorheight) return false;
    if (target->z >= hs->ceilingheight && hs->ceilingheight >= looker->z + target->height) return false;
  }

  const int32_t version = G_GameVersion();
  // Within one sector the walk is replaced by comparing the floors both stand on: for versions 122
  // to 203, for demos at 204, and otherwise when the sector has a slab.
  if (s1 == s2 && version >= 122 &&
      (version < 204 || (version == 204 && (demorecording || demoplayback)) || s1->midsec >= 0))
    return looker->floorz == target->floorz;

  // Must rise before the walk, or lines marked by an earlier search would be passed over as
  // already tested.
  checkcount++;
  sightmark = checkcount;
  // The eye is at three quarters of the height. For looker and target both 56 tall at z 0 it is
  // 42, and the window starts from -42 to 14.
  sightz = looker->z + looker->height - (looker->height >> 2);
  sighttop = target->z + target->height - sightz;
  sightbottom = target->z - sightz;
  StartTrace(looker->x, looker->y, target->x, target->y);
  return WalkTree();
}

bool P_SightCheckFromPoint(fixed_t x, fixed_t y, fixed_t z, mobj_t* target) {
  if (target == nullptr) return false;
  // Counts -1, -2 and so on, and returns to -1 before it would overflow.
  viewsightcount = viewsightcount <= INT32_MIN + 1 ? -1 : viewsightcount - 1;
  sightmark = viewsightcount;
  // A point has no height of its own, so z is taken as its feet and the target's height sets the
  // eye.
  sightz = z + target->height - (target->height >> 2);
  sighttop = target->z + target->height - sightz;
  sightbottom = target->z - sightz;
  StartTrace(x, y, target->x, target->y);
  return WalkTree();
}

}  // namespace quarn
