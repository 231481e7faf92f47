#include "opengl/r_intrpl.h"

namespace quarn {

int32_t interpolationticstart = 0;
int32_t interpolationfraction = 0;

// What is interpolated comes with the renderer's view.
void R_RecordInterpolationState(int32_t, int32_t) {}
bool R_ApplyInterpolation() { return false; }
void R_UndoInterpolation() {}
void R_InterpolationTicker() {}
void R_SkipInterpolation(int32_t) {}
void R_ShutDownInterpolation() {}

}  // namespace quarn
