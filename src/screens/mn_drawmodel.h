#pragma once
// The turning car of the car selection page: the renderer draws the car in
// software into a 32-bit picture, which is copied into the 8-bit menu
// screen through the palette.
#include <cstdint>
#include <vector>

namespace quarn {


// Draws the car at (x, y) of menu screen 3: every pixel of the picture that
// is not 0 becomes the nearest colour of V_Palette32 among indices
// 16..239; pixels that are 0, and those that fall outside the screen, leave
// it as it was.
void M_DrawCarModel(int32_t x, int32_t y, int32_t width, int32_t height, int32_t car, float distance, float spin,
                    float tilt);

}  // namespace quarn
