/*
 * Moves sector floors as lifts and keeps the running ones in a fixed table. P_StartPlatform makes
 * a thinker for each tagged sector that is not busy, links it to the sector through floordata and
 * enters it in activeplats; P_PlatformThink then steps it through up, down and waiting. Stopping
 * and restarting work by tag over the table, so a platform missing from it could not be resumed.
 * P_RemoveActivePlat undoes all three links: the table slot, floordata and the thinker.
 */
#include "play/p_plats.h"

#include <algorithm>

#include "base/i_system.h"
#include "base/m_rnd.h"
#include "play/g_game.h"
#include "play/p_floor.h"
#include "play/p_spec.h"

namespace quarn {

platform_t* activeplats[MAXPLATS];

void P_ClearActivePlats() {
  for (platform_t*& p : activeplats) p = nullptr;
}

namespace {

// Reached the top or the bottom: a toggle rests, the others wait.
void Arrived(platform_t* plat) {
  // A toggle keeps its thinker function here, and P_PlatformThink does nothing in PS_INSTASIS;
  // oldstatus keeps the direction it came from.
  if (plat->kind == PK_TOGGLEUPDN) {
    plat->oldstatus = plat->status;
    plat->status = PS_INSTASIS;
  } else {
    plat->count = plat->wait;
    plat->status = PS_WAITING;
    P_SectorSound(plat->sector, SFX_PSTOP);
  }
}

}  // namespace

void P_PlatformThink(thinker_t* thinker) {
  auto* plat = reinterpret_cast<platform_t*>(thinker);
  sector_t* sec = plat->sector;
  switch (plat->status) {
    case PS_UP: {
      const planeresult_t res = P_MoveSectorPlane(sec, plat->speed, plat->high, plat->crush != 0, 0, 1);
      if ((plat->kind == PK_RAISEANDCHANGE || plat->kind == PK_RAISETONEARESTANDCHANGE) && (leveltime & 7) == 0)
        P_SectorSound(sec, SFX_STNMOV);
      // Something is in the way and the platform may not crush, so it turns back down at once
      // without waiting.
      if (res == pr_crushed && plat->crush == 0) {
        plat->count = plat->wait;
        plat->status = PS_DOWN;
        P_SectorSound(sec, SFX_PSTART);
      } else if (res == pr_reached) {
        Arrived(plat);
        // The range covers kinds 1 to 5, which end at the top; perpetual lifts and toggles stay in
        // the table. The order of the PK_ constants matters here.
        if (plat->kind >= PK_DOWNWAITUPSTAY && plat->kind <= PK_GENLIFT) P_RemoveActivePlat(plat);
      }
      break;
    }
    case PS_DOWN: {
      const planeresult_t res = P_MoveSectorPlane(sec, plat->speed, plat->low, false, 0, -1);
      if (res == pr_reached) {
        Arrived(plat);
        if (G_GameVersion() >= 116 &&
            (plat->kind == PK_RAISEANDCHANGE || plat->kind == PK_RAISETONEARESTANDCHANGE))
          P_RemoveActivePlat(plat);
      }
      break;
    }
    case PS_WAITING:
      if (--plat->count == 0) {
        // At the low height the next move is up, from any other height down.
        plat->status = sec->floorheight == plat->low ? PS_UP : PS_DOWN;
        P_SectorSound(sec, SFX_PSTART);
      }
      break;
    default:
      break;
  }
}

void P_AddActivePlat(platform_t* plat) {
  for (platform_t*& p : activeplats) {
    if (p == nullptr) {
      p = plat;
      return;
    }
  }
  I_Error("P_AddActivePlat(): no more plats!");
}

void P_RemoveActivePlat(platform_t* plat) {
  for (platform_t*& p : activeplats) {
    if (p == plat) {
      p = nullptr;
      plat->sector->floordata = nullptr;
      P_MarkThinkerRemoved(&plat->thinker);
      return;
    }
  }
  I_Error("P_RemoveActivePlat(): can't find plat!");
}

void P_ActivateInStasisPlatforms(int32_t tag) {
  for (platform_t* p : activeplats) {
    if (p == nullptr || p->tag != tag || p->status != PS_INSTASIS) continue;
    // A toggle goes the other way from its last move, any other kind goes on as it was.
    if (p->kind == PK_TOGGLEUPDN) p->status = p->oldstatus == PS_UP ? PS_DOWN : PS_UP;
    else p->status = p->oldstatus;
    p->thinker.function = P_PlatformThink;
  }
}

bool P_StopPlatforms(line_t* line) {
  bool any = false;
  for (platform_t* p : activeplats) {
    if (p == nullptr || p->tag != line->tag || p->status == PS_INSTASIS) continue;
    p->oldstatus = p->status;
    p->status = PS_INSTASIS;
    // Without a function the thinker rests until P_ActivateInStasisPlatforms puts it back.
    p->thinker.function = nullptr;
    any = true;
  }
  return any;
}

bool P_StartPlatform(line_t* line, int32_t kind, int32_t amount) {
  bool any = false;
  if (kind == PK_PERPETUALRAISE || kind == PK_TOGGLEUPDN) {
    P_ActivateInStasisPlatforms(line->tag);
    // A toggle reports success even when no sector has the tag.
    if (kind == PK_TOGGLEUPDN) any = true;
  }
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* sec = &sectors[s];
    if (P_SectorPartBusy(0, sec)) continue;
    any = true;
    auto* plat = static_cast<platform_t*>(P_NewSpecialThinker(sizeof(platform_t), P_PlatformThink));
    sec->floordata = plat;
    plat->sector = sec;
    plat->kind = static_cast<uint8_t>(kind);
    plat->crush = 0;
    plat->tag = line->tag;
    // Default for kinds that set no low of their own, such as the raise-and-change ones, which
    // return here if blocked.
    plat->low = sec->floorheight;
    const sector_t* front = line->sidenum[0] >= 0 && line->sidenum[0] < numsides ? sides[line->sidenum[0]].sector
                                                                                   : line->frontsector;
    switch (kind) {
      case PK_PERPETUALRAISE:
        plat->speed = FRACUNIT;
        // The sector's own floor bounds the result, so low never lies above the start and high
        // never below it.
        plat->low = std::min(P_LowestNeighbourFloor(sec), sec->floorheight);
        plat->high = std::max(P_HighestNeighbourFloor(sec), sec->floorheight);
        plat->wait = 105;
        // 0 is PS_UP and 1 is PS_DOWN, so the draw picks the first direction.
        plat->status = static_cast<uint8_t>(P_Random() & 1);
        P_SectorSound(sec, SFX_PSTART);
        break;
      case PK_DOWNWAITUPSTAY:
      case PK_BLAZEDWUS:
        plat->speed = kind == PK_BLAZEDWUS ? 8 * FRACUNIT : 4 * FRACUNIT;
        plat->low = std::min(P_LowestNeighbourFloor(sec), sec->floorheight);
        plat->high = sec->floorheight;
        plat->wait = 105;
        plat->status = PS_DOWN;
        P_SectorSound(sec, SFX_PSTART);
        break;
      case PK_RAISEANDCHANGE:
        plat->speed = FRACUNIT / 2;
        if (front != nullptr) sec->floorpic = front->floorpic;
        plat->high = sec->floorheight + amount * FRACUNIT;
        plat->wait = 0;
        plat->status = PS_UP;
        P_SectorSound(sec, SFX_STNMOV);
        break;
      case PK_RAISETONEARESTANDCHANGE:
        plat->speed = FRACUNIT / 2;
        if (front != nullptr) sec->floorpic = front->floorpic;
        plat->high = P_FindNextHighestFloor(sec, sec->floorheight);
        plat->wait = 0;
        plat->status = PS_UP;
        sec->special = 0;
        sec->oldspecial = 0;
        P_SectorSound(sec, SFX_STNMOV);
        break;
      case PK_TOGGLEUPDN:
        plat->speed = FRACUNIT;
        plat->wait = 105;
        plat->crush = 1;
        // Low is the ceiling height and high the present floor, so low normally lies above high
        // for this kind.
        plat->low = sec->ceilingheight;
        plat->high = sec->floorheight;
        plat->status = PS_DOWN;
        break;
      default:
        plat->speed = FRACUNIT;
        plat->high = sec->floorheight;
        plat->status = PS_WAITING;
        // PS_WAITING counts down count and not wait, so both are set for the first pause.
        plat->wait = plat->count = 105;
        break;
    }
    P_AddActivePlat(plat);
  }
  return any;
}

}  // namespace quarn
