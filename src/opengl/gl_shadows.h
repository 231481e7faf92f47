#pragma once
// The shadow table: 16 black light discs of growing size, one per 16 map
// units of thing radius. The light maps count them as shadows instead of
// adding their colour.
#include <cstdint>

#include "opengl/gl_sprites.h"

namespace quarn {

constexpr int32_t NUMGLSHADOWS = 16;
extern gllightvalues_t glshadows[NUMGLSHADOWS];

// Builds the table (renderer start-up).
void gly_InitShadows();
// The entry for a radius in map units: radius / 16, cut to 0..15.
const gllightvalues_t* gly_ShadowForRadius(int32_t radius);

}  // namespace quarn
