#pragma once
// The demo maker's driver: the tic command of the console player's car from
// the game's own state only (its place, heading and speed, and the race
// path), so that the same track always gives the same commands.
#include "base/d_ticcmd.h"

namespace quarn {

struct mobj_t;

// Throttle toward the pace of the point ahead (brake well above it), and
// steer toward that point, or the one after it once the car is close.
void DM_DriveCar(const mobj_t* car, ticcmd_t& cmd);

}  // namespace quarn
