// Geometry helpers of the view front end and the point-in-subsector grid.
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/mt_utils.h"
#include "base/z_zone.h"
#include "opengl/r_main.h"
#include "play/r_defs.h"

namespace quarn {

fixed_t sinetable65536[SINE65536COUNT];
fixed_t* const cosinetable65536 = sinetable65536 + 16384;

void R_InitTables() {
  static bool built = false;
  if (built) return;
  built = true;
  for (int32_t i = 0; i < SINE65536COUNT; ++i)
    sinetable65536[i] = static_cast<fixed_t>(std::lrint(std::sin(i * 2.0 * M_PI / 65536.0) * 65536.0));
}


fixed_t viewx = 0;
fixed_t viewy = 0;

namespace {

// Cells of 32 units (32.0 in 16.16).
constexpr int64_t GRIDCELL = 0x200000;

int64_t gridminx = 0, gridminy = 0;
int32_t gridwidth = 0, gridheight = 0, gridhits = 0;
subsector_t** gridcells = nullptr;
// For every cell where the look-up starts: NF_SUBSECTOR | the subsector
// that answers for the whole cell, else the deepest node the whole cell
// lies below (the root when it straddles the root's line).
// The same as the look-up reads it: a subsector's address, or a node
// number * 2 + 1; and the grid's extent from its corner (0 without one).
uintptr_t* gridentries = nullptr;
uint64_t gridspanx = 0, gridspany = 0;

int32_t PointOnSide(fixed_t x, fixed_t y, fixed_t lx, fixed_t ly, fixed_t ldx, fixed_t ldy) {
  if (ldx == 0) return x <= lx ? (ldy > 0) : (ldy < 0);
  if (ldy == 0) return y <= ly ? (ldx < 0) : (ldx > 0);
  const fixed_t ddx = x - lx;
  const fixed_t ddy = y - ly;
  // Opposite signs decide without multiplying.
  if ((ldy ^ ldx ^ ddx ^ ddy) & 0x80000000) return ((ldy ^ ddx) & 0x80000000) ? 1 : 0;
  const int64_t left = (static_cast<int64_t>(ldy >> 16) * ddx) >> 16;
  const int64_t right = (static_cast<int64_t>(ddy) * (ldx >> 16)) >> 16;
  return left <= right ? 1 : 0;
}

// SlopeIndex(num, den), with the divide done in 32 bits where num * 8
// fits them (0 <= num < 2^29, the distances of a level): the quotient of
// two non-negative numbers is the same in either width.
[[gnu::always_inline]] inline int32_t SlopeIndexQuick(int32_t num, int32_t den) {
  if (den < 512) return SLOPERANGE;
  if (static_cast<uint32_t>(num) < (1u << 29)) {
    const uint32_t q = (static_cast<uint32_t>(num) << 3) / static_cast<uint32_t>(den >> 8);
    return q < static_cast<uint32_t>(SLOPERANGE) ? static_cast<int32_t>(q) : SLOPERANGE;
  }
  return SlopeIndex(num, den);
}

[[gnu::always_inline]] inline angle_t OctantAngle(fixed_t dx, fixed_t dy, bool precise) {
  if (dx == 0 && dy == 0) return 0;
  auto t = [precise](fixed_t num, fixed_t den) -> angle_t {
    return precise ? SlopeToAngleFine[SlopeIndexFloat(num, den)] : SlopeToAngle[SlopeIndexQuick(num, den)];
  };
  if (dx >= 0) {
    if (dy >= 0) return dy < dx ? t(dy, dx) : 0x3FFFFFFFu - t(dx, dy);
    dy = -dy;
    return dy < dx ? 0u - t(dy, dx) : 0xC0000000u + t(dx, dy);
  }
  dx = -dx;
  if (dy >= 0) return dy < dx ? 0x7FFFFFFFu - t(dy, dx) : 0x40000000u + t(dx, dy);
  dy = -dy;
  return dy < dx ? 0x80000000u + t(dy, dx) : 0xBFFFFFFFu - t(dx, dy);
}

// The side of a node's line the whole rectangle [x0, x1] x [y0, y1] lies
// on, -1 when its points are not all on one side (or it cannot tell).
// Split where x - line x and y - line y change sign, each part has fixed
// signs: the quick sign answer is then the same for all its points, or the
// side is "f(x) <= g(y)" with f and g monotone, decided at the corners. So
// the corners of the parts give the side of every point.
int32_t RectOnNodeSide(fixed_t x0, fixed_t x1, fixed_t y0, fixed_t y1, const node_t* node) {
  const fixed_t lx = node->x, ly = node->y, ldx = node->dx, ldy = node->dy;
  // x - line x and y - line y must not wrap anywhere in the rectangle.
  if (static_cast<int64_t>(x0) - lx < INT32_MIN || static_cast<int64_t>(x1) - lx > INT32_MAX ||
      static_cast<int64_t>(y0) - ly < INT32_MIN || static_cast<int64_t>(y1) - ly > INT32_MAX)
    return -1;
  fixed_t xs[4], ys[4];
  int32_t nx = 0, ny = 0;
  xs[nx++] = x0;
  if (x0 < lx && lx <= x1) {
    xs[nx++] = lx - 1;
    xs[nx++] = lx;
  }
  xs[nx++] = x1;
  ys[ny++] = y0;
  if (y0 < ly && ly <= y1) {
    ys[ny++] = ly - 1;
    ys[ny++] = ly;
  }
  ys[ny++] = y1;
  const int32_t side = PointOnSide(x0, y0, lx, ly, ldx, ldy);
  for (int32_t i = 0; i < nx; i++)
    for (int32_t j = 0; j < ny; j++)
      if (PointOnSide(xs[i], ys[j], lx, ly, ldx, ldy) != side) return -1;
  return side;
}

// Where the look-up of a cell without a subsector of its own starts: down
// the nodes as long as the whole cell lies on one side, so that the walk
// from there meets the same nodes the walk from the root would. The first
// column and row answer for less than a cell beyond the grid's edge too.
int32_t CellStart(fixed_t x0, fixed_t y0, bool firstcolumn, bool firstrow) {
  if (numnodes == 0) return static_cast<int32_t>(NF_SUBSECTOR);
  const auto clamp = [](int64_t v) {
    return static_cast<fixed_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  const fixed_t left = clamp(static_cast<int64_t>(x0) - (firstcolumn ? 0x1FFFFF : 0));
  const fixed_t bottom = clamp(static_cast<int64_t>(y0) - (firstrow ? 0x1FFFFF : 0));
  const fixed_t right = clamp(static_cast<int64_t>(x0) + 0x1FFFFF), top = clamp(static_cast<int64_t>(y0) + 0x1FFFFF);
  int32_t nodenum = numnodes - 1;
  for (int32_t depth = 0; depth <= numnodes; depth++) {
    const int32_t side = RectOnNodeSide(left, right, bottom, top, &nodes[nodenum]);
    if (side < 0) break;
    const int32_t child = nodes[nodenum].children[side];
    if (static_cast<uint32_t>(child) & NF_SUBSECTOR) return child;
    nodenum = child;
  }
  return nodenum;
}

int32_t SubsectorCode(const subsector_t* sub) {
  return static_cast<int32_t>(NF_SUBSECTOR | static_cast<uint32_t>(sub - subsectors));
}

}  // namespace

namespace {

// One slice of the grid's rows (every count-th from index), filled on the
// worker pool; each slice writes only its own cells and hit count.
struct gridjob_t {
  int64_t minx, miny;
  int32_t width, height;
  subsector_t** cells;
  int32_t* starts;
  int32_t hits[MT_MAXITERATE];
};

// The cell's four corners tested one by one: the form the row build must
// equal, and the one taken where the row build's premise does not hold.
bool CellByCorners(fixed_t x0, fixed_t y0, subsector_t*& first) {
  const fixed_t x1 = x0 + 0x1FFFFF, y1 = y0 + 0x1FFFFF;
  first = R_StrictPointInSubSector(x0, y0);
  return first != nullptr && R_StrictPointInSubSector(x1, y0) == first &&
         R_StrictPointInSubSector(x1, y1) == first && R_StrictPointInSubSector(x0, y1) == first;
}

int32_t GridColumnsJob(void* parameter) {
  const mtiterate_t* it = static_cast<const mtiterate_t*>(parameter);
  gridjob_t* job = static_cast<gridjob_t*>(it->data);
  int32_t hits = 0;
  for (int32_t c = it->index; c < job->width; c += it->count) {
    for (int32_t r = 0; r < job->height; r++) {
      const fixed_t x0 = static_cast<fixed_t>(job->minx + (static_cast<int64_t>(c) << 21));
      const fixed_t y0 = static_cast<fixed_t>(job->miny + (static_cast<int64_t>(r) << 21));
      subsector_t* first = nullptr;
      if (!CellByCorners(x0, y0, first)) {
        job->starts[r * job->width + c] = CellStart(x0, y0, c == 0, r == 0);
        continue;
      }
      job->cells[r * job->width + c] = first;
      job->starts[r * job->width + c] = SubsectorCode(first);
      hits++;
    }
  }
  job->hits[it->index] = hits;
  return 0;
}

// The row build. Along a row (y fixed) the side of a line is a step
// function of x: one change at most, as long as x - line x does not wrap.
// So a run of corner points whose two ends lie on one side of a node lies
// wholly on it, and where the ends differ one binary search finds the
// change. The strict test narrows each leaf's run seg by seg the same way.
// The answers are those of the corner-by-corner test, point for point.
struct gridrun_t {
  int32_t child;  // node number, or NF_SUBSECTOR | subsector number
  int32_t first, last;
  int32_t depth;
};

struct gridrow_t {
  const fixed_t* xs;  // the row's corner x values, increasing
  fixed_t y;
  subsector_t** out;  // the strict answer for each corner
  std::vector<gridrun_t> stack;
};

bool SpanFits(const fixed_t* xs, int32_t first, int32_t last, fixed_t lx) {
  const int64_t lo = static_cast<int64_t>(xs[first]) - lx, hi = static_cast<int64_t>(xs[last]) - lx;
  return lo >= INT32_MIN && hi <= INT32_MAX;
}

// The last index of [first, last] whose side equals the side at first, when
// the side at last differs.
template <typename Side>
int32_t LastOnFirstSide(int32_t first, int32_t last, int32_t firstside, Side side) {
  int32_t lo = first, hi = last;
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (side(mid) == firstside) lo = mid; else hi = mid;
  }
  return lo;
}

void StrictRun(gridrow_t& row, subsector_t* sub, int32_t first, int32_t last) {
  const fixed_t y = row.y;
  const fixed_t* xs = row.xs;
  int32_t p = first, q = last;
  for (int32_t i = 0; i < sub->numsegs && p <= q; i++) {
    const seg_t* seg = &segs[sub->firstseg + i];
    const fixed_t lx = seg->v1->x, ly = seg->v1->y;
    const fixed_t ldx = seg->v2->x - lx, ldy = seg->v2->y - ly;
    if (!SpanFits(xs, p, q, lx)) {
      for (int32_t k = first; k <= last; k++) row.out[k] = R_StrictPointInSubSector(xs[k], y);
      return;
    }
    auto side = [&](int32_t k) { return PointOnSide(xs[k], y, lx, ly, ldx, ldy); };
    const int32_t sp = side(p), sq = side(q);
    if (sp == 0 && sq == 0) continue;
    if (sp != 0 && sq != 0) {
      p = q + 1;
      break;
    }
    const int32_t change = LastOnFirstSide(p, q, sp, side);
    if (sp == 0) q = change; else p = change + 1;
  }
  for (int32_t k = first; k <= last; k++) row.out[k] = k >= p && k <= q ? sub : nullptr;
}

void StrictRow(gridrow_t& row, int32_t count) {
  const fixed_t y = row.y;
  const fixed_t* xs = row.xs;
  if (numnodes == 0) {
    StrictRun(row, subsectors, 0, count - 1);
    return;
  }
  row.stack.clear();
  row.stack.push_back({numnodes - 1, 0, count - 1, 0});
  while (!row.stack.empty()) {
    const gridrun_t run = row.stack.back();
    row.stack.pop_back();
    if (static_cast<uint32_t>(run.child) & NF_SUBSECTOR) {
      StrictRun(row, &subsectors[static_cast<uint32_t>(run.child) & ~NF_SUBSECTOR], run.first, run.last);
      continue;
    }
    const node_t* node = &nodes[run.child];
    // Deeper than the tree can be, or x - node x might wrap: point by point.
    if (run.depth > numnodes || !SpanFits(xs, run.first, run.last, node->x)) {
      for (int32_t k = run.first; k <= run.last; k++) row.out[k] = R_StrictPointInSubSector(xs[k], y);
      continue;
    }
    auto side = [&](int32_t k) { return R_PointOnNodeSide(xs[k], y, node); };
    const int32_t sf = side(run.first), sl = side(run.last);
    if (sf == sl) {
      row.stack.push_back({node->children[sf], run.first, run.last, run.depth + 1});
      continue;
    }
    const int32_t change = LastOnFirstSide(run.first, run.last, sf, side);
    row.stack.push_back({node->children[sf], run.first, change, run.depth + 1});
    row.stack.push_back({node->children[sl], change + 1, run.last, run.depth + 1});
  }
}

int32_t GridRowsJob(void* parameter) {
  const mtiterate_t* it = static_cast<const mtiterate_t*>(parameter);
  gridjob_t* job = static_cast<gridjob_t*>(it->data);
  // Corner 2c is a column's left edge, 2c + 1 its right one.
  const int32_t count = job->width * 2;
  std::vector<fixed_t> xs(static_cast<size_t>(count));
  for (int32_t c = 0; c < job->width; c++) {
    xs[2 * c] = static_cast<fixed_t>(job->minx + (static_cast<int64_t>(c) << 21));
    xs[2 * c + 1] = xs[2 * c] + 0x1FFFFF;
  }
  std::vector<subsector_t*> bottom(static_cast<size_t>(count)), top(static_cast<size_t>(count));
  gridrow_t row = {xs.data(), 0, nullptr, {}};
  int32_t hits = 0;
  for (int32_t r = it->index; r < job->height; r += it->count) {
    const fixed_t y0 = static_cast<fixed_t>(job->miny + (static_cast<int64_t>(r) << 21));
    row.y = y0;
    row.out = bottom.data();
    StrictRow(row, count);
    row.y = y0 + 0x1FFFFF;
    row.out = top.data();
    StrictRow(row, count);
    subsector_t** cells = job->cells + static_cast<int64_t>(r) * job->width;
    int32_t* starts = job->starts + static_cast<int64_t>(r) * job->width;
    for (int32_t c = 0; c < job->width; c++) {
      subsector_t* first = bottom[2 * c];
      if (first == nullptr || bottom[2 * c + 1] != first || top[2 * c + 1] != first || top[2 * c] != first) {
        starts[c] = CellStart(xs[2 * c], y0, c == 0, r == 0);
        continue;
      }
      cells[c] = first;
      starts[c] = SubsectorCode(first);
      hits++;
    }
  }
  job->hits[it->index] = hits;
  return 0;
}

}  // namespace

int32_t R_PointOnNodeSide(fixed_t x, fixed_t y, const node_t* node) {
  return PointOnSide(x, y, node->x, node->y, node->dx, node->dy);
}

int32_t R_PointOnSegLineSide(fixed_t x, fixed_t y, const seg_t* seg) {
  return PointOnSide(x, y, seg->v1->x, seg->v1->y, seg->v2->x - seg->v1->x, seg->v2->y - seg->v1->y);
}

angle_t R_PointToAngle(fixed_t x, fixed_t y) { return OctantAngle(x - viewx, y - viewy, false); }

angle_t R_PointToAnglePrecise(fixed_t x, fixed_t y) { return OctantAngle(x - viewx, y - viewy, true); }

angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  // The view point is added and taken away again: only the difference counts.
  return OctantAngle(x2 - x1, y2 - y1, false);
}

fixed_t R_PointToDist(fixed_t x, fixed_t y) {
  fixed_t dx = x - viewx;
  fixed_t dy = y - viewy;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  if (dx == 0) return dy;
  if (dy == 0) return dx;
  const fixed_t hi = dx > dy ? dx : dy;
  const fixed_t lo = dx > dy ? dy : dx;
  const angle_t angle = SlopeToAngle[static_cast<uint32_t>(FixedDiv(lo, hi)) >> 5];
  return FixedDiv(hi, FineCosineTable[angle >> ANGLETOFINESHIFT]);
}

subsector_t* R_PointInSubSectorByNodes(fixed_t x, fixed_t y) {
  if (numnodes == 0) return subsectors;
  int32_t nodenum = numnodes - 1;
  for (;;) {
    const node_t* node = &nodes[nodenum];
    const int32_t child = node->children[R_PointOnNodeSide(x, y, node)];
    if (static_cast<uint32_t>(child) & NF_SUBSECTOR) return &subsectors[static_cast<uint32_t>(child) & ~NF_SUBSECTOR];
    nodenum = child;
  }
}

subsector_t* R_GridPointInSubSector(fixed_t x, fixed_t y) {
  if (gridcells == nullptr) return nullptr;
  const int64_t column = (static_cast<int64_t>(x) - gridminx) / GRIDCELL;
  const int64_t row = (static_cast<int64_t>(y) - gridminy) / GRIDCELL;
  if (column < 0 || column >= gridwidth || row < 0 || row >= gridheight) return nullptr;
  return gridcells[row * gridwidth + column];
}

namespace {

subsector_t* WalkFromEntry(uintptr_t entry, fixed_t x, fixed_t y) {
  if ((entry & 1) == 0) return reinterpret_cast<subsector_t*>(entry);
  int32_t child = static_cast<int32_t>(entry >> 1);
  do {
    const node_t* node = &nodes[child];
    child = node->children[R_PointOnNodeSide(x, y, node)];
  } while ((static_cast<uint32_t>(child) & NF_SUBSECTOR) == 0);
  return &subsectors[static_cast<uint32_t>(child) & ~NF_SUBSECTOR];
}

// A point left of or below the grid's corner: less than a cell beyond it
// is the first column or row, as the division towards zero gives it.
[[gnu::noinline]] subsector_t* PointBesideGrid(fixed_t x, fixed_t y) {
  const int64_t dx = static_cast<int64_t>(x) - gridminx, dy = static_cast<int64_t>(y) - gridminy;
  const int64_t column = dx < 0 ? -(-dx >> 21) : dx >> 21;
  const int64_t row = dy < 0 ? -(-dy >> 21) : dy >> 21;
  if (gridentries == nullptr || static_cast<uint64_t>(column) >= static_cast<uint64_t>(gridwidth) ||
      static_cast<uint64_t>(row) >= static_cast<uint64_t>(gridheight))
    return R_PointInSubSectorByNodes(x, y);
  return WalkFromEntry(gridentries[row * gridwidth + column], x, y);
}

}  // namespace

subsector_t* R_PointInSubSector(fixed_t x, fixed_t y) {
  // The cell's subsector, or the rest of the node walk from its start.
  const uint64_t dx = static_cast<uint64_t>(static_cast<int64_t>(x) - gridminx);
  const uint64_t dy = static_cast<uint64_t>(static_cast<int64_t>(y) - gridminy);
  if (dx >= gridspanx || dy >= gridspany) return PointBesideGrid(x, y);
  return WalkFromEntry(gridentries[(dy >> 21) * static_cast<uint64_t>(gridwidth) + (dx >> 21)], x, y);
}

subsector_t* R_StrictPointInSubSector(fixed_t x, fixed_t y) {
  subsector_t* sub = R_PointInSubSectorByNodes(x, y);
  if (sub == nullptr) return nullptr;
  for (int32_t i = 0; i < sub->numsegs; i++)
    if (R_PointOnSegLineSide(x, y, &segs[sub->firstseg + i]) != 0) return nullptr;
  return sub;
}

void R_ClearPointInSubSectorGrid() {
  // The cells were level memory; they went with it.
  gridcells = nullptr;
  gridentries = nullptr;
  gridspanx = gridspany = 0;
  gridwidth = gridheight = gridhits = 0;
}

void R_PrecalcPointInSubSector() {
  PrintText("R_PrecalcPointInSubSector: Generating matrix.\r\n");
  // Built again in the same level: the old cells go now, not with the level.
  if (gridcells != nullptr) Z_Free(gridcells);
  if (gridentries != nullptr) Z_Free(gridentries);
  gridcells = nullptr;
  gridentries = nullptr;
  gridspanx = gridspany = 0;
  gridhits = 0;
  if (numvertexes <= 0 || numsubsectors <= 0) {
    gridwidth = gridheight = 0;
    return;
  }
  int64_t minx = vertexes[0].x, maxx = minx, miny = vertexes[0].y, maxy = miny;
  for (int32_t i = 1; i < numvertexes; i++) {
    const int64_t vx = vertexes[i].x, vy = vertexes[i].y;
    if (vx < minx) minx = vx; else if (vx > maxx) maxx = vx;
    if (vy < miny) miny = vy; else if (vy > maxy) maxy = vy;
  }
  gridminx = minx;
  gridminy = miny;
  gridwidth = static_cast<int32_t>((maxx - minx) / GRIDCELL + 1);
  gridheight = static_cast<int32_t>((maxy - miny) / GRIDCELL + 1);
  const int32_t count = gridwidth * gridheight;
  auto* cells = static_cast<subsector_t**>(
      Z_Malloc(count * static_cast<int32_t>(sizeof(subsector_t*)), ZT_LEVEL, nullptr));
  auto* starts = static_cast<int32_t*>(Z_Malloc(count * static_cast<int32_t>(sizeof(int32_t)), ZT_LEVEL, nullptr));
  for (int32_t i = 0; i < count; i++) cells[i] = nullptr;
  // Each cell depends on its corners alone, so the slices give the cells of
  // a serial build. The row build needs the corners' x values increasing
  // as fixed_t; a map reaching the end of the fixed range is built cell by
  // cell.
  gridjob_t job = {};
  job.minx = minx;
  job.miny = miny;
  job.width = gridwidth;
  job.height = gridheight;
  job.cells = cells;
  job.starts = starts;
  const bool rows = minx + (static_cast<int64_t>(gridwidth) << 21) - 1 <= INT32_MAX;
  MT_Iterate(rows ? GridRowsJob : GridColumnsJob, &job, 0);
  for (int32_t h : job.hits) gridhits += h;
  gridcells = cells;
  auto* entries = static_cast<uintptr_t*>(Z_Malloc(count * static_cast<int32_t>(sizeof(uintptr_t)), ZT_LEVEL, nullptr));
  for (int32_t i = 0; i < count; i++) {
    const uint32_t code = static_cast<uint32_t>(starts[i]);
    entries[i] = (code & NF_SUBSECTOR) != 0 ? reinterpret_cast<uintptr_t>(&subsectors[code & ~NF_SUBSECTOR])
                                            : (static_cast<uintptr_t>(code) << 1) | 1;
  }
  Z_Free(starts);
  gridentries = entries;
  gridspanx = static_cast<uint64_t>(gridwidth) << 21;
  gridspany = static_cast<uint64_t>(gridheight) << 21;
  PrintFormatted("  Hit rate is %2.2f%s (%d/%d)\r\n", static_cast<double>(gridhits) / count * 100.0, "%",
                 gridhits, count);
}

int64_t R_GridOriginX() { return gridminx; }
int64_t R_GridOriginY() { return gridminy; }
int32_t R_GridWidth() { return gridwidth; }
int32_t R_GridHeight() { return gridheight; }
int32_t R_GridHits() { return gridhits; }

}  // namespace quarn
