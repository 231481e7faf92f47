#pragma once
// Once per level: every subsector becomes a convex polygon in two shared
// vertex arrays (positions and flat texture coordinates), each sector a
// list of triangle fans over them; the per-frame marker bytes of sectors
// and segs; the texture flags of sectors and the isolated-line flag.
#include <cstdint>
#include <vector>

#include "play/r_defs.h"

namespace quarn {

// Line render flag: neither end is shared with another line of a sector
// the line belongs to.
constexpr int32_t LRF_ISOLATED = 1;

struct glloop_t {
  int32_t mode;  // always GL_TRIANGLE_FAN (6)
  int32_t count;
  int32_t first;
};

// The extent of a loop's vertexes in GL x and z.
struct glloopbox_t {
  float minx, maxx, minz, maxz;
};

struct sectorloops_t {
  std::vector<glloop_t> loops;
  // 0 not built yet, -1 no list.
  int32_t list = 0;
  float listscale = 0;
  // One box a loop, made with the list.
  std::vector<glloopbox_t> boxes;
};

// Positions (3 floats, height 0) and texture coordinates (2 floats) of the
// level's flat vertexes; one index addresses both.
extern std::vector<float> glvertexarray;
extern std::vector<float> gltexcoordarray;
extern int32_t glvertexcount;
extern int32_t glvertexcapacity;

extern std::vector<sectorloops_t> sectorloops;
// The frame byte of the frame in which each was last queued.
extern std::vector<uint8_t> sectorrendered;
extern std::vector<uint8_t> csectorrenderedflatex;
extern std::vector<uint8_t> fsectorrenderedflatex;
extern std::vector<uint8_t> sectorrenderedflatex2;
extern std::vector<uint8_t> segrendered;

// A half-plane of the carver: points on the right of (x, y) + t (dx, dy)
// are kept. 16.16 values.
struct glclipline_t {
  int32_t x, y, dx, dy;
};

void gly_PreprocessSectors();
void gly_GrowVertexArrays(int32_t n);
// Clips the convex polygon by the half-planes in order; repeated points
// are merged afterwards. The polygon grows as far as the cuts need.
void gly_FlatEdgeClipper(std::vector<vertex_t>& points, const std::vector<glclipline_t>& clippers);
void gly_CarveSubsector(int32_t subsector, const std::vector<glclipline_t>& ancestors);
void gly_CarveNode(int32_t node, std::vector<glclipline_t>& ancestors);
void gly_AddGLSubsectors();
void gly_MarkSectorTextures(sector_t* sector);
// Forgets the sectors' display lists, deleting them while their context
// still exists.
void gly_DeleteSectorLists(bool contextexists);
// Forgets every array of the level.
void gly_FreeSectorData();

}  // namespace quarn
