#pragma once
// The colour converters: a 0x00RRGGBB colour turned into one pixel of a
// picture's depth. A picture picks one whenever its depth changes.
#include <cstdint>

namespace quarn {

using TColorConverter = uint32_t (*)(uint32_t colour);

// 4 bytes per pixel: the colour without alpha.
uint32_t T_ConvertColor32(uint32_t colour);
// 2 bytes per pixel: x1R5G5B5 from the top five bits of each component.
uint32_t T_ConvertColor15(uint32_t colour);
// 1 byte per pixel: an index of the 6 x 6 x 6 colour cube that starts at
// palette index 40, red the most significant level, found through a table
// of 16 levels per component (the top four bits of each).
uint32_t T_ConvertColor8(uint32_t colour);

}  // namespace quarn
