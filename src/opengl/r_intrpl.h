#pragma once
// Frame interpolation between game tics.
#include <cstdint>

namespace quarn {

// 16.16 tics: the start of the tic being run, and the fraction drawn.
extern int32_t interpolationticstart;
extern int32_t interpolationfraction;

void R_RecordInterpolationState(int32_t entertime, int32_t tics);
// False when no interpolated frame is to be drawn.
bool R_ApplyInterpolation();
void R_UndoInterpolation();
// Once per game tic before the game ticker.
void R_InterpolationTicker();
void R_SkipInterpolation(int32_t tics);
void R_ShutDownInterpolation();

}  // namespace quarn
