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

}  // namespace quarn
