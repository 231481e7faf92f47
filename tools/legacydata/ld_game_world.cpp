// The game palette, the tile set and the tracks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "legacydata/ld_game.h"
#include "legacydata/ld_game_util.h"

namespace quarn {

// ---------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------

void LD_MakeGamePalette(uint8_t* palette) {
  // Sixteen shades running evenly from dark to light, starting at index first.
  struct ramp_t {
    int32_t first;
    uint8_t dark[3];
    uint8_t light[3];
  };
  static const ramp_t kRamps[] = {
      {16, {40, 0, 0}, {255, 120, 110}},     {32, {60, 20, 0}, {255, 200, 120}},
      {48, {60, 45, 0}, {255, 240, 80}},     {64, {20, 60, 10}, {110, 190, 60}},
      {80, {0, 60, 0}, {120, 255, 120}},     {96, {0, 40, 50}, {120, 240, 240}},
      {112, {10, 30, 90}, {90, 185, 255}},  {128, {90, 70, 30}, {240, 220, 160}},
      {144, {50, 30, 15}, {250, 200, 160}},  {160, {20, 20, 22}, {110, 110, 115}},
      {176, {120, 120, 125}, {255, 255, 255}}, {192, {60, 15, 10}, {240, 130, 110}},
      {208, {0, 0, 70}, {120, 160, 255}},    {224, {40, 0, 50}, {230, 140, 255}},
  };
  // Writes 256 colours of three bytes. Index 0 stays black, 1 to 15 and 240 to 254 are greys, the
  // fourteen ramps fill 16 to 239 without a gap, and 255 is the magenta of transparent pixels.
  std::memset(palette, 0, 768);
  for (int32_t i = 1; i < 16; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i * 16);
  // Dividing by 15 makes both ends exact: red in the ramp at 16 is 40 for k = 0, 140 for k = 7 and
  // 255 for k = 15.
  for (const ramp_t& ramp : kRamps)
    for (int32_t k = 0; k < 16; ++k)
      for (int32_t c = 0; c < 3; ++c)
        palette[3 * (ramp.first + k) + c] =
            static_cast<uint8_t>(ramp.dark[c] + (ramp.light[c] - ramp.dark[c]) * k / 15);
  for (int32_t i = 240; i < 255; ++i)
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(135 + (i - 240) * 8);
  palette[3 * 255] = 255;
  palette[3 * 255 + 1] = 0;
  palette[3 * 255 + 2] = 255;
}

// ---------------------------------------------------------------------------
// Tile set
// ---------------------------------------------------------------------------

namespace {

constexpr double kHalfCell = 32.0;

// The result stays within 65 to 77, inside the green ramp and outside the range that IsTrack takes
// for road. Where both rare cases hit, the dark blade wins. The same r, c and seed give the same
// pixel again, so the grass of a road tile matches that of LDT_GRASS.
uint8_t GrassPixel(int32_t r, int32_t c, uint32_t seed) {
  const uint32_t h = LD_Hash(static_cast<uint32_t>(r), static_cast<uint32_t>(c), seed);
  // Mostly mid greens with a few light and dark blades.
  int32_t v = 4 + static_cast<int32_t>(h % 5);
  if ((h >> 8) % 13 == 0) v = 10 + static_cast<int32_t>((h >> 12) % 4);
  if ((h >> 16) % 17 == 0) v = 1 + static_cast<int32_t>((h >> 20) % 2);
  return static_cast<uint8_t>(64 + v);
}

// Gives 163 to 166 with an occasional 169, all of which IsTrack accepts.
uint8_t AsphaltPixel(int32_t r, int32_t c) {
  const uint32_t h = LD_Hash(static_cast<uint32_t>(r), static_cast<uint32_t>(c), 77);
  int32_t v = 3 + static_cast<int32_t>(h % 4);
  if ((h >> 10) % 23 == 0) v = 9;
  return static_cast<uint8_t>(160 + v);
}

uint8_t RangePixel(int32_t r, int32_t c, uint32_t seed, int32_t base) {
  const uint32_t h = LD_Hash(static_cast<uint32_t>(r), static_cast<uint32_t>(c), seed);
  // Seven shades from the middle of a ramp: base 48 gives 52 to 58.
  return static_cast<uint8_t>(base + 4 + static_cast<int32_t>(h % 7));
}

// Signed distance of a tile pixel from the road's edge, positive on the
// road, for the road-shape tiles.
double RoadDistance(int32_t tile, int32_t r, int32_t c) {
  // Distances are taken at pixel middles. LDT_HALF has its road in rows 0 to 31, LDT_CORNER is a
  // quarter disc at row 0, column 0, LDT_THREE is all road but a quarter disc at the opposite
  // corner, and LDT_DIAGONAL leaves out discs at the two other corners. The edges meet the tile's
  // sides at 32, so neighbouring tiles join.
  const double y = r + 0.5;
  const double x = c + 0.5;
  const auto disc = [&](double cy, double cx) { return std::sqrt((y - cy) * (y - cy) + (x - cx) * (x - cx)); };
  switch (tile) {
    case LDT_HALF:
      return kHalfCell - y;
    case LDT_CORNER:
      return kHalfCell - disc(0, 0);
    case LDT_THREE:
      return disc(64, 64) - kHalfCell;
    case LDT_DIAGONAL:
      return std::min(disc(0, 64), disc(64, 0)) - kHalfCell;
    default:
      return tile == LDT_GRASS ? -64.0 : 64.0;
  }
}

// Fills 4096 bytes, stored column by column. The pixels depend on the tile number and position
// alone, so every run gives the same tile set, and the corner table can paint its tiles again and
// get the same shapes.
void PaintTile(int32_t tile, uint8_t* out) {
  for (int32_t c = 0; c < 64; ++c)
    for (int32_t r = 0; r < 64; ++r) {
      uint8_t v;
      switch (tile) {
        case LDT_GRASS:
          v = GrassPixel(r, c, 1);
          break;
        case LDT_ASPHALT:
          v = AsphaltPixel(r, c);
          break;
        case LDT_HALF:
        case LDT_CORNER:
        case LDT_THREE:
        case LDT_DIAGONAL: {
          const double d = RoadDistance(tile, r, c);
          // A white line just inside the edge of the track.
          v = d <= 0 ? GrassPixel(r, c, 1) : (d < 3.0 ? 189 : AsphaltPixel(r, c));
          break;
        }
        case LDT_STARTLINE:
          // A band of 16 rows in squares of 4: at row 24, columns 0 to 3 give 6 + 0, even, hence
          // 190, and columns 4 to 7 give 161. It lies across a road that runs along the rows'
          // axis.
          v = r >= 24 && r < 40 ? (((r / 4) + (c / 4)) % 2 == 0 ? 190 : 161) : AsphaltPixel(r, c);
          break;
        case LDT_GRASS2:
          v = GrassPixel(r, c, 2);
          break;
        case LDT_GRASS3:
          v = GrassPixel(r, c, 3);
          break;
        case LDT_DIRT:
          v = RangePixel(r, c, 4, 48);
          break;
        case LDT_SAND:
          v = RangePixel(r, c, 5, 128);
          break;
        case LDT_STARTHALF: {
          // The road of LDT_HALF runs along its columns, so here the band covers columns 24 to 39,
          // turned against LDT_STARTLINE. The tile can then take over the rotation of the LDT_HALF
          // it replaces.
          const double d = RoadDistance(LDT_HALF, r, c);
          if (d <= 0)
            v = GrassPixel(r, c, 1);
          else if (c >= 24 && c < 40)
            v = ((r / 4) + (c / 4)) % 2 == 0 ? 190 : 161;
          else
            v = d < 3.0 ? 189 : AsphaltPixel(r, c);
          break;
        }
        case LDT_BANNER: {
          // Diamonds in the grass shades, which the shade variants recolour.
          const int32_t d = std::abs(r % 32 - 16) + std::abs(c % 32 - 16);
          // The middle of a diamond is 79 and its rim 74 (d = 11, 79 - 5); the ground around it is
          // 64 to 67.
          v = static_cast<uint8_t>(d < 12 ? 79 - d / 2 : 64 + (r + c) % 4);
          break;
        }
        default: {
          // Further grass with sand and dirt patches.
          const uint32_t seed = static_cast<uint32_t>(tile) * 31;
          // The centre lies within 16 to 47 and the radius is at most 12, so the patch never
          // touches the tile's border and any rotation joins its grass neighbours.
          const double cy = 16 + static_cast<double>(LD_Hash(1, 2, seed) % 32);
          const double cx = 16 + static_cast<double>(LD_Hash(3, 4, seed) % 32);
          const double dist = std::sqrt((r - cy) * (r - cy) + (c - cx) * (c - cx));
          if (dist < 6 + tile % 7)
            v = tile % 2 == 0 ? RangePixel(r, c, seed, 128) : RangePixel(r, c, seed, 48);
          else
            v = GrassPixel(r, c, seed);
          break;
        }
      }
      out[c * 64 + r] = v;
    }
}

// A tile turned as the map flats turn it.
void TurnTile(const uint8_t* in, int32_t rotation, uint8_t* out) {
  // Here i is the column and j the row. The input and output must be separate buffers, since
  // pixels are read from all over the tile. With rotation 1, road at the top left corner moves to
  // the bottom left.
  for (int32_t i = 0; i < 64; ++i)
    for (int32_t j = 0; j < 64; ++j) {
      int32_t from = i * 64 + j;
      if (rotation == 1) from = (63 - j) * 64 + i;
      if (rotation == 2) from = (63 - i) * 64 + 63 - j;
      if (rotation == 3) from = j * 64 + 63 - i;
      out[i * 64 + j] = in[from];
    }
}

// Covers asphalt, the white edge line and both chequer colours, but no grass, sand or dirt.
bool IsTrack(uint8_t v) { return v >= 160 && v <= 191; }

// Bits 1, 2, 4 and 8 stand for top left, top right, bottom left and bottom right. LDT_HALF gives
// 3, LDT_CORNER 1, LDT_THREE 7 and LDT_DIAGONAL 9. BuildTrack must put its grid corners together
// in the same bit order.
int32_t CornerPattern(const uint8_t* tile) {
  // Pixels one in from each corner: (row, column) (1, 1), (1, 62), (62, 1), (62, 62).
  const auto at = [tile](int32_t r, int32_t c) { return IsTrack(tile[c * 64 + r]); };
  return (at(1, 1) ? 1 : 0) | (at(1, 62) ? 2 : 0) | (at(62, 1) ? 4 : 0) | (at(62, 62) ? 8 : 0);
}

// A tile of -1 marks a pattern that has no entry yet.
struct tilechoice_t {
  int32_t tile = -1;
  int32_t rotation = 0;
};

// Finds the tile and rotation for each corner pattern by painting the tiles, turning them and
// looking at the result, so the table follows the painted shapes and TurnTile by itself. Grass and
// asphalt give one pattern each, the half, corner and three-quarter tiles four each and the
// diagonal two, which makes all 16.
struct cornertable_t {
  tilechoice_t choice[16];
  cornertable_t() {
    uint8_t base[4096], turned[4096];
    for (const int32_t tile : {LDT_GRASS, LDT_ASPHALT, LDT_HALF, LDT_CORNER, LDT_THREE, LDT_DIAGONAL}) {
      PaintTile(tile, base);
      for (int32_t rotation = 0; rotation < 4; ++rotation) {
        TurnTile(base, rotation, turned);
        tilechoice_t& c = choice[CornerPattern(turned)];
        // The first match stays, so symmetric tiles keep the lowest rotation: asphalt 0, and the
        // diagonal 0 or 1.
        if (c.tile < 0) c = {tile, rotation};
      }
    }
  }
};

}  // namespace

std::vector<uint8_t> LD_MakeTileSet() {
  std::vector<uint8_t> tiles(static_cast<size_t>(LDT_COUNT) * 4096);
  // A tile's place in the set is its number, which is what the tile map stores.
  for (int32_t t = 0; t < LDT_COUNT; ++t) PaintTile(t, tiles.data() + static_cast<size_t>(t) * 4096);
  return tiles;
}

// Takes a pattern in the bit order of CornerPattern; higher bits are masked off. Pattern 5, road
// on the left, gives LDT_HALF with rotation 1. The table is built at the first call.
void LD_TileForCorners(int32_t pattern, int32_t& tile, int32_t& rotation) {
  static const cornertable_t table;
  const tilechoice_t& c = table.choice[pattern & 15];
  tile = c.tile < 0 ? LDT_GRASS : c.tile;
  rotation = c.rotation;
}

// ---------------------------------------------------------------------------
// Tracks
// ---------------------------------------------------------------------------

namespace {

// The polygon closes from the last corner to the first. Its corners must be listed so that Normal
// points out of the ring, as otherwise the outer and inner fences change places. It must also keep
// more than the fence distance from the map's border at 0 and 4096.
struct trackdesign_t {
  const char* title;
  int32_t level;
  // Corners of the centre line's polygon in cells of 64 units (first, second).
  std::vector<std::pair<int32_t, int32_t>> corners;
  // Has to exceed the fence distance, or the fence on the inside of a bend folds over itself. The
  // straights must also have room for the arcs at both ends: at a right angle each arc takes one
  // radius off the side, so a side of 44 cells with radius 512 keeps 2816 - 1024 = 1792.
  double radius;  // of the rounded corners
};

// A track's number is its place in this list. BuildTrack gives the one at place 2 the full grid,
// so inserting a design before it moves that grid to another track.
const std::vector<trackdesign_t>& Designs() {
  static const std::vector<trackdesign_t> designs = {
      {"Quarn Ring", 0, {{10, 10}, {10, 54}, {54, 54}, {54, 10}}, 512},
      {"Brell Park", 1, {{8, 10}, {8, 40}, {24, 56}, {56, 56}, {56, 30}, {36, 30}, {36, 10}}, 384},
      {"Valley Loop", 2, {{10, 8}, {8, 30}, {12, 56}, {34, 56}, {40, 38}, {56, 44}, {56, 10}, {32, 18}}, 320},
  };
  return designs;
}

// Half the width of the track, and the distance of the fences from the
// centre line.
constexpr double kHalfWidth = 112;
// Leaves 96 units of verge between the edge of the track and the fence.
constexpr double kFenceDistance = 208;
// Spacing of the centre points kept in the track; the curve itself is sampled about every unit.
constexpr double kCentreStep = 4;

// A closed curve of straight pieces and arcs, sampled finely, walked by
// arc length.
class TCentreLine {
 public:
  // Replaces each corner by an arc that touches both sides, then lays arcs and straights end to
  // end. Distance 0 is the start of the arc at corner 0.
  explicit TCentreLine(const trackdesign_t& design) {
    const size_t n = design.corners.size();
    std::vector<ldpoint_t> p(n);
    for (size_t i = 0; i < n; ++i)
      p[i] = {64.0 * design.corners[i].first, 64.0 * design.corners[i].second};
    struct corner_t {
      ldpoint_t t1, t2, centre;
      double start, sweep;
    };
    std::vector<corner_t> corners(n);
    for (size_t i = 0; i < n; ++i) {
      const ldpoint_t& a = p[(i + n - 1) % n];
      const ldpoint_t& b = p[i];
      const ldpoint_t& c = p[(i + 1) % n];
      const ldpoint_t u = Unit({a.first - b.first, a.second - b.second});
      const ldpoint_t v = Unit({c.first - b.first, c.second - b.second});
      // The angle between the two sides. Rounding can push the dot product slightly past 1, where
      // acos would give no number, hence the clamp.
      const double phi = std::acos(std::clamp(u.first * v.first + u.second * v.second, -1.0, 1.0));
      // The arc touches the sides t from the corner, and its centre lies h along the bisector. For
      // a right angle and radius 512, t is 512 and h about 724.
      const double t = design.radius / std::tan(phi / 2);
      const ldpoint_t w = Unit({u.first + v.first, u.second + v.second});
      corner_t& k = corners[i];
      k.t1 = {b.first + u.first * t, b.second + u.second * t};
      k.t2 = {b.first + v.first * t, b.second + v.second * t};
      const double h = design.radius / std::sin(phi / 2);
      k.centre = {b.first + w.first * h, b.second + w.second * h};
      k.start = std::atan2(k.t1.second - k.centre.second, k.t1.first - k.centre.first);
      const double end = std::atan2(k.t2.second - k.centre.second, k.t2.first - k.centre.first);
      // Brought into half a turn either way, so that the arc takes the short way round: from 170
      // to -100 degrees the difference is -270, which becomes 90.
      double sweep = end - k.start;
      while (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
      while (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
      k.sweep = sweep;
    }
    // The first straight runs from corner 0 to corner 1; its middle is the
    // start line.
    for (size_t i = 0; i < n; ++i) {
      const corner_t& k = corners[i];
      const corner_t& next = corners[(i + 1) % n];
      // About one sample a unit, at least one so that the division below holds. Each piece leaves
      // out its end point, which the next piece adds as its first.
      const int32_t arcsteps = std::max(1, static_cast<int32_t>(std::abs(k.sweep) * design.radius));
      for (int32_t s = 0; s < arcsteps; ++s) {
        const double a = k.start + k.sweep * s / arcsteps;
        Add({k.centre.first + design.radius * std::cos(a), k.centre.second + design.radius * std::sin(a)});
      }
      const double dx = next.t1.first - k.t2.first;
      const double dy = next.t1.second - k.t2.second;
      const int32_t linesteps = std::max(1, static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)));
      // Must come before the straight's own samples are added, while Length() still gives the
      // distance to about its beginning.
      if (i == 0) startline_ = Length() + std::sqrt(dx * dx + dy * dy) / 2;
      for (int32_t s = 0; s < linesteps; ++s)
        Add({k.t2.first + dx * s / linesteps, k.t2.second + dy * s / linesteps});
    }
    // Repeats the first point, so that Length() is the whole lap and At can interpolate across the
    // seam.
    Add(points_.front());
  }

  double Length() const { return lengths_.empty() ? 0 : lengths_.back(); }
  double StartLine() const { return startline_; }

  // Takes any distance, negative or beyond a lap, and wraps it round the ring, which the grid
  // behind the start line and the race path rely on.
  ldpoint_t At(double s) const {
    const double length = Length();
    s = std::fmod(s, length);
    if (s < 0) s += length;
    const size_t i = static_cast<size_t>(std::upper_bound(lengths_.begin(), lengths_.end(), s) - lengths_.begin());
    // Adding the length to a tiny negative s can round to the length itself, and the search then
    // runs past the last sample.
    const size_t b = std::min(i, points_.size() - 1);
    const size_t a = b == 0 ? 0 : b - 1;
    const double span = lengths_[b] - lengths_[a];
    const double f = span > 0 ? (s - lengths_[a]) / span : 0;
    return {points_[a].first + (points_[b].first - points_[a].first) * f,
            points_[a].second + (points_[b].second - points_[a].second) * f};
  }
  // Unit direction of travel at s.
  ldpoint_t Direction(double s) const {
    // Taken over 4 units, so it spans several samples and turns smoothly where a straight meets an
    // arc.
    const ldpoint_t a = At(s - 2);
    const ldpoint_t b = At(s + 2);
    return Unit({b.first - a.first, b.second - a.second});
  }

  static ldpoint_t Unit(ldpoint_t v) {
    const double l = std::sqrt(v.first * v.first + v.second * v.second);
    // A vector of no length gets a fixed direction instead of a division by zero.
    return l > 0 ? ldpoint_t{v.first / l, v.second / l} : ldpoint_t{1, 0};
  }

 private:
  // Keeps points_ and lengths_ the same size, with lengths_ never falling, as the binary search in
  // At needs.
  void Add(ldpoint_t p) {
    if (!points_.empty()) {
      const double dx = p.first - points_.back().first;
      const double dy = p.second - points_.back().second;
      lengths_.push_back(lengths_.back() + std::sqrt(dx * dx + dy * dy));
    } else {
      lengths_.push_back(0);
    }
    points_.push_back(p);
  }

  std::vector<ldpoint_t> points_;
  std::vector<double> lengths_;
  double startline_ = 0;
};

// The heading of a direction in the map, in 1/65536 turns: the map point is
// x = 4096 - second, y = 4096 - first.
uint32_t MapHeading(ldpoint_t direction) {
  // Both axes of the map run against the track's, hence the two minus signs. Direction (1, 0)
  // gives -0.25, then 0.75, so 49152.
  double a = std::atan2(-direction.first, -direction.second) / (2 * std::numbers::pi);
  if (a < 0) a += 1;
  // A value just below one turn rounds to 65536, which the mask makes 0.
  return static_cast<uint32_t>(std::lround(a * 65536)) & 0xFFFF;
}

// The direction turned by a quarter; positive offsets along it lead out of the ring for the
// designs above.
ldpoint_t Normal(ldpoint_t direction) { return {-direction.second, direction.first}; }

int32_t RoundUnit(double v) { return static_cast<int32_t>(std::lround(v)); }

// Low byte first; bits above the sixteenth are dropped. The vector must already reach at + 1.
void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int32_t LD_NumGameTracks() { return static_cast<int32_t>(Designs().size()); }

namespace {

ldtrack_t BuildTrack(int32_t number);

}  // namespace

// The number must lie between 0 and LD_NumGameTracks() - 1, as it is used as an index directly.
ldtrack_t LD_MakeTrack(int32_t number) {
  // Each track is built once; later calls copy it.
  static std::vector<ldtrack_t> built(Designs().size());
  static std::vector<bool> done(Designs().size(), false);
  const size_t n = static_cast<size_t>(number);
  if (!done[n]) {
    built[n] = BuildTrack(number);
    // Set only after the track is stored, so an exception while building leaves it to be built
    // again.
    done[n] = true;
  }
  return built[n];
}

namespace {

// Builds everything from the centre line, first as plain data, then as the bytes of the three
// files. The order counts: the start line needs the finished corner grid and overwrites cells of
// the tile map, and the files are written last because they copy the map, cars, path and walls as
// they then stand.
ldtrack_t BuildTrack(int32_t number) {
  const trackdesign_t& design = Designs()[static_cast<size_t>(number)];
  const TCentreLine line(design);
  const double length = line.Length();
  ldtrack_t track;
  track.title = design.title;
  track.level = design.level;
  // The first track is about 10385 units round, which gives 2076.
  track.length = static_cast<int32_t>(length / 5);  // two map units a unit, ten a metre
  for (double s = 0; s < length; s += kCentreStep) track.centre.push_back(line.At(s));

  // Tile map: a corner of a cell is track when it lies within half the track
  // width of the centre line; each cell shows the tile of its four corners.
  std::vector<uint8_t> road(65 * 65);
  std::vector<ldpoint_t> coarse;
  // Every eighth point is enough: at radius 320 a chord of 32 units leaves the arc by only about
  // 0.4. The first point is added again to close the ring.
  for (size_t i = 0; i < track.centre.size(); i += 8) coarse.push_back(track.centre[i]);
  coarse.push_back(track.centre.front());
  // There are 65 corners for 64 cells, and neighbouring cells share them, so their road edges
  // always meet. Around a straight at first = 640, corner rows 9, 10 and 11 lie within 112 units;
  // cells 9 and 10 become asphalt, cells 8 and 11 half tiles.
  for (int32_t r = 0; r <= 64; ++r)
    for (int32_t c = 0; c <= 64; ++c) {
      const double y = 64.0 * r;
      const double x = 64.0 * c;
      bool near = false;
      // Distance to the centre line's pieces of 32 units.
      for (size_t i = 0; i + 1 < coarse.size() && !near; ++i) {
        const double ay = coarse[i].first, ax = coarse[i].second;
        const double dy = coarse[i + 1].first - ay, dx = coarse[i + 1].second - ax;
        const double l2 = dy * dy + dx * dx;
        const double t = l2 > 0 ? std::clamp(((y - ay) * dy + (x - ax) * dx) / l2, 0.0, 1.0) : 0.0;
        const double ey = y - ay - t * dy, ex = x - ax - t * dx;
        near = ey * ey + ex * ex <= kHalfWidth * kHalfWidth;
      }
      road[static_cast<size_t>(r * 65 + c)] = near ? 1 : 0;
    }
  // Four bytes left zero, 4096 tile numbers of two bytes, then 4096 rotations of one byte from
  // 8196 on: 4 + 8192 + 4096 = 12292.
  track.tilemap.assign(12292, 0);
  const auto setcell = [&](int32_t r, int32_t c, int32_t tile, int32_t rotation) {
    const size_t cell = static_cast<size_t>(r * 64 + c);
    PutU16(track.tilemap, 4 + 2 * cell, static_cast<uint32_t>(tile));
    track.tilemap[8196 + cell] = static_cast<uint8_t>(rotation);
  };
  for (int32_t r = 0; r < 64; ++r)
    for (int32_t c = 0; c < 64; ++c) {
      const int32_t pattern = road[static_cast<size_t>(r * 65 + c)] | (road[static_cast<size_t>(r * 65 + c + 1)] << 1) |
                              (road[static_cast<size_t>((r + 1) * 65 + c)] << 2) |
                              (road[static_cast<size_t>((r + 1) * 65 + c + 1)] << 3);
      int32_t tile, rotation;
      LD_TileForCorners(pattern, tile, rotation);
      // Only cells without any road corner are varied, so no road shape is lost. Cell (0, 0) keeps
      // the plain grass.
      if (tile == LDT_GRASS && (r != 0 || c != 0)) {
        // Now and then another kind of grass, sand or dirt.
        const uint32_t h = LD_Hash(static_cast<uint32_t>(r), static_cast<uint32_t>(c), 900 + number) % 40;
        // Of 40 values, 3 give the second grass, 2 the third and 1 a tile from 12 to 60; the other
        // 34 stay plain.
        if (h < 3) tile = LDT_GRASS2;
        else if (h < 5) tile = LDT_GRASS3;
        else if (h < 6) tile = 12 + static_cast<int32_t>(LD_Hash(static_cast<uint32_t>(c), static_cast<uint32_t>(r), 5) % 49);
        // Plain grass is turned as well, which breaks up the repeating pattern; these tiles have
        // no road edge to line up.
        rotation = static_cast<int32_t>(LD_Hash(static_cast<uint32_t>(r), static_cast<uint32_t>(c), 7) % 4);
      }
      setcell(r, c, tile, rotation);
    }
  // The start line: a chequered band across the whole width of the track.
  const double start = line.StartLine();
  const ldpoint_t sp = line.At(start);
  const ldpoint_t sd = line.Direction(start);
  // The chequered cells lie across the travel, so they follow the other axis. All three designs
  // start along second: the row varies, and rotation 1 turns the band of LDT_STARTLINE into
  // columns 24 to 39.
  const bool alongfirst = std::abs(sd.first) >= std::abs(sd.second);
  const int32_t sr = static_cast<int32_t>(sp.first) / 64;
  const int32_t scol = static_cast<int32_t>(sp.second) / 64;
  // Nine cells are more than the track's 3.5 cells of width, wherever the line falls in its cell;
  // those beyond the road are left alone below.
  for (int32_t k = -4; k <= 4; ++k) {
    const int32_t r = alongfirst ? sr : sr + k;
    const int32_t c = alongfirst ? scol + k : scol;
    if (r < 0 || r > 63 || c < 0 || c > 63) continue;
    // The corner to the right is 1 further and the one below 65. With r and c at most 63 this
    // stays inside the 65 x 65 grid.
    const uint8_t* corner = &road[static_cast<size_t>(r * 65 + c)];
    int32_t tile, rotation;
    LD_TileForCorners(corner[0] | (corner[1] << 1) | (corner[65] << 2) | (corner[66] << 3), tile, rotation);
    if (tile == LDT_ASPHALT) setcell(r, c, LDT_STARTLINE, alongfirst ? 0 : 1);
    if (tile == LDT_HALF) setcell(r, c, LDT_STARTHALF, rotation);
  }

  // The grid: cars two by two behind the start line, the player's place
  // first; the third track has a full field (the player and 19 cars).
  // The places of the network game's players 2..4 (object codes 2..4, the
  // player starts of those players) follow behind the field, two by two as
  // well; a game of one player spawns nothing there.
  const int32_t gridplaces = number == 2 ? 20 : 8;
  for (int32_t j = 0; j < gridplaces + 3; ++j) {
    // The first place is 80 units behind the line and the others follow every 56; a distance below
    // zero wraps in At. The alternating sides make a staggered grid.
    const double s = start - 80 - 56 * j;
    const ldpoint_t d = line.Direction(s);
    const ldpoint_t n = Normal(d);
    const double side = j % 2 == 0 ? 36 : -36;
    const ldpoint_t p = line.At(s);
    // Places from gridplaces on are player starts with codes 2, 3 and 4; with 8 places, j = 8
    // gives 2.
    const bool player = j >= gridplaces;
    (player ? track.starts : track.cars)
        .push_back({RoundUnit(p.first + n.first * side), RoundUnit(p.second + n.second * side),
                    (65536 - MapHeading(d)) & 0xFFFF, static_cast<uint16_t>(player ? 2 + j - gridplaces : 0xF100)});
  }

  // The race path: points along the centre line facing along the ring, the
  // last one on the start line; slower where the line turns.
  const int32_t points = static_cast<int32_t>(std::lround(length / 160));
  for (int32_t k = 1; k <= points; ++k) {
    // Counting from 1 makes the last point start + length, which At wraps back to the start line.
    const double s = start + length * k / points;
    const ldpoint_t p = line.At(s);
    const ldpoint_t d = line.Direction(s);
    const ldpoint_t before = line.Direction(s - 160);
    const ldpoint_t after = line.Direction(s + 160);
    // The change of direction in degrees between 160 units before and 160 after the point.
    const double turn = std::acos(std::clamp(before.first * after.first + before.second * after.second, -1.0, 1.0)) *
                        180 / std::numbers::pi;
    // A straight gives 330. In the middle of a long arc of radius 512 the turn is 320 / 512
    // radians, about 35.8 degrees, so 251; from about 82 degrees on the lower limit of 150 holds.
    const int32_t pace = std::clamp(static_cast<int32_t>(std::lround(330 - 2.2 * turn)), 150, 330);
    // The limit of 4095 lets the .PTH code shift a coordinate up by 20 bits within 32.
    track.path.push_back({std::clamp(RoundUnit(p.first), 0, 4095), std::clamp(RoundUnit(p.second), 0, 4095),
                          (MapHeading(d) + 16384) & 0xFFFF, pace});
  }
  track.best = static_cast<int32_t>(length * 2 / (260.0 * 4370 / 65536));

  // Fences on both sides: two closed rings of walls.
  const int32_t fenceposts = static_cast<int32_t>(std::lround(length / 96));
  std::vector<ldwall_t> outer, inner;
  static const char* const kOuter[] = {"1", "1", "1", "4", "1", "1", "3", "1"};
  static const char* const kInner[] = {"2", "2", "6", "2", "2", "5"};
  for (int32_t side = 0; side < 2; ++side) {
    // Where this ring's vertexes begin: 0 for the outer one, fenceposts for the inner.
    const int32_t base = static_cast<int32_t>(track.wallvertexes.size());
    for (int32_t k = 0; k < fenceposts; ++k) {
      const double s = length * k / fenceposts;
      const ldpoint_t p = line.At(s);
      const ldpoint_t n = Normal(line.Direction(s));
      const double off = side == 0 ? kFenceDistance : -kFenceDistance;
      track.wallvertexes.push_back({static_cast<double>(RoundUnit(p.first + n.first * off)),
                                    static_cast<double>(RoundUnit(p.second + n.second * off))});
    }
    std::vector<ldwall_t>& walls = side == 0 ? outer : inner;
    for (int32_t k = 0; k < fenceposts; ++k) {
      const char* texture = side == 0 ? kOuter[k % 8] : kInner[k % 6];
      // The remainder joins the last post to the first of its own ring: with 108 posts, walls 107
      // to 0 and 215 to 108.
      walls.push_back({base + k, base + (k + 1) % fenceposts, texture});
    }
  }
  track.wallgroups = {outer, inner};

  // MAPnn.DAT: the tile map and one object record a car, then one a
  // further player's start.
  track.dat = track.tilemap;
  std::vector<ldcar_t> objects = track.cars;
  objects.insert(objects.end(), track.starts.begin(), track.starts.end());
  for (const ldcar_t& car : objects) {
    const size_t at = track.dat.size();
    track.dat.resize(at + 8);
    PutU16(track.dat, at, static_cast<uint32_t>(car.first));
    PutU16(track.dat, at + 2, static_cast<uint32_t>(car.second));
    PutU16(track.dat, at + 4, car.angle);
    PutU16(track.dat, at + 6, car.code);
  }
  // MAPnn.PTH.
  track.pth.assign(256 + 16 * track.path.size(), 0);
  std::memcpy(track.pth.data(), "PATH", 4);
  PutU16(track.pth, 196, static_cast<uint32_t>(track.path.size()));
  for (size_t i = 0; i < track.path.size(); ++i) {
    const ldpathpoint_t& p = track.path[i];
    // Converted to unsigned before the shift, as coordinates from 2048 on reach the top bit.
    PutU32(track.pth, 256 + 16 * i, static_cast<uint32_t>(p.first) << 20);
    PutU32(track.pth, 260 + 16 * i, static_cast<uint32_t>(p.second) << 20);
    PutU32(track.pth, 264 + 16 * i, p.angle);
    PutU32(track.pth, 268 + 16 * i, static_cast<uint32_t>(p.pace * 10240));
  }
  // MAPnn.SEC: vertex, group and wall counts, the vertexes in 1/16 units,
  // then each group's walls.
  int32_t wallcount = 0;
  // Summed beforehand, because the count stands in the first line, ahead of the groups: "216 2 216
  // 0" for the first track.
  for (const auto& g : track.wallgroups) wallcount += static_cast<int32_t>(g.size());
  std::string sec = std::to_string(track.wallvertexes.size()) + " " + std::to_string(track.wallgroups.size()) + " " +
                    std::to_string(wallcount) + " 0\r\n";
  // The vertexes are whole numbers held as doubles; RoundUnit makes them integers, so that no
  // decimals are printed. Their order must stay as it is, since the walls name them by position.
  for (const ldpoint_t& v : track.wallvertexes)
    sec += std::to_string(RoundUnit(v.first) * 16) + " " + std::to_string(RoundUnit(v.second) * 16) + "\r\n";
  sec += "0\r\n";
  for (const auto& group : track.wallgroups) {
    sec += std::to_string(group.size()) + " 0\r\n";
    for (const ldwall_t& w : group)
      sec += std::to_string(w.v1) + " " + std::to_string(w.v2) + " \"" + w.texture + "\" 0\r\n";
  }
  track.sec.assign(sec.begin(), sec.end());
  return track;
}

}  // namespace

// The words between the numbers only fill their token places, so none may be dropped or added. The
// quotes hold a title with a space together as one token. The first track's line reads CIRCUIT 0
// "Quarn Ring" NUMBER 1 LEVEL 0 LENGTH 2076 and so on: the second token counts from 0, NUMBER from
// 1.
std::string LD_MakeCircuitList(const std::vector<ldtrack_t>& tracks) {
  // Sixteen tokens a circuit: two skipped, the title, then the numbers at
  // tokens 5 (number), 7 (level), 9 (length), 11 (best), 13, 14 and 16.
  std::string text = std::to_string(tracks.size()) + "\r\n";
  for (size_t i = 0; i < tracks.size(); ++i) {
    const ldtrack_t& t = tracks[i];
    text += "CIRCUIT " + std::to_string(i) + " \"" + t.title + "\" NUMBER " + std::to_string(i + 1) + " LEVEL " +
            std::to_string(t.level) + " LENGTH " + std::to_string(t.length) + " BEST " + std::to_string(t.best) +
            " LAPS 3 5 WEATHER 0\r\n";
  }
  return text;
}

}  // namespace quarn
