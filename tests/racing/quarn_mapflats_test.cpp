#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/mt_utils.h"
#include "legacydata/ld_game.h"
#include "racing/quarn_mapflats.h"

namespace quarn {

namespace {

// A tile set whose tile t has byte i = (t * 7 + i) & 255, and byte i of tile
// 0 is i & 255: every byte tells where it came from.
std::vector<uint8_t> NumberedTiles(int32_t count) {
  std::vector<uint8_t> tiles(static_cast<size_t>(count) * MAPTILESIZE);
  for (int32_t t = 0; t < count; ++t)
    for (int32_t i = 0; i < MAPTILESIZE; ++i) tiles[static_cast<size_t>(t * MAPTILESIZE + i)] = static_cast<uint8_t>(t * 7 + i);
  return tiles;
}

void SetCell(std::vector<uint8_t>& tilemap, int32_t cell, int32_t tile, uint8_t attribute) {
  tilemap[static_cast<size_t>(TILEMAPTILES + 2 * cell)] = static_cast<uint8_t>(tile);
  tilemap[static_cast<size_t>(TILEMAPTILES + 2 * cell + 1)] = static_cast<uint8_t>(tile >> 8);
  tilemap[static_cast<size_t>(TILEMAPATTRIBUTES + cell)] = attribute;
}

uint8_t FlatAt(const std::vector<uint8_t>& flat, int32_t x, int32_t y) {
  return flat[static_cast<size_t>(y) * MAPFLATSIDE + x];
}

}  // namespace

TEST(MapFlats, TilesTurnAQuarterAtATime) {
  uint8_t tile[MAPTILESIZE];
  for (int32_t i = 0; i < MAPTILESIZE; ++i) tile[i] = static_cast<uint8_t>(i * 13 + (i >> 6));
  uint8_t original[MAPTILESIZE];
  std::memcpy(original, tile, MAPTILESIZE);
  struct Case {
    int32_t rotation;
    int32_t i, j;  // t[i * 64 + j] after the turn
    int32_t from;  // the index of the original byte it holds
  };
  const Case cases[] = {
      {1, 0, 0, 63 * 64},  {1, 2, 5, (63 - 5) * 64 + 2},      {2, 0, 0, 63 * 64 + 63},
      {2, 2, 5, (63 - 2) * 64 + 63 - 5}, {3, 0, 0, 63}, {3, 2, 5, 5 * 64 + 63 - 2},
  };
  for (const Case& c : cases) {
    std::memcpy(tile, original, MAPTILESIZE);
    QB_RotateTile(tile, c.rotation);
    EXPECT_EQ(tile[c.i * 64 + c.j], original[c.from]) << c.rotation << " " << c.i << " " << c.j;
  }
  for (const int32_t none : {0, 4, -1, 255}) {
    std::memcpy(tile, original, MAPTILESIZE);
    QB_RotateTile(tile, none);
    EXPECT_EQ(std::memcmp(tile, original, MAPTILESIZE), 0) << none;
  }
  // Four quarter turns, or two half turns, come back.
  std::memcpy(tile, original, MAPTILESIZE);
  for (int32_t k = 0; k < 4; ++k) QB_RotateTile(tile, 1);
  EXPECT_EQ(std::memcmp(tile, original, MAPTILESIZE), 0);
  QB_RotateTile(tile, 1);
  QB_RotateTile(tile, 3);
  EXPECT_EQ(std::memcmp(tile, original, MAPTILESIZE), 0);
}

TEST(MapFlats, CellsLandMirroredTurnedAndShaded) {
  const std::vector<uint8_t> tiles = NumberedTiles(8);
  std::vector<uint8_t> flat(MAPFLATSIZE);
  // Cell 0 with tile 5 and attribute 0 is the top-right block, mirrored.
  std::vector<uint8_t> tilemap(TILEMAPSIZE, 0);
  SetCell(tilemap, 0, 5, 0);
  QB_RenderTileMap(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()), mapflatstyle_t::kShaded,
                   flat.data(), false);
  const uint8_t* five = tiles.data() + 5 * MAPTILESIZE;
  for (int32_t c = 0; c < 64; ++c)
    for (int32_t r = 0; r < 64; ++r) ASSERT_EQ(FlatAt(flat, 4095 - c, r), five[c * 64 + r]) << c << " " << r;
  // Cell 65 (row 1, column 1) with tile 0 lands at columns 3968..4031, rows 64..127.
  EXPECT_EQ(FlatAt(flat, 4095 - 64, 64), tiles[0]);

  // Attribute 6: turned by type 2 and shaded with table 1.
  std::vector<uint8_t> grass(MAPTILESIZE);
  for (int32_t i = 0; i < MAPTILESIZE; ++i) grass[static_cast<size_t>(i)] = static_cast<uint8_t>(64 + i % 16);
  SetCell(tilemap, 0, 0, 0x06);
  QB_RenderTileMap(tilemap.data(), grass.data(), MAPTILESIZE, mapflatstyle_t::kShaded, flat.data(), false);
  std::vector<uint8_t> turned = grass;
  QB_RotateTile(turned.data(), 2);
  for (int32_t c = 0; c < 64; ++c)
    for (int32_t r = 0; r < 64; ++r) {
      const uint8_t b = turned[static_cast<size_t>(c * 64 + r)];
      ASSERT_EQ(FlatAt(flat, 4095 - c, r), 16 + (b - 64) / 2);
    }
  // The legacy tracks turn by the whole byte and never shade.
  QB_RenderTileMap(tilemap.data(), grass.data(), MAPTILESIZE, mapflatstyle_t::kRotateOnly, flat.data(), false);
  EXPECT_EQ(FlatAt(flat, 4095, 0), grass[0]);
  SetCell(tilemap, 0, 0, 2);
  QB_RenderTileMap(tilemap.data(), grass.data(), MAPTILESIZE, mapflatstyle_t::kRotateOnly, flat.data(), false);
  EXPECT_EQ(FlatAt(flat, 4095, 0), turned[0]);
}

TEST(MapFlats, TilesOutsideTheSetAndShadesPastTheTablesAreHarmless) {
  const std::vector<uint8_t> tiles = NumberedTiles(4);
  std::vector<uint8_t> flat(MAPFLATSIZE, 0xAA);
  std::vector<uint8_t> tilemap(TILEMAPSIZE, 0);
  struct Case {
    int32_t tile;
    uint8_t attribute;
    bool zeros;
  };
  const Case cases[] = {{4, 0, true}, {-1, 0, true}, {32767, 0, true}, {3, 0xFC, false}, {3, 0x64, false}};
  for (const Case& c : cases) {
    SetCell(tilemap, 0, c.tile, c.attribute);
    QB_RenderTileMap(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()), mapflatstyle_t::kShaded,
                     flat.data(), false);
    // Shade variants past 24 leave the bytes as they are.
    EXPECT_EQ(FlatAt(flat, 4095, 0), c.zeros ? 0 : tiles[3 * MAPTILESIZE]) << c.tile;
  }
  // A tile set of a partial last tile holds only its whole tiles.
  SetCell(tilemap, 0, 3, 0);
  QB_RenderTileMap(tilemap.data(), tiles.data(), 3 * MAPTILESIZE + 4095, mapflatstyle_t::kShaded, flat.data(), false);
  EXPECT_EQ(FlatAt(flat, 4095, 0), 0);
}

TEST(MapFlats, TheWorkerPoolRendersTheSameFlat) {
  const std::vector<uint8_t> tiles = NumberedTiles(40);
  std::vector<uint8_t> tilemap(TILEMAPSIZE);
  for (int32_t cell = 0; cell < TILEMAPCELLS; ++cell)
    SetCell(tilemap, cell, (cell * 31) % 45, static_cast<uint8_t>(cell * 17));
  std::vector<uint8_t> one(MAPFLATSIZE), split(MAPFLATSIZE);
  QB_RenderTileMap(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()), mapflatstyle_t::kShaded,
                   one.data(), false);
  MT_Init(4);
  QB_RenderTileMap(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()), mapflatstyle_t::kShaded,
                   split.data(), true);
  MT_ShutDown();
  EXPECT_TRUE(one == split);
}

// A byte and a part worked out alone are those of the whole rendered flat:
// for every pixel of tile maps of every turn and shade (also tiles outside
// the set and shades past the tables) and of every generated track.
TEST(MapFlats, APixelOrAPartAloneIsThatOfTheWholeFlat) {
  struct Case {
    std::vector<uint8_t> tilemap, tiles;
    mapflatstyle_t style;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> numbered(TILEMAPSIZE);
  for (int32_t cell = 0; cell < TILEMAPCELLS; ++cell)
    SetCell(numbered, cell, (cell * 31) % 45 - 2, static_cast<uint8_t>(cell * 17));
  for (const mapflatstyle_t style : {mapflatstyle_t::kShaded, mapflatstyle_t::kRotateOnly})
    cases.push_back({numbered, NumberedTiles(40), style});
  const std::vector<uint8_t> tileset = LD_MakeTileSet();
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t)
    cases.push_back({LD_MakeTrack(t).tilemap, tileset, mapflatstyle_t::kRotateOnly});
  std::vector<uint8_t> flat(MAPFLATSIZE), part(MAPFLATSIZE);
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const Case& c = cases[k];
    ASSERT_EQ(c.tilemap.size(), static_cast<size_t>(TILEMAPSIZE));
    const int32_t size = static_cast<int32_t>(c.tiles.size());
    QB_RenderTileMap(c.tilemap.data(), c.tiles.data(), size, c.style, flat.data(), false);
    // Worked out alone, and from the cells resolved once.
    std::vector<mapflatcell_t> cells(TILEMAPCELLS);
    QB_ResolveTileMapCells(c.tilemap.data(), c.tiles.data(), size, c.style, cells.data());
    int32_t wrong = 0, wrongresolved = 0;
    for (int32_t row = 0; row < MAPFLATSIDE; ++row)
      for (int32_t column = 0; column < MAPFLATSIDE; ++column) {
        const uint8_t want = flat[static_cast<size_t>(row) * MAPFLATSIDE + column];
        if (QB_TileMapPixel(c.tilemap.data(), c.tiles.data(), size, c.style, row, column) != want) ++wrong;
        if (QB_ResolvedTileMapPixel(cells.data(), row, column) != want) ++wrongresolved;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongresolved, 0);
    // Whole rows of cells, parts inside one and across several, one byte,
    // and a part running past the flat's end (only the flat's bytes are
    // written).
    for (int32_t first = 0; first < MAPFLATSIDE; first += 64)
      QB_RenderTileMapPart(c.tilemap.data(), c.tiles.data(), size, c.style,
                           part.data() + static_cast<size_t>(first) * MAPFLATSIDE, first * MAPFLATSIDE,
                           64 * MAPFLATSIDE);
    EXPECT_TRUE(part == flat);
    for (const auto& [offset, count] : {std::pair{1, 64 * 4096 + 5}, std::pair{64 * 4096 - 3, 7},
                                        std::pair{300, 1}, std::pair{4095, 3 * 64 * 4096 + 11}}) {
      std::fill(part.begin(), part.end(), 0xEE);
      QB_RenderTileMapPart(c.tilemap.data(), c.tiles.data(), size, c.style, part.data(), offset, count);
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + count, flat.begin() + offset)) << offset;
      EXPECT_EQ(part[static_cast<size_t>(count)], 0xEE) << offset;
    }
    std::fill(part.begin(), part.end(), 0xEE);
    QB_RenderTileMapPart(c.tilemap.data(), c.tiles.data(), size, c.style, part.data(), MAPFLATSIZE - 5, 100);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 5, flat.end() - 5));
    EXPECT_EQ(part[5], 0xEE);
  }
}

TEST(MapFlats, TheTileMapAccessorsNameBlocksOfTheRenderedFlat) {
  const std::vector<uint8_t> tiles = NumberedTiles(8);
  TMapTexture map;
  map.SetTile(0, 0, 5);
  map.SetTile(63, 2, 6);
  map.SetRotation(63, 2, 3);
  map.SetShade(63, 2, 1);
  map.SetTile(70, 2, 7);  // outside: ignored
  EXPECT_EQ(map.GetTile(0, 0), 5);
  EXPECT_EQ(map.GetRotation(63, 2), 3);  // the shade kept the rotation
  EXPECT_EQ(map.GetShade(63, 2), 1);
  EXPECT_EQ(map.GetTile(70, 2), 0);
  std::vector<uint8_t> flat(MAPFLATSIZE);
  map.RenderWithTiles(tiles.data(), static_cast<int32_t>(tiles.size()), flat.data());
  // Block column 0, block row 0 is the flat's top-left corner.
  const uint8_t* five = tiles.data() + 5 * MAPTILESIZE;
  EXPECT_EQ(FlatAt(flat, 0, 0), five[63 * 64]);
  EXPECT_EQ(FlatAt(flat, 63, 0), five[0]);
  // Block column 63, row 2: columns 4032..4095, rows 128..191, turned by 3.
  std::vector<uint8_t> six(tiles.begin() + 6 * MAPTILESIZE, tiles.begin() + 7 * MAPTILESIZE);
  QB_RotateTile(six.data(), 3);
  EXPECT_EQ(FlatAt(flat, 4095, 128), QB_ShadeByte(1, six[0]));
  EXPECT_EQ(FlatAt(flat, 4032, 191), QB_ShadeByte(1, six[63 * 64 + 63]));
}

TEST(MapFlats, CacheNamesFollowTheTileMapAndTheTileSet) {
  std::vector<uint8_t> tilemap(TILEMAPSIZE, 0);
  std::vector<uint8_t> tiles = NumberedTiles(2);
  const std::string a = QB_MapFlatCacheName(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()));
  ASSERT_EQ(a.size(), std::string("DATA\\WADS\\FLAT_12345678.wad").size());
  EXPECT_EQ(a.substr(0, 15), "DATA\\WADS\\FLAT_");
  EXPECT_EQ(a.substr(23), ".wad");
  for (const char c : a.substr(15, 8)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
  tilemap[100] = 1;
  const std::string b = QB_MapFlatCacheName(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()));
  tiles[5] ^= 1;
  const std::string c = QB_MapFlatCacheName(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()));
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(c, QB_MapFlatCacheName(tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size())));
}

}  // namespace quarn
