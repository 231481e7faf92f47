#include "racing/quarn_carphysics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_driver.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_path.h"
#include "racing/quarn_particles.h"
#include "racing/quarn_race.h"
#include "racing/quarn_sounds.h"

namespace quarn {

const int32_t QB_GearTable[8][16] = {
    {64, 56, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {64, 64, 64, 32, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {32, 48, 64, 64, 64, 32, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {16, 24, 32, 48, 64, 64, 64, 48, 32, 16, 2, 0, 0, 0, 0, 0},
    {12, 16, 24, 32, 48, 64, 64, 64, 64, 48, 32, 16, 4, 0, 0, 0},
    {8, 12, 16, 24, 32, 40, 48, 54, 64, 64, 64, 48, 32, 16, 8, 0},
    {4, 6, 8, 12, 16, 24, 32, 40, 48, 56, 64, 64, 64, 48, 32, 16},
};

namespace {

constexpr int32_t kSteerLimit = 0xE38E380;    // 20 degrees
constexpr int32_t kSteerReturnFast = 0x16C16C0;  // 2 degrees
constexpr int32_t kSteerReturnSlow = 0xB60B60;   // 1 degree
constexpr int32_t kAngleDegree = 11930464;
constexpr int32_t kMaxRpm = 13000;
constexpr int32_t kRpmStep = 370;

const carinfo_t& Row(const mobj_t* car) {
  const int32_t row = car->carinfo >= 0 && car->carinfo < NUMCARINFO ? car->carinfo : 0;
  return carinfo[row];
}

int32_t Entry(int32_t gear, int32_t column) {
  const int32_t row = std::clamp(gear, -1, 6) + 1;
  return QB_GearTable[row][std::clamp(column, 0, 15)];
}

// The automatic gearbox's step by gear row (-1 .. 6) and velocity column:
// +1 up when the next gear drives harder, else -1 down when the one below
// does (gears 1 and up), else 0.
const std::array<std::array<int8_t, 16>, 8> kAutoShift = [] {
  std::array<std::array<int8_t, 16>, 8> shift{};
  for (int32_t gear = -1; gear <= 6; ++gear)
    for (int32_t c = 0; c < 16; ++c) {
      int8_t& step = shift[static_cast<size_t>(gear + 1)][static_cast<size_t>(c)];
      if (gear < 6 && Entry(gear + 1, c) > Entry(gear, c))
        step = 1;
      else if (gear >= 1 && Entry(gear - 1, c) > Entry(gear, c))
        step = -1;
    }
  return shift;
}();

// A gear's top in pace units, per car row and gear row: the velocity of
// the columns before the gear's first zero.
const std::array<std::array<int64_t, 8>, NUMCARINFO> kGearTops = [] {
  std::array<std::array<int64_t, 8>, NUMCARINFO> t{};
  for (int32_t gear = -1; gear <= 6; ++gear) {
    int32_t n = 0;
    while (n < 16 && Entry(gear, n) != 0) ++n;
    for (int32_t row = 0; row < NUMCARINFO; ++row) {
      const int64_t top = static_cast<int64_t>(n) * carinfo[row].maxvelocity / 16;
      t[static_cast<size_t>(row)][static_cast<size_t>(gear + 1)] = top / PACEUNIT;
    }
  }
  return t;
}();

// Division by a divisor fixed per car row as a multiply and a shift. With
// l = ceil(log2 d) and m = ceil(2^(63 + l) / d), m * d exceeds 2^(63 + l)
// by less than d <= 2^l, so the floor of n * m / 2^(63 + l) is the floor of
// n / d for every n below 2^63; m stays below 2^64. That floor is the high
// word of 2n * m shifted by l.
struct rowdivisor_t {
  uint64_t m = 0;
  int32_t shift = 0;
};
constexpr rowdivisor_t MakeRowDivisor(int64_t d) {
  const auto u = static_cast<uint64_t>(d);
  int32_t l = 0;
  while ((uint64_t{1} << l) < u) ++l;
  const unsigned __int128 power = static_cast<unsigned __int128>(1) << (63 + l);
  return {static_cast<uint64_t>((power + u - 1) / u), l};
}
// n / d truncated toward zero, as the division; |n| below 2^63.
[[gnu::always_inline]] constexpr int64_t RowQuotient(int64_t n, const rowdivisor_t& d) {
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const auto high = static_cast<uint64_t>((static_cast<unsigned __int128>(magnitude << 1) * d.m) >> 64);
  const auto q = static_cast<int64_t>(high >> d.shift);
  return n < 0 ? -q : q;
}
constexpr bool RowQuotientMatches() {
  constexpr int64_t divisors[] = {1, 2, 3, 5, 7, 16, 70, 71, 305 * 4370 / 16, 330 * 4370 / 16, 1332850, 1442100,
                                  65535, 65536, 65537, 0x7FFFFFFF, int64_t{1} << 40, (int64_t{1} << 62) + 1};
  constexpr int64_t edges[] = {0, 1, 2, 15, 16, 17, 0x7FFF, 0x10000, 1332849, 1332850, 1332851, 0x7FFFFFFF,
                               int64_t{1} << 32, (int64_t{1} << 62) - 1, int64_t{1} << 62, INT64_MAX};
  for (int64_t d : divisors) {
    const rowdivisor_t r = MakeRowDivisor(d);
    const int64_t near = d < (int64_t{1} << 58) ? d * 16 : d;
    for (int64_t n : edges)
      for (int64_t k : {n, -n, n - d, d - n, near, near - 1, near + 1})
        if (RowQuotient(k, r) != k / d) return false;
    uint64_t seed = static_cast<uint64_t>(d);
    for (int32_t i = 0; i < 400; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      const auto n = static_cast<int64_t>(seed >> 1) >> (i % 40);
      if (RowQuotient(n, r) != n / d || RowQuotient(-n, r) != -n / d) return false;
    }
  }
  return true;
}
static_assert(RowQuotientMatches());

// A sixteenth of each car row's top velocity, and the division by it.
const std::array<fixed_t, NUMCARINFO> kVelocitySixteenths = [] {
  std::array<fixed_t, NUMCARINFO> sixteenths{};
  for (int32_t row = 0; row < NUMCARINFO; ++row) sixteenths[static_cast<size_t>(row)] = carinfo[row].maxvelocity / 16;
  return sixteenths;
}();
// The divisions by each row's gear tops (in pace units), by its top
// velocity and by that in pace units, where those are above zero.
struct rowdivisors_t {
  std::array<rowdivisor_t, 8> geartop;
  rowdivisor_t maxvelocity, topunits;
};
const std::array<rowdivisors_t, NUMCARINFO> kRowDivisors = [] {
  std::array<rowdivisors_t, NUMCARINFO> d{};
  for (size_t row = 0; row < d.size(); ++row) {
    for (size_t gear = 0; gear < 8; ++gear)
      if (kGearTops[row][gear] > 0) d[row].geartop[gear] = MakeRowDivisor(kGearTops[row][gear]);
    if (carinfo[row].maxvelocity > 0) d[row].maxvelocity = MakeRowDivisor(carinfo[row].maxvelocity);
    if (carinfo[row].maxvelocity / PACEUNIT > 0) d[row].topunits = MakeRowDivisor(carinfo[row].maxvelocity / PACEUNIT);
  }
  return d;
}();
const std::array<rowdivisor_t, NUMCARINFO> kBySixteenth = [] {
  std::array<rowdivisor_t, NUMCARINFO> d{};
  for (size_t row = 0; row < d.size(); ++row)
    if (kVelocitySixteenths[row] > 0) d[row] = MakeRowDivisor(kVelocitySixteenths[row]);
  return d;
}();

// A map flat made when read (the converted container's) is never held: its
// bytes are worked out from the tile map it is made from, whose cells are
// resolved once for the lump. They stand while the lump and the lump count
// stay and the container is there (files mounted anew make new ones).
struct terraincells_t {
  int32_t lump = -1;
  int32_t numlumps = -1;
  std::weak_ptr<const mapflatsource_t> source;
  std::vector<mapflatcell_t> cells;
};
terraincells_t terraincells;

// Notes the map the terrain blocks below are made from: a held map, or
// resolved cells (held null), or none.
void NoteTerrainBlocks(const uint8_t* held, const mapflatcell_t* cells, int32_t lump);

// The resolved cells of the lump when it is a map flat made from a tile map;
// nullptr for any other lump.
[[gnu::noinline]] const mapflatcell_t* ResolveTerrainCells(int32_t lump, int32_t numlumps) {
  terraincells_t& t = terraincells;
  t.lump = -1;
  t.source.reset();
  const std::shared_ptr<const mapflatsource_t> source = QB_MapFlatSourceOfLump(lump);
  if (source == nullptr) return nullptr;
  t.cells.resize(TILEMAPCELLS);
  QB_ResolveTileMapCells(source->tilemap->data(), source->tiles->data(), static_cast<int32_t>(source->tiles->size()),
                         source->style, t.cells.data());
  t.source = source;
  t.lump = lump;
  t.numlumps = numlumps;
  NoteTerrainBlocks(nullptr, t.cells.data(), lump);
  return t.cells.data();
}

const mapflatcell_t* TerrainCells(int32_t lump, int32_t numlumps) {
  const terraincells_t& t = terraincells;
  if (t.lump == lump && t.numlumps == numlumps && !t.source.expired()) return t.cells.data();
  return ResolveTerrainCells(lump, numlumps);
}

// The terrain class of each terrain byte.
constexpr std::array<uint8_t, 256> kTerrainClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int32_t b = 0; b < 256; ++b)
    classes[static_cast<size_t>(b)] = b >= 160 && b <= 191 ? 0
                                      : b >= 48 && b <= 63   ? 3
                                      : b >= 64 && b <= 79   ? 1
                                      : b >= 128 && b <= 143 ? 2
                                                             : 4;
  return classes;
}();

// The terrain classes of the level's map in blocks of 64 x 64 bytes, each
// made when first read: one class for the whole block where it has one (no
// memory), else its 4096 classes. The map is the held one racing itself
// fetched, whose rows lie 4 kB apart (one memory page each, so a car would
// read a page of its own at every step), or the one worked out from a tile
// map's resolved cells (three dependent loads a byte; a block is one tile
// there). The blocks of a held map stand while the race info holds the
// same map of the same lump, a map set by any other hand being read
// directly; those of the cells stand while the cells do.
struct terrainblocks_t {
  const uint8_t* source = nullptr;  // the held map
  const mapflatcell_t* cells = nullptr;  // or the resolved cells
  int32_t lump = -1;
  // Per block: 0 not made yet, 1 + c a block all of class c, else 8 + the
  // index of its classes.
  std::vector<int32_t> state;
  std::vector<uint8_t> classes;
  // Of the cells: whether a tile through a colour map is all of one class
  // (its class) or not (-1), the same for every cell showing it.
  struct tileclass_t {
    const uint8_t* tile;
    const uint8_t* map;
    int32_t cls;
  };
  std::vector<tileclass_t> tiles;
};
terrainblocks_t terrainblocks;

void NoteTerrainBlocks(const uint8_t* held, const mapflatcell_t* cells, int32_t lump) {
  terrainblocks_t& t = terrainblocks;
  t.source = held;
  t.cells = held == nullptr ? cells : nullptr;
  t.lump = lump;
  t.state.assign(t.source != nullptr || t.cells != nullptr ? 4096 : 0, 0);
  t.classes.clear();
  t.tiles.clear();
}

void NoteHeldTerrain() { NoteTerrainBlocks(raceinfo.terrain, nullptr, raceinfo.terrainlump); }

// The runs of bytes of one class: a block whose lowest and highest bytes
// lie in one run is all of that run's class.
constexpr std::array<uint8_t, 256> kTerrainRuns = [] {
  std::array<uint8_t, 256> runs{};
  for (int32_t b = 1; b < 256; ++b)
    runs[static_cast<size_t>(b)] =
        static_cast<uint8_t>(runs[static_cast<size_t>(b - 1)] +
                             (kTerrainClasses[static_cast<size_t>(b)] != kTerrainClasses[static_cast<size_t>(b - 1)]));
  return runs;
}();

// The class of every byte of the block, or -1 when they are not all of one.
int32_t UniformClass(const uint8_t* bytes) {
  const auto [low, high] = std::minmax_element(bytes, bytes + 64 * 64);
  return kTerrainRuns[*low] == kTerrainRuns[*high] ? kTerrainClasses[*low] : -1;
}

[[gnu::noinline]] int32_t MakeTerrainBlock(int32_t block) {
  terrainblocks_t& t = terrainblocks;
  const int32_t row0 = (block / 64) * 64, column0 = (block % 64) * 64;
  uint8_t bytes[64 * 64];
  int32_t uniform = -1;
  if (t.source != nullptr) {
    const uint8_t* first = t.source + static_cast<size_t>(row0) * 4096 + static_cast<size_t>(column0);
    for (size_t r = 0; r < 64; ++r) std::memcpy(bytes + r * 64, first + r * 4096, 64);
    uniform = UniformClass(bytes);
  } else {
    // A block is one cell, QB_ResolvedTileMapPixel's: its bytes are its
    // tile's through its colour map, placed by the cell's turn, so whether
    // they are of one class is the tile's and the map's alone.
    const mapflatcell_t& c = t.cells[(row0 >> 6) * 64 + 63 - (column0 >> 6)];
    const auto known = std::find_if(t.tiles.begin(), t.tiles.end(),
                                    [&](const terrainblocks_t::tileclass_t& k) { return k.tile == c.tile && k.map == c.map; });
    if (known != t.tiles.end()) {
      uniform = known->cls;
    } else {
      for (size_t i = 0; i < 64 * 64; ++i) bytes[i] = c.map[c.tile[i]];
      uniform = UniformClass(bytes);
      t.tiles.push_back({c.tile, c.map, uniform});
    }
    if (uniform < 0)
      for (size_t i = 0; i < 64 * 64; ++i) bytes[i] = c.map[c.tile[c.source[i]]];
  }
  int32_t state;
  if (uniform >= 0) {
    state = 1 + uniform;
  } else {
    state = 8 + static_cast<int32_t>(t.classes.size() / 4096);
    t.classes.resize(t.classes.size() + 4096);
    uint8_t* cls = &t.classes[t.classes.size() - 4096];
    for (size_t i = 0; i < 64 * 64; ++i) cls[i] = kTerrainClasses[bytes[i]];
  }
  t.state[static_cast<size_t>(block)] = state;
  return state;
}

// The class at the byte of the map the blocks were noted for.
[[gnu::always_inline]] inline int32_t BlockTerrainClass(int32_t row, int32_t column) {
  const terrainblocks_t& t = terrainblocks;
  const int32_t block = (row >> 6) * 64 + (column >> 6);
  int32_t state = t.state[static_cast<size_t>(block)];
  if (state == 0) state = MakeTerrainBlock(block);
  if (state < 8) return state - 1;
  return t.classes[static_cast<size_t>(state - 8) * 4096 + static_cast<size_t>((row & 63) * 64 + (column & 63))];
}

// Byte row * 4096 + column of the level's terrain map; false without one.
// A map flat made when read gives the byte of its tile map's cells, so that
// the 16 MB flat is never held (a lump made by another generator gives its
// byte alone); any other lump is the race info's copy, fetched from the lump
// cache when it holds none (a restored savegame).
[[gnu::noinline]] uint8_t UnheldTerrainByte(int32_t lump, int32_t numlumps, int32_t row, int32_t column) {
  if (const mapflatcell_t* cells = TerrainCells(lump, numlumps)) return QB_ResolvedTileMapPixel(cells, row, column);
  uint8_t b = 0;
  if (W_LumpIsGenerated(lump)) {
    W_ReadLumpPart(lump, row * 4096 + column, 1, &b);
    return b;
  }
  raceinfo.terrain = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_LEVEL));
  NoteHeldTerrain();
  return raceinfo.terrain[row * 4096 + column];
}

// The terrain class at byte row * 4096 + column of the level's terrain map;
// 0 without one.
[[gnu::always_inline]] inline int32_t TerrainClassAt(int32_t row, int32_t column) {
  // The lump directory read in place, as W_NumLumps and W_LumpLength read it.
  const int32_t lump = raceinfo.terrainlump;
  if (lump < 0 || lump >= numlumps || lumpinfo[static_cast<size_t>(lump)].size != TERRAINMAPSIZE) return 0;
  const uint8_t* held = raceinfo.terrain;
  if (held == nullptr) {
    // The cells' blocks while the cells stand, as TerrainCells would give
    // them (a resolution anew notes fresh blocks); else the byte is found
    // as before, which resolves the cells where there are any.
    const terraincells_t& c = terraincells;
    if (c.lump == lump && c.numlumps == numlumps && !c.source.expired()) {
      if (terrainblocks.cells != c.cells.data()) NoteTerrainBlocks(nullptr, c.cells.data(), lump);
      return BlockTerrainClass(row, column);
    }
    return kTerrainClasses[UnheldTerrainByte(lump, numlumps, row, column)];
  }
  if (held == terrainblocks.source && lump == terrainblocks.lump) return BlockTerrainClass(row, column);
  // Another map than the one noted: read on the spot, and the blocks are
  // not used again until a map is noted anew.
  terrainblocks.source = nullptr;
  return kTerrainClasses[held[row * 4096 + column]];
}

// FixedMul in fewer steps. With p = q * 65536 + rest (q the floor of
// p / 65536, rest 0 .. 65535), adding 0x7FFF and q's lowest bit carries
// into q exactly when FixedMul rounds up: rest above a half, or a half with
// q odd.
constexpr fixed_t StepMul(fixed_t a, fixed_t b) {
  const int64_t p = static_cast<int64_t>(a) * b;
  return static_cast<fixed_t>((p + 0x7FFF + ((p >> FRACBITS) & 1)) >> FRACBITS);
}
constexpr bool StepMulIsFixedMul(fixed_t a, fixed_t b) { return StepMul(a, b) == FixedMul(a, b); }
// The same as FixedMul at the edges, on the halves both ways and on random
// pairs.
constexpr bool StepMulMatches() {
  constexpr fixed_t edges[] = {0, 1, -1, 0x7FFF, 0x8000, 0x8001, -0x8000, -0x8001, 0xFFFF, 0x10000, -0x10000,
                               0x18000, -0x18000, 12345678, -98765, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  for (fixed_t a : edges)
    for (fixed_t b : edges)
      if (!StepMulIsFixedMul(a, b)) return false;
  for (fixed_t a = -300; a <= 300; ++a)
    for (fixed_t b : {0x8000, 0x18000, 0x4000, 0xC000, 3, -0x8000})
      if (!StepMulIsFixedMul(a, b)) return false;
  uint64_t seed = 1;
  for (int32_t i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const auto a = static_cast<fixed_t>(static_cast<uint32_t>(seed >> 32));
    const auto b = static_cast<fixed_t>(static_cast<uint32_t>(seed));
    if (!StepMulIsFixedMul(a, b) || !StepMulIsFixedMul(a >> 12, b >> 12) || !StepMulIsFixedMul(a >> 20, b)) return false;
  }
  return true;
}
static_assert(StepMulMatches());

int32_t Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// FixedSqrt without its correction steps: the root of a * 65536 (below
// 2^47, so exact as a double) rounded to the nearest integer. The true root
// lies at least 2^-26 from any half (a half's square is no integer), and the
// correctly rounded double root is within 2^-29 of it, so both round alike.
[[gnu::always_inline]] inline fixed_t StepSqrt(fixed_t a) {
  if (a < 0) return 0;
  const double n = static_cast<double>(static_cast<int64_t>(a) << FRACBITS);
  return static_cast<fixed_t>(static_cast<int64_t>(std::sqrt(n) + 0.5));
}

}  // namespace

fixed_t QB_StepSqrt(fixed_t a) { return StepSqrt(a); }

int32_t QB_VelocityColumn(const mobj_t* car) {
  const int32_t row = car->carinfo >= 0 && car->carinfo < NUMCARINFO ? car->carinfo : 0;
  const fixed_t sixteenth = kVelocitySixteenths[static_cast<size_t>(row)];
  if (sixteenth <= 0) return 0;
  // Below zero the quotient is at most 0, and the column 0.
  if (car->velocity <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(RowQuotient(car->velocity, kBySixteenth[static_cast<size_t>(row)]), 15));
}

void QB_RequestGear(mobj_t* car, int32_t gear) {
  if (gear == car->gear || car->shiftlock != 0) return;
  car->nextgear = gear;
  car->shiftdelay = 4;
  car->shiftlock = 4;
}

void QB_ShiftUp(mobj_t* car, int32_t delay, int32_t lock) {
  car->nextgear = car->gear + 1;
  car->shiftdelay = delay;
  car->shiftlock = lock;
}

void QB_ShiftDown(mobj_t* car, int32_t delay, int32_t lock) {
  car->nextgear = car->gear - 1;
  car->shiftdelay = delay;
  car->shiftlock = lock;
}

void QB_AutoGearbox(mobj_t* car) {
  if (car->velocity < 0 || car->shiftlock != 0) return;
  const int32_t c = QB_VelocityColumn(car);
  if (car->gear >= -1 && car->gear <= 6) {
    const int8_t step = kAutoShift[static_cast<size_t>(car->gear + 1)][static_cast<size_t>(c)];
    if (step > 0)
      QB_ShiftUp(car, 4, 4);
    else if (step < 0)
      QB_ShiftDown(car, 4, 4);
  } else if (car->gear < 6 && Entry(car->gear + 1, c) > Entry(car->gear, c)) {
    QB_ShiftUp(car, 4, 4);
  } else if (car->gear >= 1 && Entry(car->gear - 1, c) > Entry(car->gear, c)) {
    QB_ShiftDown(car, 4, 4);
  }
}

void QB_ManualGearbox(player_t* player) {
  mobj_t* car = player->mo;
  if (car == nullptr) return;
  const uint8_t buttons = player->ticcmd.buttons2;
  if ((buttons & 1) != 0 && car->gear < 6) {
    QB_ShiftUp(car, 2, 2);
  } else if ((buttons & 2) != 0 && car->gear >= 2) {
    if (Entry(car->gear - 1, QB_VelocityColumn(car)) > 0) QB_ShiftDown(car, 2, 2);
  }
}

fixed_t QB_GearFactor(const mobj_t* car) {
  if (car->shiftdelay > 0) return 0;
  if (car->gear < 0) return FRACUNIT;
  return Entry(car->gear, QB_VelocityColumn(car)) << 10;
}

namespace {

// The physics step's own forms of the revolutions, the terrain class and
// the grip, taken in place.
[[gnu::always_inline]] inline void UpdateRpm(mobj_t* car) {
  if (car->gear == 0 || car->shiftdelay > 0) {
    car->rpm = std::max(car->rpm - kRpmStep, 0);
    return;
  }
  const int32_t row = car->carinfo >= 0 && car->carinfo < NUMCARINFO ? car->carinfo : 0;
  // A car whose gear tops out below one pace unit would divide by zero.
  const size_t gear = static_cast<size_t>(std::clamp(car->gear, -1, 6) + 1);
  const int64_t topunits = kGearTops[static_cast<size_t>(row)][gear];
  const int64_t units = std::abs(static_cast<int64_t>(car->velocity)) / PACEUNIT;
  const int32_t target =
      topunits > 0
          ? static_cast<int32_t>(std::min<int64_t>(
                RowQuotient(units * kMaxRpm, kRowDivisors[static_cast<size_t>(row)].geartop[gear]), kMaxRpm))
          : kMaxRpm;
  if (car->rpm < target)
    car->rpm = std::min(car->rpm + kRpmStep, target);
  else
    car->rpm = std::max(car->rpm - kRpmStep, target);
}

[[gnu::always_inline]] inline int32_t TerrainClass(fixed_t x, fixed_t y) {
  // The map's two units a byte, truncated toward zero: every place left of
  // or below the map is its first column or last row.
  const int32_t column = x < 0 ? 0 : std::min(x >> (FRACBITS + 1), 4095);
  const int32_t row = 4095 - (y < 0 ? 0 : std::min(y >> (FRACBITS + 1), 4095));
  return TerrainClassAt(row, column);
}

}  // namespace

void QB_UpdateRpm(mobj_t* car) { UpdateRpm(car); }

void QB_NoteHeldTerrain() { NoteHeldTerrain(); }

int32_t QB_TerrainClass(fixed_t x, fixed_t y) { return TerrainClass(x, y); }

namespace {

[[gnu::always_inline]] inline int32_t TerrainGrip(fixed_t x, fixed_t y) {
  // The width of each class's range written out, so that each remainder
  // is by a constant.
  const int32_t cls = TerrainClass(x, y);
  const int32_t r = M_SysRandom();
  constexpr auto kWidth = [](int32_t c) { return QB_GripTable[c][1] - QB_GripTable[c][0] + 1; };
  static_assert(kWidth(0) == 32 && kWidth(1) == 71 && kWidth(2) == 81 && kWidth(3) == 71 && kWidth(4) == 101);
  switch (cls) {
    case 0: return QB_GripTable[0][0] + r % 32;
    case 1: return QB_GripTable[1][0] + r % 71;
    case 2: return QB_GripTable[2][0] + r % 81;
    case 3: return QB_GripTable[3][0] + r % 71;
    default: return QB_GripTable[4][0] + r % 101;
  }
}

}  // namespace

int32_t QB_TerrainGrip(fixed_t x, fixed_t y) { return TerrainGrip(x, y); }

fixed_t QB_ScaleByGrip(fixed_t value, int32_t grip) {
  return static_cast<fixed_t>(static_cast<int64_t>(value) * grip / 255);
}

void QB_CarPhysics(mobj_t* car, const carcontrol_t& control) {
  if (raceinfo.racing == 0) return;
  const carinfo_t& row = Row(car);

  if (car->shiftdelay > 0) {
    if (--car->shiftdelay == 0) car->gear = car->nextgear;
  } else if (car->shiftlock > 0) {
    --car->shiftlock;
  }

  const fixed_t dx = static_cast<fixed_t>(static_cast<uint32_t>(car->x) - static_cast<uint32_t>(car->startx));
  const fixed_t dy = static_cast<fixed_t>(static_cast<uint32_t>(car->y) - static_cast<uint32_t>(car->starty));
  const int64_t squares = static_cast<int64_t>(StepMul(dx, dx)) + StepMul(dy, dy);
  const fixed_t moved = StepSqrt(static_cast<fixed_t>(std::clamp<int64_t>(squares, 0, INT32_MAX)));

  fixed_t v = car->velocity;
  if (control.throttle == 0 && moved < v) v = moved;

  QB_WheelParticles(car, moved, v);

  const int32_t grip = TerrainGrip(car->x, car->y);

  // No throttle, no drive (the gear factor is read only for a product).
  const fixed_t drive = control.throttle != 0 ? StepMul(control.throttle, QB_GearFactor(car)) : 0;
  const fixed_t a = drive - control.brake - control.drag;
  int64_t next = static_cast<int64_t>(v) + QB_ScaleByGrip(a, grip);
  if (control.throttle < 0)
    next = std::clamp<int64_t>(next, row.minvelocity, row.maxvelocity);
  else
    next = std::clamp<int64_t>(next, 0, row.maxvelocity);
  if (grip < 224) next = (next * grip / 255 + 7 * next) / 8;
  const fixed_t nv = static_cast<fixed_t>(next);

  if (nv != 0) {
    const int64_t speed = std::abs(static_cast<int64_t>(nv));
    int64_t change;
    if (moved < speed)
      change = (static_cast<int64_t>(control.turn) + static_cast<int64_t>(control.turn) * moved / speed) / 2;
    else
      change = control.turn;
    car->angle += static_cast<angle_t>(static_cast<uint32_t>(static_cast<int32_t>(Sign(nv) * change)));
  }

  if (control.turn != 0) {
    car->steer += control.turn / 2;
  } else if (moved > 0) {
    const int32_t step = moved > row.maxvelocity / 2 ? kSteerReturnFast : kSteerReturnSlow;
    if (car->steer > 0) car->steer = std::max(car->steer - step, 0);
    else if (car->steer < 0) car->steer = std::min(car->steer + step, 0);
  }
  car->steer = std::clamp(car->steer, -kSteerLimit, kSteerLimit);

  if (car->drift != 0) car->drift = static_cast<int32_t>(static_cast<int64_t>(car->drift) * 15 / 16);
  const int32_t topunits = row.maxvelocity / PACEUNIT;
  // A top velocity below one pace unit would divide by zero.
  if (car->steer != 0 && moved > 10 * PACEUNIT && topunits > 0 && row.maxvelocity > 0) {
    const rowdivisors_t& by = kRowDivisors[static_cast<size_t>(&row - carinfo)];
    const int64_t add = RowQuotient(static_cast<int64_t>(car->steer) * (moved / PACEUNIT), by.topunits) / 16;
    const int64_t limit = RowQuotient(static_cast<int64_t>(row.driftangle) * moved, by.maxvelocity) * kAngleDegree;
    car->drift = static_cast<int32_t>(std::clamp<int64_t>(car->drift + add, -limit, limit));
  }

  const uint32_t fine = car->angle >> ANGLETOFINESHIFT;
  const fixed_t cosine = FineCosineTable[fine];
  const fixed_t sine = FineSineTable[fine];
  if (nv > moved) {
    car->momx = StepMul(nv, cosine) / 2 + dx / 2;
    car->momy = StepMul(nv, sine) / 2 + dy / 2;
  } else {
    car->momx = StepMul(nv, cosine);
    car->momy = StepMul(nv, sine);
  }
  car->velocity = nv;

  if (row.carclass == 0) {
    const double travel = Sign(nv) * (moved / 65536.0);
    car->wheelturn[0] += travel;
    car->wheelturn[1] += travel;
  } else {
    car->wheelturn[0] += nv / 65536.0;
    car->wheelturn[1] += nv / 65536.0;
  }
  car->wheelturn[2] += nv / 65536.0;
  car->wheelturn[3] += nv / 65536.0;

  car->lastcontrol[0] = control.turn;
  car->lastcontrol[1] = control.throttle;
  car->lastcontrol[2] = control.drag;
  car->lastcontrol[3] = control.brake;
  UpdateRpm(car);

  // The sound timers are part of the car and run on every node; only cars
  // near this node's view are heard. A player's engine plays from the player
  // think on the engine follower.
  const bool audible = P_AproxDistance(car->x - viewposx, car->y - viewposy) < CARSOUNDRANGE;
  if (car->player == nullptr) QB_EngineSound(car, car, audible);
  QB_SkidSound(car, audible);
  QB_UpdateLapTiming(car);
}

void QB_FillRaceResult(player_t* player) {
  int32_t* result = player->raceresults;
  std::fill(result, result + 16, 0);
  const mobj_t* car = player->mo;
  result[0] = gameepisode;
  result[1] = gamemap;
  result[2] = raceinfo.laps;
  if (car == nullptr) return;
  result[3] = car->carinfo;
  result[4] = car->position;
  int32_t times[10];
  QB_GetLapTimes(car, times);
  const int32_t laps = std::clamp(raceinfo.laps, 0, 10);
  for (int32_t i = 0; i < laps; ++i) {
    result[5 + i] = times[i];
    result[15] += times[i];
  }
}

void QB_PlayerCarControl(mobj_t* car, carcontrol_t& control) {
  if (raceinfo.racing == 0) return;
  player_t* player = car->player;
  if (player == nullptr) return;
  const int32_t laps = raceinfo.laps;
  if (car->lap >= 1 && car->lap <= laps && car->lap <= 10 && player->racetables[0][car->lap - 1] == 0) {
    player->racetables[0][car->lap - 1] = 1;
    static int32_t checktype = -2;
    if (checktype == -2) checktype = Info_GetMobjNumForName("MT_CHECKLAPRECORD");
    if (checktype >= 0) {
      QB_FillRaceResult(player);
      mobj_t* marker = P_CreateMobj(0, 0, 0, checktype, nullptr);
      if (marker != nullptr) marker->target = car;
    }
  }
  if (car->lap >= laps) {
    QB_FillRaceResult(player);
    QB_ComputerCarControl(car, control);
    return;
  }
  const int32_t ahead = QB_FindPathNodeAhead(car);
  if (ahead != car->pathnode) {
    car->prevnode = car->pathnode;
    car->pathnode = ahead;
  }

  const carinfo_t& row = Row(car);
  const int64_t slow = std::min<int64_t>(static_cast<int64_t>((car->velocity / PACEUNIT) / 8) * FRACUNIT, 40 * FRACUNIT);
  const int64_t limit = std::max<int64_t>(static_cast<int64_t>(row.turn) - 150 * FRACUNIT - slow, 128 * FRACUNIT);
  const int64_t turn = static_cast<int64_t>(player->ticcmd.angleturn) * FRACUNIT;
  control.turn = static_cast<int32_t>(std::clamp(turn, -limit, limit));

  const int32_t forward = player->ticcmd.forwardmove;
  auto gearbox = [&] {
    if (raceinfo.transmission == TR_AUTOMATIC)
      QB_AutoGearbox(car);
    else
      QB_ManualGearbox(player);
  };
  if (forward > 0) {
    if (car->gear < 0)
      QB_RequestGear(car, 1);
    else
      gearbox();
    control.throttle = row.acceleration;
    control.drag = 0;
    control.brake = 0;
  } else if (forward < 0 && car->velocity <= 0) {
    QB_RequestGear(car, -1);
    control.throttle = -row.acceleration / 6;
    control.drag = control.brake = 0;
  } else if (forward < 0) {
    gearbox();
    control.brake = row.braking / 4;
    control.throttle = control.drag = 0;
  } else {
    control.drag = car->velocity > 0 ? row.braking / 32 : 0;
    control.throttle = control.brake = 0;
    if (car->velocity == 0) QB_RequestGear(car, 0);
  }
}

void QB_PlayerCarThink(mobj_t* car) {
  carcontrol_t control;
  QB_PlayerCarControl(car, control);
  QB_CarPhysics(car, control);
  if (printplayerpath && racetime % 10 == 0) PrintText(QB_PlayerPathLine(car));
}

}  // namespace quarn
