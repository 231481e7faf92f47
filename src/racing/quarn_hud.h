#pragma once
// The race HUD over the 3D view: gauges with smooth needles, gear, lap
// counter, position, lap times and the final-lap and end-of-race signs of
// the console player. It is built from 8-bit pictures on screen 4 (320 x 200)
// on frames after new tics and copied onto the 2D layer on every frame.
#include <cstdint>
#include <string>

#include "video/v_video.h"

namespace quarn {

struct mobj_t;

// The HUD switch (console command draw_quarn_hud, draw_player_hud).
extern bool drawquarnhud;


// The needle buffer: 1280 x 800 cells (screen 4 at 4 x 4), three int32
// colour channels each; zero between frames.
constexpr int32_t NEEDLEWIDTH = 1280;
constexpr int32_t NEEDLEHEIGHT = 800;
constexpr int32_t NEEDLEBUFFERSIZE = NEEDLEWIDTH * NEEDLEHEIGHT * 3 * 4;
extern int32_t* needlebuffer;

// Start-up: the console commands, the pictures (a missing one is fatal) and
// the needle buffer.
void QB_InitQuarnHud();
void QB_ShutDownQuarnHud();
// The console command: with an argument the switch takes its boolean
// reading; then prints "draw_quarn_hud=TRUE" or "=FALSE".
void QB_HudCmd(const std::string& param1, const std::string& param2);
// The console player's HUD, every frame in a level after the 3D view.
void QB_DrawQuarnHud();
// Rebuilds screen 4 for the car (cleared first).
void QB_BuildQuarnHud(const mobj_t* car);

// A needle of angle degrees (0 down, 90 left, 180 up) turning about the
// pivot on screen 4, in the colour 0x00RRGGBB, reduced to the nearest of
// palette indexes first..last; the buffer is left zero.
void QB_DrawNeedle(int32_t pivotx, int32_t pivoty, uint32_t colour, int32_t degrees, int32_t first, int32_t last);
// The needle angles: revolutions and velocity clamped to 3..270 degrees.
int32_t QB_RevolutionAngle(int32_t rpm);
int32_t QB_VelocityAngle(int32_t velocity, int32_t maxvelocity);

}  // namespace quarn
