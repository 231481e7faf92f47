/*
 * Keeps the covered parts of the view circle in a doubly linked list, sorted by start angle.
 * gly_ClipperSetViewRange empties it and covers what lies outside the view; after that the Safe
 * functions test and add spans. They cut a span that wraps past angle 0 in two, because the plain
 * functions need start not above end. Removed nodes go to a free list for reuse.
 */
#include "opengl/gl_clipper.h"

#include <cmath>
#include <cstdlib>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "opengl/r_main.h"

namespace quarn {

namespace {

clipnode_t* cliphead = nullptr;
// Nodes returned by removals, reused before new ones are made.
clipnode_t* freenodes = nullptr;

}  // namespace

clipnode_t* gly_ClipperNewRange(angle_t start, angle_t end) {
  clipnode_t* node = freenodes;
  if (node != nullptr) {
    freenodes = node->next;
  } else {
    node = static_cast<clipnode_t*>(std::malloc(sizeof(clipnode_t)));
    if (node == nullptr) I_Error("gly_ClipperNewRange(): out of memory");
  }
  node->prev = node->next = nullptr;
  node->start = start;
  node->end = end;
  return node;
}

// The node's next link now serves the free list, so a caller walking the list must step on before
// removing.
void gly_ClipperRemoveNode(clipnode_t* node) {
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (node == cliphead) cliphead = node->next;
  node->prev = nullptr;
  node->next = freenodes;
  freenodes = node;
}

void gly_ClipperClear() {
  while (cliphead != nullptr) gly_ClipperRemoveNode(cliphead);
}

void gly_ClipperFree() {
  while (cliphead != nullptr) {
    clipnode_t* next = cliphead->next;
    std::free(cliphead);
    cliphead = next;
  }
}

// False only if a single node holds the whole range. With nodes 10-20 and 21-30, the range 10-30
// still counts as visible.
bool gly_ClipperCheckRange(angle_t start, angle_t end) {
  // Angles are unsigned, so with end 0 the loop below would visit no node.
  if (end == 0 && cliphead != nullptr && cliphead->start == 0) return false;
  for (const clipnode_t* node = cliphead; node != nullptr && node->start < end; node = node->next)
    if (node->start <= start && end <= node->end) return false;
  return true;
}

void gly_ClipperAddRange(angle_t start, angle_t end) {
  if (cliphead == nullptr) {
    cliphead = gly_ClipperNewRange(start, end);
    return;
  }
  // Ranges inside the new one go; one holding it ends everything.
  clipnode_t* node = cliphead;
  while (node != nullptr && node->start < end) {
    if (start <= node->start && node->end <= end) {
      clipnode_t* inside = node;
      node = node->next;
      gly_ClipperRemoveNode(inside);
    } else if (node->start <= start && end <= node->end) {
      return;
    } else {
      node = node->next;
    }
  }
  // A range overlapping one end of the new one grows over it.
  for (node = cliphead; node != nullptr; node = node->next) {
    if (node->start >= start && node->start <= end) {
      // The node reaches to end or beyond, since the nodes inside the new range are gone already.
      node->start = start;
      return;
    }
    if (node->end >= start && node->end <= end) {
      // The new range may close the gap to the next node: adding 15-30 to 10-20 and 25-40 leaves
      // the one node 10-40.
      if (node->next != nullptr && node->next->start <= end) {
        node->end = node->next->end;
        gly_ClipperRemoveNode(node->next);
      } else {
        node->end = end;
      }
      return;
    }
  }
  clipnode_t* added = gly_ClipperNewRange(start, end);
  // The first loop may have removed every node.
  if (cliphead == nullptr) {
    cliphead = added;
    return;
  }
  clipnode_t* last = nullptr;
  for (node = cliphead; node != nullptr && node->start < end; node = node->next) last = node;
  if (node == nullptr) {
    last->next = added;
    added->prev = last;
    return;
  }
  added->next = node;
  added->prev = node->prev;
  if (node->prev != nullptr) node->prev->next = added;
  node->prev = added;
  if (node == cliphead) cliphead = added;
}

bool gly_ClipperSafeCheckRange(angle_t start, angle_t end) {
  if (end < start) return gly_ClipperCheckRange(start, 0xFFFFFFFFu) || gly_ClipperCheckRange(0, end);
  return gly_ClipperCheckRange(start, end);
}

void gly_ClipperSafeAddRange(angle_t start, angle_t end) {
  if (end < start) {
    gly_ClipperAddRange(start, 0xFFFFFFFFu);
    gly_ClipperAddRange(0, end);
  } else {
    gly_ClipperAddRange(start, end);
  }
}

angle_t gly_ClipperHalfAngle(int32_t look, double aspect) {
  const double tilt = std::fabs(static_cast<double>(look) / 32.0);
  if (tilt > 46.0) return 0xFFFFFFFFu;
  // 11930464 is about one degree of the 32-bit circle. Look 0 and aspect 1 give 47 degrees, or
  // 560731808. Half a circle or more is answered with all bits set.
  const double a = std::nearbyint((45.0 * aspect + tilt / 1.9 + 2.0) * 11930464.0);
  if (a < 0 || a >= 2147483648.0) return 0xFFFFFFFFu;
  return static_cast<angle_t>(a);
}

void gly_ClipperSetViewRange() {
  const angle_t a = gly_ClipperHalfAngle(viewplayerlook, relativeaspect);
  gly_ClipperClear();
  // Runs from the cone's left edge round the back to its right edge. At view angle 90 and
  // half-angle 47 degrees that is 137 to 43, which wraps and is stored as two ranges.
  gly_ClipperSafeAddRange(viewangle + a, viewangle - a);
}

std::vector<std::pair<angle_t, angle_t>> gly_ClipperRanges() {
  std::vector<std::pair<angle_t, angle_t>> ranges;
  for (const clipnode_t* node = cliphead; node != nullptr; node = node->next) ranges.emplace_back(node->start, node->end);
  return ranges;
}

}  // namespace quarn
