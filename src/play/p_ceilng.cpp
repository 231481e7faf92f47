/*
 * Moves sector ceilings up and down as thinkers. P_StartCeilingMover gives each tagged sector that
 * is not busy a mover with its limits, speed and direction and enters it in activeceilings.
 * P_CeilingThink then moves the plane until it reaches a limit, where the mover turns around, or
 * ends through P_RemoveActiveCeiling. The stop and restart functions find movers by tag in that
 * table alone, so a mover that got no slot still runs but they cannot reach it. A halted mover has
 * direction 0 and no think function, and olddirection keeps its way back.
 */
#include "play/p_ceilng.h"

#include "base/i_system.h"
#include "play/p_floor.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"

namespace quarn {

ceilingmover_t* activeceilings[MAXCEILINGS];

// Empties the table alone; the movers and the ceilingdata links of their sectors stay as they are.
void P_ClearActiveCeilings() {
  for (ceilingmover_t*& c : activeceilings) c = nullptr;
}

// Links both ways and overwrites ceilingdata without looking, so callers test for a busy sector
// first. Direction, limits, speed, kind and tag are left to the caller, as is P_AddActiveCeiling.
ceilingmover_t* P_NewCeilingMover(sector_t* sector) {
  auto* c = static_cast<ceilingmover_t*>(P_NewSpecialThinker(sizeof(ceilingmover_t), P_CeilingThink));
  sector->ceilingdata = c;
  c->sector = sector;
  return c;
}

namespace {

void SetSpecials(ceilingmover_t* c) {
  c->sector->special = static_cast<int16_t>(c->newspecial);
  c->sector->oldspecial = c->oldspecial;
}

// A changer's arrival, up or down: the sector takes its texture (and, for
// the kinds that carry one, its special), and the mover stops. False for
// the other kinds.
bool ChangedAndStopped(ceilingmover_t* c) {
  if (c->kind != CK_GENCEILINGCHG && c->kind != CK_GENCEILINGCHG0 && c->kind != CK_GENCEILINGCHGT) return false;
  if (c->kind == CK_GENCEILINGCHG0 || c->kind == CK_GENCEILINGCHGT) SetSpecials(c);
  // The specials and texture are read before the mover is removed, and a true result tells the
  // thinker to leave it alone from then on. CK_GENCEILINGCHG changes the texture but keeps the
  // special.
  c->sector->ceilingpic = c->texture;
  P_RemoveActiveCeiling(c);
  return true;
}

}  // namespace

void P_CeilingThink(thinker_t* thinker) {
  // The cast holds because thinker is the first member of ceilingmover_t.
  auto* c = reinterpret_cast<ceilingmover_t*>(thinker);
  sector_t* sec = c->sector;
  const bool silent = c->kind == CK_SILENTCRUSHANDRAISE || c->kind == CK_GENSILENTCRUSHER;
  if (c->direction == 1) {
    const planeresult_t res = P_MoveSectorPlane(sec, c->speed, c->topheight, false, 1, 1);
    // The moving sound starts on every eighth tic of the level: 0, 8, 16 and so on.
    if ((leveltime & 7) == 0 && !silent) P_SectorSound(sec, SFX_STNMOV);
    // ChangedAndStopped has side effects, and the short circuit keeps it from running before the
    // ceiling has arrived.
    if (res != pr_reached || ChangedAndStopped(c)) return;
    switch (c->kind) {
      case CK_RAISETOHIGHEST:
      case CK_GENCEILING:
        P_RemoveActiveCeiling(c);
        break;
      case CK_SILENTCRUSHANDRAISE:
        P_SectorSound(sec, SFX_PSTOP);
        c->direction = -1;
        break;
      case CK_CRUSHANDRAISE:
      case CK_FASTCRUSHANDRAISE:
      case CK_GENCRUSHER:
      case CK_GENSILENTCRUSHER:
        c->direction = -1;
        break;
      default:
        break;
    }
  } else if (c->direction == -1) {
    const planeresult_t res = P_MoveSectorPlane(sec, c->speed, c->bottomheight, c->crush != 0, 1, -1);
    if ((leveltime & 7) == 0 && !silent) P_SectorSound(sec, SFX_STNMOV);
    if (res == pr_reached) {
      if (ChangedAndStopped(c)) return;
      switch (c->kind) {
        case CK_SILENTCRUSHANDRAISE:
          P_SectorSound(sec, SFX_PSTOP);
          [[fallthrough]];
        case CK_CRUSHANDRAISE:
          // Undoes the slowing to FRACUNIT / 8 that a crushed object caused on the way down. The
          // fast kind is never slowed, so it has nothing to restore.
          c->speed = FRACUNIT;
          c->direction = 1;
          break;
        case CK_FASTCRUSHANDRAISE:
          c->direction = 1;
          break;
        case CK_GENCRUSHER:
        case CK_GENSILENTCRUSHER:
          // The same test as in the crushed branch: a crusher of 2 units drops to an eighth while
          // crushing and gets its 2 units back here, while one of 4 units keeps its speed
          // throughout.
          if (c->oldspeed < 3 * FRACUNIT) c->speed = c->oldspeed;
          c->direction = 1;
          break;
        case CK_LOWERTOFLOOR:
        case CK_LOWERTOLOWEST:
        case CK_LOWERTOMAXFLOOR:
        case CK_LOWERANDCRUSH:
        case CK_GENCEILING:
          P_RemoveActiveCeiling(c);
          break;
        default:
          break;
      }
    } else if (res == pr_crushed) {
      switch (c->kind) {
        case CK_LOWERANDCRUSH:
        case CK_CRUSHANDRAISE:
        case CK_SILENTCRUSHANDRAISE:
          c->speed = FRACUNIT / 8;
          break;
        case CK_GENCRUSHER:
        case CK_GENSILENTCRUSHER:
          if (c->oldspeed < 3 * FRACUNIT) c->speed = FRACUNIT / 8;
          break;
        default:
          break;
      }
    }
  }
}

void P_AddActiveCeiling(ceilingmover_t* ceiling) {
  for (ceilingmover_t*& c : activeceilings) {
    if (c == nullptr) {
      c = ceiling;
      return;
    }
  }
  I_WarningFmt("P_AddActiveCeiling(): Can not add ceiling, limit %d reached\r\n", MAXCEILINGS);
}

void P_RemoveActiveCeiling(ceilingmover_t* ceiling) {
  for (ceilingmover_t*& c : activeceilings)
    if (c == ceiling) c = nullptr;
  // A ceiling that got no slot ends like the others.
  if (ceiling->sector->ceilingdata == ceiling) ceiling->sector->ceilingdata = nullptr;
  P_MarkThinkerRemoved(&ceiling->thinker);
}

bool P_ActivateInStasisCeilings(line_t* line) {
  bool any = false;
  for (ceilingmover_t* c : activeceilings) {
    if (c == nullptr || c->tag != line->tag || c->direction != 0) continue;
    c->direction = c->olddirection;
    c->thinker.function = P_CeilingThink;
    any = true;
  }
  return any;
}

// The kind is not tested: an ordinary lowering ceiling with the line's tag halts too. Movers
// already halted are skipped, or their olddirection would be overwritten with 0 and they could not
// resume.
bool P_StopCrushers(line_t* line) {
  bool any = false;
  for (ceilingmover_t* c : activeceilings) {
    if (c == nullptr || c->tag != line->tag || c->direction == 0) continue;
    c->olddirection = c->direction;
    c->thinker.function = nullptr;
    c->direction = 0;
    any = true;
  }
  return any;
}

bool P_StartCeilingMover(line_t* line, int32_t kind) {
  bool any = false;
  // Halted crushers with this tag run on in their former direction, and that alone makes the
  // result true.
  if (kind == CK_CRUSHANDRAISE || kind == CK_FASTCRUSHANDRAISE || kind == CK_SILENTCRUSHANDRAISE)
    any = P_ActivateInStasisCeilings(line);
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(1, sec)) continue;
    any = true;
    ceilingmover_t* c = P_NewCeilingMover(sec);
    // Only the three crush-and-raise kinds set this. CK_LOWERANDCRUSH leaves it 0, yet is still
    // slowed when its move reports pr_crushed.
    c->crush = 0;
    switch (kind) {
      case CK_LOWERTOFLOOR:
        c->bottomheight = sec->floorheight;
        c->direction = -1;
        c->speed = FRACUNIT;
        break;
      case CK_LOWERANDCRUSH:
        c->bottomheight = sec->floorheight + 8 * FRACUNIT;
        c->direction = -1;
        c->speed = FRACUNIT;
        break;
      case CK_RAISETOHIGHEST:
        c->topheight = P_HighestNeighbourCeiling(sec);
        c->direction = 1;
        c->speed = FRACUNIT;
        break;
      case CK_LOWERTOLOWEST:
        c->bottomheight = P_LowestNeighbourCeiling(sec);
        c->direction = -1;
        c->speed = FRACUNIT;
        break;
      case CK_LOWERTOMAXFLOOR:
        c->bottomheight = P_HighestNeighbourFloor(sec);
        c->direction = -1;
        c->speed = FRACUNIT;
        break;
      case CK_FASTCRUSHANDRAISE:
      case CK_CRUSHANDRAISE:
      case CK_SILENTCRUSHANDRAISE:
        c->crush = 1;
        // The crusher cycles between its present height and 8 units above the floor: with the
        // floor at 0 and the ceiling at 128, between 8 and 128.
        c->topheight = sec->ceilingheight;
        c->bottomheight = sec->floorheight + 8 * FRACUNIT;
        c->direction = -1;
        c->speed = kind == CK_FASTCRUSHANDRAISE ? 2 * FRACUNIT : FRACUNIT;
        break;
      default:
        c->direction = 0;
        break;
    }
    c->tag = sec->tag;
    c->kind = static_cast<uint8_t>(kind);
    P_AddActiveCeiling(c);
    P_SlopeSector(sec);
  }
  return any;
}

}  // namespace quarn
