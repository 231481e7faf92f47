/*
 * Folds points into a caller's box after a clear; adding x = 5, then 9 leaves left at 5 and right
 * at 9.
 */
#include "base/m_bbox.h"

namespace quarn {

void M_BoxClear(int32_t box[4]) {
  box[BOXTOP] = box[BOXRIGHT] = INT32_MIN;
  box[BOXBOTTOM] = box[BOXLEFT] = INT32_MAX;
}

void M_BoxAddPoint(int32_t box[4], int32_t x, int32_t y) {
  if (x < box[BOXLEFT])
    box[BOXLEFT] = x;
  else if (x > box[BOXRIGHT])
    box[BOXRIGHT] = x;
  if (y < box[BOXBOTTOM])
    box[BOXBOTTOM] = y;
  else if (y > box[BOXTOP])
    box[BOXTOP] = y;
}

}  // namespace quarn
