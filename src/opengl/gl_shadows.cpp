/*
 * Fills a fixed table of shadow discs, which queued discs then point into.
 */
#include "opengl/gl_shadows.h"

#include <algorithm>

namespace quarn {

gllightvalues_t glshadows[NUMGLSHADOWS];

void gly_InitShadows() {
  for (int32_t i = 0; i < NUMGLSHADOWS; ++i) {
    gllightvalues_t& s = glshadows[i];
    s = gllightvalues_t();
    // Entry 1, for radii 16 to 31, gets 32 / 128 = 0.25.
    s.size = static_cast<float>(i + 1) * 16.0f / 128.0f;
    s.shadow = 1;
  }
}

const gllightvalues_t* gly_ShadowForRadius(int32_t radius) {
  return &glshadows[std::clamp(radius / 16, 0, NUMGLSHADOWS - 1)];
}

}  // namespace quarn
