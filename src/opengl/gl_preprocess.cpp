/*
 * Builds the level's flat geometry and sets the flags that go with it. gly_PreprocessSectors
 * empties the old arrays, sizes the per-sector and per-seg ones, flags sectors and lines, and then
 * makes the fans. With GL nodes the segs of a subsector are copied as its outline; otherwise the
 * node tree is walked and a huge square is cut down by the partition lines and segs. Each fan
 * needs the same order: grow the arrays, record the loop, add its vertexes. Display lists hang on
 * the loops, so gly_DeleteSectorLists has to run before the loops are dropped.
 */
#include "opengl/gl_preprocess.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/i_system.h"
#include "play/p_setup.h"

namespace quarn {

std::vector<float> glvertexarray;
std::vector<float> gltexcoordarray;
int32_t glvertexcount = 0;
// Counted in vertexes, not floats: the position array has three times as many elements and the
// texture array twice as many.
int32_t glvertexcapacity = 0;

std::vector<sectorloops_t> sectorloops;
std::vector<uint8_t> sectorrendered;
std::vector<uint8_t> csectorrenderedflatex;
std::vector<uint8_t> fsectorrenderedflatex;
std::vector<uint8_t> sectorrenderedflatex2;
std::vector<uint8_t> segrendered;

namespace {

// A 16.16 value of a carved point, which lies inside the start square.
int32_t RoundToFixed(double v) {
  // Limited before the cast, because converting a double outside the int32_t range is undefined
  // behaviour.
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// 8388608 is 128 * 65536, so 128 map units make one GL unit, with x mirrored, and the texture
// repeats every 64 units. A point at x = 128 units gets position -1.0 and coordinate 2.0. Nothing
// checks the capacity here; the caller grows the arrays first.
void AddVertex(fixed_t x, fixed_t y) {
  const size_t i = static_cast<size_t>(glvertexcount);
  glvertexarray[i * 3] = -static_cast<float>(x) / 8388608.0f;
  glvertexarray[i * 3 + 1] = 0;
  glvertexarray[i * 3 + 2] = static_cast<float>(y) / 8388608.0f;
  gltexcoordarray[i * 2] = static_cast<float>(x) / 65536.0f / 64.0f;
  gltexcoordarray[i * 2 + 1] = -static_cast<float>(y) / 65536.0f / 64.0f;
  ++glvertexcount;
}

// Has to run before the loop's vertexes are added, since the current glvertexcount becomes the
// loop's first index.
void AddLoop(sector_t* sector, int32_t count) {
  if (sector == nullptr || sector->index < 0 || sector->index >= static_cast<int32_t>(sectorloops.size())) return;
  sectorloops[static_cast<size_t>(sector->index)].loops.push_back({GL_TRIANGLE_FAN, count, glvertexcount});
}

}  // namespace

// With 1020 of 1028 vertexes used, a request for 8 fails the strict test and raises the capacity
// to 2060. Resizing can move the storage, so addresses given to GL earlier must be set again
// afterwards.
void gly_GrowVertexArrays(int32_t n) {
  if (n < 0) return;
  if (glvertexcount + n < glvertexcapacity) return;
  glvertexcapacity += n + 1024;
  glvertexarray.resize(static_cast<size_t>(glvertexcapacity) * 3);
  gltexcoordarray.resize(static_cast<size_t>(glvertexcapacity) * 2);
}

// Both flags start set and are cleared by the first line that contradicts them. A line without two
// valid sides clears both and ends the search; a sector without lines keeps both.
void gly_MarkSectorTextures(sector_t* sector) {
  sector->nouppertextures = 1;
  sector->nolowertextures = 1;
  for (int32_t i = 0; i < sector->linecount; ++i) {
    const line_t* line = sector->lines[i];
    if (line->sidenum[0] < 0 || line->sidenum[1] < 0 || line->sidenum[0] >= numsides || line->sidenum[1] >= numsides) {
      sector->nouppertextures = 0;
      sector->nolowertextures = 0;
      return;
    }
    const side_t& front = sides[line->sidenum[0]];
    const side_t& back = sides[line->sidenum[1]];
    if (front.toptexture != 0 || back.toptexture != 0) sector->nouppertextures = 0;
    if (front.bottomtexture != 0 || back.bottomtexture != 0) sector->nolowertextures = 0;
  }
}

void gly_FlatEdgeClipper(std::vector<vertex_t>& points, const std::vector<glclipline_t>& clippers) {
  std::vector<uint8_t> kept;
  std::vector<vertex_t> out;
  for (const glclipline_t& c : clippers) {
    // Doubles, because products of differences across the whole 16.16 range would overflow
    // integers.
    const double cx = c.x, cy = c.y, cdx = c.dx, cdy = c.dy;
    const size_t n = points.size();
    if (n == 0) break;
    kept.resize(n);
    // A clip line through (0, 0) heading (1, 0) keeps the points with y <= 0; a point exactly on
    // the line counts as kept.
    for (size_t i = 0; i < n; ++i)
      kept[i] = (cy - points[i].y) * cdx - (cx - points[i].x) * cdy >= 0 ? 1 : 0;
    // The cut points go between the ends of every edge that crosses the
    // line; the wrapping edge's point goes before the first point.
    out.clear();
    vertex_t wrapped{};
    bool haswrapped = false;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      if (kept[i]) out.push_back(points[i]);
      if (kept[i] == kept[j] || n < 2) continue;
      const double ax = points[i].x, ay = points[i].y, bx = points[j].x, by = points[j].y;
      const double den = (bx - ax) * cdy - (by - ay) * cdx;
      if (den == 0) continue;
      // The share of the edge from a to b at which it meets the line: from y = 10 to y = -10
      // against the line y = 0, den is 20 and r is 10 / 20 = 0.5.
      const double r = ((ay - cy) * cdx - (ax - cx) * cdy) / den;
      const vertex_t p = {RoundToFixed(ax + r * (bx - ax)), RoundToFixed(ay + r * (by - ay)), 0};
      if (j == 0) {
        wrapped = p;
        haswrapped = true;
      } else {
        out.push_back(p);
      }
    }
    if (haswrapped) out.insert(out.begin(), wrapped);
    points.swap(out);
  }
  // Repeated points, the first compared with the last.
  size_t i = 0;
  // After an erase i stays put, so the point that moved up is compared with the same predecessor.
  while (i < points.size() && points.size() > 1) {
    const vertex_t& prev = points[i == 0 ? points.size() - 1 : i - 1];
    if (prev.x == points[i].x && prev.y == points[i].y)
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

void gly_CarveSubsector(int32_t num, const std::vector<glclipline_t>& ancestors) {
  if (num < 0 || num >= numsubsectors) return;
  const subsector_t& sub = subsectors[num];
  std::vector<glclipline_t> clippers;
  clippers.reserve(ancestors.size() + static_cast<size_t>(std::max(sub.numsegs, 0)));
  // The nearest partition line cuts first and the root's last, followed by the subsector's own
  // segs.
  for (size_t i = ancestors.size(); i-- > 0;) clippers.push_back(ancestors[i]);
  for (int32_t i = 0; i < sub.numsegs; ++i) {
    const int32_t s = sub.firstseg + i;
    if (s < 0 || s >= numsegs) continue;
    const seg_t& seg = segs[s];
    clippers.push_back({seg.v1->x, seg.v1->y, seg.v2->x - seg.v1->x, seg.v2->y - seg.v1->y});
  }
  std::vector<vertex_t> points = {
      {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 0}, {INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MIN, 0}};
  gly_FlatEdgeClipper(points, clippers);
  const int32_t count = static_cast<int32_t>(points.size());
  // Fewer than three points enclose no area, so such a subsector gets neither a loop nor vertexes.
  if (count <= 2) return;
  gly_GrowVertexArrays(count);
  AddLoop(sub.sector, count);
  for (const vertex_t& p : points) AddVertex(p.x, p.y);
}

void gly_CarveNode(int32_t node, std::vector<glclipline_t>& ancestors) {
  // A level without nodes arrives here as numnodes - 1 = -1 and is one single subsector. This has
  // to be tested first, because -1 has all bits set and would pass as a subsector number below.
  if (node == -1) {
    gly_CarveSubsector(0, ancestors);
    return;
  }
  if (static_cast<uint32_t>(node) & NF_SUBSECTOR) {
    gly_CarveSubsector(static_cast<int32_t>(static_cast<uint32_t>(node) & ~NF_SUBSECTOR), ancestors);
    return;
  }
  if (node < 0 || node >= numnodes) return;
  const node_t& n = nodes[node];
  ancestors.push_back({n.x, n.y, n.dx, n.dy});
  gly_CarveNode(n.children[0], ancestors);
  // The second child lies on the other side, so the same line is reversed to keep its left. The
  // first call has popped all it pushed, so back() is this node's line again.
  ancestors.back().dx = -n.dx;
  ancestors.back().dy = -n.dy;
  gly_CarveNode(n.children[1], ancestors);
  ancestors.pop_back();
}

void gly_AddGLSubsectors() {
  for (int32_t i = 0; i < numsubsectors; ++i) {
    const subsector_t& sub = subsectors[i];
    // The start points of the segs serve directly as the fan, so they must run in order around a
    // convex outline.
    if (sub.numsegs <= 2 || sub.firstseg < 0 || sub.firstseg + sub.numsegs > numsegs) continue;
    gly_GrowVertexArrays(sub.numsegs);
    AddLoop(sub.sector, sub.numsegs);
    for (int32_t s = 0; s < sub.numsegs; ++s) {
      const vertex_t* v = segs[sub.firstseg + s].v1;
      AddVertex(v->x, v->y);
    }
  }
}

void gly_FreeSectorData() {
  glvertexarray.clear();
  glvertexarray.shrink_to_fit();
  gltexcoordarray.clear();
  gltexcoordarray.shrink_to_fit();
  glvertexcount = glvertexcapacity = 0;
  sectorloops.clear();
  sectorrendered.clear();
  csectorrenderedflatex.clear();
  fsectorrenderedflatex.clear();
  sectorrenderedflatex2.clear();
  segrendered.clear();
}

// Without a context the numbers are only reset, as the lists went with it. The loops stay, so a
// list can be built again from them.
void gly_DeleteSectorLists(bool contextexists) {
  for (sectorloops_t& l : sectorloops) {
    if (contextexists && l.list != 0 && l.list != -1) glDeleteLists(static_cast<GLuint>(l.list), 1);
    l.list = 0;
  }
}

void gly_PreprocessSectors() {
  gly_FreeSectorData();
  const size_t ns = static_cast<size_t>(std::max(numsectors, 0));
  sectorloops.resize(ns);
  sectorrendered.assign(ns, 0);
  csectorrenderedflatex.assign(ns, 0);
  fsectorrenderedflatex.assign(ns, 0);
  sectorrenderedflatex2.assign(ns, 0);
  segrendered.assign(static_cast<size_t>(std::max(numsegs, 0)), 0);
  gly_GrowVertexArrays(2 * numvertexes);

  // Counts line ends per vertex for one sector at a time. In a closed triangle each vertex is
  // counted twice; a line standing alone has 1 at both ends and is flagged.
  std::vector<int32_t> uses(static_cast<size_t>(std::max(numvertexes, 0)), 0);
  for (int32_t s = 0; s < numsectors; ++s) {
    sector_t* sector = &sectors[s];
    gly_MarkSectorTextures(sector);
    auto use = [&](const vertex_t* v, int32_t delta) {
      const ptrdiff_t i = v - vertexes;
      if (i >= 0 && i < numvertexes) uses[static_cast<size_t>(i)] += delta;
    };
    auto count = [&](const vertex_t* v) {
      const ptrdiff_t i = v - vertexes;
      return i >= 0 && i < numvertexes ? uses[static_cast<size_t>(i)] : 0;
    };
    for (int32_t i = 0; i < sector->linecount; ++i) {
      use(sector->lines[i]->v1, 1);
      use(sector->lines[i]->v2, 1);
    }
    for (int32_t i = 0; i < sector->linecount; ++i) {
      line_t* line = sector->lines[i];
      if (count(line->v1) < 2 && count(line->v2) < 2) line->renderflags |= LRF_ISOLATED;
    }
    // Taking the same counts off again returns the table to zero for the next sector without
    // clearing every vertex.
    for (int32_t i = 0; i < sector->linecount; ++i) {
      use(sector->lines[i]->v1, -1);
      use(sector->lines[i]->v2, -1);
    }
  }

  if (glnodesversion != 0) {
    gly_AddGLSubsectors();
  } else {
    std::vector<glclipline_t> ancestors;
    gly_CarveNode(numnodes - 1, ancestors);
  }
}

}  // namespace quarn
