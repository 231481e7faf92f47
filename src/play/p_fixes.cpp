/*
 * Patches level data in place once the sectors, lines and subsectors exist. One pass inverts the
 * midsec and slopesec references, so that a sector can find those that depend on it. Another fills
 * upper and lower wall textures that are 0, first from the opposite side of the line, then through
 * a search among the sector's other lines; a console command can run it again. The last pass flags
 * subsectors by the lines of their segs.
 */
#include "play/p_fixes.h"

#include <vector>

#include "base/c_cmds.h"
#include "base/z_zone.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

void CmdAdjustMissingTextures(const std::string&, const std::string&) { P_AdjustMissingTextures(); }

// The first texture above 0 among the lines of the sector: first a line
// facing the other sector in the way asked for, then any line's near side,
// then its far side.
int16_t NeighbourTexture(const sector_t* sector, const sector_t* other, bool wantfront, bool top) {
  // A side number outside the table reads as texture 0, so a one-sided line offers nothing.
  auto field = [top](int32_t sidenum) -> int16_t {
    if (sidenum < 0 || sidenum >= numsides) return 0;
    return top ? sides[sidenum].toptexture : sides[sidenum].bottomtexture;
  };
  // wantfront: the lines of F whose back sector is B, read on their front
  // side; else the lines of B whose front sector is F, read on their back.
  for (int32_t i = 0; i < sector->linecount; i++) {
    const line_t* l = sector->lines[i];
    if (wantfront ? l->backsector == other : l->frontsector == other) {
      const int16_t t = field(l->sidenum[wantfront ? 0 : 1]);
      if (t > 0) return t;
    }
  }
  // This wider pass ignores which sector lies opposite; 0 is returned only when no line of the
  // sector has a texture to give.
  for (int32_t i = 0; i < sector->linecount; i++) {
    const line_t* l = sector->lines[i];
    int16_t t = field(l->sidenum[wantfront ? 0 : 1]);
    if (t > 0) return t;
    t = field(l->sidenum[wantfront ? 1 : 0]);
    if (t > 0) return t;
  }
  return 0;
}

}  // namespace

void P_InitFixes() { C_AddCmd("doadjustmissingtextures", CmdAdjustMissingTextures); }

void P_BuildAffectees() {
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(numsectors));
  for (int32_t i = 0; i < numsectors; i++) lists[i].push_back(i);
  // Keeps duplicates out: a sector whose midsec and slopesec name the same owner is listed there
  // once. Each list starts with its own index, so a self reference adds nothing.
  auto add = [&lists](int32_t owner, int32_t j) {
    if (owner < 0 || owner >= numsectors) return;
    for (int32_t n : lists[owner])
      if (n == j) return;
    lists[owner].push_back(j);
  };
  for (int32_t j = 0; j < numsectors; j++) {
    if (sectors[j].midsec >= 0) add(sectors[j].midsec, j);
    if (sectors[j].slopesec != nullptr) add(static_cast<int32_t>(sectors[j].slopesec - sectors), j);
  }
  for (int32_t i = 0; i < numsectors; i++) {
    const int32_t count = static_cast<int32_t>(lists[i].size());
    sectors[i].affecteecount = count;
    sectors[i].affectees = static_cast<int32_t*>(Z_Malloc(count * 4, ZT_LEVEL, nullptr));
    for (int32_t k = 0; k < count; k++) sectors[i].affectees[k] = lists[i][k];
  }
}

void P_AdjustMissingTextures() {
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    if (l.frontsector == nullptr || l.backsector == nullptr || l.sidenum[0] < 0 || l.sidenum[1] < 0) continue;
    const sector_t* F = l.frontsector;
    const sector_t* B = l.backsector;
    side_t& f = sides[l.sidenum[0]];
    side_t& b = sides[l.sidenum[1]];
    // The heights decide which side shows a wall: with the front ceiling at 96 and the back one at
    // 128, the back side shows 32 units of upper wall. The copied texture may itself be 0, so the
    // same tests run again below before the neighbours are searched.
    if (F->ceilingheight < B->ceilingheight && b.toptexture == 0) b.toptexture = f.toptexture;
    if (B->floorheight < F->floorheight && b.bottomtexture == 0) b.bottomtexture = f.bottomtexture;
    if (B->ceilingheight < F->ceilingheight && f.toptexture == 0) f.toptexture = b.toptexture;
    if (F->floorheight < B->floorheight && f.bottomtexture == 0) f.bottomtexture = b.bottomtexture;
    if (F->ceilingheight < B->ceilingheight && b.toptexture == 0) b.toptexture = NeighbourTexture(B, F, false, true);
    if (B->floorheight < F->floorheight && b.bottomtexture == 0)
      b.bottomtexture = NeighbourTexture(B, F, false, false);
    if (B->ceilingheight < F->ceilingheight && f.toptexture == 0) f.toptexture = NeighbourTexture(F, B, true, true);
    if (F->floorheight < B->floorheight && f.bottomtexture == 0)
      f.bottomtexture = NeighbourTexture(F, B, true, false);
  }
}

void P_MarkBridges() {
  for (int32_t i = 0; i < numsubsectors; i++) {
    subsector_t& sub = subsectors[i];
    int32_t count = 0;
    bool ended = false;
    for (int32_t j = 0; j < sub.numsegs && !ended; j++) {
      const seg_t& seg = segs[sub.firstseg + j];
      if (seg.miniseg || seg.linedef == nullptr) continue;
      const line_t* l = seg.linedef;
      if (l->backsector == nullptr) continue;
      // A single two-sided line between different sectors rules the subsector out, while one-sided
      // lines and minisegs have no say.
      if (l->frontsector == l->backsector) count++;
      else ended = true;
    }
    if (!ended && count > 0) sub.flags |= SSF_BRIDGE;
  }
}

}  // namespace quarn
