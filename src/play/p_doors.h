#pragma once
// Vertical doors: tag-started, manual, keyed and the timed sector doors.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

struct mobj_t;

constexpr uint8_t DK_NORMAL = 0;
constexpr uint8_t DK_CLOSE30THENOPEN = 1;
constexpr uint8_t DK_CLOSE = 2;
constexpr uint8_t DK_OPEN = 3;
constexpr uint8_t DK_RAISEIN5MINS = 4;
constexpr uint8_t DK_BLAZERAISE = 5;
constexpr uint8_t DK_BLAZEOPEN = 6;
constexpr uint8_t DK_BLAZECLOSE = 7;
constexpr uint8_t DK_GENRAISE = 8;
constexpr uint8_t DK_GENBLAZERAISE = 9;
constexpr uint8_t DK_GENOPEN = 10;
constexpr uint8_t DK_GENBLAZEOPEN = 11;
constexpr uint8_t DK_GENCLOSE = 12;
constexpr uint8_t DK_GENBLAZECLOSE = 13;
constexpr uint8_t DK_GENCDO = 14;
constexpr uint8_t DK_GENBLAZECDO = 15;

constexpr int32_t VDOORWAIT = 150;
constexpr fixed_t VDOORSPEED = 2 * FRACUNIT;

// Savegame class 1; 44 bytes in the 32-bit layout.
struct doormover_t {
  thinker_t thinker;
  uint8_t kind;
  uint8_t pad[3];
  sector_t* sector;
  line_t* line;
  fixed_t topheight;
  fixed_t speed;
  int32_t direction;  // 1 up, -1 down, 0 waiting, 2 initial wait
  int32_t topwait;
  int32_t topcountdown;
};
static_assert(sizeof(void*) != 4 || sizeof(doormover_t) == 44);

void P_DoorThink(thinker_t* thinker);
bool P_StartDoor(line_t* line, int32_t kind);
void P_ManualDoor(line_t* line, mobj_t* thing);
bool P_LockedDoor(line_t* line, int32_t kind, mobj_t* thing);
void P_SpawnDoorCloseIn30(sector_t* sector);
void P_SpawnDoorRaiseIn5Mins(sector_t* sector);
// A door linked as the sector's ceiling mover (zeroed, function set).
doormover_t* P_NewDoor(sector_t* sector);

}  // namespace quarn
