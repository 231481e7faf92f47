#include "play/p_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_setup.h"
#include "play/p_slopes.h"
#include "play/p_sounds.h"
#include "play/p_inter.h"
#include "play/p_spec.h"
#include "play/p_terrain.h"
#include "play/p_tick.h"
#include "play/p_actions.h"
#include "base/m_defs.h"
#include "play/p_services.h"

namespace quarn {

uint32_t trial_flags = 0;
fixed_t trial_box[4] = {};
fixed_t trial_floorz = 0;
fixed_t trial_ceilingz = 0;
fixed_t trial_dropoffz = 0;
bool trial_heightonly = false;
line_t* trial_ceilingline = nullptr;
line_t** crossed_lines = nullptr;
int32_t crossed_count = 0;
int32_t skyflatnum = -1;
int64_t positionchecks = 0;
fixed_t viewposx = 0;
fixed_t viewposy = 0;

namespace {

constexpr int32_t CROSSEDSTART = 64;
constexpr int32_t CROSSEDSTEP = 8;
constexpr fixed_t SLIDEMARGIN = 0x800;
constexpr fixed_t FLOORCLIPDEPTH = 10 * FRACUNIT;

int32_t crossedcapacity = 0;

void AddCrossedLine(line_t* line) {
  if (crossed_count >= crossedcapacity) {
    // Kept for the program's life, outside the zone: a zone shut-down and
    // start-up (a new level set) must not leave it pointing at freed memory.
    const int32_t capacity = crossedcapacity == 0 ? CROSSEDSTART : crossedcapacity + CROSSEDSTEP;
    auto* grown = static_cast<line_t**>(std::realloc(crossed_lines, capacity * sizeof(line_t*)));
    if (grown == nullptr) I_Error("AddCrossedLine(): out of memory");
    crossed_lines = grown;
    crossedcapacity = capacity;
  }
  crossed_lines[crossed_count++] = line;
}

subsector_t* SubsectorAt(fixed_t x, fixed_t y) {
  return P_Renderer.R_PointInSubSector(x, y);
}

sector_t* SectorAt(fixed_t x, fixed_t y) {
  subsector_t* ss = SubsectorAt(x, y);
  return ss != nullptr ? ss->sector : nullptr;
}

// The subsector the last check found under its place: a move links the
// object there without asking again.
subsector_t* trial_subsector = nullptr;

// The vertical extent of an object, kept between its floor and ceiling.
void Extent(const mobj_t* m, fixed_t& bottom, fixed_t& top) {
  const fixed_t half = m->height / 2;
  bottom = m->z - half;
  top = m->z + half;
  if (bottom < m->floorz) {
    top += m->floorz - bottom;
    bottom = m->floorz;
  }
  if (top > m->ceilingz) {
    bottom -= top - m->ceilingz;
    top = m->ceilingz;
    if (bottom < m->floorz) bottom = m->floorz;
  }
}

bool Above(const mobj_t* a, const mobj_t* b) { return a->z >= b->z + b->height; }
bool OneAboveOther(const mobj_t* a, const mobj_t* b) { return Above(a, b) || Above(b, a); }

bool IsHeadSkullPain(int32_t type) { return type == MT_HEAD || type == MT_SKULL || type == MT_PAIN; }

bool SameSpeciesForMissiles(int32_t a, int32_t b) {
  const auto knightlike = [](int32_t t) { return t == MT_KNIGHT || t == MT_BRUISER; };
  return a == b || (knightlike(a) && knightlike(b));
}

bool CheckThing(mobj_t* t) {
  mobj_t* const mo = trial_thing;
  if ((t->flags & (MF_SOLID | MF_SPECIAL | MF_SHOOTABLE)) == 0 || t == mo) return true;
  const int32_t version = G_GameVersion();
  const bool players = mo->player != nullptr || t->player != nullptr;
  if (version >= 205 && players) {
    fixed_t b1, t1, b2, t2;
    Extent(mo, b1, t1);
    Extent(t, b2, t2);
    if (t1 <= b2 || t2 <= b1) return true;
  }
  if ((t->flags2_ex & MF2_EX_DONTBLOCKPLAYER) != 0 && mo->player != nullptr) return true;
  if ((mo->flags2_ex & MF2_EX_DONTBLOCKPLAYER) != 0 && t->player != nullptr) return true;
  const fixed_t blockdist = t->radius + mo->radius;
  if (std::abs(t->x - trial_x) >= blockdist || std::abs(t->y - trial_y) >= blockdist) return true;
  if (version >= 122 && players && trial_floorz != t->floorz && OneAboveOther(mo, t)) return true;
  if (version >= 121 && (mo->flags2_ex & MF2_EX_PASSMOBJ) != 0) {
    if (IsHeadSkullPain(mo->type) && IsHeadSkullPain(t->type)) return false;
    if ((t->flags & MF_SPECIAL) == 0 && OneAboveOther(mo, t)) return true;
  }
  if ((mo->flags & MF_SKULLFLY) != 0) {
    if (version >= 205 && (mo->flags2_ex & MF2_EX_PASSMOBJ) != 0 &&
        ((t->flags & MF_SPECIAL) != 0 || OneAboveOther(mo, t)))
      return true;
    const int32_t damage = ((P_Random() % 8) + 1) * mo->info->damage;
    P_DamageMobj(t, mo, mo, damage);
    mo->flags &= ~MF_SKULLFLY;
    mo->momx = mo->momy = mo->momz = 0;
    if (mo->info != nullptr) P_SetMobjState(mo, mo->info->spawnstate);
    return false;
  }
  if ((mo->flags & MF_MISSILE) != 0) {
    if ((t->flags_ex & MF_EX_GHOST) != 0 && (mo->flags_ex & MF_EX_THRUGHOST) != 0) return true;
    if (OneAboveOther(mo, t)) return true;
    if (mo->target != nullptr && SameSpeciesForMissiles(mo->target->type, t->type)) {
      if (t == mo->target) return true;
      if (t->player == nullptr && (t->flags2_ex & MF2_EX_MISSILEHURTSPECIES) == 0) return false;
    }
    if ((t->flags & MF_SHOOTABLE) == 0) return (t->flags & MF_SOLID) == 0;
    const int32_t damage = ((P_Random() % 8) + 1) * mo->info->damage;
    P_DamageMobj(t, mo, mo->target, damage);
    return false;
  }
  if ((t->flags2_ex & MF2_EX_PUSHABLE) != 0 && (mo->flags2_ex & MF2_EX_CANNOTPUSH) == 0) {
    if (t->pushfactor > 0) {
      t->momx += FixedMulInt(mo->momx, t->pushfactor);
      t->momy += FixedMulInt(mo->momy, t->pushfactor);
    } else {
      t->momx += mo->momx / 4;
      t->momy += mo->momy / 4;
    }
    if (p_crashsoundoncar) P_WallCrashSound(mo);
  }
  if ((t->flags & MF_SPECIAL) != 0) {
    if ((trial_flags & MF_PICKUP) != 0) P_TouchSpecialThing(t, mo);
    return (t->flags & MF_SOLID) == 0;
  }
  return (t->flags & MF_SOLID) == 0;
}

// A line whose box meets the checked box.
bool CheckLineInBox(line_t* ld) {
  // A line across the box is recorded for the link's touched sectors, one
  // that does not block as well.
  if (P_BoxOnLineSide(trial_box, ld) != -1) return true;
  P_RecordLine(ld);
  if ((ld->flags & ML_NOCLIP) != 0) return true;
  if (ld->backsector == nullptr) return false;
  mobj_t* const mo = trial_thing;
  if ((mo->flags & MF_MISSILE) == 0) {
    if ((ld->flags & ML_BLOCKING) != 0) return false;
    if ((ld->flags & ML_BLOCKMONSTERS) != 0 && (mo->player == nullptr || (mo->flags2_ex & MF2_EX_FRIEND) != 0))
      return false;
  }
  P_GapAtLineSloped(ld, true);
  if (opening_top < trial_ceilingz) {
    trial_ceilingz = opening_top;
    trial_ceilingline = ld;
  }
  if (opening_bottom > trial_floorz) trial_floorz = opening_bottom;
  if (opening_lowfloor < trial_dropoffz) trial_dropoffz = opening_lowfloor;
  if (ld->special != 0 || (ld->flags & ML_TRIGGERSCRIPTS) != 0) AddCrossedLine(ld);
  return true;
}

// The cell range of a box, with a margin.
struct cellrange_t {
  int32_t xl, xh, yl, yh;
};
cellrange_t Cells(const fixed_t box[4], fixed_t margin) {
  return {P_MapToBlock(box[BOXLEFT] - margin, bmaporgx), P_MapToBlock(box[BOXRIGHT] + margin, bmaporgx),
          P_MapToBlock(box[BOXBOTTOM] - margin, bmaporgy), P_MapToBlock(box[BOXTOP] + margin, bmaporgy)};
}

// The part of a cell range inside the blockmap (empty when none is).
cellrange_t InMap(cellrange_t r) {
  return {std::max(r.xl, 0), std::min(r.xh, bmapwidth - 1), std::max(r.yl, 0), std::min(r.yh, bmapheight - 1)};
}

// --- Sliding ---------------------------------------------------------------

mobj_t* slidemo = nullptr;
fixed_t bestslidefrac = 0;
line_t* bestslideline = nullptr;
fixed_t tmxmove = 0;
fixed_t tmymove = 0;

bool SlideTraverse(crossing_t* in) {
  if (in->isline == 0) I_Error("PTR_SlideTraverse(): not a line?");
  line_t* li = in->line;
  bool blocking = false;
  if ((li->flags & ML_TWOSIDED) == 0 || li->backsector == nullptr) {
    // The back side of a one-sided line lets the object out.
    if (P_SideOfLine(slidemo->x, slidemo->y, li) != 0) return true;
    blocking = true;
  } else {
    trial_thing = slidemo;
    trial_x = slidemo->x;
    trial_y = slidemo->y;
    P_GapAtLine(li, true);
    blocking = opening_range < slidemo->height || opening_top - slidemo->z < slidemo->height ||
               opening_bottom - slidemo->z > MAXSTEPUP;
  }
  if (!blocking) return true;
  if (in->frac < bestslidefrac) {
    bestslidefrac = in->frac;
    bestslideline = li;
  }
  return false;
}

void HitSlideLine(const line_t* ld) {
  if (ld->slopetype == ST_HORIZONTAL) {
    tmymove = 0;
    return;
  }
  if (ld->slopetype == ST_VERTICAL) {
    tmxmove = 0;
    return;
  }
  angle_t lineangle = P_Renderer.R_PointToAngle2(0, 0, ld->dx, ld->dy);
  if (P_SideOfLine(slidemo->x, slidemo->y, ld) == 1) lineangle += ANG180;
  const angle_t moveangle = P_Renderer.R_PointToAngle2(0, 0, tmxmove, tmymove);
  angle_t deltaangle = moveangle - lineangle;
  if (deltaangle > ANG180) deltaangle += ANG180;
  const fixed_t movelen = P_AproxDistance(tmxmove, tmymove);
  const fixed_t newlen = FixedMulInt(movelen, FineCosineTable[deltaangle >> ANGLETOFINESHIFT]);
  tmxmove = FixedMulInt(newlen, FineCosineTable[lineangle >> ANGLETOFINESHIFT]);
  tmymove = FixedMulInt(newlen, FineSineTable[lineangle >> ANGLETOFINESHIFT]);
}

void SlideTrace(fixed_t x, fixed_t y) {
  P_TraceBlockmap(x, y, x + slidemo->momx, y + slidemo->momy, PT_ADDLINES, SlideTraverse);
}

// The thing and its box at (x, y) as the position check under way sees them.
void SetTrialBox(mobj_t* mobj, fixed_t x, fixed_t y) {
  trial_thing = mobj;
  trial_flags = mobj->flags;
  trial_x = x;
  trial_y = y;
  trial_box[BOXTOP] = y + mobj->radius;
  trial_box[BOXBOTTOM] = y - mobj->radius;
  trial_box[BOXRIGHT] = x + mobj->radius;
  trial_box[BOXLEFT] = x - mobj->radius;
  trial_ceilingline = nullptr;
}

}  // namespace

fixed_t P_SkyCeilingAllowance(const sector_t* sector) {
  if (sector == nullptr || G_GameVersion() > 204 || G_NeedsCompatibility()) return 0;
  if (sector->midsec >= 0) return 0;
  return skyflatnum >= 0 && sector->ceilingpic == skyflatnum ? SKYALLOWANCE : 0;
}

namespace {

// The relink of a move in its own sector and cell, with the check's record
// showing no line across the box and the one touched-sector node for the
// sector: the object put at the head of the sector's list, the subsector
// set, the touched-sector build's stamps and node renewed and the object
// moved to the end of its cell's array, as the general relink does then. False,
// with nothing changed, in any other case.
// quiet tells that the check just made here found the box free of lines and
// touched no thing, which leaves its record as the build wants it.
bool QuickRelink(mobj_t* mobj, subsector_t* subsector, bool quiet) {
  if ((mobj->flags & (MF_NOSECTOR | MF_NOBLOCKMAP)) != 0 || handednodes != nullptr || blockthings == nullptr ||
      blockmap == nullptr)
    return false;
  const subsector_t* from = mobj->subsector;
  sector_t* const own = subsector->sector;
  if (from == nullptr || own == nullptr || from->sector != own) return false;
  sectornode_t* const first = mobj->touched_sectors;
  if (first == nullptr || first->tnext != nullptr || first->sector != own) return false;
  if (!quiet && (!linerecord.complete || linerecord.count != 0 || linerecord.mobj != mobj || linerecord.x != mobj->x ||
                 linerecord.y != mobj->y || linerecord.radius != mobj->radius || linerecord.checkcount != checkcount))
    return false;
  const int32_t cx = P_MapToBlock(mobj->x, bmaporgx), cy = P_MapToBlock(mobj->y, bmaporgy);
  if (cx < 0 || cy < 0 || cx >= bmapwidth || cy >= bmapheight) return false;
  const int32_t at = cy * bmapwidth + cx;
  if (at != mobj->blockcell) return false;
  if (mobj->sector_prev != nullptr || own->thinglist != mobj) {
    // To the head of the sector's list (the old subsector's sector is own).
    P_LeaveSectorList(mobj);
    P_EnterSectorList(mobj);
  }
  mobj->subsector = subsector;
  linerecord.complete = false;
  checkcount++;
  first->thing = mobj;
  P_MoveToCellEnd(mobj, blockthings[at]);
  return true;
}

// The position check, written out in the move that makes most of them.
// quiet is set when it passes with no thing touched and no line across the
// box.
[[gnu::always_inline]] inline bool FitsAt(mobj_t* mobj, fixed_t x, fixed_t y, bool& quiet) {
  ++positionchecks;
  SetTrialBox(mobj, x, y);

  trial_subsector = SubsectorAt(x, y);
  sector_t* s = trial_subsector != nullptr ? trial_subsector->sector : nullptr;
  if (s == nullptr) return false;
  if (s->midsec < 0 && (s->renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING)) == 0) {
    // A flat sector without a slab: its own heights, as the 3D-floor look-ups give them.
    trial_floorz = trial_dropoffz = s->floorheight;
    trial_ceilingz = s->ceilingheight + P_SkyCeilingAllowance(s);
  } else {
    trial_floorz = trial_dropoffz = P_3DFloorFloorHeight(s, x, y, mobj->z);
    trial_ceilingz = P_3DFloorCeilingHeight(s, x, y, mobj->z) + P_SkyCeilingAllowance(s);
  }
  trial_floorpic = s->floorpic;
  if (s->midsec >= 0 && s->midsec < numsectors && mobj->z >= sectors[s->midsec].ceilingheight)
    trial_floorpic = sectors[s->midsec].ceilingpic;

  checkcount++;
  crossed_count = 0;
  if ((mobj->flags & MF_NOCLIP) != 0) return true;
  if (!P_CellLinesReady()) return true;

  // The cells outside the map hold nothing: the ranges are cut to the map
  // once instead of each cell being tested, the cells taken in the same
  // order as before. The cells beyond the reach of the level's objects hold
  // none that could meet the box (the cars' radius is half the largest).
  bool touched = false;
  const cellrange_t t = InMap(Cells(trial_box, std::min(blockthingreach, MAXTHINGRADIUS)));
  if (blockthings != nullptr)
    for (int32_t bx = t.xl; bx <= t.xh; bx++)
      for (int32_t by = t.yl; by <= t.yh; by++) {
        blockthings_t& cell = blockthings[by * bmapwidth + bx];
        const int32_t count = cell.count;
        for (int32_t i = 0; i < count; i++) {
          mobj_t* thing = cell.things[i];
          // The thing check's first answers, the distance first: each of
          // them lets the checked object pass and changes nothing. The
          // trial is read afresh too (a touched thing may have checked
          // another place).
          // The four are taken together: the object itself and the others
          // come in no order a branch could learn.
          const mobj_t* const mo = trial_thing;
          const fixed_t blockdist = thing->radius + mo->radius;
          if (((thing->flags & (MF_SOLID | MF_SPECIAL | MF_SHOOTABLE)) == 0) | (thing == mo) |
              (std::abs(thing->x - trial_x) >= blockdist) | (std::abs(thing->y - trial_y) >= blockdist))
            continue;
          if (!CheckThing(thing)) return false;
          touched = true;
          // The array is read afresh: a touched thing may have moved others.
          if (i + 1 >= cell.count) break;
        }
      }

  // A line meets the box when their boxes overlap; a line is looked at once
  // however many of the cells hold it. A line or a whole cell whose box
  // misses the checked box is passed over unmarked: it misses it in every
  // cell.
  P_StartLineRecord(mobj, x, y, mobj->radius);
  const fixed_t left = trial_box[BOXLEFT], right = trial_box[BOXRIGHT];
  const fixed_t bottom = trial_box[BOXBOTTOM], top = trial_box[BOXTOP];
  // Inside a box known to meet no cell's lines the walk would find nothing.
  const int32_t cx = P_MapToBlock(left, bmaporgx), cy = P_MapToBlock(bottom, bmaporgy);
  if (static_cast<uint32_t>(cx) < static_cast<uint32_t>(bmapwidth) &&
      static_cast<uint32_t>(cy) < static_cast<uint32_t>(bmapheight)) {
    const cellfree_t& f = cellfree[cy * bmapwidth + cx];
    if (left >= f.left && right <= f.right && bottom >= f.bottom && top <= f.top) {
      P_FinishLineRecord();
      quiet = !touched;
      return true;
    }
  }
  const cellrange_t l = InMap(Cells(trial_box, 0));
  const int32_t mark = checkcount;
  bool met = false;
  for (int32_t bx = l.xl; bx <= l.xh; bx++)
    for (int32_t by = l.yl; by <= l.yh; by++) {
      const celllines_t& cell = celllines[by * bmapwidth + bx];
      if (right <= cell.box[BOXLEFT] || left >= cell.box[BOXRIGHT] || top <= cell.box[BOXBOTTOM] ||
          bottom >= cell.box[BOXTOP])
        continue;
      met = true;
      const cellline_t* const end = celllinelist + cell.first + cell.count;
      for (const cellline_t* e = celllinelist + cell.first; e != end; e++) {
        if (right <= e->bbox[BOXLEFT] || left >= e->bbox[BOXRIGHT] || top <= e->bbox[BOXBOTTOM] ||
            bottom >= e->bbox[BOXTOP])
          continue;
        line_t* ld = e->line;
        if (ld->validcount == mark) continue;
        ld->validcount = mark;
        if (!CheckLineInBox(ld)) {
          if (p_crashsoundonwall) P_WallCrashSound(mobj);
          return false;
        }
      }
    }
  if (!met && l.xl <= l.xh && l.yl <= l.yh) P_NoteFreeBox(left, right, bottom, top, l.xl, l.xh, l.yl, l.yh);
  P_FinishLineRecord();
  quiet = !touched && !met;
  return true;
}

}  // namespace

bool P_FitsAt(mobj_t* mobj, fixed_t x, fixed_t y) {
  bool quiet = false;
  return FitsAt(mobj, x, y, quiet);
}

bool P_MoveTo(mobj_t* mobj, fixed_t x, fixed_t y) {
  trial_heightonly = false;
  bool quiet = false;
  if (!FitsAt(mobj, x, y, quiet)) return false;
  const int32_t version = G_GameVersion();
  if ((mobj->flags & MF_NOCLIP) == 0) {
    if (trial_ceilingz - trial_floorz < mobj->height) return false;
    trial_heightonly = true;
    if ((mobj->flags & MF_TELEPORT) == 0 && trial_ceilingz - mobj->z < mobj->height) return false;
    if (mobj->player != nullptr && mobj->player->jumptics > 0 && trial_floorz > mobj->floorz) return false;
    fixed_t stepup = MAXSTEPUP;
    if (version >= 205 && (mobj->flags2_ex & MF2_EX_JUMPUP) != 0 && P_ExtRandom() > 20) stepup = MAXSTEPUPJUMPER;
    if ((mobj->flags & MF_TELEPORT) == 0 && trial_floorz - mobj->z > stepup) return false;
    fixed_t drop = MAXDROP;
    if (version >= 204 && (mobj->flags2_ex & MF2_EX_JUMPDOWN) != 0 && P_ExtRandom() > 20) drop = MAXDROPJUMPER;
    if ((mobj->flags & (MF_DROPOFF | MF_FLOAT)) == 0 && trial_floorz - trial_dropoffz > drop) return false;
    if (version >= 204 && (mobj->flags2_ex & MF2_EX_CANTLEAVEFLOORPIC) != 0) {
      const sector_t* own = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
      if (own == nullptr || trial_floorpic != own->floorpic || trial_floorz != mobj->z) return false;
    }
  }

  // The floor left behind counts only for a player reaching a slope: it is
  // looked up then (unlinking and linking change no floor).
  const fixed_t oldx = mobj->x, oldy = mobj->y, oldz = mobj->z;
  // The check's subsector, unless a thing it touched checked another place.
  subsector_t* reached = trial_thing == mobj && trial_x == x && trial_y == y ? trial_subsector : nullptr;
  // The unlink reads none of the fields set here.
  mobj->floorz = trial_floorz;
  mobj->ceilingz = trial_ceilingz;
  mobj->x = x;
  mobj->y = y;
  if (reached != nullptr) {
    if (!QuickRelink(mobj, reached, quiet)) P_RelinkMobjInSubsector(mobj, reached);
  } else {
    P_UnlinkMobj(mobj);
    P_LinkMobj(mobj);
  }

  const sector_t* now = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
  if (now != nullptr && (now->renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING)) != 0) {
    if (mobj->player != nullptr) {
      mobj->player->slopetics = 4;
      const fixed_t oldfloor = P_FloorHeightAtPoint(oldx, oldy);
      const bool oldonfloor = oldfloor >= oldz;
      if (oldonfloor && oldfloor > trial_floorz) mobj->momz = trial_floorz - oldfloor;
    } else if (mobj->z < trial_floorz) {
      mobj->z = trial_floorz;
    }
  }

  if ((mobj->flags2_ex & MF2_EX_FLOORCLIP) != 0) {
    const sector_t* own = mobj->subsector != nullptr ? mobj->subsector->sector : nullptr;
    mobj->floorclip =
        own != nullptr && mobj->z == own->floorheight && P_MobjTerrainType(mobj) > 0 ? FLOORCLIPDEPTH : 0;
  }

  // The lines crossed, the last found first: the script event before the
  // line's special, each with the side the object came from.
  if ((mobj->flags & (MF_TELEPORT | MF_NOCLIP)) == 0) {
    for (int32_t i = crossed_count - 1; i >= 0; i--) {
      line_t* ld = crossed_lines[i];
      const int32_t side = P_SideOfLine(mobj->x, mobj->y, ld);
      const int32_t oldside = P_SideOfLine(oldx, oldy, ld);
      if (side == oldside) continue;
      const int32_t linenum = static_cast<int32_t>(ld - lines);
      if ((ld->flags & ML_TRIGGERSCRIPTS) != 0 && (mobj->flags2_ex & MF2_EX_DONTRUNSCRIPTS) == 0)
        P_Scripts.PS_EventCrossLine(mobj, linenum, oldside);
      if (ld->special != 0) P_TriggerCrossedLine(linenum, oldside, mobj);
      // A script or special may have removed the object or started a new
      // check that reused the list.
      if (P_MobjRemoved(mobj) || i > crossed_count) break;
    }
  }
  return true;
}

bool P_RefitHeight(mobj_t* mobj) {
  const bool onfloor = mobj->z == mobj->floorz;
  P_FitsAt(mobj, mobj->x, mobj->y);
  mobj->floorz = trial_floorz;
  mobj->ceilingz = trial_ceilingz;
  if (onfloor) {
    mobj->z = mobj->floorz;
  } else if (mobj->z + mobj->height > mobj->ceilingz) {
    mobj->z = mobj->ceilingz - mobj->height;
  }
  return mobj->ceilingz - mobj->floorz >= mobj->height;
}

void P_SlideAlongWalls(mobj_t* mo) {
  slidemo = mo;
  mo->momx /= 2;
  mo->momy /= 2;
  for (int32_t pass = 0; pass < 2; pass++) {
    fixed_t leadx, leady, trailx, traily;
    if (mo->momx > 0) {
      leadx = mo->x + mo->radius;
      trailx = mo->x - mo->radius;
    } else {
      leadx = mo->x - mo->radius;
      trailx = mo->x + mo->radius;
    }
    if (mo->momy > 0) {
      leady = mo->y + mo->radius;
      traily = mo->y - mo->radius;
    } else {
      leady = mo->y - mo->radius;
      traily = mo->y + mo->radius;
    }
    bestslidefrac = FRACUNIT + 1;
    bestslideline = nullptr;
    SlideTrace(leadx, leady);
    SlideTrace(trailx, leady);
    SlideTrace(leadx, traily);
    if (bestslidefrac == FRACUNIT + 1) break;

    bestslidefrac -= SLIDEMARGIN;
    if (bestslidefrac > 0) {
      const fixed_t newx = FixedMulInt(mo->momx, bestslidefrac);
      const fixed_t newy = FixedMulInt(mo->momy, bestslidefrac);
      if (!P_MoveTo(mo, mo->x + newx, mo->y + newy)) break;
    }
    fixed_t rest = FRACUNIT - (bestslidefrac + SLIDEMARGIN);
    if (rest > FRACUNIT) rest = FRACUNIT;
    if (rest <= 0) return;
    tmxmove = FixedMulInt(mo->momx, rest);
    tmymove = FixedMulInt(mo->momy, rest);
    HitSlideLine(bestslideline);
    mo->momx = tmxmove;
    mo->momy = tmymove;
    if (P_MoveTo(mo, mo->x + tmxmove, mo->y + tmymove)) return;
  }
  // Stair step: the y move alone, then the x move alone.
  if (!P_MoveTo(mo, mo->x, mo->y + mo->momy)) P_MoveTo(mo, mo->x + mo->momx, mo->y);
}

// --- Wall crash sound -------------------------------------------------------

namespace {

constexpr int32_t CRASHSOUNDGAP = 106;
constexpr fixed_t CRASHSOUNDRANGE = 128 * FRACUNIT;
constexpr int32_t CRASHPOINTS = 16;

// The positions crash sounds play from: the front end keeps the address
// while the sound plays, so each start takes the next slot of a ring.
mappoint_t crashpoints[CRASHPOINTS];
int32_t crashpointnext = 0;

}  // namespace

void P_WallCrashSound(mobj_t* mobj) {
  if (leveltime - mobj->lastcrashtic < CRASHSOUNDGAP) return;
  // The gate follows the simulation on every node; only the node whose
  // view is near starts the sound, which changes nothing in play.
  mobj->lastcrashtic = leveltime;
  if (P_AproxDistance(mobj->x - viewposx, mobj->y - viewposy) >= CRASHSOUNDRANGE) return;
  mappoint_t& point = crashpoints[crashpointnext];
  crashpointnext = (crashpointnext + 1) % CRASHPOINTS;
  point.x = mobj->x;
  point.y = mobj->y;
  P_Sound.S_StartPointSound(&point, P_SoundNumForName("quarnbrell/CRASH.RAW"));
}

// --- Placing without a move ------------------------------------------------

namespace {

bool PlaceThing(mobj_t* t) {
  mobj_t* const mo = trial_thing;
  if ((t->flags & MF_SHOOTABLE) == 0 || t == mo) return true;
  const fixed_t blockdist = t->radius + mo->radius;
  if (std::abs(t->x - trial_x) >= blockdist || std::abs(t->y - trial_y) >= blockdist) return true;
  if (mo->player == nullptr && gamemap != 30) return false;
  P_DamageMobj(t, mo, mo, 10000);
  return true;
}

// The position check's set-up at (x, y): box, floor, ceiling and floor
// picture of the sector there.
sector_t* SetUpTrial(mobj_t* mobj, fixed_t x, fixed_t y, bool skyallowance) {
  SetTrialBox(mobj, x, y);
  sector_t* s = SectorAt(x, y);
  if (s == nullptr) return nullptr;
  trial_floorz = trial_dropoffz = P_3DFloorFloorHeight(s, x, y, mobj->z);
  trial_ceilingz = P_3DFloorCeilingHeight(s, x, y, mobj->z) + (skyallowance ? P_SkyCeilingAllowance(s) : 0);
  trial_floorpic = s->floorpic;
  return s;
}

bool ThingsInBox(bool (*func)(mobj_t*)) {
  if (blockmap == nullptr) return true;
  const cellrange_t t = Cells(trial_box, MAXTHINGRADIUS);
  for (int32_t bx = t.xl; bx <= t.xh; bx++)
    for (int32_t by = t.yl; by <= t.yh; by++)
      if (!P_IterateBlockThings(bx, by, func)) return false;
  return true;
}

}  // namespace

bool P_PlaceAt(mobj_t* mobj, fixed_t x, fixed_t y) {
  if (SetUpTrial(mobj, x, y, true) == nullptr) return false;
  checkcount++;
  if (!ThingsInBox(PlaceThing)) return false;
  P_UnlinkMobj(mobj);
  mobj->floorz = trial_floorz;
  mobj->ceilingz = trial_ceilingz;
  mobj->x = x;
  mobj->y = y;
  P_LinkMobj(mobj);
  if (mobj->player != nullptr && mobj->player == &players[displayplayer & 3])
    P_Renderer.R_SkipInterpolation(1);
  mobj->flags |= MF_SPAWNTIC;
  mobj->interpolationcount = 0;
  return true;
}

// --- The object under or over ----------------------------------------------

namespace {

constexpr fixed_t FLOATSTEP = 4 * FRACUNIT;

mobj_t* underover = nullptr;

// The vertical movement of a tic on a copy of the record: false when the
// test ends without a look for things.
bool TrialVerticalMove(mobj_t* mo) {
  mo->z += mo->momz;
  if ((mo->flags & MF_FLOAT) != 0 && mo->target != nullptr && (mo->flags & (MF_SKULLFLY | MF_INFLOAT)) == 0) {
    const fixed_t dist = P_AproxDistance(mo->x - mo->target->x, mo->y - mo->target->y);
    const fixed_t delta = mo->target->z + (mo->height >> 1) - mo->z;
    if (delta < 0 && dist < -(delta * 3)) mo->z -= FLOATSTEP;
    else if (delta > 0 && dist < delta * 3) mo->z += FLOATSTEP;
  }
  if (G_GameVersion() <= 204 && mo->player != nullptr && mo->z > mo->floorz && (leveltime & 2) != 0)
    mo->z += FineSineTable[((leveltime * 409) / 4) & FINEMASK];
  if (mo->z <= mo->floorz) {
    mo->z = mo->floorz;
    if (mo->momz < 0) mo->momz = 0;
    if ((mo->flags & MF_SKULLFLY) != 0) mo->momz = -mo->momz;
    if ((mo->flags & MF_CORPSE) != 0 && mo->info->crashstate > 0) return false;
  } else {
    const fixed_t g = P_MobjGravity(mo);
    if ((mo->flags_ex & MF_EX_LOWGRAVITY) != 0) {
      mo->momz -= mo->momz == 0 ? g / 4 : g / 8;
    } else if ((mo->flags & MF_NOGRAVITY) == 0) {
      mo->momz -= mo->momz == 0 ? g * 2 : g;
    } else if ((mo->flags2_ex & MF2_EX_MEDIUMGRAVITY) != 0) {
      mo->momz -= mo->momz == 0 ? g / 2 : g / 4;
    }
  }
  if (mo->z + mo->height > mo->ceilingz) {
    if (mo->momz > 0) mo->momz = 0;
    mo->z = mo->ceilingz - mo->height;
  }
  return true;
}

bool UnderOverThing(mobj_t* t) {
  mobj_t* const mo = trial_thing;
  if ((t->flags & MF_SOLID) == 0 || t == mo) return true;
  const fixed_t blockdist = t->radius + mo->radius;
  if (std::abs(t->x - trial_x) >= blockdist || std::abs(t->y - trial_y) >= blockdist) return true;
  if (mo->z >= t->z + t->height || mo->z + mo->height <= t->z) return true;
  underover = t;
  return false;
}

}  // namespace

mobj_t* P_FindMobjUnderOver(mobj_t* mobj) {
  // The record is copied whole and put back, so the trial movement leaves
  // nothing behind; the check runs on the moved copy in the record's place.
  mobj_t saved;
  std::memcpy(static_cast<void*>(&saved), mobj, sizeof(mobj_t));
  mobj_t* found = nullptr;
  if (TrialVerticalMove(mobj) && SetUpTrial(mobj, mobj->x, mobj->y, false) != nullptr &&
      (mobj->flags & MF_NOCLIP) == 0) {
    checkcount++;
    if (!ThingsInBox(UnderOverThing)) found = underover;
  }
  std::memcpy(static_cast<void*>(mobj), &saved, sizeof(mobj_t));
  underover = nullptr;
  return found;
}

// --- Planes that moved -----------------------------------------------------

namespace {

bool change_crush = false;
bool change_nofit = false;

bool ChangeThing(mobj_t* thing) {
  if (P_RefitHeight(thing) || (thing->flags3_ex & MF3_EX_NOCRASH) != 0) return true;
  if (thing->health <= 0) {
    P_SetMobjState(thing, S_GIBS);
    thing->flags &= ~MF_SOLID;
    thing->height = thing->radius = 0;
    return true;
  }
  if ((thing->flags & MF_DROPPED) != 0) {
    RemoveSelf(thing);
    return true;
  }
  if ((thing->flags & MF_SHOOTABLE) == 0) return true;
  change_nofit = true;
  if (!change_crush || (leveltime & 3) != 0) return true;
  P_DamageMobj(thing, nullptr, nullptr, 10);
  const player_t* pl = thing->player;
  const bool noblood = (thing->flags & MF_NOBLOOD) != 0 || (thing->flags_ex & MF_EX_INVULNERABLE) != 0 ||
                       (pl != nullptr && ((pl->cheats & CF_GODMODE) != 0 || pl->powers[pw_invulnerability] != 0));
  if (G_GameVersion() >= 115 && noblood) return true;
  int32_t type = MT_BLOOD;
  if ((thing->flags2_ex & MF2_EX_BLUEBLOOD) != 0) type = MT_BLUEBLOOD;
  else if ((thing->flags2_ex & MF2_EX_GREENBLOOD) != 0) type = MT_GREENBLOOD;
  mobj_t* mo = P_CreateMobj(thing->x, thing->y, thing->z + thing->height / 2, type, nullptr);
  const int32_t x1 = P_Random();
  const int32_t x2 = P_Random();
  mo->momx = (x1 - x2) << 12;
  const int32_t y1 = P_Random();
  const int32_t y2 = P_Random();
  mo->momy = (y1 - y2) << 12;
  return true;
}

void ChangeSectorThings(sector_t* sector) {
  if (G_NeedsCompatibility()) {
    for (int32_t x = sector->blockbox[BOXLEFT]; x <= sector->blockbox[BOXRIGHT]; x++)
      for (int32_t y = sector->blockbox[BOXBOTTOM]; y <= sector->blockbox[BOXTOP]; y++)
        P_IterateBlockThings(x, y, ChangeThing);
    return;
  }
  for (sectornode_t* n = sector->touching_thinglist; n != nullptr; n = n->snext) n->visited = 0;
  // Checking a thing may unlink and relink it, or remove it: the list is
  // walked again from its head after each, every node once.
  bool again = true;
  while (again) {
    again = false;
    for (sectornode_t* n = sector->touching_thinglist; n != nullptr; n = n->snext) {
      if (n->visited != 0) continue;
      n->visited = 1;
      mobj_t* thing = n->thing;
      if (thing == nullptr || (thing->flags & MF_NOBLOCKMAP) != 0) continue;
      ChangeThing(thing);
      again = true;
      break;
    }
  }
}

}  // namespace

bool P_SectorHeightChanged(sector_t* sector, bool crunch) {
  change_nofit = false;
  change_crush = crunch;
  if (G_GameVersion() < 122 || sector->affecteecount <= 0 || sector->affectees == nullptr) {
    ChangeSectorThings(sector);
  } else {
    for (int32_t i = 0; i < sector->affecteecount; i++) {
      const int32_t a = sector->affectees[i];
      if (a >= 0 && a < numsectors) ChangeSectorThings(&sectors[a]);
    }
  }
  return change_nofit;
}

}  // namespace quarn
