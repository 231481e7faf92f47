/*
 * Moves floors and ceilings step by step and sets up the thinkers that ask for those steps. Apart
 * from the model change, which acts at once, a start routine walks the sectors tagged like the
 * line, passes over busy ones, links a new thinker to the sector and fills in direction, speed and
 * destination. The think routine hands these to P_MoveSectorPlane each time it runs. Once the
 * answer is pr_reached, it unlinks itself from the sector, which frees the plane for another
 * mover, and marks itself removed.
 */
#include "play/p_floor.h"

#include <algorithm>
#include <climits>

#include "base/z_zone.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_map.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"

namespace quarn {

namespace {

// True makes the callers treat the new height as blocked. It is called again after a height is put
// back, since the sector has then changed once more.
bool Check(sector_t* sector, bool crush) { return P_SectorHeightChanged(sector, crush); }

void Realign(sector_t* sector) { P_SlopeSector(sector); }

// The plane (height, one of the sector's) put on its destination, and back
// where it was when that crushes something.
planeresult_t SettleAt(sector_t* sector, fixed_t& height, fixed_t dest, fixed_t old, bool crush) {
  // Writing through the reference lets one routine serve floor and ceiling. The answer is
  // pr_reached even when the plane went back to old, so a mover blocked on its last step ends
  // there.
  height = dest;
  if (Check(sector, crush)) {
    height = old;
    Check(sector, crush);
  }
  return pr_reached;
}

// A full step is taken only while it does not pass dest; the rest is left to SettleAt. Going down
// at 4 toward 8, a floor at 16 steps to 12 and then to 8, both pr_moved, and the next call settles
// and gives pr_reached. A destination that lies against the direction of travel is also settled in
// one jump. The sums are 64-bit because heights near the limit would overflow fixed_t.
planeresult_t MoveFloor(sector_t* sector, fixed_t rate, fixed_t dest, bool crush, int32_t direction) {
  const fixed_t old = sector->floorheight;
  const bool v116 = G_GameVersion() >= 116;
  if (direction == -1) {
    if (static_cast<int64_t>(sector->floorheight) - rate >= dest) {
      sector->floorheight -= rate;
      if (!Check(sector, crush)) {
        Realign(sector);
        return pr_moved;
      }
      sector->floorheight = old;
      Check(sector, crush);
      return pr_crushed;
    }
    return SettleAt(sector, sector->floorheight, dest, old, crush);
  }
  // From 116 on a rising floor stops at its own ceiling however high the destination was set;
  // FK_RAISETOTEXTURE can ask for 32000 units.
  if (v116 && dest > sector->ceilingheight) dest = sector->ceilingheight;
  if (dest >= static_cast<int64_t>(sector->floorheight) + rate) {
    sector->floorheight += rate;
    if (!Check(sector, crush)) {
      Realign(sector);
      return pr_moved;
    }
    // Below 116 a crushing floor stays where it pushed to.
    if (v116 || !crush) {
      sector->floorheight = old;
      Check(sector, crush);
    }
    return pr_crushed;
  }
  return SettleAt(sector, sector->floorheight, dest, old, crush);
}

// Mirrors MoveFloor with two differences: with crush set, a blocked ceiling keeps its lowered
// height in every game version, and going up never gives pr_crushed, because the result of Check
// is not used there.
planeresult_t MoveCeiling(sector_t* sector, fixed_t rate, fixed_t dest, bool crush, int32_t direction) {
  const fixed_t old = sector->ceilingheight;
  if (direction == -1) {
    if (G_GameVersion() >= 116 && dest < sector->floorheight) dest = sector->floorheight;
    if (static_cast<int64_t>(sector->ceilingheight) - rate >= dest) {
      sector->ceilingheight -= rate;
      if (!Check(sector, crush)) {
        Realign(sector);
        return pr_moved;
      }
      // A crushing ceiling stays down.
      if (!crush) {
        sector->ceilingheight = old;
        Check(sector, crush);
      }
      return pr_crushed;
    }
    return SettleAt(sector, sector->ceilingheight, dest, old, crush);
  }
  if (dest >= static_cast<int64_t>(sector->ceilingheight) + rate) {
    sector->ceilingheight += rate;
    Check(sector, crush);
    Realign(sector);
    return pr_moved;
  }
  return SettleAt(sector, sector->ceilingheight, dest, old, crush);
}

// Whole units of a sum, at most 32000, back in fixed.
fixed_t CappedUnits(fixed_t height, fixed_t add) {
  // Works in whole units, so fractions are dropped: 100.5 plus 64.5 gives 164. The cap keeps the
  // shifted result inside fixed_t.
  int64_t v = static_cast<int64_t>(height >> FRACBITS) + (add >> FRACBITS);
  v = std::min<int64_t>(v, 32000);
  return static_cast<fixed_t>(v << FRACBITS);
}

}  // namespace

planeresult_t P_MoveSectorPlane(sector_t* sector, fixed_t rate, fixed_t destination, bool crush, int32_t part,
                                int32_t direction) {
  if (part == 0 && (direction == 1 || direction == -1)) return MoveFloor(sector, rate, destination, crush, direction);
  if (part == 1 && (direction == 1 || direction == -1))
    return MoveCeiling(sector, rate, destination, crush, direction);
  // Any other part or direction moves nothing yet reports pr_moved, so a mover with direction 0
  // waits without ending.
  Realign(sector);
  return pr_moved;
}

floormover_t* P_NewFloorMover(sector_t* sector) {
  auto* floor = static_cast<floormover_t*>(P_NewSpecialThinker(sizeof(floormover_t), P_FloorMoverThink));
  // Direction, speed and destination are not set yet; the caller must fill them in before the
  // mover first thinks.
  sector->floordata = floor;
  floor->sector = sector;
  return floor;
}

namespace {

// Releases the stair locks of a generalised stair chain once every step of
// it has arrived.
void ReleaseStairLocks(sector_t* sec) {
  // A lock of -2 marks a step still moving, -1 one that has arrived. In a chain A, B, C the
  // arrival of A turns it to -1 and the walk stops at B, still -2. Only when the last of the three
  // arrives do both walks reach their ends and the locks drop to 0, so a finished step cannot join
  // a new generalised chain while others still move.
  if (sec->stairlock == -2) sec->stairlock = -1;
  int32_t s = sec->index;
  while (true) {
    const int32_t prev = sectors[s].prevsec;
    if (prev == -1) break;
    if (prev < 0 || prev >= numsectors || sectors[prev].stairlock == -2) return;
    s = prev;
  }
  s = sec->index;
  while (true) {
    const int32_t next = sectors[s].nextsec;
    if (next == -1) break;
    if (next < 0 || next >= numsectors || sectors[next].stairlock == -2) return;
    s = next;
  }
  // From the end back to the start.
  for (int32_t guard = 0; s >= 0 && s < numsectors && guard <= numsectors; guard++) {
    sectors[s].stairlock = 0;
    s = sectors[s].prevsec;
  }
}

}  // namespace

void P_FloorMoverThink(thinker_t* thinker) {
  auto* floor = reinterpret_cast<floormover_t*>(thinker);
  sector_t* sec = floor->sector;
  const planeresult_t res =
      P_MoveSectorPlane(sec, floor->speed, floor->floordestheight, floor->crush != 0, 0, floor->direction);
  if ((leveltime & 7) == 0) P_SectorSound(sec, SFX_STNMOV);
  // A crushed step returns here too, so a blocked floor tries again the next time it thinks.
  if (res != pr_reached) return;
  sec->floordata = nullptr;
  const uint8_t k = floor->kind;
  if (floor->direction == 1) {
    if (k == FK_DONUTRAISE) {
      sec->special = static_cast<int16_t>(floor->newspecial);
      sec->floorpic = floor->texture;
    }
  } else if (floor->direction == -1) {
    if (k == FK_LOWERANDCHANGE) {
      sec->special = static_cast<int16_t>(floor->newspecial);
      sec->floorpic = floor->texture;
    }
  }
  // FK_GENFLOORCHG changes the flat alone. The other two also take the stored special, which the
  // generalised setup has already made 0 for FK_GENFLOORCHG0, so one branch serves both.
  if (k == FK_GENFLOORCHG || k == FK_GENFLOORCHG0 || k == FK_GENFLOORCHGT) {
    sec->floorpic = floor->texture;
    if (k != FK_GENFLOORCHG) {
      sec->special = static_cast<int16_t>(floor->newspecial);
      sec->oldspecial = floor->oldspecial;
    }
  }
  P_MarkThinkerRemoved(&floor->thinker);
  ReleaseStairLocks(sec);
  P_SectorSound(sec, SFX_PSTOP);
}

namespace {

// Starts a floor mover on each sector tagged like the line whose floor is
// free, in tag order, and lets start set it up; true when there was one.
template <typename Start>
bool StartOnFreeFloors(line_t* line, Start start) {
  bool any = false;
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(0, sec)) continue;
    any = true;
    // The mover is linked before start runs, so a stair chain that comes back to its first sector
    // finds that floor busy.
    start(s, sec, P_NewFloorMover(sec));
  }
  return any;
}

}  // namespace

bool P_StartFloorMover(line_t* line, int32_t kind) {
  const bool v116 = G_GameVersion() >= 116;
  return StartOnFreeFloors(line, [&](int32_t s, sector_t* sec, floormover_t* floor) {
    floor->kind = static_cast<uint8_t>(kind);
    floor->crush = 0;
    switch (kind) {
      case FK_LOWERFLOOR:
        floor->direction = -1;
        floor->speed = FRACUNIT;
        floor->floordestheight = P_HighestNeighbourFloor(sec);
        break;
      case FK_LOWERFLOORTOLOWEST:
        floor->direction = -1;
        floor->speed = FRACUNIT;
        floor->floordestheight = P_LowestNeighbourFloor(sec);
        break;
      case FK_TURBOLOWER:
        floor->direction = -1;
        floor->speed = 4 * FRACUNIT;
        floor->floordestheight = P_HighestNeighbourFloor(sec);
        // Stops 8 above the highest neighbouring floor: a floor at 128 next to one at 64 goes down
        // to 72. A floor already level with that neighbour gets no offset and ends where it is.
        if (floor->floordestheight != sec->floorheight) floor->floordestheight += 8 * FRACUNIT;
        break;
      case FK_RAISEFLOORCRUSH:
      case FK_RAISEFLOOR:
        floor->direction = 1;
        floor->speed = FRACUNIT;
        floor->floordestheight = std::min(P_LowestNeighbourCeiling(sec), sec->ceilingheight);
        if (kind == FK_RAISEFLOORCRUSH) {
          floor->crush = 1;
          floor->floordestheight -= 8 * FRACUNIT;
        }
        break;
      case FK_RAISEFLOORTURBO:
      case FK_RAISEFLOORTONEAREST:
        floor->direction = 1;
        floor->speed = kind == FK_RAISEFLOORTURBO ? 4 * FRACUNIT : FRACUNIT;
        floor->floordestheight = P_FindNextHighestFloor(sec, sec->floorheight);
        break;
      case FK_LOWERFLOORTONEAREST:
        floor->direction = -1;
        floor->speed = FRACUNIT;
        floor->floordestheight = P_NextLowerNeighbourFloor(sec, sec->floorheight);
        break;
      case FK_RAISEFLOOR24:
      case FK_RAISEFLOOR24ANDCHANGE:
        floor->direction = 1;
        floor->speed = FRACUNIT;
        floor->floordestheight = sec->floorheight + 24 * FRACUNIT;
        if (kind == FK_RAISEFLOOR24ANDCHANGE && line->frontsector != nullptr) {
          // The flat and specials are taken as the rise begins, not on arrival as with
          // FK_LOWERANDCHANGE.
          sec->floorpic = line->frontsector->floorpic;
          sec->special = line->frontsector->special;
          sec->oldspecial = line->frontsector->oldspecial;
        }
        break;
      case FK_RAISEFLOOR512:
        floor->direction = 1;
        floor->speed = FRACUNIT;
        floor->floordestheight = sec->floorheight + 512 * FRACUNIT;
        break;
      case FK_RAISETOTEXTURE: {
        floor->direction = 1;
        floor->speed = FRACUNIT;
        // From 116 on, when no side supplies a height, the 32000 remains: a floor at 0 gets the
        // destination 32000, which MoveFloor then cuts to the ceiling.
        fixed_t minsize = v116 ? 32000 * FRACUNIT : INT32_MAX;
        bool found = false;
        for (int32_t i = 0; i < sec->linecount; i++) {
          if (!P_SectorLineTwoSided(s, i)) continue;
          for (int32_t side = 0; side < 2; side++) {
            const side_t* sd = P_SectorLineSide(s, i, side);
            if (sd == nullptr || sd->bottomtexture < 0) continue;
            minsize = std::min(minsize, P_TextureHeight(sd->bottomtexture));
            found = true;
          }
        }
        if (v116) {
          floor->floordestheight = CappedUnits(sec->floorheight, minsize);
        } else {
          // Without two-sided lines the start value would be added to the
          // floor: the floor stays where it is instead.
          floor->floordestheight = found ? sec->floorheight + minsize : sec->floorheight;
        }
        break;
      }
      case FK_LOWERANDCHANGE: {
        floor->direction = -1;
        floor->speed = FRACUNIT;
        floor->floordestheight = P_LowestNeighbourFloor(sec);
        // The sector's own flat and specials go in first, so a floor without a model sector at its
        // destination arrives with both unchanged.
        floor->texture = sec->floorpic;
        floor->newspecial = sec->special;
        floor->oldspecial = sec->oldspecial;
        if (sector_t* model = P_FindFloorModelSector(floor->floordestheight, s)) {
          floor->texture = model->floorpic;
          floor->newspecial = model->special;
          floor->oldspecial = model->oldspecial;
        }
        break;
      }
      default:
        floor->direction = 1;
        floor->speed = FRACUNIT;
        floor->floordestheight = sec->floorheight;
        break;
    }
    P_SlopeSector(sec);
  });
}

bool P_BuildStairs(line_t* line, int32_t kind) {
  const fixed_t stairsize = kind == 0 ? 8 * FRACUNIT : 16 * FRACUNIT;
  const fixed_t speed = kind == 0 ? FRACUNIT / 4 : 4 * FRACUNIT;
  // Below 116 the steps never crush.
  const bool crush = G_GameVersion() >= 116 && kind == 1;
  return StartOnFreeFloors(line, [&](int32_t, sector_t* sec, floormover_t* floor) {
    floor->direction = 1;
    floor->kind = FK_BUILDSTAIR;
    floor->speed = speed;
    floor->crush = crush ? 1 : 0;
    fixed_t height = sec->floorheight + stairsize;
    floor->floordestheight = height;
    const int16_t texture = sec->floorpic;
    P_WalkStairChain(sec, [&](sector_t* step, line_t* l) -> sector_t* {
      if ((l->flags & ML_TWOSIDED) == 0) return nullptr;
      if (l->frontsector != step || l->backsector == nullptr) return nullptr;
      sector_t* tsec = l->backsector;
      if (tsec->floorpic != texture) return nullptr;
      // The height grows for every neighbour with the right flat, even one passed over because it
      // is busy. From a floor at 0 with steps of 8, the first goes to 8; a busy neighbour uses up
      // 16 and the next free one gets 24.
      height += stairsize;
      if (P_SectorPartBusy(0, tsec)) return nullptr;
      floormover_t* next = P_NewFloorMover(tsec);
      next->direction = 1;
      next->kind = FK_BUILDSTAIR;
      next->speed = speed;
      next->crush = crush ? 1 : 0;
      next->floordestheight = height;
      return tsec;
    });
  });
}

// The tagged sector s1 is the hole, s2 the ring found across its first line, and s3 the sector
// behind the first suitable line of the ring. Both floors head for the height of s3 at half a unit
// a tic. The ring rises and on arrival takes the flat of s3 and a zero special, while the hole
// sinks.
bool P_StartDonut(line_t* line) {
  bool any = false;
  const bool v116 = G_GameVersion() >= 116;
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* s1 = &sectors[s];
    if (v116 ? P_SectorPartBusy(0, s1)
             : (s1->floordata != nullptr || s1->ceilingdata != nullptr || s1->lightingdata != nullptr))
      continue;
    if (s1->linecount <= 0) continue;
    sector_t* s2 = P_OtherSector(s1->lines[0], s1);
    if (s2 == nullptr) continue;
    if (v116 && P_SectorPartBusy(0, s2)) continue;
    if (!v116) any = true;
    for (int32_t i = 0; i < s2->linecount; i++) {
      line_t* l = s2->lines[i];
      if (v116) {
        if (l->backsector == nullptr || l->backsector == s1) continue;
      } else {
        if ((l->flags & ML_TWOSIDED) == 0 || l->backsector == s1 || l->backsector == nullptr) continue;
      }
      sector_t* s3 = l->backsector;
      any = true;
      floormover_t* floor = P_NewFloorMover(s2);
      floor->kind = FK_DONUTRAISE;
      floor->crush = 0;
      floor->direction = 1;
      floor->speed = FRACUNIT / 2;
      floor->texture = s3->floorpic;
      floor->newspecial = 0;
      floor->floordestheight = s3->floorheight;

      floor = P_NewFloorMover(s1);
      floor->kind = FK_LOWERFLOOR;
      floor->crush = 0;
      floor->direction = -1;
      floor->speed = FRACUNIT / 2;
      floor->floordestheight = s3->floorheight;
      break;
    }
  }
  return any;
}

void P_ElevatorThink(thinker_t* thinker) {
  auto* elev = reinterpret_cast<elevator_t*>(thinker);
  sector_t* sec = elev->sector;
  planeresult_t res;
  if (elev->direction < 0) {
    // The plane that narrows the gap goes first: the ceiling on the way down, the floor on the way
    // up. If it is crushed, it has been put back and the other plane is left alone this time, so
    // the sector keeps its height.
    res = P_MoveSectorPlane(sec, elev->speed, elev->ceilingdestheight, false, 1, elev->direction);
    if (res == pr_moved || res == pr_reached)
      P_MoveSectorPlane(sec, elev->speed, elev->floordestheight, false, 0, elev->direction);
  } else {
    res = P_MoveSectorPlane(sec, elev->speed, elev->floordestheight, false, 0, elev->direction);
    if (res == pr_moved || res == pr_reached)
      P_MoveSectorPlane(sec, elev->speed, elev->ceilingdestheight, false, 1, elev->direction);
  }
  if ((leveltime & 7) == 0) P_SectorSound(sec, SFX_STNMOV);
  if (res == pr_reached) {
    sec->floordata = nullptr;
    sec->ceilingdata = nullptr;
    P_MarkThinkerRemoved(&elev->thinker);
    P_SectorSound(sec, SFX_PSTOP);
  }
}

bool P_StartElevator(line_t* line, int32_t kind) {
  bool any = false;
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* sec = &sectors[s];
    // One thinker drives both planes, so both must be free, and both links are cleared together on
    // arrival.
    if (sec->floordata != nullptr || sec->ceilingdata != nullptr) continue;
    any = true;
    auto* elev = static_cast<elevator_t*>(P_NewSpecialThinker(sizeof(elevator_t), P_ElevatorThink));
    sec->floordata = elev;
    sec->ceilingdata = elev;
    elev->kind = static_cast<uint8_t>(kind);
    elev->sector = sec;
    elev->speed = 4 * FRACUNIT;
    switch (kind) {
      case 0:
        elev->direction = 1;
        elev->floordestheight = P_FindNextHighestFloor(sec, sec->floorheight);
        break;
      case 1:
        elev->direction = -1;
        elev->floordestheight = P_NextLowerNeighbourFloor(sec, sec->floorheight);
        break;
      default:
        elev->floordestheight = line->frontsector != nullptr ? line->frontsector->floorheight : sec->floorheight;
        elev->direction = sec->floorheight < elev->floordestheight ? 1 : -1;
        break;
    }
    // Keeps the distance between the planes: floor 0, ceiling 128 and a destination floor of 64
    // give a destination ceiling of 192.
    elev->ceilingdestheight = elev->floordestheight + (sec->ceilingheight - sec->floorheight);
  }
  return any;
}

bool P_ChangeFloorByModel(line_t* line, int32_t kind) {
  bool any = false;
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* sec = &sectors[s];
    // Set before the model is looked up, so true means that a tagged sector existed, not that it
    // changed.
    any = true;
    const sector_t* model = kind == 0 ? line->frontsector : P_FindFloorModelSector(sec->floorheight, s);
    if (model == nullptr) continue;
    sec->floorpic = model->floorpic;
    sec->special = model->special;
    sec->oldspecial = model->oldspecial;
  }
  return any;
}

}  // namespace quarn
