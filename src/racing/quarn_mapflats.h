#pragma once
// Track map flats: a track's ground is one 4096 x 4096 flat of palette
// indexes (8192 world units wide) put together from 64 x 64 cells of 64 x 64
// tiles of the legacy tile set, chosen, turned and shaded by a tile map.
// Converted tracks get theirs while the container is converted; add-on
// tracks bring a tile map (lump EeMm_DAT or file EeMm.DAT) whose flat is
// rendered at start-up, kept in a cache WAD below DATA\WADS and mounted.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"

namespace quarn {

// Tile map: 4 unused bytes, 4096 int16 tile numbers, 4096 attribute bytes
// (bits 0..1 rotation, bits 2..7 shade variant); cell i is row i div 64,
// column i mod 64.
constexpr int32_t TILEMAPSIZE = 12292;
constexpr int32_t TILEMAPCELLS = 4096;
constexpr int32_t TILEMAPTILES = 4;                        // offset of the tile numbers
constexpr int32_t TILEMAPATTRIBUTES = 4 + 2 * TILEMAPCELLS;  // offset of the attribute bytes
// A tile: 64 x 64 bytes, byte c * 64 + r is tile column c, row r.
constexpr int32_t MAPTILESIZE = 4096;
constexpr int32_t MAPFLATSIDE = 4096;
constexpr int32_t MAPFLATSIZE = MAPFLATSIDE * MAPFLATSIDE;
// World size of a map flat, as its FLATSIZE line gives it.
constexpr int32_t MAPFLATWORLDSIZE = 8192;
constexpr int32_t NUMSHADETABLES = 25;

// First palette index of the eight shades that shade variant k (1..24) gives
// the bytes 64..79: T[k] + (b - 64) div 2. Entry 0 is unused.
extern const uint8_t QB_ShadeBases[NUMSHADETABLES];

// Turns a tile in place: rotation 1, 2 or 3; anything else leaves it.
void QB_RotateTile(uint8_t* tile, int32_t rotation);
// Byte b of shade variant k: the identity outside 64..79 and for k = 0.
// Variants past 24 (the attribute holds up to 63) are the identity too.
uint8_t QB_ShadeByte(int32_t k, uint8_t b);

// How the attribute byte of a cell is read.
enum class mapflatstyle_t {
  kShaded,     // bits 0..1 the rotation, bits 2..7 the shade variant (add-on tile maps)
  kRotateOnly  // the whole byte the rotation, no shading (the legacy tracks)
};

// Renders a tile map (TILEMAPSIZE bytes) with a tile set into a buffer of
// MAPFLATSIZE bytes, rows of 4096, every row mirrored. A tile number outside
// the tile set draws zeros. With split the rows of cells are shared out over
// the worker pool.
void QB_RenderTileMap(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                      uint8_t* flat, bool split);
// Byte row * 4096 + column (both 0..4095) of the flat QB_RenderTileMap
// renders, worked out alone.
uint8_t QB_TileMapPixel(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                        int32_t row, int32_t column);
// Bytes offset .. offset + count - 1 of that flat into out, on this thread;
// what lies past the flat is left out.
void QB_RenderTileMapPart(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                          uint8_t* out, int32_t offset, int32_t count);

// One cell of a tile map resolved: its tile (zeros outside the tile set),
// the source table of its turn as it lands mirrored, and its shade table.
struct mapflatcell_t {
  const uint8_t* tile;
  const uint16_t* source;
  const uint8_t* map;
};
// Resolves the TILEMAPCELLS cells of a tile map with a tile set (which must
// outlive the cells), so that single bytes of its flat cost a few loads.
void QB_ResolveTileMapCells(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize, mapflatstyle_t style,
                            mapflatcell_t* cells);
// Byte row * 4096 + column (both 0..4095) of the flat: QB_TileMapPixel's.
inline uint8_t QB_ResolvedTileMapPixel(const mapflatcell_t* cells, int32_t row, int32_t column) {
  const mapflatcell_t& c = cells[(row >> 6) * 64 + 63 - (column >> 6)];
  return c.map[c.tile[c.source[(row & 63) * 64 + (column & 63)]]];
}

// What a map flat made when read is made from; its lump's generator holds it.
struct mapflatsource_t : std::enable_shared_from_this<mapflatsource_t> {
  mapflatsource_t(std::shared_ptr<const std::vector<uint8_t>> map, std::shared_ptr<const std::vector<uint8_t>> set,
                  mapflatstyle_t how)
      : tilemap(std::move(map)), tiles(std::move(set)), style(how) {}
  std::shared_ptr<const std::vector<uint8_t>> tilemap;  // TILEMAPSIZE bytes
  std::shared_ptr<const std::vector<uint8_t>> tiles;
  mapflatstyle_t style;
};
// The generator of such a lump: bytes of the rendered flat, the whole flat
// over the worker pool when it is ready.
TLumpGenerator QB_MapFlatGenerator(std::shared_ptr<const mapflatsource_t> source);
// The source of a lump that QB_MapFlatGenerator makes, nullptr for any other
// lump. One byte of the lump is read to find it out.
std::shared_ptr<const mapflatsource_t> QB_MapFlatSourceOfLump(int32_t lump);

// The tile map of an add-on track with its accessors and rendering.
class TMapTexture {
 public:
  TMapTexture();
  virtual ~TMapTexture() = default;

  // Cell (x, y) is the tile drawn at block column x, block row y of the
  // rendered flat: tile-map cell y * 64 + 63 - x. Outside 0..63 reads give
  // 0 and writes are ignored.
  virtual void SetTile(int32_t x, int32_t y, int32_t tile);
  virtual int32_t GetTile(int32_t x, int32_t y) const;
  virtual void SetRotation(int32_t x, int32_t y, int32_t rotation);
  virtual int32_t GetRotation(int32_t x, int32_t y) const;
  virtual void SetShade(int32_t x, int32_t y, int32_t shade);
  virtual int32_t GetShade(int32_t x, int32_t y) const;

  void Clear();
  // Reads TILEMAPSIZE bytes; a shorter stream leaves the rest zero.
  void LoadFromStream(TDStream& stream);
  void LoadFromBuffer(const uint8_t* data, int32_t size);
  const uint8_t* TileMap() const { return tilemap_.data(); }

  // Renders with the tile set of the lump GRAFSDAT (GRAFSPAL must exist too;
  // either missing is fatal).
  void Render(uint8_t* flat) const;
  // Renders with the given tile set.
  void RenderWithTiles(const uint8_t* tiles, int32_t tilessize, uint8_t* flat) const;
  // Renders with the lumps' tile set and writes the cache WAD: F_START, the
  // flat, F_END, FLATSIZE. False when it cannot be written.
  bool SaveFlat(const std::string& flatname, const std::string& filename) const;

 private:
  int32_t Cell(int32_t x, int32_t y) const;

  std::vector<uint8_t> tilemap_;
};

// The cache WAD of a map flat, in memory.
std::vector<uint8_t> QB_MapFlatCacheWad(const std::string& flatname, const uint8_t* flat);
// "DATA\WADS\FLAT_" + the CRC-32 of the tile map continued over the tile set,
// 8 lower-case digits, + ".wad": a new tile set gives a new cache.
std::string QB_MapFlatCacheName(const uint8_t* tilemap, const uint8_t* tiles, int32_t tilessize);
// A cache file is used only when it is a whole WAD holding F_START, the
// flat with its full size, F_END and FLATSIZE, every lump inside the file.
bool QB_IsMapFlatCache(const std::string& filename, const std::string& flatname);

// Start-up step after the lump directory is built: renders and caches the
// flats of the add-on tile maps and mounts the caches.
void QB_CheckMapFlats();

}  // namespace quarn
