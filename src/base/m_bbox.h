#pragma once
// Axis-aligned bounding boxes of map coordinates: four int32 in the order
// top, bottom, left, right.
#include <cstdint>

namespace quarn {

enum : int32_t { BOXTOP = 0, BOXBOTTOM = 1, BOXLEFT = 2, BOXRIGHT = 3 };

// Empties the box: top and right at the lowest value, bottom and left at
// the highest, so that any point moves bottom and left.
void M_BoxClear(int32_t box[4]);

// Widens the box to the point. Each axis moves only one of its sides per
// point (the low side first), so a box needs two points to take both.
void M_BoxAddPoint(int32_t box[4], int32_t x, int32_t y);

}  // namespace quarn
