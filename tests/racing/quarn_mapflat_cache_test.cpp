#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_fixture.h"
#include "legacydata/ld_game.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_palette.h"

namespace quarn {

namespace {

class MapFlatCache : public test::TLumpDirectoryTest {
 protected:
  void SetUp() override {
    TLumpDirectoryTest::SetUp();
    tiles_ = LD_MakeTileSet();
    tiles_.resize(16 * MAPTILESIZE);
    tilemap_.assign(TILEMAPSIZE, 0);
    for (int32_t cell = 0; cell < TILEMAPCELLS; ++cell) {
      tilemap_[static_cast<size_t>(TILEMAPTILES + 2 * cell)] = static_cast<uint8_t>(cell % 16);
      tilemap_[static_cast<size_t>(TILEMAPATTRIBUTES + cell)] = static_cast<uint8_t>(cell % 7);
    }
  }
  // The data WAD with the tile set, its palette and a tile map lump.
  void WriteData(const std::string& filename, const std::vector<test::namedlump_t>& extra) {
    std::vector<test::namedlump_t> lumps = {{"GRAFSPAL", std::string(768, '\x10')},
                                            {"GRAFSDAT", std::string(tiles_.begin(), tiles_.end())}};
    lumps.insert(lumps.end(), extra.begin(), extra.end());
    test::WriteWad(filename, lumps);
  }
  std::string Map(const std::vector<uint8_t>& tilemap) const { return std::string(tilemap.begin(), tilemap.end()); }
  std::string CacheName(const std::vector<uint8_t>& tilemap) const {
    return QB_MapFlatCacheName(tilemap.data(), tiles_.data(), static_cast<int32_t>(tiles_.size()));
  }
  static std::string Host(std::string name) {
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }
  // The flat the renderer makes of a tile map.
  std::vector<uint8_t> Rendered(const std::vector<uint8_t>& tilemap) const {
    TMapTexture map;
    map.LoadFromBuffer(tilemap.data(), TILEMAPSIZE);
    std::vector<uint8_t> flat(MAPFLATSIZE);
    map.RenderWithTiles(tiles_.data(), static_cast<int32_t>(tiles_.size()), flat.data());
    return flat;
  }
  std::vector<uint8_t> MountedFlat(const char* name) const {
    const int32_t lump = W_CheckNumForName(name);
    if (lump < 0) return {};
    std::vector<uint8_t> flat(static_cast<size_t>(W_LumpLength(lump)));
    W_ReadLump(lump, flat.data());
    return flat;
  }

  std::vector<uint8_t> tiles_;
  std::vector<uint8_t> tilemap_;
};

}  // namespace

TEST_F(MapFlatCache, RenderedFromTheTileMapCachedReusedAndRemade) {
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  QB_CheckMapFlats();
  const std::string cache = CacheName(tilemap_);
  ASSERT_TRUE(FileIsPresent(cache)) << cache;
  EXPECT_TRUE(QB_IsMapFlatCache(cache, "E1M1FLAT"));
  // Mounted: the flat and its world size.
  EXPECT_TRUE(MountedFlat("E1M1FLAT") == Rendered(tilemap_));
  const int32_t sizes = W_CheckNumForName("FLATSIZE");
  ASSERT_GE(sizes, 0);
  EXPECT_EQ(LumpText(sizes), "E1M1FLAT=8192\r\n");
  EXPECT_EQ(test::FileBytes(Host(cache)).size(), 12u + 4 * 16 + MAPFLATSIZE + 15);

  // A second start reuses the cache file as it is: mark a pixel in it.
  std::string bytes = test::FileBytes(Host(cache));
  const size_t pixel = 12 + 4 * 16;  // the flat's first byte
  bytes[pixel] = static_cast<char>(bytes[pixel] ^ 0x55);
  test::WriteFileBytes(Host(cache), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  Mount({"data.wad"});
  QB_CheckMapFlats();
  const std::vector<uint8_t> reused = MountedFlat("E1M1FLAT");
  ASSERT_EQ(reused.size(), static_cast<size_t>(MAPFLATSIZE));
  EXPECT_EQ(reused[0], static_cast<uint8_t>(bytes[pixel]));

  // A new tile set makes a new cache.
  tiles_[5] ^= 0xFF;
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  QB_CheckMapFlats();
  EXPECT_NE(CacheName(tilemap_), cache);
  EXPECT_TRUE(FileIsPresent(CacheName(tilemap_)));
  EXPECT_TRUE(MountedFlat("E1M1FLAT") == Rendered(tilemap_));

  // So does a new tile map.
  std::vector<uint8_t> other = tilemap_;
  other[TILEMAPTILES] = 9;
  WriteData("data.wad", {{"E1M1_DAT", Map(other)}});
  Mount({"data.wad"});
  QB_CheckMapFlats();
  EXPECT_TRUE(FileIsPresent(CacheName(other)));
  EXPECT_TRUE(MountedFlat("E1M1FLAT") == Rendered(other));
}

TEST_F(MapFlatCache, OnlyAWholeCacheWadIsTaken) {
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  const std::string cache = CacheName(tilemap_);
  MakeFolderPath("DATA\\WADS");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<uint8_t> good = QB_MapFlatCacheWad("E1M1FLAT", Rendered(tilemap_).data());
  std::string whole(good.begin(), good.end());
  std::string cut = whole.substr(0, whole.size() - 20);
  std::string raw(static_cast<size_t>(MAPFLATSIZE), '\0');  // a raw flat of the right size is no WAD
  std::string othername = whole;
  othername.replace(12 + 16 + 8, 8, std::string("E2M2FLAT"));
  const Case cases[] = {{"cut short", cut}, {"a raw flat", raw}, {"another flat's cache", othername}};
  for (const Case& c : cases) {
    test::WriteFileBytes(Host(cache), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_FALSE(QB_IsMapFlatCache(cache, "E1M1FLAT")) << c.what;
    QB_CheckMapFlats();
    // Rendered again over it.
    EXPECT_TRUE(QB_IsMapFlatCache(cache, "E1M1FLAT")) << c.what;
    EXPECT_EQ(test::FileBytes(Host(cache)), whole) << c.what;
  }
}

TEST_F(MapFlatCache, TheLastTileMapLumpWinsThenFilesAndOnlyTheRightSize) {
  std::vector<uint8_t> later = tilemap_;
  later[TILEMAPTILES + 2] = 3;
  std::vector<uint8_t> file = tilemap_;
  file[TILEMAPTILES + 4] = 4;
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}, {"E2M3_DAT", "short"}});
  test::WriteWad("later.wad", {{"E1M1_DAT", Map(later)}});
  test::WriteFileBytes("E1M1.DAT", file);
  test::WriteFileBytes("E4M9.DAT", file);
  test::WriteFileBytes("E3M3.DAT", std::vector<uint8_t>(100, 1));
  Mount({"data.wad", "later.wad"});
  QB_CheckMapFlats();
  EXPECT_FALSE(FileIsPresent(CacheName(tilemap_)));
  EXPECT_TRUE(FileIsPresent(CacheName(later)));
  EXPECT_TRUE(MountedFlat("E1M1FLAT") == Rendered(later));
  // A tile map file serves a slot no lump has.
  EXPECT_TRUE(MountedFlat("E4M9FLAT") == Rendered(file));
  EXPECT_EQ(W_CheckNumForName("E2M3FLAT"), -1);
  EXPECT_EQ(W_CheckNumForName("E3M3FLAT"), -1);
}

TEST_F(MapFlatCache, RenderingNeedsTheTileSetLumps) {
  // Lump 0 is never taken for a tile map: the first lump is something else.
  test::WriteWad("data.wad", {{"FIRST", "x"}, {"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  EXPECT_THROW(QB_CheckMapFlats(), TFatalError);
  EXPECT_TRUE(capture_.Contains("W_GetNumForName(): GRAFSDAT not found!"));
}

}  // namespace quarn
