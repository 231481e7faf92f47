#pragma once
// The angle-range clipper: the spans of the view circle that solid walls
// nearer to the eye already cover, as a sorted list of closed angle ranges.
// The BSP walk asks whether a span is still visible and adds the spans of
// the solid walls it meets.
#include <cstdint>
#include <utility>
#include <vector>

#include "base/tables.h"

namespace quarn {

struct clipnode_t {
  clipnode_t* prev;
  clipnode_t* next;
  angle_t start;
  angle_t end;
};

// Frame start: everything behind the view cone becomes covered.
void gly_ClipperSetViewRange();
// The half-angle of the view cone for a look value (0xFFFFFFFF: the
// whole circle is open but for the view angle itself).
angle_t gly_ClipperHalfAngle(int32_t look, double aspect);

bool gly_ClipperSafeCheckRange(angle_t start, angle_t end);
void gly_ClipperSafeAddRange(angle_t start, angle_t end);
bool gly_ClipperCheckRange(angle_t start, angle_t end);
void gly_ClipperAddRange(angle_t start, angle_t end);
void gly_ClipperRemoveNode(clipnode_t* node);
clipnode_t* gly_ClipperNewRange(angle_t start, angle_t end);
void gly_ClipperClear();
void gly_ClipperFree();

// The covered ranges in list order.
std::vector<std::pair<angle_t, angle_t>> gly_ClipperRanges();

}  // namespace quarn
