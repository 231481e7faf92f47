#pragma once
// The computer driver: heads for the path point ahead, turns toward it at a
// rate set by the car and the skill, and brakes or accelerates toward the
// point's pace. It always uses the automatic gearbox.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;
struct carcontrol_t;

// By skill 0..4 (16.16): the divisor of the turn rate and the factor of the
// throttle.
extern const fixed_t QB_SkillTurnTable[5];
extern const fixed_t QB_SkillAccelTable[5];

// The full turn rate of the car at the game's skill, angle units.
int32_t QB_ComputerTurnRate(const mobj_t* car);
// The controls of one tic (nothing while the race has not started).
void QB_ComputerCarControl(mobj_t* car, carcontrol_t& control);
// One tic of a computer car: the driver's controls, then the physics.
void QB_CarThinker(mobj_t* car);

}  // namespace quarn
