/*
 * Moves the global view point in place, so each step builds on what the one before it left. The
 * pull-back and the earthquake are driven by counters in the player and change only viewx and
 * viewy. The chase camera searches for a spot behind the target and also replaces viewz. Each step
 * returns without touching the view when its player, counter or setting is absent.
 */
#include "opengl/r_chasecam.h"

#include <algorithm>
#include <cmath>

#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_sight.h"
#include "play/p_slopes.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

// Clearance in map units kept from floors and ceilings, also passed to the 3D floor test.
constexpr fixed_t CAMERAMARGIN = 8 * FRACUNIT;

// The settings in map units, held within what a fixed_t offset can carry
// (the settings file may hold anything).
int32_t SettingUnits(int32_t value) { return std::clamp(value, -32767, 32767); }

sector_t* SectorAt(fixed_t x, fixed_t y) {
  subsector_t* ss = R_PointInSubSector(x, y);
  return ss != nullptr ? ss->sector : nullptr;
}

}  // namespace

void R_TeleportPullBack(player_t* player) {
  if (player == nullptr || player->mo == nullptr) return;
  const fixed_t t = player->viewfx1;
  if (t <= 0) return;
  const double units = t / 65536.0;
  // The distance falls with the square of the counter: 30 gives 900 / 15 = 60 map units, 15 gives
  // 15, so the glide slows towards its end.
  const float f = static_cast<float>(units * units / 15.0);
  const fixed_t d = static_cast<fixed_t>(std::lrint(static_cast<double>(f) * 65536.0));
  // The top 16 bits of the angle select one of the 65536 table entries.
  const uint32_t index = player->mo->angle >> 16;
  viewx -= FixedMul(d, cosinetable65536[index]);
  viewy -= FixedMul(d, sinetable65536[index]);
}

void R_ChaseCamera() {
  if (!chasecamera || viewplayer == nullptr || viewplayer->mo == nullptr) return;
  if (numsubsectors <= 0 || subsectors == nullptr) return;
  mobj_t* target = viewplayer->mo;
  // Half a turn added to the view angle points behind the viewer.
  const uint32_t index = (viewangle + 0x80000000u) >> 16;
  const int32_t distance = SettingUnits(chasecamera_viewxy);
  // A fixed-point cosine times whole units is already a fixed_t; at most 65536 * 32767, it still
  // fits 32 bits.
  int32_t dx = cosinetable65536[index] * distance;
  int32_t dy = sinetable65536[index] * distance;
  const fixed_t z0 = static_cast<fixed_t>(static_cast<uint32_t>(viewz) +
                                          (static_cast<uint32_t>(SettingUnits(chasecamera_viewz)) << 16));
  fixed_t x = viewx, y = viewy, z = z0;
  for (int32_t attempt = 0; attempt < CHASECAMERATRIES; ++attempt) {
    x = viewx + dx;
    y = viewy + dy;
    const sector_t* sector = SectorAt(x, y);
    if (sector != nullptr) {
      // A low ceiling pushes the camera down from z0; otherwise a high floor may lift it.
      const fixed_t c = P_3DFloorCeilingHeight(sector, x, y, z0) + P_SkyCeilingAllowance(sector) - 1 - CAMERAMARGIN;
      if (c < z0)
        z = c;
      else
        z = std::max(z0, P_3DFloorFloorHeight(sector, x, y, z0) + CAMERAMARGIN);
    } else {
      z = z0;
    }
    if (P_SightCheckFromPoint(x, y, z, target) && !P_PointIn3DFloor(x, y, z, CAMERAMARGIN)) break;
    // Each failed try keeps 31/32 of the offset, so the last of the 65 stands at about 13 percent
    // of the distance. If that fails too, its position is still used.
    dx = static_cast<int32_t>(static_cast<int64_t>(dx) * 31 / 32);
    dy = static_cast<int32_t>(static_cast<int64_t>(dy) * 31 / 32);
  }
  viewx = x;
  viewy = y;
  if (const sector_t* sector = SectorAt(viewx, viewy)) {
    const fixed_t floor = P_3DFloorFloorHeight(sector, viewx, viewy, z);
    // The floor is corrected before the ceiling, so where both apply the ceiling has the last
    // word.
    if (floor > z) z = floor + CAMERAMARGIN;
    const fixed_t ceiling = P_3DFloorCeilingHeight(sector, viewx, viewy, z);
    if (ceiling + P_SkyCeilingAllowance(sector) < z) z = ceiling - CAMERAMARGIN;
  }
  viewz = z;
}

void R_EarthQuake(player_t* player) {
  if (player == nullptr) return;
  const fixed_t q = player->viewfx2;
  if (q == 0) return;
  // The whole part selects the random entries and the rest blends them: a counter of 2.25 takes
  // three quarters of the offset for 2 and one quarter of that for 3.
  int32_t i0 = q / 65536;
  int32_t i1 = i0 + 1;
  const int32_t frac = q % 65536;
  const int32_t r1 = M_RandomIndexed(i0);
  const int32_t r2 = M_RandomIndexed(i0);
  const int32_t r3 = M_RandomIndexed(i1);
  const int32_t r4 = M_RandomIndexed(i1);
  const double xa = viewx + (4 - r1 % 8) * 65536.0;
  const double ya = viewy + (4 - r2 % 8) * 65536.0;
  const double xb = viewx + (4 - r3 % 8) * 65536.0;
  const double yb = viewy + (4 - r4 % 8) * 65536.0;
  // The fraction moves the eye from the whole value's offset towards the
  // next one's, so an interpolated counter shakes without jumps.
  viewx = static_cast<fixed_t>(std::nearbyint(xa / 65536.0 * (65536 - frac) + xb / 65536.0 * frac));
  viewy = static_cast<fixed_t>(std::nearbyint(ya / 65536.0 * (65536 - frac) + yb / 65536.0 * frac));
}

}  // namespace quarn
