/*
 * Opens and closes doors by moving the ceiling of their sector. Tagged lines, direct use and timed
 * sectors create a door through P_NewDoor, and P_DoorThink then runs it as a state machine on
 * direction: 1 rises to topheight, -1 sinks to the floor, 0 waits at either end and 2 is the first
 * wait of a timed door. The kind decides at each arrival whether the door waits, turns or leaves.
 * Doors share ceilingdata with the ceiling movers, so a sector links to one mover of either sort
 * at a time.
 */
#include "play/p_doors.h"

#include "base/m_defs.h"
#include "play/d_player.h"
#include "play/p_floor.h"
#include "play/p_lights.h"
#include "play/p_mobj.h"
#include "play/p_spec.h"

namespace quarn {

// Replaces whatever ceilingdata held. The caller still has to set kind, direction, speed and the
// heights or counts its kind needs.
doormover_t* P_NewDoor(sector_t* sector) {
  auto* door = static_cast<doormover_t*>(P_NewSpecialThinker(sizeof(doormover_t), P_DoorThink));
  sector->ceilingdata = door;
  door->sector = sector;
  return door;
}

namespace {

// The lights of the sectors the door's line tags follow the door: dark when
// it closed, bright when it opened.
void TagLights(const doormover_t* door, bool opened) {
  if (compatibilitymode) return;
  line_t* line = door->line;
  // A door without a line, such as one made by P_StartDoor, changes no lights.
  if (line == nullptr || line->tag == 0) return;
  // Read as unsigned so that a special with the top bit set compares as a large number instead of
  // a negative one.
  const int32_t sp = static_cast<uint16_t>(line->special);
  const bool manual = (sp > 0x3800 && (sp & 6) == 6) || sp == 1 || (sp >= 26 && sp <= 28) ||
                      (sp >= 31 && sp <= 34) || sp == 117 || sp == 118;
  if (!manual) return;
  if (opened) P_SetTaggedLights(line, 0);
  else P_DimTaggedLights(line);
}

// Frees the sector for another mover and marks the thinker. P_DoorThink still hands the door to
// TagLights afterwards, so the record must outlive this call.
void Leave(doormover_t* door) {
  door->sector->ceilingdata = nullptr;
  P_MarkThinkerRemoved(&door->thinker);
}

// Either the card or the skull of a colour will do.
bool HasKey(const player_t* p, int32_t card, int32_t skull) { return p->cards[card] != 0 || p->cards[skull] != 0; }

}  // namespace

void P_DoorThink(thinker_t* thinker) {
  auto* door = reinterpret_cast<doormover_t*>(thinker);
  sector_t* sec = door->sector;
  switch (door->direction) {
    case 0:
      // Counts down before testing, so a count of 150 ends on the 150th call. The door does not
      // move until then.
      if (--door->topcountdown != 0) break;
      switch (door->kind) {
        case DK_NORMAL:
        case DK_GENRAISE:
          door->direction = -1;
          P_SectorSound(sec, SFX_DORCLS);
          break;
        case DK_CLOSE30THENOPEN:
        case DK_GENCDO:
          door->direction = 1;
          P_SectorSound(sec, SFX_DOROPN);
          break;
        case DK_BLAZERAISE:
        case DK_GENBLAZERAISE:
          door->direction = -1;
          P_SectorSound(sec, SFX_BDCLS);
          break;
        case DK_GENBLAZECDO:
          door->direction = 1;
          P_SectorSound(sec, SFX_BDOPN);
          break;
        default:
          break;
      }
      break;
    case 2:
      if (--door->topcountdown != 0) break;
      if (door->kind == DK_RAISEIN5MINS) {
        door->direction = 1;
        // From here on it is an ordinary door: it opens, waits for topwait and closes again.
        door->kind = DK_NORMAL;
        P_SectorSound(sec, SFX_DOROPN);
      }
      break;
    case -1: {
      // The target is the floor height at this very call, so a door closing over a moving floor
      // still meets it.
      const planeresult_t res = P_MoveSectorPlane(sec, door->speed, sec->floorheight, false, 1, -1);
      if (res == pr_reached) {
        switch (door->kind) {
          case DK_NORMAL:
          case DK_CLOSE:
          case DK_GENRAISE:
          case DK_GENCLOSE:
            Leave(door);
            break;
          case DK_BLAZERAISE:
          case DK_BLAZECLOSE:
          case DK_GENBLAZERAISE:
          case DK_GENBLAZECLOSE:
            Leave(door);
            if (compatibilitymode) P_SectorSound(sec, SFX_BDCLS);
            break;
          case DK_CLOSE30THENOPEN:
            // Closed is only the middle of the cycle for these kinds: they wait at the floor, and
            // the case for direction 0 sends them up again.
            door->direction = 0;
            door->topcountdown = 1050;
            break;
          case DK_GENCDO:
          case DK_GENBLAZECDO:
            door->direction = 0;
            door->topcountdown = door->topwait;
            break;
          default:
            break;
        }
        TagLights(door, false);
      } else if (res == pr_crushed) {
        switch (door->kind) {
          // A door that only closes keeps direction -1 and tries again at the next call. The
          // others go back up, and at the top their kind decides whether they wait or leave.
          case DK_CLOSE:
          case DK_BLAZECLOSE:
          case DK_GENCLOSE:
          case DK_GENBLAZECLOSE:
            break;
          default:
            door->direction = 1;
            P_SectorSound(sec, SFX_DOROPN);
            break;
        }
      }
      break;
    }
    case 1: {
      const planeresult_t res = P_MoveSectorPlane(sec, door->speed, door->topheight, false, 1, 1);
      if (res != pr_reached) break;
      // Kinds that raise wait here before they close. For the others the top is the end, which
      // includes the close-then-open kinds on their second leg.
      switch (door->kind) {
        case DK_NORMAL:
        case DK_BLAZERAISE:
        case DK_GENRAISE:
        case DK_GENBLAZERAISE:
          door->direction = 0;
          door->topcountdown = door->topwait;
          break;
        case DK_CLOSE30THENOPEN:
        case DK_OPEN:
        case DK_BLAZEOPEN:
        case DK_GENOPEN:
        case DK_GENBLAZEOPEN:
        case DK_GENCDO:
        case DK_GENBLAZECDO:
          Leave(door);
          break;
        default:
          break;
      }
      TagLights(door, true);
      break;
    }
    default:
      break;
  }
}

bool P_StartDoor(line_t* line, int32_t kind) {
  bool any = false;
  for (int32_t s = P_NextTaggedSector(line, -1); s >= 0; s = P_NextTaggedSector(line, s)) {
    sector_t* sec = &sectors[s];
    // P_NewDoor would replace the running mover's link, so busy sectors are passed over and do not
    // count as a success.
    if (P_SectorPartBusy(1, sec)) continue;
    any = true;
    doormover_t* door = P_NewDoor(sec);
    door->kind = static_cast<uint8_t>(kind);
    door->topwait = VDOORWAIT;
    door->speed = VDOORSPEED;
    door->line = nullptr;
    switch (kind) {
      case DK_NORMAL:
      case DK_OPEN:
      case DK_BLAZERAISE:
      case DK_BLAZEOPEN:
        door->direction = 1;
        // The open door stops 4 units below the lowest ceiling around it: with neighbours at 128
        // and 160 it rises to 124.
        door->topheight = P_LowestNeighbourCeiling(sec) - 4 * FRACUNIT;
        if (kind == DK_BLAZERAISE || kind == DK_BLAZEOPEN) {
          door->speed = 4 * VDOORSPEED;
          // A door already at its top makes no opening sound.
          if (door->topheight != sec->ceilingheight) P_SectorSound(sec, SFX_BDOPN);
        } else if (door->topheight != sec->ceilingheight) {
          P_SectorSound(sec, SFX_DOROPN);
        }
        break;
      case DK_CLOSE30THENOPEN:
        // Opens again to the height it has now, not to one taken from its neighbours.
        door->topheight = sec->ceilingheight;
        door->direction = -1;
        P_SectorSound(sec, SFX_DORCLS);
        break;
      case DK_CLOSE:
        // This kind does not rise by itself, but P_ManualDoor can turn it around, and it then
        // needs a height to rise to.
        door->topheight = P_LowestNeighbourCeiling(sec) - 4 * FRACUNIT;
        door->direction = -1;
        P_SectorSound(sec, SFX_DORCLS);
        break;
      case DK_BLAZECLOSE:
        door->topheight = P_LowestNeighbourCeiling(sec) - 4 * FRACUNIT;
        door->direction = -1;
        door->speed = 4 * VDOORSPEED;
        P_SectorSound(sec, SFX_BDCLS);
        break;
      default:
        break;
    }
  }
  return any;
}

// Works for players alone. A line special without a key case starts the door with no check, and a
// refusal leaves a message and starts nothing.
bool P_LockedDoor(line_t* line, int32_t kind, mobj_t* thing) {
  player_t* p = thing != nullptr ? thing->player : nullptr;
  if (p == nullptr) return false;
  switch (line->special) {
    case 99:
    case 133:
      if (!HasKey(p, it_bluecard, it_blueskull)) {
        p->message = "You need a blue key to activate this object";
        P_SectorSound(nullptr, SFX_OOF);
        return false;
      }
      break;
    case 134:
    case 135:
      if (!HasKey(p, it_redcard, it_redskull)) {
        p->message = "You need a red key to activate this object";
        P_SectorSound(nullptr, SFX_OOF);
        return false;
      }
      break;
    case 136:
    case 137:
      if (!HasKey(p, it_yellowcard, it_yellowskull)) {
        p->message = "You need a yellow key to activate this object";
        P_SectorSound(nullptr, SFX_OOF);
        return false;
      }
      break;
    default:
      break;
  }
  return P_StartDoor(line, kind);
}

void P_ManualDoor(line_t* line, mobj_t* thing) {
  player_t* p = thing != nullptr ? thing->player : nullptr;
  const int32_t sp = line->special;
  const char* missing = nullptr;
  switch (sp) {
    case 26:
    case 32:
      // Monsters leave keyed doors alone without a message. This return also ensures that p is set
      // when the message is stored below.
      if (p == nullptr) return;
      if (!HasKey(p, it_bluecard, it_blueskull)) missing = "You need a blue key to open this door";
      break;
    case 27:
    case 34:
      if (p == nullptr) return;
      if (!HasKey(p, it_yellowcard, it_yellowskull)) missing = "You need a yellow key to open this door";
      break;
    case 28:
    case 33:
      if (p == nullptr) return;
      if (!HasKey(p, it_redcard, it_redskull)) missing = "You need a red key to open this door";
      break;
    default:
      break;
  }
  if (missing != nullptr) {
    p->message = missing;
    P_SectorSound(nullptr, SFX_OOF);
    return;
  }
  // The door is the sector behind the line, so a line without a valid second side opens nothing.
  if (line->sidenum[1] < 0 || line->sidenum[1] >= numsides) return;
  sector_t* sec = sides[line->sidenum[1]].sector;
  if (sec == nullptr) return;

  const bool once = (sp >= 31 && sp <= 34) || sp == 118;
  if (P_SectorPartBusy(1, sec) && !once) {
    // Only a door is turned around; another kind of ceiling mover, or a
    // sector busy with something else, is left alone.
    auto* door = static_cast<doormover_t*>(sec->ceilingdata);
    if (door == nullptr || door->thinker.function != P_DoorThink) return;
    // Anyone can send a closing door back up, but just a player can make an open, opening or
    // waiting one close.
    if (door->direction == -1) door->direction = 1;
    else if (p != nullptr) door->direction = -1;
    return;
  }
  P_SectorSound(sec, sp == 117 || sp == 118 ? SFX_BDOPN : SFX_DOROPN);
  doormover_t* door = P_NewDoor(sec);
  door->direction = 1;
  door->speed = VDOORSPEED;
  door->topwait = VDOORWAIT;
  door->line = nullptr;
  switch (sp) {
    case 31:
    case 32:
    case 33:
    case 34:
      door->kind = DK_OPEN;
      // Clearing the special makes the line work once.
      line->special = 0;
      break;
    case 117:
      door->kind = DK_BLAZERAISE;
      door->speed = 4 * VDOORSPEED;
      break;
    case 118:
      door->kind = DK_BLAZEOPEN;
      door->speed = 4 * VDOORSPEED;
      line->special = 0;
      break;
    default:
      door->kind = DK_NORMAL;
      break;
  }
  door->topheight = P_LowestNeighbourCeiling(sec) - 4 * FRACUNIT;
}

void P_SpawnDoorCloseIn30(sector_t* sector) {
  doormover_t* door = P_NewDoor(sector);
  sector->special = 0;
  // Starts in the waiting state with the door open. After 1050 calls the normal kind closes it,
  // and it leaves when it reaches the floor.
  door->direction = 0;
  door->kind = DK_NORMAL;
  door->speed = VDOORSPEED;
  door->topcountdown = 1050;
  door->line = nullptr;
}

void P_SpawnDoorRaiseIn5Mins(sector_t* sector) {
  doormover_t* door = P_NewDoor(sector);
  sector->special = 0;
  // Direction 2 holds the door until topcountdown runs out. P_DoorThink then turns it into a
  // normal door, which is why topheight and topwait are filled in already.
  door->direction = 2;
  door->kind = DK_RAISEIN5MINS;
  door->speed = VDOORSPEED;
  door->topheight = P_LowestNeighbourCeiling(sector) - 4 * FRACUNIT;
  door->topwait = VDOORWAIT;
  door->topcountdown = 10500;
  door->line = nullptr;
}

}  // namespace quarn
