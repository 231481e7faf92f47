/*
 * Fills the sine table and points ripplerow at the phase in use, so readers switch rows without
 * copying.
 */
#include "opengl/r_ripple.h"

#include <cmath>

namespace quarn {

fixed_t rippletable[NUMRIPPLEPHASES][RIPPLEROWLENGTH];
int32_t ripplerowindex = 0;
const fixed_t* ripplerow = rippletable[0];

void R_SetRippleRow(int32_t row) {
  // The phase count is a power of two, so the mask wraps: 33 gives 1, -1 gives 31.
  ripplerowindex = row & (NUMRIPPLEPHASES - 1);
  ripplerow = rippletable[ripplerowindex];
}

void R_InitRippleEffects() {
  const long double twopi = 2.0L * 3.14159265358979323846264338327950288L;
  for (int32_t i = 0; i < RIPPLEROWLENGTH; i++)
    for (int32_t j = 0; j < NUMRIPPLEPHASES; j++)
      rippletable[j][i] = static_cast<fixed_t>(
          std::nearbyintl(std::sin((static_cast<long double>(i) / 128 + static_cast<long double>(j) / 32) * twopi) *
                          262144.0L));
}

}  // namespace quarn
