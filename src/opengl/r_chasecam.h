#pragma once
// What moves the eye away from the player's own view point, in the order
// the view set-up applies them: the teleport pull-back (the eye starts
// behind the player after a teleport and glides in), the chase camera
// (behind and above the car, pulled in until it sees the car) and the
// earthquake (a small sideways shake).
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct player_t;

// The pull-back counter: viewx, viewy moved back along the thing's angle.
void R_TeleportPullBack(player_t* player);
// The chase camera of the view player (when chasecamera is on).
void R_ChaseCamera();
// The earthquake counter: viewx, viewy shaken.
void R_EarthQuake(player_t* player);

// The tries the chase camera takes before it gives up.
constexpr int32_t CHASECAMERATRIES = 65;

}  // namespace quarn
