#pragma once
// The automap's primitive list: rectangles, lines, textured floor triangles
// and pictures in frame pixels, appended while the map is drawn and drawn
// and emptied once at the end of the frame; and the textured floors, every
// subsector's floor as a fan of triangles in its flat, lit by its sector.
#include <cstdint>
#include <vector>

namespace quarn {

enum : int32_t {
  AMP_RECT = 0,
  AMP_LINE = 1,
  AMP_TRIANGLE = 2,
  AMP_PICTURE = 3,
};

struct amprimitive_t {
  int32_t kind;
  int32_t x1, y1, x2, y2, x3, y3;
  float t1, s1, t2, s2, t3, s3;  // triangles: t = -y / 64, s = x / 64 in map units
  int32_t lump;                  // the flat (triangles) or the picture (pictures)
  float red, green, blue;
};

// The list keeps its records between frames: amprimitivecount of them are
// in use, and amprimitives.size() is the capacity (grown by 64).
extern std::vector<amprimitive_t> amprimitives;
extern int32_t amprimitivecount;
// Raised by every textured-floor pass; marks the vertexes it used.
extern int32_t amframecount;

void AM_GLInitList();
void AM_GLFreeList();
void AM_GLAddRect(int32_t width, int32_t height, uint32_t colour);
void AM_GLAddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void AM_GLAddPicture(int32_t x, int32_t y, int32_t lump);
// Frame points and map points (map units) of a triangle, in point order.
void AM_GLAddTriangle(const int32_t frame[6], const float map[6], uint32_t colour, int32_t flat);
void AM_GLFlush();
void AM_DrawTexturedFloors();

}  // namespace quarn
