/*
 * Defines the ceiling mover record, its kinds and the table through which running movers are found
 * again by tag. A mover from P_NewCeilingMover must be filled in and then passed to
 * P_AddActiveCeiling; P_StartCeilingMover does all of this for tagged sectors.
 */
#pragma once
// Ceiling movers and crushers, with the table of active ceilings.
#include <cstdint>

#include "base/m_fixed.h"
#include "play/p_tick.h"
#include "play/r_defs.h"

namespace quarn {

constexpr uint8_t CK_LOWERTOFLOOR = 0;
constexpr uint8_t CK_RAISETOHIGHEST = 1;
constexpr uint8_t CK_LOWERTOLOWEST = 2;
constexpr uint8_t CK_LOWERTOMAXFLOOR = 3;
constexpr uint8_t CK_LOWERANDCRUSH = 4;
constexpr uint8_t CK_CRUSHANDRAISE = 5;
constexpr uint8_t CK_FASTCRUSHANDRAISE = 6;
constexpr uint8_t CK_SILENTCRUSHANDRAISE = 7;
constexpr uint8_t CK_GENCEILING = 8;
constexpr uint8_t CK_GENCEILINGCHG = 9;
constexpr uint8_t CK_GENCEILINGCHG0 = 10;
constexpr uint8_t CK_GENCEILINGCHGT = 11;
constexpr uint8_t CK_GENCRUSHER = 12;
constexpr uint8_t CK_GENSILENTCRUSHER = 13;

// Savegame class 0; 60 bytes in the 32-bit layout.
struct ceilingmover_t {
  // Must stay first, because P_CeilingThink casts the thinker pointer to the whole mover.
  thinker_t thinker;
  uint8_t kind;
  uint8_t pad[3];
  sector_t* sector;
  fixed_t bottomheight;
  fixed_t topheight;
  fixed_t speed;
  // The speed a generalized crusher returns to at the bottom, after crushing has slowed it.
  fixed_t oldspeed;
  uint8_t crush;
  uint8_t pad2[3];
  // 1 moves up, -1 down, and 0 marks a mover halted by P_StopCrushers.
  int32_t direction;
  int32_t newspecial;
  int16_t oldspecial;
  int16_t texture;
  int32_t tag;
  int32_t olddirection;
};
// The size is checked just where pointers have 4 bytes, since wider pointers make the record
// larger.
static_assert(sizeof(void*) != 4 || sizeof(ceilingmover_t) == 60);

constexpr int32_t MAXCEILINGS = 30;
extern ceilingmover_t* activeceilings[MAXCEILINGS];

void P_CeilingThink(thinker_t* thinker);
bool P_StartCeilingMover(line_t* line, int32_t kind);
bool P_StopCrushers(line_t* line);
bool P_ActivateInStasisCeilings(line_t* line);
void P_AddActiveCeiling(ceilingmover_t* ceiling);
void P_RemoveActiveCeiling(ceilingmover_t* ceiling);
void P_ClearActiveCeilings();
// A ceiling mover linked to the sector (zeroed, function set).
ceilingmover_t* P_NewCeilingMover(sector_t* sector);

}  // namespace quarn
