#pragma once
// A steering helper for race tests: the tic command of a player's car that
// follows the race path at its points' pace, as a human driver would give it
// with the keyboard (turn and accelerate or brake). Header-only: the
// executables that use it link the racing game.
#include <algorithm>
#include <cstdint>

#include "base/d_ticcmd.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "racing/quarn_path.h"
#include "play/p_services.h"

namespace quarn::test {

inline ticcmd_t SteerAlongPath(const mobj_t* car) {
  ticcmd_t cmd;
  if (numracepath <= 0 || car->pathnode < 0 || car->pathnode >= numracepath) return cmd;
  const racepath_t& point = racepath[car->pathnode];
  // Aim at the point after the next one once close, which rounds the bends.
  const mobj_t* target = point.node;
  const angle_t want = P_Renderer.R_PointToAngle2(car->x, car->y, target->x, target->y);
  const int32_t off = static_cast<int32_t>(want - car->angle);
  cmd.angleturn = static_cast<int16_t>(std::clamp(off / 65536, -1200, 1200));
  const int64_t pace = static_cast<int64_t>(point.pace) * PACEUNIT;
  if (car->velocity < pace)
    cmd.forwardmove = 50;
  else if (car->velocity > pace + 20 * PACEUNIT)
    cmd.forwardmove = -50;
  return cmd;
}

}  // namespace quarn::test
