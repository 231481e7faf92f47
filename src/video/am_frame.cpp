/*
 * Turns automap positions into frame pixels, using the shared window and scale variables below.
 * The window's left and bottom edges land on the frame's left and bottom edges. AM_RotatePoint
 * works in automap units, so a point has to be turned before it is converted to pixels.
 */
#include "video/am_frame.h"

#include <algorithm>

#include "base/m_defs.h"
#include "base/tables.h"
#include "play/d_player.h"
#include "play/p_mobj.h"

namespace quarn {

int32_t AM_Mode = 0;
int32_t am_cheating = 0;

int32_t am_framewidth = 640;
int32_t am_frameheight = 400;
int32_t am_windowx = 0, am_windowy = 0;
int32_t am_windoww = 0, am_windowh = 0;
fixed_t am_scalemtof = 0;
fixed_t am_scaleftom = 0;
player_t* am_player = nullptr;

namespace {

// The frame's top left corner on the screen.
constexpr int32_t framex = 0, framey = 0;

}  // namespace

int64_t AM_MTOF64(int64_t x) { return (x * am_scalemtof) >> 32; }

int64_t AM_FrameX64(int32_t x) { return static_cast<int64_t>(framex) + AM_MTOF64(x) - AM_MTOF64(am_windowx); }
int64_t AM_FrameY64(int32_t y) {
  // Map y grows upward and frame rows downward, so y is subtracted: y equal to am_windowy lands on
  // am_frameheight, just below the last row.
  return static_cast<int64_t>(framey) + am_frameheight - AM_MTOF64(y) + AM_MTOF64(am_windowy);
}

int32_t AM_FrameX(int32_t x) { return static_cast<int32_t>(AM_FrameX64(x)); }
int32_t AM_FrameY(int32_t y) { return static_cast<int32_t>(AM_FrameY64(y)); }

void AM_RotatePoint(int32_t& x, int32_t& y) {
  if (!allowautomaprotate || am_player == nullptr || am_player->mo == nullptr) return;
  const mobj_t* mo = am_player->mo;
  const int64_t cx = mo->x / 16, cy = mo->y / 16;
  // A player facing ANG90 gives a turn of 0; other angles turn the map until the view direction
  // points up.
  const angle_t a = ANG90 - mo->angle;
  const int32_t fine = static_cast<int32_t>(a >> ANGLETOFINESHIFT);
  const int64_t c = FineCosineTable[fine], s = FineSineTable[fine];
  const int64_t dx = x - cx, dy = y - cy;
  const int64_t nx = cx + ((dx * c) >> FRACBITS) - ((dy * s) >> FRACBITS);
  const int64_t ny = cy + ((dx * s) >> FRACBITS) + ((dy * c) >> FRACBITS);
  // A far point can leave the 32-bit range once turned; the clamp keeps it from wrapping round to
  // the other side.
  x = static_cast<int32_t>(std::clamp<int64_t>(nx, INT32_MIN, INT32_MAX));
  y = static_cast<int32_t>(std::clamp<int64_t>(ny, INT32_MIN, INT32_MAX));
}

}  // namespace quarn
