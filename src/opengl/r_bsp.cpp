/*
 * Walks the BSP tree from the eye, near child before far child, and queues the planes, things and
 * walls of each subsector it reaches. Solid walls close angle ranges in the clipper as they are
 * met, and the bounding boxes of far children are tested against those ranges, so the near-first
 * order is what makes skipping a subtree valid. The view position must be set before the walk
 * starts. Neighbour heights and thing lists are handled once per value of visitstamp, so that
 * counter has to change between frames. Height transfers are written to shared scratch sectors
 * that later calls overwrite.
 */
#include "opengl/r_bsp.h"
#include "opengl/r_things.h"

#include "base/m_defs.h"
#include "opengl/gl_clipper.h"
#include "opengl/gl_walls.h"
#include "opengl/gl_flats.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "opengl/r_plane.h"
#include "play/d_player.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"

namespace quarn {



namespace {

// The substitute records of one subsector and of the seg test.
sector_t subsectortemp;
// Two records apart from subsectortemp, because R_SegClosesView holds a front and a back sector at
// once while R_ProcessSubsector is still working with its own.
sector_t segfronttemp;
sector_t segbacktemp;
// One record each for floor and ceiling, refilled by any later subsector that needs a substitute,
// so a pointer to one keeps its values only until then.
visplane_t floorsubstitute;
visplane_t ceilingsubstitute;

// The cached neighbour scans, per sector: stamp and height.
struct neighbourscan_t {
  // A stamp equal to visitstamp marks the height and found flag beside it as current; floor and
  // ceiling are scanned independently.
  int32_t floorstamp = 0;
  fixed_t floorheight = 0;
  bool floorfound = false;
  int32_t ceilingstamp = 0;
  fixed_t ceilingheight = 0;
  bool ceilingfound = false;
};
std::vector<neighbourscan_t> neighbourscans;

neighbourscan_t& ScanOf(const sector_t* sector) {
  // A changed sector count rebuilds the whole cache, which also resets the stamps to 0.
  if (neighbourscans.size() != static_cast<size_t>(numsectors)) neighbourscans.assign(static_cast<size_t>(numsectors), {});
  return neighbourscans[static_cast<size_t>(sector->index)];
}

// The highest floor (or lowest ceiling) of the sector's neighbours.
bool NeighbourHeight(const sector_t* sector, bool floor, fixed_t& height) {
  neighbourscan_t& scan = ScanOf(sector);
  int32_t& stamp = floor ? scan.floorstamp : scan.ceilingstamp;
  fixed_t& cached = floor ? scan.floorheight : scan.ceilingheight;
  bool& found = floor ? scan.floorfound : scan.ceilingfound;
  if (stamp != visitstamp) {
    stamp = visitstamp;
    // Starts at the extreme that a real height beats. Without a neighbour that extreme ends up in
    // height, so callers may use height only when the result is true.
    fixed_t best = floor ? INT32_MIN : INT32_MAX;
    found = false;
    for (int32_t i = sector->linecount - 1; i >= 0; --i) {
      const line_t* line = sector->lines[i];
      for (const sector_t* other : {line->frontsector, line->backsector}) {
        // A one-sided line has no back sector, and a line with this sector on both sides offers no
        // neighbour.
        if (other == nullptr || other == sector) continue;
        if (floor ? other->floorheight > best : other->ceilingheight < best) {
          best = floor ? other->floorheight : other->ceilingheight;
          found = true;
        }
      }
    }
    cached = best;
  }
  height = cached;
  return found;
}

// Finds the height-transfer sector of the place where the player's thing stands, not of the sector
// being drawn; null when there is none.
const sector_t* ViewControlSector() {
  if (viewplayer == nullptr || viewplayer->mo == nullptr || viewplayer->mo->subsector == nullptr) return nullptr;
  const sector_t* under = viewplayer->mo->subsector->sector;
  if (under == nullptr || under->heightsec < 0 || under->heightsec >= numsectors) return nullptr;
  return &sectors[under->heightsec];
}

int16_t SectorLight(const sector_t* sec, int32_t lightsec) {
  if (lightsec >= 0 && lightsec < numsectors) return sectors[lightsec].lightlevel;
  return sec->lightlevel;
}

}  // namespace

sector_t* R_ApplyHeightTransfer(sector_t* sec, sector_t* temp, int16_t* floorlight, bool back,
                                int16_t* ceilinglight) {
  // Light levels are filled before the early return, so a caller gets them even for a sector
  // without a transfer. Either pointer may be null.
  if (floorlight != nullptr) *floorlight = SectorLight(sec, sec->floorlightsec);
  if (ceilinglight != nullptr) *ceilinglight = SectorLight(sec, sec->ceilinglightsec);
  if (sec->heightsec < 0 || sec->heightsec >= numsectors) return sec;
  const sector_t* s = &sectors[sec->heightsec];
  const sector_t* control = ViewControlSector();
  // Decided by the player's own control sector, so the answer is the same for each sector drawn
  // from one view point.
  const bool underwater = control != nullptr && control->floorheight >= viewz;
  auto lightsfrom = [&](const sector_t* from) {
    if (floorlight != nullptr) *floorlight = SectorLight(from, from->floorlightsec);
    if (ceilinglight != nullptr) *ceilinglight = SectorLight(from, from->ceilinglightsec);
  };

  *temp = *sec;
  // With the eye between the transferred floor and ceiling only the heights change; flats, offsets
  // and lights stay those of sec.
  temp->floorheight = s->floorheight;
  temp->ceilingheight = s->ceilingheight;
  if (underwater) {
    // Under water the real floor stays and the ceiling drops to just below the surface: a real
    // floor at 0 and a control floor at 64 give a space from 0 to 64 less 1/65536 unit.
    temp->floorheight = sec->floorheight;
    temp->ceilingheight = s->floorheight - 1;
  }
  // For a back sector the underwater flag alone is not enough; the eye must also be at or below
  // that sector's own transferred floor.
  if ((underwater && !back) || viewz <= s->floorheight) {
    // The eye below the transferred floor.
    temp->floorpic = s->floorpic;
    temp->floor_xoffs = s->floor_xoffs;
    temp->floor_yoffs = s->floor_yoffs;
    if (underwater) {
      if (s->ceilingpic == skyflatnum) {
        // With a sky ceiling in the control sector the floor is set one fixed-point step above the
        // ceiling assigned earlier, and both surfaces carry the control floor's flat.
        temp->floorheight = temp->ceilingheight + 1;
        temp->ceilingpic = temp->floorpic;
        temp->ceiling_xoffs = temp->floor_xoffs;
        temp->ceiling_yoffs = temp->floor_yoffs;
      } else {
        temp->ceilingpic = s->ceilingpic;
        temp->ceiling_xoffs = s->ceiling_xoffs;
        temp->ceiling_yoffs = s->ceiling_yoffs;
      }
    }
    temp->lightlevel = s->lightlevel;
    lightsfrom(s);
    return temp;
  }
  // The last test demands real space above the transferred ceiling, as otherwise there would be no
  // upper part to show.
  if (control != nullptr && viewz >= control->ceilingheight && sec->ceilingheight > s->ceilingheight) {
    // The eye above the transferred ceiling.
    temp->ceilingheight = s->ceilingheight;
    // The upper part begins one step above the transferred ceiling. With control ceiling 128 and
    // real ceiling 256 it runs from there to 256, unless the control floor is sky, when the
    // ceiling stays at 128, below the floor.
    temp->floorheight = s->ceilingheight + 1;
    temp->ceilingpic = s->ceilingpic;
    temp->ceiling_xoffs = s->ceiling_xoffs;
    temp->ceiling_yoffs = s->ceiling_yoffs;
    if (s->floorpic != skyflatnum) {
      temp->ceilingheight = sec->ceilingheight;
      temp->floorpic = s->floorpic;
      temp->floor_xoffs = s->floor_xoffs;
      temp->floor_yoffs = s->floor_yoffs;
    } else {
      temp->floorpic = s->ceilingpic;
      temp->floor_xoffs = s->ceiling_xoffs;
      temp->floor_yoffs = s->ceiling_yoffs;
    }
    temp->lightlevel = s->lightlevel;
    lightsfrom(s);
    return temp;
  }
  return temp;
}

int32_t R_FloorFlatKey(const sector_t* sector) {
  // A negative sky value replaces the flat number as the key, so sky floors with different values
  // do not share one key. R_CeilingFlatKey follows the same rule.
  if (sector->floorpic == skyflatnum && sector->sky < 0) return sector->sky;
  return sector->floorpic;
}

int32_t R_CeilingFlatKey(const sector_t* sector) {
  if (sector->ceilingpic == skyflatnum && sector->sky < 0) return sector->sky;
  return sector->ceilingpic;
}

bool R_BoxInView(const fixed_t* box) {
  // Box-field indices of the two corners that bound the box as seen from
  // each of the nine positions around it.
  static const int32_t kCorners[12][4] = {
      {BOXRIGHT, BOXTOP, BOXLEFT, BOXBOTTOM},    {BOXRIGHT, BOXTOP, BOXLEFT, BOXTOP},
      {BOXRIGHT, BOXBOTTOM, BOXLEFT, BOXTOP},    {0, 0, 0, 0},
      {BOXLEFT, BOXTOP, BOXLEFT, BOXBOTTOM},     {0, 0, 0, 0},
      {BOXRIGHT, BOXBOTTOM, BOXRIGHT, BOXTOP},   {0, 0, 0, 0},
      {BOXLEFT, BOXTOP, BOXRIGHT, BOXBOTTOM},    {BOXLEFT, BOXBOTTOM, BOXRIGHT, BOXBOTTOM},
      {BOXLEFT, BOXBOTTOM, BOXRIGHT, BOXTOP},    {0, 0, 0, 0},
  };
  // Column runs left to right and row top to bottom, and an eye exactly on an edge counts as
  // outside. For a box from 0 to 64 on both axes and an eye at (100, 32), column 2 and row 1 give
  // position 6, whose corners are the ends of the right edge.
  const int32_t column = viewx <= box[BOXLEFT] ? 0 : viewx < box[BOXRIGHT] ? 1 : 2;
  const int32_t row = viewy >= box[BOXTOP] ? 0 : viewy > box[BOXBOTTOM] ? 1 : 2;
  const int32_t position = row * 4 + column;
  // The eye is strictly inside the box, where no two corners bound it.
  if (position == 5) return true;
  const int32_t* c = kCorners[position];
  const angle_t angle1 = R_PointToAnglePrecise(box[c[0]], box[c[1]]);
  const angle_t angle2 = R_PointToAnglePrecise(box[c[2]], box[c[3]]);
  // Angles grow counterclockwise, so the second corner, on the right as seen from the eye, starts
  // the range.
  return gly_ClipperSafeCheckRange(angle2, angle1);
}

bool R_SegClosesView(const seg_t* seg, sector_t* front, sector_t* back) {
  // The two calls differ in the back flag, which changes how an underwater view treats the far
  // side.
  const sector_t* b = R_ApplyHeightTransfer(back, &segbacktemp, nullptr, true, nullptr);
  const sector_t* f = R_ApplyHeightTransfer(front, &segfronttemp, nullptr, false, nullptr);
  const side_t* side = seg->sidedef;
  const bool bothskyceilings = f->ceilingpic == skyflatnum && b->ceilingpic == skyflatnum;
  // No gap is left between back ceiling and front floor, yet the seg closes the view only if an
  // upper texture covers it and the ceilings are not both sky.
  if (b->ceilingheight <= f->floorheight) return side->toptexture != 0 && !bothskyceilings;
  if (f->ceilingheight <= b->floorheight) return side->bottomtexture != 0 && !bothskyceilings;
  // From here on the back sector has no height of its own. For example, a back sector at 32 to 32
  // before a front of 0 to 128 needs both an upper and a lower texture to close the view.
  if (b->floorheight < b->ceilingheight) return false;
  if (b->ceilingheight < f->ceilingheight && side->toptexture == 0) return false;
  if (b->floorheight > f->floorheight && side->bottomtexture == 0) return false;
  if (bothskyceilings) return false;
  if (f->floorpic == skyflatnum && b->floorpic == skyflatnum) return false;
  return true;
}

void R_AddSeg(seg_t* seg) {
  const angle_t angle1 = R_PointToAngle(seg->v1->x, seg->v1->y);
  const angle_t angle2 = R_PointToAngle(seg->v2->x, seg->v2->y);
  // Unsigned subtraction wraps, so a half turn or more means the seg faces away. Ends at 90 and 45
  // degrees differ by 0x20000000 and pass; swapped they give 0xE0000000 and are dropped.
  if (angle1 - angle2 >= 0x80000000u) return;
  if (!gly_ClipperSafeCheckRange(angle2, angle1)) return;
  if (seg->backsector == nullptr) {
    // A one-sided wall hides whatever lies behind it, so its range is closed for the segs and
    // boxes tested later.
    gly_ClipperSafeAddRange(angle2, angle1);
  } else {
    // With the same sector on both sides only a middle texture can show. The translated number is
    // tested, so the texture currently standing in for it decides.
    if (seg->backsector == seg->frontsector) {
      const int32_t mid = seg->sidedef != nullptr ? seg->sidedef->midtexture : 0;
      const int32_t drawn = mid > 0 && mid < static_cast<int32_t>(texturetranslation.size())
                                ? texturetranslation[static_cast<size_t>(mid)]
                                : mid;
      if (drawn == 0) return;
    }
    if (R_SegClosesView(seg, seg->frontsector, seg->backsector)) gly_ClipperSafeAddRange(angle2, angle1);
  }
  gly_QueueWall(seg);
}

void R_AddSectorThings(sector_t* sector) {
  // Once per frame per sector: a sector is visited by each of its subsectors.
  static std::vector<int32_t> thingstamps;
  if (sector == nullptr || sector->index < 0 || sector->index >= numsectors) return;
  if (thingstamps.size() != static_cast<size_t>(numsectors)) thingstamps.assign(static_cast<size_t>(numsectors), 0);
  int32_t& stamp = thingstamps[static_cast<size_t>(sector->index)];
  if (stamp == visitstamp) return;
  stamp = visitstamp;
  for (mobj_t* thing = sector->thinglist; thing != nullptr; thing = thing->sector_next) R_ProjectSprite(thing);
}

void R_ProcessSubsector(int32_t num) {
  if (num < 0 || num >= numsubsectors) return;
  const subsector_t& sub = subsectors[num];
  sector_t* sector = sub.sector;
  if (sector == nullptr) return;
  int16_t floorlight = 0, ceilinglight = 0;
  sector_t* front = R_ApplyHeightTransfer(sector, &subsectortemp, &floorlight, false, &ceilinglight);
  // Without a transfer front is the map sector itself and these levels are stored in it; with one
  // they go to the scratch copy.
  front->floorlightlevel = floorlight;
  front->ceilinglightlevel = ceilinglight;
  const sector_t* transfer =
      front->heightsec >= 0 && front->heightsec < numsectors ? &sectors[front->heightsec] : nullptr;

  visplane_t* floorplane = nullptr;
  visplane_t* ceilingplane = nullptr;
  // The floor is looked up only when the eye is above it, or when the control ceiling is sky.
  // Ceiling flags are masked out of the key, and only a sloped floor passes its sector index; a
  // flat one passes -1.
  if (P_FloorHeightAt(front, viewx, viewy) < viewz || (transfer != nullptr && transfer->ceilingpic == skyflatnum))
    floorplane = R_FindPlane(front->floorheight, R_FloorFlatKey(front), floorlight, front->floor_xoffs,
                             front->floor_yoffs, front->renderflags & ~(SRF_RIPPLECEILING | SRF_SLOPECEILING), true,
                             (front->renderflags & SRF_SLOPEFLOOR) ? sector->index : -1);
  if (P_CeilingHeightAt(front, viewx, viewy) > viewz || front->ceilingpic == skyflatnum ||
      (transfer != nullptr && transfer->floorpic == skyflatnum))
    ceilingplane = R_FindPlane(front->ceilingheight, R_CeilingFlatKey(front), ceilinglight, front->ceiling_xoffs,
                               front->ceiling_yoffs, front->renderflags & ~(SRF_RIPPLEFLOOR | SRF_SLOPEFLOOR), false,
                               (front->renderflags & SRF_SLOPECEILING) ? sector->index : -1);

  // A floor or ceiling that would show nothing is drawn at the nearest
  // neighbour's height.
  if (front == sector && sector->renderflags == 0) {
    // Reached only without a transfer and without render flags. If the eye is below the floor and
    // the neighbours' floors lie at 0 and 24, the substitute is drawn at 24; without neighbours
    // the plane stays as it was.
    fixed_t height;
    if ((sector->nolowertextures || floorplane == nullptr) && NeighbourHeight(sector, true, height)) {
      floorsubstitute = {height, sector->floorpic, sector->lightlevel, 0, 0, 0, -1};
      floorplane = &floorsubstitute;
    }
    if ((sector->nouppertextures || ceilingplane == nullptr) && NeighbourHeight(sector, false, height)) {
      ceilingsubstitute = {height, sector->ceilingpic, sector->lightlevel, 0, 0, 0, -1};
      ceilingplane = &ceilingsubstitute;
    }
  }

  // Takes the map sector rather than front, which may be a scratch copy.
  R_AddSectorThings(sector);

  for (int32_t i = 0; i < sub.numsegs; ++i) {
    const int32_t s = sub.firstseg + i;
    if (s < 0 || s >= numsegs) break;
    seg_t* seg = &segs[s];
    if (seg->miniseg) continue;
    // In this mode lines not flagged two-sided are queued without facing or clipper tests, and
    // they do not close their range either, so they hide no subtree.
    if (gl_add_all_lines && seg->linedef != nullptr && !(seg->linedef->flags & ML_TWOSIDED))
      gly_QueueWall(seg);
    else
      R_AddSeg(seg);
  }
  gly_QueuePlane(num, floorplane, ceilingplane);
}

void R_WalkBSPNode(int32_t n) {
  // Only the near child recurses; the far child continues this loop, which saves stack depth.
  while (!(static_cast<uint32_t>(n) & NF_SUBSECTOR)) {
    if (n < 0 || n >= numnodes) return;
    const node_t* node = &nodes[n];
    const int32_t side = R_PointOnNodeSide(viewx, viewy, node);
    R_WalkBSPNode(node->children[side]);
    const int32_t other = side ^ 1;
    // Tested after the near child has been walked, since its walls may have closed the range that
    // hides this box. Testing earlier would skip less.
    if (!R_BoxInView(node->bbox[other])) return;
    n = node->children[other];
  }
  // A map without nodes starts at numnodes - 1 = -1, which has the subsector bit set and so passes
  // the loop; it means subsector 0.
  if (n == -1)
    R_ProcessSubsector(0);
  else
    R_ProcessSubsector(static_cast<int32_t>(static_cast<uint32_t>(n) & ~NF_SUBSECTOR));
}

}  // namespace quarn
