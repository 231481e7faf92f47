/*
 * Starts floors, ceilings, doors, lifts, crushers and stairs whose settings are packed into the
 * bits of the line special. A start routine decodes those bits, steps through the sector behind a
 * manual line or the tagged ones, and sets up a mover on each whose plane is free; the mover's own
 * think routine does the rest. Floors and ceilings share the decoder and the setup of a model
 * sector's texture and special. Stairs also write the links and locks of their chain, which the
 * floor mover follows and releases as the steps arrive.
 */
#include "play/p_genlin.h"

#include <algorithm>

#include "base/m_rnd.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_floor.h"
#include "play/p_plats.h"
#include "play/p_spec.h"

namespace quarn {

namespace {

// Going through uint16_t keeps a negative special from filling the upper half with ones, so the
// shifts that follow see just its 16 bits.
uint32_t Special(const line_t* line) { return static_cast<uint16_t>(line->special); }

bool Manual(uint32_t special) { return (special & 7) >= GT_D1; }

// The sectors an action works on: the one behind a manual line, else the
// tagged ones. `Next` steps through them; -1 ends.
struct sectorwalk_t {
  const line_t* line;
  bool manual;
  int32_t current = -1;
  bool done = false;

  int32_t Next() {
    if (done) return -1;
    if (manual) {
      done = true;
      if (line->sidenum[1] < 0 || line->sidenum[1] >= numsides || sides[line->sidenum[1]].sector == nullptr)
        return -1;
      return sides[line->sidenum[1]].sector->index;
    }
    current = P_NextTaggedSector(line, current);
    if (current < 0) done = true;
    return current;
  }
};

// An old-format demo (version 109 or 110) is playing.
bool OldDemoPlayback() { return demoplayback && (demoversion == 109 || demoversion == 110); }

// Adds or subtracts whole units: a height of 100 with direction -1 and a texture of 64 gives 36.
// Clamping at both ends keeps the shifted value inside fixed_t.
fixed_t CappedUnits(fixed_t height, int32_t direction, fixed_t add) {
  int64_t v = static_cast<int64_t>(height >> FRACBITS) + direction * static_cast<int64_t>(add >> FRACBITS);
  v = std::clamp<int64_t>(v, -32000, 32000);
  return static_cast<fixed_t>(v << FRACBITS);
}

// The fields of a generalised floor or ceiling special: crush (bit 12),
// change (10..11: 0 none, 1 texture and zero special, 2 texture, 3 texture
// and special), target (7..9), direction (6), model (5: 0 the line's front
// sector, 1 by height), speed (3..4).
struct genplane_t {
  int32_t crush, change, target, dir, model;
  fixed_t speed;
};

// The low bits 0x568 give no crush, change 1, target 2, direction up, model by height and a speed
// of 2 units. Bits 0 to 2 are the part that Manual reads.
genplane_t GenPlane(uint32_t v) {
  static constexpr fixed_t rates[4] = {FRACUNIT, 2 * FRACUNIT, 4 * FRACUNIT, 8 * FRACUNIT};
  return {static_cast<int32_t>((v >> 12) & 1), static_cast<int32_t>((v >> 10) & 3),
          static_cast<int32_t>((v >> 7) & 7),  (v >> 6) & 1 ? 1 : -1,
          static_cast<int32_t>((v >> 5) & 1),  rates[(v >> 3) & 3]};
}

// Calls `start` on each sector of the line whose plane (0 floor, 1
// ceiling) is free; a busy sector behind a manual line ends it with false.
template <class Start>
bool ForEachFreeSector(line_t* line, int32_t part, Start start) {
  bool any = false;
  sectorwalk_t walk{line, Manual(Special(line))};
  for (int32_t s = walk.Next(); s >= 0; s = walk.Next()) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(part, sec)) {
      if (walk.manual) return false;
      continue;
    }
    any = true;
    start(sec, s);
    if (walk.manual) return any;
  }
  return any;
}

// The mover kinds of one plane: plain, texture, texture and zero special,
// texture and special.
struct genkinds_t {
  uint8_t plain, texture, zero, special;
};

// What floor and ceiling movers share: the bits, the sector's own texture
// and special, and the change to a model sector's. The targets 3 and 4 are
// heights of the other plane, so their model is found by that plane.
template <class Mover>
void SetGenPlane(Mover* m, const genplane_t& g, const line_t* line, const sector_t* sec, int32_t s, int32_t part,
                 fixed_t dest, const genkinds_t& kinds) {
  m->crush = static_cast<uint8_t>(g.crush);
  m->direction = g.dir;
  // The plain kind and the sector's own values go in first: if no change is asked for or no model
  // turns up, the mover still runs and changes only the height.
  m->kind = kinds.plain;
  m->texture = part == 1 ? sec->ceilingpic : sec->floorpic;
  m->newspecial = sec->special;
  m->oldspecial = sec->oldspecial;
  m->speed = g.speed;
  if (g.change == 0) return;
  const sector_t* model = line->frontsector;
  if (g.model != 0) {
    const bool otherplane = g.target == 3 || g.target == 4;
    // Targets 3 and 4 make a floor mover look among ceilings and a ceiling mover among floors;
    // with the other targets each looks at its own kind of plane.
    model = otherplane != (part == 1) ? P_FindCeilingModelSector(dest, s) : P_FindFloorModelSector(dest, s);
  }
  if (model == nullptr) return;
  m->texture = part == 1 ? model->ceilingpic : model->floorpic;
  // The kind tells the think routine what to copy from the mover on arrival, so it has to match
  // the texture and specials stored here.
  switch (g.change) {
    case 1:
      m->newspecial = 0;
      m->oldspecial = 0;
      m->kind = kinds.zero;
      break;
    case 2:
      m->kind = kinds.texture;
      break;
    default:
      m->newspecial = model->special;
      m->oldspecial = model->oldspecial;
      m->kind = kinds.special;
      break;
  }
}

}  // namespace

bool P_StartGenFloor(line_t* line) {
  const genplane_t g = GenPlane(Special(line));
  return ForEachFreeSector(line, 0, [&](sector_t* sec, int32_t s) {
    floormover_t* floor = P_NewFloorMover(sec);
    fixed_t dest;
    // Targets 0, 1, 3 and 4 give the same height whichever way the direction bit points. A
    // destination that lies against the direction is settled by P_MoveSectorPlane in a single
    // jump.
    switch (g.target) {
      case 0: dest = P_HighestNeighbourFloor(sec); break;
      case 1: dest = P_LowestNeighbourFloor(sec); break;
      case 2:
        dest = g.dir == 1 ? P_FindNextHighestFloor(sec, sec->floorheight)
                          : P_NextLowerNeighbourFloor(sec, sec->floorheight);
        break;
      case 3: dest = P_LowestNeighbourCeiling(sec); break;
      case 4: dest = sec->ceilingheight; break;
      case 5: dest = CappedUnits(sec->floorheight, g.dir, P_ShortestLowerTexture(s)); break;
      case 6: dest = sec->floorheight + g.dir * 24 * FRACUNIT; break;
      default: dest = sec->floorheight + g.dir * 32 * FRACUNIT; break;
    }
    floor->floordestheight = dest;
    // The destination must be known by now, because a model by height is looked up with it.
    SetGenPlane(floor, g, line, sec, s, 0, dest, {FK_GENFLOOR, FK_GENFLOORCHG, FK_GENFLOORCHG0, FK_GENFLOORCHGT});
  });
}

bool P_StartGenCeiling(line_t* line) {
  const genplane_t g = GenPlane(Special(line));
  return ForEachFreeSector(line, 1, [&](sector_t* sec, int32_t s) {
    ceilingmover_t* c = P_NewCeilingMover(sec);
    fixed_t dest;
    switch (g.target) {
      case 0: dest = P_HighestNeighbourCeiling(sec); break;
      case 1: dest = P_LowestNeighbourCeiling(sec); break;
      case 2:
        dest = g.dir == 1 ? P_NextHigherNeighbourCeiling(sec, sec->ceilingheight)
                          : P_NextLowerNeighbourCeiling(sec, sec->ceilingheight);
        break;
      case 3: dest = P_HighestNeighbourFloor(sec); break;
      case 4: dest = sec->floorheight; break;
      case 5: dest = CappedUnits(sec->ceilingheight, g.dir, P_ShortestUpperTexture(s)); break;
      case 6: dest = sec->ceilingheight + g.dir * 24 * FRACUNIT; break;
      default: dest = sec->ceilingheight + g.dir * 32 * FRACUNIT; break;
    }
    c->tag = sec->tag;
    if (g.dir == 1) c->topheight = dest;
    else c->bottomheight = dest;
    SetGenPlane(c, g, line, sec, s, 1, dest,
                {CK_GENCEILING, CK_GENCEILINGCHG, CK_GENCEILINGCHG0, CK_GENCEILINGCHGT});
    // SetGenPlane sets the speed, so this copy has to come after it.
    c->oldspeed = c->speed;
    P_AddActiveCeiling(c);
  });
}

namespace {

bool GenDoor(line_t* line, bool locked) {
  const uint32_t v = Special(line);
  static constexpr fixed_t rates[4] = {2 * FRACUNIT, 4 * FRACUNIT, 8 * FRACUNIT, 16 * FRACUNIT};
  static constexpr int32_t delays[4] = {35, 150, 300, 1050};
  const fixed_t rate = rates[(v >> 3) & 3];
  const bool fast = ((v >> 3) & 3) >= 2;
  // A locked door has one bit for its kind and so reaches only the first two cases below; an
  // unlocked one has two bits and can reach all four.
  const int32_t kind = locked ? static_cast<int32_t>((v >> 5) & 1) : static_cast<int32_t>((v >> 5) & 3);
  bool any = false;
  sectorwalk_t walk{line, Manual(v)};
  for (int32_t s = walk.Next(); s >= 0; s = walk.Next()) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(1, sec)) {
      if (walk.manual) return false;
      continue;
    }
    any = true;
    doormover_t* door = P_NewDoor(sec);
    door->topwait = locked ? VDOORWAIT : delays[(v >> 8) & 3];
    door->speed = rate;
    door->line = line;
    // An opening door stops 4 below the lowest neighbouring ceiling: 128 gives 124.
    door->topheight = P_LowestNeighbourCeiling(sec) - 4 * FRACUNIT;
    door->direction = 1;
    switch (kind) {
      case 0:
        door->kind = fast ? DK_GENBLAZERAISE : DK_GENRAISE;
        break;
      case 1:
        door->kind = fast ? DK_GENBLAZEOPEN : DK_GENOPEN;
        break;
      case 2:
        door->kind = fast ? DK_GENBLAZECDO : DK_GENCDO;
        // This kind starts downward, so it records the present ceiling as its top instead of a
        // height taken from the neighbours.
        door->topheight = sec->ceilingheight;
        door->direction = -1;
        break;
      default:
        door->kind = fast ? DK_GENBLAZECLOSE : DK_GENCLOSE;
        door->direction = -1;
        break;
    }
    if (locked) P_SectorSound(sec, rate < 8 * FRACUNIT ? SFX_DOROPN : SFX_BDOPN);
    else if (door->direction == 1) {
      // A door already at its open height makes no sound, though its mover is started all the
      // same.
      if (door->topheight != sec->ceilingheight) P_SectorSound(sec, SFX_BDOPN);
    } else {
      P_SectorSound(sec, SFX_DORCLS);
    }
    if (walk.manual) return any;
  }
  return any;
}

}  // namespace

bool P_StartGenDoor(line_t* line) { return GenDoor(line, false); }
bool P_StartGenLockedDoor(line_t* line) { return GenDoor(line, true); }

bool P_StartGenLift(line_t* line) {
  const uint32_t v = Special(line);
  static constexpr fixed_t rates[4] = {2 * FRACUNIT, 4 * FRACUNIT, 8 * FRACUNIT, 16 * FRACUNIT};
  static constexpr int32_t delays[4] = {35, 105, 175, 350};
  const int32_t target = (v >> 8) & 3;
  bool any = false;
  if (target == 3) P_ActivateInStasisPlatforms(line->tag);
  sectorwalk_t walk{line, Manual(v)};
  for (int32_t s = walk.Next(); s >= 0; s = walk.Next()) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(0, sec)) {
      if (walk.manual) return false;
      continue;
    }
    any = true;
    auto* plat = static_cast<platform_t*>(P_NewSpecialThinker(sizeof(platform_t), P_PlatformThink));
    sec->floordata = plat;
    plat->sector = sec;
    plat->crush = 0;
    plat->tag = line->tag;
    plat->kind = PK_GENLIFT;
    plat->high = sec->floorheight;
    plat->status = PS_DOWN;
    switch (target) {
      case 0:
        // Capped at the sector's own floor, so the low point never lies above where the lift
        // stands: a floor at 64 whose lowest neighbour is at 96 gives 64.
        plat->low = std::min(P_LowestNeighbourFloor(sec), sec->floorheight);
        break;
      case 1:
        plat->low = P_NextLowerNeighbourFloor(sec, sec->floorheight);
        break;
      case 2:
        plat->low = std::min(P_LowestNeighbourCeiling(sec), sec->floorheight);
        break;
      default:
        plat->kind = PK_GENPERPETUAL;
        plat->low = std::min(P_LowestNeighbourFloor(sec), sec->floorheight);
        plat->high = std::max(P_HighestNeighbourFloor(sec), sec->floorheight);
        // Low and high enclose the present floor, so the lift can start either way, and one random
        // bit picks its first status.
        plat->status = static_cast<uint8_t>(P_ExtRandom() & 1);
        break;
    }
    plat->speed = rates[(v >> 3) & 3];
    plat->wait = delays[(v >> 6) & 3];
    P_SectorSound(sec, SFX_PSTART);
    P_AddActivePlat(plat);
    if (walk.manual) return any;
  }
  return any;
}

bool P_StartGenCrusher(line_t* line) {
  const uint32_t v = Special(line);
  static constexpr fixed_t rates[4] = {FRACUNIT, 2 * FRACUNIT, 4 * FRACUNIT, 8 * FRACUNIT};
  // Waking a stopped ceiling counts as success by itself, which is why a busy sector behind a
  // manual line returns any below and not false.
  bool any = P_ActivateInStasisCeilings(line);
  sectorwalk_t walk{line, Manual(v)};
  for (int32_t s = walk.Next(); s >= 0; s = walk.Next()) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(1, sec)) {
      if (walk.manual) return any;
      continue;
    }
    any = true;
    ceilingmover_t* c = P_NewCeilingMover(sec);
    c->crush = 1;
    c->direction = -1;
    c->kind = (v >> 6) & 1 ? CK_GENSILENTCRUSHER : CK_GENCRUSHER;
    c->texture = sec->ceilingpic;
    c->newspecial = sec->special;
    c->tag = sec->tag;
    c->topheight = sec->ceilingheight;
    c->bottomheight = sec->floorheight + 8 * FRACUNIT;
    c->speed = rates[(v >> 3) & 3];
    c->oldspeed = c->speed;
    P_AddActiveCeiling(c);
    if (walk.manual) return any;
  }
  return any;
}

bool P_StartGenStairs(line_t* line) {
  const uint32_t v = Special(line);
  static constexpr fixed_t rates[4] = {FRACUNIT / 4, FRACUNIT / 2, 2 * FRACUNIT, 4 * FRACUNIT};
  static constexpr fixed_t steps[4] = {4 * FRACUNIT, 8 * FRACUNIT, 16 * FRACUNIT, 24 * FRACUNIT};
  const int32_t dir = (v >> 8) & 1 ? 1 : -1;
  const bool igntxt = ((v >> 9) & 1) != 0;
  const fixed_t speed = rates[(v >> 3) & 3];
  const fixed_t stairsize = steps[(v >> 6) & 3];
  bool any = false;
  sectorwalk_t walk{line, Manual(v)};
  for (int32_t s = walk.Next(); s >= 0; s = walk.Next()) {
    sector_t* sec = &sectors[s];
    // A step that has arrived has no mover any more but stays locked until its whole chain is
    // done, so the lock is tested beside the busy floor.
    if (P_SectorPartBusy(0, sec) || sec->stairlock != 0) {
      if (walk.manual) return false;
      continue;
    }
    any = true;
    floormover_t* floor = P_NewFloorMover(sec);
    floor->direction = dir;
    floor->kind = FK_GENBUILDSTAIR;
    floor->crush = 0;
    floor->speed = speed;
    // With steps of 8 going down from 64, the chain aims at 56, 48, 40 and so on.
    fixed_t height = sec->floorheight + dir * stairsize;
    floor->floordestheight = height;
    const int16_t texture = sec->floorpic;
    // Begins a chain of one: moving, with no step before or after it. Links left from an earlier
    // chain must go, since the release of the locks follows them.
    sec->stairlock = -2;
    sec->nextsec = -1;
    sec->prevsec = -1;
    P_WalkStairChain(sec, [&](sector_t* step, line_t* l) -> sector_t* {
      sector_t* tsec = l->backsector;
      if (tsec == nullptr || l->frontsector != step) return nullptr;
      if (!igntxt && tsec->floorpic != texture) return nullptr;
      // During playback of an old demo the height also grows for a matching neighbour that turns
      // out to be busy; otherwise it grows only for a step that is started. With steps of 8 up
      // from 0 and one busy neighbour, the next step goes to 24 in the demo case and to 16
      // otherwise.
      if (OldDemoPlayback()) height += dir * stairsize;
      if (P_SectorPartBusy(0, tsec) || tsec->stairlock != 0) return nullptr;
      if (!OldDemoPlayback()) height += dir * stairsize;
      // The links run both ways because the steps can arrive in any order, and each must find the
      // rest of the chain from where it stands.
      step->nextsec = tsec->index;
      tsec->prevsec = step->index;
      tsec->nextsec = -1;
      tsec->stairlock = -2;
      floormover_t* next = P_NewFloorMover(tsec);
      next->direction = dir;
      next->kind = FK_GENBUILDSTAIR;
      next->crush = 0;
      next->speed = speed;
      next->floordestheight = height;
      return tsec;
    });
    if (walk.manual) return true;
  }
  // Flips bit 8, the direction read at the top, so the next use of a tagged line builds the other
  // way. A manual line that started its stair has already returned.
  if (any) line->special = static_cast<int16_t>(v ^ 0x100);
  return any;
}

}  // namespace quarn
