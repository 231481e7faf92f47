#pragma once
// The automap: the overhead map of the level, full screen instead of the
// view (mode 1) or over it (mode 2). Positions are automap units, map
// coordinates divided by 16 (1 map unit = 4096); the window onto the map is
// kept in them and turned into frame pixels by the map-to-screen scale.
// Nothing is drawn here: lines, rectangles, pictures and the textured
// floors go to the renderer's primitive list through the hooks below.
#include <cstdint>

#include "base/d_event.h"
#include "base/m_fixed.h"
#include "screens/st_stuff.h"
#include "video/am_frame.h"

namespace quarn {

// The typed map-reveal sequence, fed by the cheat responder.
extern cheatseq_t cheat_amap;

// The two notices handed straight to the cheat responder (key-up events).
constexpr int32_t AM_MSGENTERED = 0x616D6500;
constexpr int32_t AM_MSGEXITED = 0x616D7800;

constexpr int32_t AM_NUMMARKPOINTS = 10;
struct mpoint_t {
  int32_t x;
  int32_t y;
};

// The rest of the window and scale state (the frame itself is in
// video/am_frame.h), read by the tests.
extern fixed_t am_minscale, am_maxscale;
extern int32_t am_minx, am_miny, am_maxx, am_maxy;
extern bool am_follow;
extern mpoint_t am_markpoints[AM_NUMMARKPOINTS];
extern int32_t am_markpointnum;


// Start-up: the shapes, the notices, the reveal sequence and the console
// command "allowautomapoverlay".
void AM_Init();
void AM_ShutDown();
bool AM_HandleEvent(const event_t& event);
void AM_Tick();
void AM_Draw();
void AM_Open();
void AM_Close();
// Level completion, a new game and the console player's death: the map off.
void AM_Stop();
// After a change of GL screen size: an open map opens again on the new size.
void AM_Reopen();
// The level's bounds and scales for the frame; the marks are cleared.
void AM_SetUpLevel();

// Clips the automap segment to the window and the frame; false when nothing
// of it is left. The frame points come back in fx1 .. fy2.
bool AM_ClipLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t& fx1, int32_t& fy1, int32_t& fx2,
                 int32_t& fy2);

}  // namespace quarn
