#pragma once
// The ripple table: the sine offsets that make rippling floors and
// ceilings wave, one row of 128 fixed-point values per phase.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

constexpr int32_t NUMRIPPLEPHASES = 32;
constexpr int32_t RIPPLEROWLENGTH = 128;

// Row j, entry i: round(sin((i / 128 + j / 32) x 2 pi) x 262144).
extern fixed_t rippletable[NUMRIPPLEPHASES][RIPPLEROWLENGTH];

void R_InitRippleEffects();

// The row of the table this tic (0..31) and the row itself, pointed by the
// play code's special update every tic; rippling flats are bound in it.
extern int32_t ripplerowindex;
extern const fixed_t* ripplerow;
void R_SetRippleRow(int32_t row);

}  // namespace quarn
