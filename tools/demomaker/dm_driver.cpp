#include "dm_driver.h"

#include <algorithm>
#include <cstdint>

#include "base/m_fixed.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "racing/quarn_path.h"
#include "play/p_services.h"

namespace quarn {

namespace {

// Closer than this to the point ahead, the car already aims at the next
// one, which rounds the bends instead of running wide at each point.
constexpr int64_t LOOKAHEAD = 192;

int64_t Distance(const mobj_t* a, const mobj_t* b) {
  const int64_t dx = (static_cast<int64_t>(b->x) - a->x) >> FRACBITS;
  const int64_t dy = (static_cast<int64_t>(b->y) - a->y) >> FRACBITS;
  return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

}  // namespace

void DM_DriveCar(const mobj_t* car, ticcmd_t& cmd) {
  cmd.forwardmove = 50;
  if (car == nullptr || numracepath <= 0 || car->pathnode < 0 || car->pathnode >= numracepath)
    return;
  const racepath_t* point = &racepath[car->pathnode];
  if (point->node == nullptr) return;
  if (Distance(car, point->node) < LOOKAHEAD && point->next >= 0 && point->next < numracepath &&
      racepath[point->next].node != nullptr)
    point = &racepath[point->next];
  const angle_t want = P_Renderer.R_PointToAngle2(car->x, car->y, point->node->x, point->node->y);
  const int32_t off = static_cast<int32_t>(want - car->angle);
  cmd.angleturn = static_cast<int16_t>(std::clamp(off / 65536, -1200, 1200));
  const int64_t pace = static_cast<int64_t>(point->pace) * PACEUNIT;
  if (car->velocity > pace + 20 * PACEUNIT) cmd.forwardmove = -50;
  else if (car->velocity >= pace) cmd.forwardmove = 0;
}

}  // namespace quarn
