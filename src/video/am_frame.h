#pragma once
// The automap's frame: its mode, the window onto the map, the scales and the
// turn from automap units to frame pixels. The automap (screens) moves the
// window; the renderer's textured floors read it. Positions are automap
// units, map coordinates divided by 16.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct player_t;

// 0 off, 1 full screen, 2 drawn over the view.
extern int32_t AM_Mode;
// The map-reveal cheat level: 0, 1 (every line) or 2 (lines and race path).
extern int32_t am_cheating;

extern int32_t am_framewidth;
extern int32_t am_frameheight;
extern int32_t am_windowx, am_windowy;    // left, bottom
extern int32_t am_windoww, am_windowh;
extern fixed_t am_scalemtof;              // map-to-screen, 16.16
extern fixed_t am_scaleftom;
// The followed player, whose position and angle turn the map.
extern player_t* am_player;

// A distance in automap units in frame pixels. The scale is frame pixels per
// automap unit in 16.16 with the frame size shifted up by 16 as well;
// automap units are large enough that the products need 64 bits.
int64_t AM_MTOF64(int64_t x);
// Frame pixels of an automap position, in 64 bits: far ends of a line may
// lie well outside the frame.
int64_t AM_FrameX64(int32_t x);
int64_t AM_FrameY64(int32_t y);
int32_t AM_FrameX(int32_t x);
int32_t AM_FrameY(int32_t y);
// The turn with the map about the followed player when allowautomaprotate is on.
void AM_RotatePoint(int32_t& x, int32_t& y);

}  // namespace quarn
