#include "racing/quarn_path.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "racing/quarn_bytes.h"
#include "racing/quarn_race.h"
#include "play/p_services.h"

namespace quarn {

racepath_t* racepath = nullptr;
int32_t numracepath = 0;
raceposition_t racepositions[MAXRACECARS];
int32_t numracepositions = 0;
bool printplayerpath = false;

namespace {

angle_t PointToAngle(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  return P_Renderer.R_PointToAngle2(x1, y1, x2, y2);
}

// Point p lies ahead of (x, y) when the direction from there to it is within
// a quarter turn of its own facing.
bool LiesAhead(fixed_t x, fixed_t y, const mobj_t* p) {
  const angle_t d = PointToAngle(x, y, p->x, p->y) - p->angle;
  return d <= 0x40000000u || d >= 0xC0000000u;
}

int64_t Distance(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  return P_ExactDistance(static_cast<fixed_t>(static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1)),
                         static_cast<fixed_t>(static_cast<uint32_t>(y2) - static_cast<uint32_t>(y1)));
}

// The squared distance in map units squared, as the exact distance sees it.
double SquaredDistance(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  const double dx = (static_cast<double>(x2) - x1) / 65536.0, dy = (static_cast<double>(y2) - y1) / 65536.0;
  return dx * dx + dy * dy;
}

racepath_t* NewPath(int32_t count) {
  racepath = nullptr;
  numracepath = 0;
  // A new block may lie where the old path was: the grid is told.
  QB_PathChanged();
  if (count <= 0) return nullptr;
  const size_t size = sizeof(racepath_t) * static_cast<size_t>(count);
  racepath = static_cast<racepath_t*>(Z_Malloc(static_cast<int32_t>(size), ZT_LEVEL, nullptr));
  std::memset(racepath, 0, size);
  return racepath;
}

mobj_t* SpawnPathThing(mapthing_t thing) {
  thing.type = static_cast<uint16_t>(PATHNODETHINGTYPE);
  return P_SpawnMapThing(thing);
}

// Where the points lie, for the search of the point ahead: square cells over
// their bounding box, each listing its points in index order, and every
// point's place. Derived from the path alone: it is rebuilt when the path is
// relinked or replaced, or when a point's place differs from the one it
// holds (looked at once a level tic), so the search finds what a scan of
// every point finds.
struct pathgrid_t {
  const racepath_t* path = nullptr;
  int32_t count = 0;
  int32_t checkedtic = 0;
  int64_t minx = 0, miny = 0, maxx = 0, maxy = 0;
  int32_t shift = 0;  // cell side 1 << shift in 16.16 units
  int32_t width = 0, height = 0;
  std::vector<int32_t> start;   // cell c holds points[start[c] .. start[c + 1] - 1]
  std::vector<int32_t> points;
  std::vector<fixed_t> px, py;  // the place of every point when built
  std::vector<double> ux, uy;   // the same in map units
  // The thing of every point, side by side (the path's records are large,
  // the search reads these). The things of a path are set only where it is
  // made, linked or read from a savegame, and each of those tells the grid.
  std::vector<const mobj_t*> nodes;
  // Every point's place as its thing holds it, x and y side by side.
  std::vector<uint64_t> placewords;
  // Per point its nearest others, nearest first (kNeighbours a point, or
  // every other point when fewer): neighbours[i * kNeighbours + k] and the
  // least squared distance of a car from point i at which that neighbour
  // may still win (NeighbourReach).
  int32_t neighbourcount = 0;
  std::vector<int32_t> neighbours;
  std::vector<double> neighbourreach;
  // The places a search from which is a scan of every point: beyond half
  // the 32-bit range from some point (x < scanbelowx or x > scanabovex, the
  // same for y).
  int64_t scanbelowx = 0, scanabovex = 0, scanbelowy = 0, scanabovey = 0;
};
pathgrid_t pathgrid;

constexpr int32_t kMaxGridSide = 256;
constexpr int32_t kNeighbours = 16;

// A thing's x and y as one word: they lie side by side in the thing.
static_assert(offsetof(mobj_t, y) == offsetof(mobj_t, x) + sizeof(fixed_t));
uint64_t PlaceWord(const mobj_t* p) {
  uint64_t word;
  std::memcpy(&word, &p->x, sizeof(word));
  return word;
}

bool GridHolds() {
  pathgrid_t& g = pathgrid;
  if (g.path != racepath || g.count != numracepath) return false;
  if (g.checkedtic == leveltime) return true;
  uint64_t moved = 0;
  for (int32_t i = 0; i < g.count; ++i) moved |= PlaceWord(g.nodes[static_cast<size_t>(i)]) ^ g.placewords[static_cast<size_t>(i)];
  if (moved != 0) return false;
  g.checkedtic = leveltime;
  return true;
}

constexpr double kLimitScale = 1.0 + 0x1p-20;
constexpr double kLimitSlack = 0x1p-11;  // e^2 (2^20 + 1) with room for rounding

// A search from a car at squared distance s of its best point bounds what
// may still win by limit = s * kLimitScale + kLimitSlack; a point within
// sqrt(limit) of the car lies within sqrt(s) + sqrt(limit)
// <= sqrt(s) (2 + 2^-21) + sqrt(kLimitSlack) of the best point. A neighbour
// at distance dist is within that reach for every s at least this (a little
// less, so that the rounding of the squares only ever lets more through).
double NeighbourReach(double dist) {
  constexpr double kScale = 2.0 + 0x1p-20, kOffset = 0x1p-5;  // above 2 + 2^-21 and sqrt(2^-11)
  if (dist <= kOffset) return 0.0;
  const double root = (dist - kOffset) / kScale;
  return root * root * (1.0 - 0x1p-30);
}

void BuildGrid() {
  pathgrid_t& g = pathgrid;
  const int32_t n = numracepath;
  g.path = racepath;
  g.count = n;
  g.checkedtic = leveltime;
  g.px.resize(static_cast<size_t>(n));
  g.ux.resize(static_cast<size_t>(n));
  g.uy.resize(static_cast<size_t>(n));
  g.py.resize(static_cast<size_t>(n));
  g.nodes.resize(static_cast<size_t>(n));
  g.placewords.resize(static_cast<size_t>(n));
  g.minx = g.maxx = racepath[0].node->x;
  g.miny = g.maxy = racepath[0].node->y;
  int64_t steps = 0;
  for (int32_t i = 0; i < n; ++i) {
    const mobj_t* p = racepath[i].node;
    g.px[static_cast<size_t>(i)] = p->x;
    g.ux[static_cast<size_t>(i)] = p->x / 65536.0;
    g.uy[static_cast<size_t>(i)] = p->y / 65536.0;
    g.py[static_cast<size_t>(i)] = p->y;
    g.nodes[static_cast<size_t>(i)] = p;
    g.placewords[static_cast<size_t>(i)] = PlaceWord(p);
    g.minx = std::min<int64_t>(g.minx, p->x);
    g.maxx = std::max<int64_t>(g.maxx, p->x);
    g.miny = std::min<int64_t>(g.miny, p->y);
    g.maxy = std::max<int64_t>(g.maxy, p->y);
    steps += std::min<int64_t>(racepath[i].nextdist, int64_t{1} << 40);
  }
  // A cell about the mean step between points: the point ahead is then
  // mostly within the car's cell or the ring around it.
  const int64_t step = std::max<int64_t>(steps / n, FRACUNIT);
  g.shift = 16;
  while ((int64_t{1} << (g.shift + 1)) <= step && g.shift < 40) ++g.shift;
  auto side = [&](int64_t extent) { return static_cast<int32_t>((extent >> g.shift) + 1); };
  while (side(g.maxx - g.minx) > kMaxGridSide || side(g.maxy - g.miny) > kMaxGridSide) ++g.shift;
  g.width = side(g.maxx - g.minx);
  g.height = side(g.maxy - g.miny);
  const size_t cells = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  g.start.assign(cells + 1, 0);
  std::vector<int32_t> cellof(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int64_t col = (g.px[static_cast<size_t>(i)] - g.minx) >> g.shift;
    const int64_t row = (g.py[static_cast<size_t>(i)] - g.miny) >> g.shift;
    cellof[static_cast<size_t>(i)] = static_cast<int32_t>(row * g.width + col);
    ++g.start[static_cast<size_t>(cellof[static_cast<size_t>(i)]) + 1];
  }
  for (size_t c = 0; c < cells; ++c) g.start[c + 1] += g.start[c];
  g.points.resize(static_cast<size_t>(n));
  std::vector<int32_t> fill(g.start.begin(), g.start.end() - 1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t& at = fill[static_cast<size_t>(cellof[static_cast<size_t>(i)])];
    g.points[static_cast<size_t>(at++)] = i;
  }

  g.scanbelowx = g.maxx - INT32_MAX;
  g.scanabovex = g.minx + INT32_MAX;
  g.scanbelowy = g.maxy - INT32_MAX;
  g.scanabovey = g.miny + INT32_MAX;
  g.neighbourcount = std::min(kNeighbours, n - 1);
  const size_t k = static_cast<size_t>(g.neighbourcount);
  g.neighbours.assign(static_cast<size_t>(n) * k, 0);
  g.neighbourreach.assign(static_cast<size_t>(n) * k, 0.0);
  std::vector<std::pair<double, int32_t>> others;
  for (int32_t i = 0; i < n && k > 0; ++i) {
    others.clear();
    for (int32_t j = 0; j < n; ++j)
      if (j != i)
        others.emplace_back(std::sqrt(SquaredDistance(g.px[static_cast<size_t>(i)], g.py[static_cast<size_t>(i)],
                                                      g.px[static_cast<size_t>(j)], g.py[static_cast<size_t>(j)])),
                            j);
    std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(k), others.end());
    for (size_t m = 0; m < k; ++m) {
      g.neighbourreach[static_cast<size_t>(i) * k + m] = NeighbourReach(others[m].first);
      g.neighbours[static_cast<size_t>(i) * k + m] = others[m].second;
    }
  }
}

// The cell of a place, clamped into the grid.
int32_t CellX(int64_t x) {
  return static_cast<int32_t>(std::clamp<int64_t>((x - pathgrid.minx) >> pathgrid.shift, 0, pathgrid.width - 1));
}
int32_t CellY(int64_t y) {
  return static_cast<int32_t>(std::clamp<int64_t>((y - pathgrid.miny) >> pathgrid.shift, 0, pathgrid.height - 1));
}

// The squared distance in map units from a place to the nearest spot of a
// cell (its far edges included).
double CellSquaredDistance(int32_t col, int32_t row, int64_t x, int64_t y) {
  const int64_t x0 = pathgrid.minx + (int64_t{col} << pathgrid.shift), x1 = x0 + (int64_t{1} << pathgrid.shift);
  const int64_t y0 = pathgrid.miny + (int64_t{row} << pathgrid.shift), y1 = y0 + (int64_t{1} << pathgrid.shift);
  const int64_t dx = x < x0 ? x0 - x : (x > x1 ? x - x1 : 0);
  const int64_t dy = y < y0 ? y0 - y : (y > y1 ? y - y1 : 0);
  const double ux = static_cast<double>(dx) / 65536.0, uy = static_cast<double>(dy) / 65536.0;
  return ux * ux + uy * uy;
}

// The nearest point ahead of a place among those considered, the lower
// index on equal distances. A point plainly further than the best so far
// (by the squared distance, which the exact one rounds from) is passed over.
// The search runs only where no difference to a point wraps, so the exact
// distance is the rounded root of the same squared distance.
//
// The bounds that pass points over are drawn from the best point's squared
// distance s alone, not from its root: a point can win only with a rounded
// distance no greater, so with a root at most sqrt(s) + 1/65536, and
// (sqrt(s) + e)^2 <= s (1 + 2^-20) + e^2 (2^20 + 1). The tests that decide
// most points then wait for no root; the root of a point that passes them
// is taken as before.
struct aheadsearch_t {
  aheadsearch_t(fixed_t px, fixed_t py) : x(px), y(py), ux(px / 65536.0), uy(py / 65536.0) {}
  // The grid holds this tic: its places are the points' own. A difference
  // of two places in map units is exact, as SquaredDistance's is.
  void Consider(int32_t i) {
    const double dx = pathgrid.ux[static_cast<size_t>(i)] - ux, dy = pathgrid.uy[static_cast<size_t>(i)] - uy;
    const double squared = dx * dx + dy * dy;
    if (squared > limit) return;
    // A point at the car's own place: every such point gets this far.
    if (squared == 0.0 && (on < 0 || i < on)) on = i;
    const double length = std::sqrt(squared);
    constexpr double kRound = 4503599627370496.0;  // 2^52, as the exact distance rounds
    const int64_t d = static_cast<int64_t>((length * 65536.0 + kRound) - kRound);
    // Only a point that would win needs the dearer test of lying ahead.
    if (best >= 0 && (d > bestdist || (d == bestdist && i >= best))) return;
    if (!LiesAhead(x, y, pathgrid.nodes[static_cast<size_t>(i)])) return;
    best = i;
    bestdist = d;
    bestsquared = squared;
    limit = squared * kLimitScale + kLimitSlack;
  }
  fixed_t x, y;
  double ux, uy;
  // The answer: the point after the first at the car's place, else the best.
  int32_t Answer() const { return on >= 0 ? racepath[on].next : best; }
  int32_t best = -1;
  int32_t on = -1;  // the first point considered at the car's place
  int64_t bestdist = 0;
  double bestsquared = 0.0;  // the best point's squared distance in map units
  double limit = INFINITY;   // no point further squared can win
};

// The ranking's order: more laps, then further on, then finished, then the
// earlier finish, then the lower key.
bool RanksBefore(const raceposition_t& a, const raceposition_t& b) {
  if (a.laps != b.laps) return a.laps > b.laps;
  if (a.distance != b.distance) return a.distance > b.distance;
  if ((a.finishtime != 0) != (b.finishtime != 0)) return a.finishtime != 0;
  if (a.finishtime != b.finishtime) return a.finishtime < b.finishtime;
  return a.car->key < b.car->key;
}

// Every point, one after another, nothing passed over: far from the path
// the wrapped distances follow no bound.
int32_t ScanAhead(const mobj_t* mobj) {
  const int32_t n = numracepath;
  const fixed_t x = mobj->x, y = mobj->y;
  for (int32_t i = 0; i < n; ++i) {
    const mobj_t* p = racepath[i].node;
    if (p->x == x && p->y == y) return racepath[i].next;
  }
  int32_t best = -1;
  int64_t bestdist = 0;
  for (int32_t i = 0; i < n; ++i) {
    const mobj_t* p = racepath[i].node;
    if (!LiesAhead(x, y, p)) continue;
    const int64_t d = Distance(x, y, p->x, p->y);
    if (best < 0 || d < bestdist) {
      best = i;
      bestdist = d;
    }
  }
  return best < 0 ? 0 : best;
}

}  // namespace

int32_t QB_PathLumpCount(int32_t lumpsize) { return lumpsize > 0 ? lumpsize / PATHLUMPRECORDSIZE : 0; }

pathlumprecord_t QB_ReadPathLumpRecord(const uint8_t* record) {
  return {bytes::Get32(record), bytes::Get32(record + 4), bytes::Get32(record + 8), bytes::Get32(record + 12)};
}

void QB_WritePathLumpRecord(const pathlumprecord_t& record, uint8_t* out) {
  bytes::Put32(out, record.first);
  bytes::Put32(out + 4, record.second);
  bytes::Put32(out + 8, record.angle);
  bytes::Put32(out + 12, record.pace);
}

int32_t QB_PathLumpPace(const uint8_t* record) { return bytes::Get32(record + 12) / PATHPACESCALE; }

bool QB_LoadPath(const std::string& mapname, int32_t thingslump, int32_t pathlump) {
  racepath = nullptr;
  numracepath = 0;
  bool used = false;
  if (pathlump >= 0 && pathlump < W_NumLumps() && char8tostring(W_GetNameForNum(pathlump)) == "PATH") {
    used = true;
    const int32_t size = W_LumpLength(pathlump);
    const int32_t count = QB_PathLumpCount(size);
    std::vector<uint8_t> records(static_cast<size_t>(count) * PATHLUMPRECORDSIZE);
    if (count > 0) {
      std::vector<uint8_t> all(static_cast<size_t>(size));
      W_ReadLump(pathlump, all.data());
      std::memcpy(records.data(), all.data(), records.size());
    }
    std::vector<uint8_t> things;
    if (thingslump >= 0 && thingslump < W_NumLumps()) {
      things.resize(static_cast<size_t>(std::max(0, W_LumpLength(thingslump))));
      if (!things.empty()) W_ReadLump(thingslump, things.data());
    }
    racepath_t* path = NewPath(count);
    int32_t record = 0, filled = 0;
    for (size_t at = 0; at + 10 <= things.size() && record < count; at += 10) {
      mapthing_t t;
      t.x = static_cast<int16_t>(things[at] | (things[at + 1] << 8));
      t.y = static_cast<int16_t>(things[at + 2] | (things[at + 3] << 8));
      t.angle = static_cast<int16_t>(things[at + 4] | (things[at + 5] << 8));
      t.type = static_cast<uint16_t>(things[at + 6] | (things[at + 7] << 8));
      t.options = static_cast<int16_t>(things[at + 8] | (things[at + 9] << 8));
      if (t.type != PATHNODETHINGTYPE) continue;
      const int32_t pace = QB_PathLumpPace(&records[static_cast<size_t>(record) * PATHLUMPRECORDSIZE]);
      ++record;
      // A point whose thing could not be made is left out: linking,
      // steering and ranking read the thing of every point.
      mobj_t* node = SpawnPathThing(t);
      if (node == nullptr) continue;
      path[filled].node = node;
      path[filled].pace = pace;
      ++filled;
    }
    numracepath = filled;
  } else {
    const std::string text = PAK_ReadNewestText(mapname + "_PATH.txt");
    if (!text.empty()) {
      used = true;
      std::vector<std::string> tokens;
      TScriptEngine sc(text);
      while (sc.GetString()) tokens.push_back(sc.TokenString());
      const int32_t count = static_cast<int32_t>(tokens.size() / 4);
      racepath_t* path = NewPath(count);
      int32_t filled = 0;
      for (int32_t i = 0; i < count; ++i) {
        mapthing_t t;
        t.x = static_cast<int16_t>(TextToInt(tokens[static_cast<size_t>(4 * i)]));
        t.y = static_cast<int16_t>(TextToInt(tokens[static_cast<size_t>(4 * i + 1)]));
        t.angle = static_cast<int16_t>(TextToInt(tokens[static_cast<size_t>(4 * i + 2)]));
        t.options = 7;
        mobj_t* node = SpawnPathThing(t);
        if (node == nullptr) continue;
        path[filled].node = node;
        path[filled].pace = TextToInt(tokens[static_cast<size_t>(4 * i + 3)]);
        ++filled;
      }
      numracepath = filled;
    }
  }
  QB_LinkPath();
  return used;
}

void QB_LinkPath() {
  QB_PathChanged();
  const int32_t n = numracepath;
  if (n <= 0 || racepath == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    const mobj_t* a = racepath[i].node;
    int32_t best = -1;
    int64_t bestdist = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const mobj_t* b = racepath[j].node;
      if (!LiesAhead(a->x, a->y, b)) continue;
      const int64_t d = Distance(a->x, a->y, b->x, b->y);
      if (best < 0 || d < bestdist) {
        best = j;
        bestdist = d;
      }
    }
    racepath[i].index = i;
    if (best < 0) {
      racepath[i].next = 0;
      racepath[i].nextdist = 2147483647;
    } else {
      racepath[i].next = best;
      racepath[i].nextdist = static_cast<fixed_t>(std::min<int64_t>(bestdist, 2147483647));
    }
    racepath[racepath[i].next].prev = i;
  }

  // Driving order from point 0 along the links. A chain that comes back
  // early leaves the unvisited points in load order after it.
  std::vector<int32_t> order;
  std::vector<bool> taken(static_cast<size_t>(n), false);
  order.push_back(0);
  taken[0] = true;
  for (int32_t k = 1; k < n; ++k) {
    const int32_t next = racepath[order.back()].next;
    if (taken[static_cast<size_t>(next)]) break;
    order.push_back(next);
    taken[static_cast<size_t>(next)] = true;
  }
  if (static_cast<int32_t>(order.size()) < n) {
    I_WarningFmt("QB_LinkPath(): The path of %s is not one ring: %d of %d points follow point 0\r\n", levelmapname,
                 static_cast<int32_t>(order.size()), n);
    for (int32_t i = 0; i < n; ++i)
      if (!taken[static_cast<size_t>(i)]) order.push_back(i);
  }
  std::vector<racepath_t> sorted(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) sorted[static_cast<size_t>(k)] = racepath[order[static_cast<size_t>(k)]];
  for (int32_t k = 0; k < n; ++k) {
    racepath_t& p = sorted[static_cast<size_t>(k)];
    p.index = k;
    p.next = k + 1 < n ? k + 1 : 0;
    p.prev = k > 0 ? k - 1 : n - 1;
    // The distance to the point now following (the one linked, unless the
    // chain was broken here).
    const mobj_t* a = p.node;
    const mobj_t* b = sorted[static_cast<size_t>(p.next)].node;
    if (n > 1) p.nextdist = static_cast<fixed_t>(std::min<int64_t>(Distance(a->x, a->y, b->x, b->y), 2147483647));
  }
  std::memcpy(racepath, sorted.data(), sizeof(racepath_t) * static_cast<size_t>(n));
  racepath[0].totaldist = racepath[n - 1].nextdist;
  for (int32_t k = 1; k < n; ++k) racepath[k].totaldist = racepath[k - 1].totaldist + racepath[k - 1].nextdist;
}

int32_t QB_FindPathNodeAhead(const mobj_t* mobj) {
  const int32_t n = numracepath;
  if (n <= 0 || racepath == nullptr) return -1;
  if (!GridHolds()) BuildGrid();
  const pathgrid_t& g = pathgrid;
  const fixed_t x = mobj->x, y = mobj->y;
  const int64_t lx = x, ly = y;
  // Beyond half the 32-bit range from a point the distances wrap as the
  // map's arithmetic does, and the cells no longer bound them: scan.
  if (lx < g.scanbelowx || lx > g.scanabovex || ly < g.scanbelowy || ly > g.scanabovey) return ScanAhead(mobj);

  // Standing on a point, the answer is the one after it (the first such
  // point): the search considers every point there, as each is nearer than
  // any bound.
  aheadsearch_t search(x, y);
  // The point the car heads for, else the one after it, is the likeliest
  // answer: taken first, it bounds the search to the points near it (any
  // point ahead would do; the one after is among the near ones).
  const int32_t hint = mobj->pathnode;
  if (hint >= 0 && hint < n) {
    search.Consider(hint);
    const int32_t after = racepath[hint].next;
    if (search.best < 0 && after >= 0 && after < n) search.Consider(after);
  }
  if (search.best >= 0 && g.neighbourcount > 0) {
    // A point that could still win lies within sqrt(limit) of the car, so
    // within sqrt(s) + sqrt(limit) of the best point: the best point's
    // nearest others, in order, are enough when its list reaches past that.
    // Each neighbour holds the least s for which it is within reach.
    const int32_t b = search.best;
    const size_t k = static_cast<size_t>(g.neighbourcount);
    const int32_t* near = &g.neighbours[static_cast<size_t>(b) * k];
    const double* reach = &g.neighbourreach[static_cast<size_t>(b) * k];
    const double s = search.bestsquared;
    if (g.neighbourcount == n - 1 || reach[k - 1] > s) {
      for (size_t m = 0; m < k && reach[m] <= s; ++m) search.Consider(near[m]);
      return search.Answer();
    }
  }
  if (search.best >= 0) {
    // Every point that could still win lies within the square of the best
    // distance around the car: only its cells are looked at.
    const double reach = std::ceil(std::sqrt(search.limit) * 65536.0) + 1.0;
    const int64_t r = static_cast<int64_t>(reach);
    const int32_t col0 = CellX(lx - r), col1 = CellX(lx + r), row0 = CellY(ly - r), row1 = CellY(ly + r);
    for (int32_t row = row0; row <= row1; ++row)
      for (int32_t col = col0; col <= col1; ++col) {
        if (CellSquaredDistance(col, row, lx, ly) > search.limit) continue;
        const int32_t cell = row * g.width + col;
        for (int32_t k = g.start[cell]; k < g.start[cell + 1]; ++k) search.Consider(g.points[k]);
      }
    return search.Answer();
  }
  // Rings of cells around the car's cell, nearest first. Every cell of ring
  // r lies at least (r - 1) cells away, also from a car outside the grid.
  const int32_t cx = CellX(lx), cy = CellY(ly);
  const int32_t rings = std::max({cx, g.width - 1 - cx, cy, g.height - 1 - cy});
  const double cellunits = static_cast<double>(int64_t{1} << g.shift) / 65536.0;
  for (int32_t r = 0; r <= rings; ++r) {
    const double gap = r >= 2 ? (r - 1) * cellunits : 0.0;
    if (gap * gap > search.limit) break;
    const int32_t x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
    for (int32_t row = std::max(y0, 0); row <= std::min(y1, g.height - 1); ++row) {
      const bool edge = row == y0 || row == y1;
      // Inner rows of the ring: only its two side cells.
      const int32_t step = edge ? 1 : std::max(x1 - x0, 1);
      for (int32_t col = x0; col <= x1; col += step) {
        if (col < 0 || col >= g.width) continue;
        if (CellSquaredDistance(col, row, lx, ly) > search.limit) continue;
        const int32_t cell = row * g.width + col;
        for (int32_t k = g.start[cell]; k < g.start[cell + 1]; ++k) search.Consider(g.points[k]);
      }
    }
  }
  return search.on >= 0 ? search.Answer() : (search.best < 0 ? 0 : search.best);
}

void QB_PathChanged() { pathgrid.path = nullptr; }

void QB_UpdateLapTiming(mobj_t* car) {
  const int32_t n = numracepath;
  if (n <= 0 || racepath == nullptr || car->pathnode < 0 || car->pathnode >= n) return;
  const int32_t last = racepath[0].prev;
  if (car->pathnode == 0 && car->prevnode == last) {
    ++car->lap;
    car->prevnode = 0;
  } else if (car->pathnode == last && car->prevnode == 0) {
    --car->lap;
    car->prevnode = car->pathnode;
  }
  if (car->lap < 0 || car->lap > raceinfo.laps || car->lap >= MAXRACELAPS) return;
  if (car->carinfo < 0 || car->carinfo >= MAXRACECARS) return;
  int32_t* marks = racepath[car->pathnode].laptimes[car->carinfo][car->lap];
  if (marks[2] <= car->lap) {
    marks[2] = car->lap + 1;
    marks[0] = std::max(racetime, 1);
  }
  marks[1] = racetime;
}

void QB_GetLapTimes(const mobj_t* car, int32_t times[10]) {
  for (int32_t i = 0; i < 10; ++i) times[i] = 0;
  if (numracepath <= 0 || racepath == nullptr || car->carinfo < 0 || car->carinfo >= MAXRACECARS) return;
  const int32_t laps = std::min(raceinfo.laps, 10);
  for (int32_t i = 0; i < laps; ++i) {
    const int32_t start = i == 0 ? 0 : racepath[0].laptimes[car->carinfo][i][1];
    const int32_t end = racepath[0].laptimes[car->carinfo][i + 1][1];
    if (start >= end) break;
    times[i] = end - start;
  }
}

namespace {

// The ranking entry of a car: its laps and distance from the start line.
[[gnu::always_inline]] inline void RaceEntry(mobj_t* car, int64_t lap, int32_t laps, int64_t race,
                                             raceposition_t& e) {
  const int32_t n = numracepath;
  e.car = car;
  if (car->lap >= laps) {
    e.laps = laps;
    e.distance = race;
    e.finishtime =
        car->carinfo < MAXRACECARS && laps >= 0 && laps < MAXRACELAPS ? racepath[0].laptimes[car->carinfo][laps][0] : 0;
  } else {
    e.laps = car->lap;
    e.finishtime = 0;
    const int32_t node = car->pathnode >= 0 && car->pathnode < n ? car->pathnode : 0;
    const racepath_t& from = racepath[racepath[node].prev];
    int64_t d = from.totaldist + static_cast<int64_t>(car->lap) * lap + Distance(from.node->x, from.node->y, car->x, car->y);
    if (car->lap >= 0 && node == 0) d -= from.totaldist;
    e.distance = std::min(d, race);
  }
}

// Every car's entry in thinker order (the first MAXRACECARS cars), sorted.
void RankGathered(int64_t lap, int32_t laps, int64_t race) {
  numracepositions = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    mobj_t* car = reinterpret_cast<mobj_t*>(t);
    if (car->carinfo < 0 || numracepositions >= MAXRACECARS) continue;
    RaceEntry(car, lap, laps, race, racepositions[numracepositions++]);
  }
  std::sort(racepositions, racepositions + numracepositions, RanksBefore);
}

}  // namespace

void QB_CalcRacePositions() {
  numracepositions = 0;
  const int32_t n = numracepath;
  if (n <= 0 || racepath == nullptr) return;
  const int64_t lap = racepath[n - 1].totaldist;
  const int32_t laps = raceinfo.laps;
  const int64_t race = lap * laps;
  // Cars seldom change places: each entry goes to its car's last rank and
  // one insertion pass sorts them. The order is total while no two cars
  // share a key, so it is the one any sort gives. When the last ranks are
  // not one of each from 1 on, or two alike entries share a key (never
  // between live things), the entries are gathered and sorted afresh.
  uint64_t taken = 0;
  bool afresh = false;
  int32_t count = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != P_RunMobj) continue;
    mobj_t* car = reinterpret_cast<mobj_t*>(t);
    if (car->carinfo < 0) continue;
    const uint32_t rank = static_cast<uint32_t>(car->position) - 1;
    const uint64_t bit = uint64_t{1} << (rank & 63);
    if (rank >= static_cast<uint32_t>(MAXRACECARS) || (taken & bit) != 0) {
      afresh = true;
      break;
    }
    taken |= bit;
    ++count;
    RaceEntry(car, lap, laps, race, racepositions[rank]);
  }
  if (afresh || taken != (uint64_t{1} << count) - 1) {
    RankGathered(lap, laps, race);
  } else {
    raceposition_t* e = racepositions;
    for (int32_t i = 1; i < count; ++i) {
      if (!RanksBefore(e[i], e[i - 1])) continue;
      const raceposition_t moving = e[i];
      int32_t j = i;
      do {
        e[j] = e[j - 1];
        --j;
      } while (j > 0 && RanksBefore(moving, e[j - 1]));
      e[j] = moving;
    }
    numracepositions = count;
    // Entries alike but for the car lie next to each other once sorted.
    for (int32_t i = 1; i < count; ++i)
      if (e[i].distance == e[i - 1].distance && e[i].laps == e[i - 1].laps && e[i].finishtime == e[i - 1].finishtime &&
          e[i].car->key == e[i - 1].car->key) {
        RankGathered(lap, laps, race);
        break;
      }
  }
  for (int32_t i = 0; i < numracepositions; ++i) racepositions[i].car->position = i + 1;
}

void QB_PrintPlayerPathCmd(const std::string& param1, const std::string&) {
  if (!param1.empty()) {
    const std::string v = UpperCaseAscii(TrimText(param1));
    if (v == "TRUE" || v == "ON" || v == "YES" || v == "1") printplayerpath = true;
    else if (v == "FALSE" || v == "OFF" || v == "NO" || v == "0") printplayerpath = false;
  }
  PrintFormatted("print_player_path=%s\r\n", printplayerpath ? "TRUE" : "FALSE");
}

std::string QB_PlayerPathLine(const mobj_t* car) {
  const int64_t degrees = (static_cast<int64_t>(car->angle) * 360) >> 32;
  return FormatText("%d %d %d %d\r\n", car->x / FRACUNIT, car->y / FRACUNIT, static_cast<int32_t>(degrees),
                    car->velocity / PACEUNIT);
}

void QB_EncodeRacePath(const racepath_t& p, uint8_t* out) {
  bytes::Put32(out, p.node != nullptr ? static_cast<int32_t>(p.node->key) : 0);
  bytes::Put32(out + 4, p.index);
  bytes::Put32(out + 8, p.pace);
  bytes::Put32(out + 12, p.prev);
  bytes::Put32(out + 16, p.next);
  bytes::Put32(out + 20, p.nextdist);
  bytes::Put64(out + 24, p.totaldist);
  uint8_t* at = out + 32;
  for (const auto& car : p.laptimes)
    for (const auto& lap : car)
      for (int32_t v : lap) {
        bytes::Put32(at, v);
        at += 4;
      }
}

void QB_DecodeRacePath(const uint8_t* in, racepath_t& p, uint32_t& key) {
  key = static_cast<uint32_t>(bytes::Get32(in));
  p.node = nullptr;
  p.index = bytes::Get32(in + 4);
  p.pace = bytes::Get32(in + 8);
  p.prev = bytes::Get32(in + 12);
  p.next = bytes::Get32(in + 16);
  p.nextdist = bytes::Get32(in + 20);
  p.totaldist = bytes::Get64(in + 24);
  const uint8_t* at = in + 32;
  for (auto& car : p.laptimes)
    for (auto& lap : car)
      for (int32_t& v : lap) {
        v = bytes::Get32(at);
        at += 4;
      }
}

}  // namespace quarn
