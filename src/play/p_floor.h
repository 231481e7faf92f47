#pragma once
// The plane mover through which every floor and ceiling height changes
// during play, the floor mover with its kinds, stairs, the donut, the
// elevator and the floor flat change by a model sector.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

using planeresult_t = int8_t;
constexpr planeresult_t pr_moved = 0;
constexpr planeresult_t pr_crushed = 1;
constexpr planeresult_t pr_reached = 2;

// One step of the floor (part 0) or ceiling (part 1) toward the
// destination; direction 1 up, -1 down.
planeresult_t P_MoveSectorPlane(sector_t* sector, fixed_t rate, fixed_t destination, bool crush, int32_t part,
                                int32_t direction);

// Floor mover kinds.
constexpr uint8_t FK_LOWERFLOOR = 0;
constexpr uint8_t FK_LOWERFLOORTOLOWEST = 1;
constexpr uint8_t FK_TURBOLOWER = 2;
constexpr uint8_t FK_RAISEFLOOR = 3;
constexpr uint8_t FK_RAISEFLOORTONEAREST = 4;
constexpr uint8_t FK_LOWERFLOORTONEAREST = 5;
constexpr uint8_t FK_RAISETOTEXTURE = 8;
constexpr uint8_t FK_LOWERANDCHANGE = 9;
constexpr uint8_t FK_RAISEFLOOR24 = 10;
constexpr uint8_t FK_RAISEFLOOR24ANDCHANGE = 12;
constexpr uint8_t FK_RAISEFLOORCRUSH = 13;
constexpr uint8_t FK_RAISEFLOORTURBO = 14;
constexpr uint8_t FK_DONUTRAISE = 15;
constexpr uint8_t FK_RAISEFLOOR512 = 16;
constexpr uint8_t FK_GENFLOOR = 17;
constexpr uint8_t FK_GENFLOORCHG = 18;
constexpr uint8_t FK_GENFLOORCHG0 = 19;
constexpr uint8_t FK_GENFLOORCHGT = 20;
constexpr uint8_t FK_BUILDSTAIR = 21;
constexpr uint8_t FK_GENBUILDSTAIR = 22;

// Savegame class 2; 40 bytes in the 32-bit layout (thinker header 12,
// pointers 4).
struct floormover_t {
  thinker_t thinker;
  uint8_t kind;
  uint8_t crush;
  uint8_t pad[2];
  sector_t* sector;
  int32_t direction;
  int32_t newspecial;
  int16_t oldspecial;
  int16_t texture;
  fixed_t floordestheight;
  fixed_t speed;
};
static_assert(sizeof(void*) != 4 || sizeof(floormover_t) == 40);

// Not stored in savegames.
struct elevator_t {
  thinker_t thinker;
  uint8_t kind;
  sector_t* sector;
  int32_t direction;
  fixed_t floordestheight;
  fixed_t ceilingdestheight;
  fixed_t speed;
};

void P_FloorMoverThink(thinker_t* thinker);
void P_ElevatorThink(thinker_t* thinker);

bool P_StartFloorMover(line_t* line, int32_t kind);
// Kind 0 steps of 8 at 0.25 a tic, kind 1 steps of 16 at 4.0.
bool P_BuildStairs(line_t* line, int32_t kind);
bool P_StartDonut(line_t* line);
// 0 up to the next higher floor, 1 down to the next lower, 2 to the floor
// of the line's front sector.
bool P_StartElevator(line_t* line, int32_t kind);
// 0 the line's front sector is the model, 1 a neighbour at the floor.
bool P_ChangeFloorByModel(line_t* line, int32_t kind);

// A floor mover linked to the sector (zeroed, function set).
floormover_t* P_NewFloorMover(sector_t* sector);

// Walks a stair chain on from its first step: step(sector, line) is asked
// about each line of the current step in order and gives the next step
// (its mover started) or nullptr; the first it gives becomes the current
// step. Ends where no line gives one, or after numsectors steps.
template <typename Step>
void P_WalkStairChain(sector_t* sec, Step step) {
  bool ok;
  int32_t guard = 0;
  do {
    ok = false;
    for (int32_t i = 0; i < sec->linecount; i++) {
      sector_t* next = step(sec, sec->lines[i]);
      if (next == nullptr) continue;
      sec = next;
      ok = true;
      break;
    }
  } while (ok && ++guard <= numsectors);
}

}  // namespace quarn
