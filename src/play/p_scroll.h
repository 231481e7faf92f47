#pragma once
// Scrollers: moving wall and flat textures and conveyors that carry things.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

constexpr uint8_t SC_SIDE = 0;
constexpr uint8_t SC_FLOOR = 1;
constexpr uint8_t SC_CEILING = 2;
constexpr uint8_t SC_CARRY = 3;

// Savegame class 7; 48 bytes in the 32-bit layout.
struct scroller_t {
  thinker_t thinker;
  fixed_t dx;
  fixed_t dy;
  int32_t affectee;
  int32_t control;
  fixed_t last_height;
  fixed_t vdx;
  fixed_t vdy;
  int32_t accel;
  uint8_t type;
  uint8_t pad[3];
};
static_assert(sizeof(void*) != 4 || sizeof(scroller_t) == 48);

void P_ScrollerThink(thinker_t* thinker);
void P_SpawnScrollers();
void P_AddScroller(uint8_t type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee, int32_t accel);
void P_AddWallScroller(fixed_t dx, fixed_t dy, const line_t* line, int32_t control, int32_t accel);

}  // namespace quarn
