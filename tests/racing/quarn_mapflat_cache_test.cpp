/*
 * Checks how tile maps become flats that are kept as small WAD files and mounted. Each test writes
 * data WADs, mounts them and runs QB_CheckMapFlats, then looks at the cache file on disk, the
 * mounted lump, or both. Expected pixels come from rendering the same tile map directly, and
 * expected file names from the tile map and tile set held in the fixture. Those two buffers are
 * shared state: a change to them reaches the mounted data only after the WAD is written and
 * mounted again.
 */
#include <gtest/gtest.h>

#include <cstring>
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
    // Sixteen whole tiles match the cell % 16 below, so each cell names a tile inside the set and
    // the high byte of its tile number can stay 0.
    tiles_.resize(16 * MAPTILESIZE);
    tilemap_.assign(TILEMAPSIZE, 0);
    for (int32_t cell = 0; cell < TILEMAPCELLS; ++cell) {
      tilemap_[static_cast<size_t>(TILEMAPTILES + 2 * cell)] = static_cast<uint8_t>(cell % 16);
      // Values 0 to 6 carry the turn in the low two bits and the shade above them: 6 is turn 2
      // with shade 1. Cell 0 gets 0, so its tile reaches the flat unturned and unshaded, which the
      // single-pixel checks rely on.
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
  // The name depends on the current bytes of tiles_, so a test that changes the tiles must take
  // the old name beforehand.
  std::string CacheName(const std::vector<uint8_t>& tilemap) const {
    return QB_MapFlatCacheName(tilemap.data(), tiles_.data(), static_cast<int32_t>(tiles_.size()));
  }
  // Cache names use backslashes, while the byte-level file helpers are given forward slashes. The
  // parameter is a copy, so the caller's name keeps its form.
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
    // A missing lump gives an empty vector, so callers assert the size before they index into the
    // result.
    if (lump < 0) return {};
    std::vector<uint8_t> flat(static_cast<size_t>(W_LumpLength(lump)));
    W_ReadLump(lump, flat.data());
    return flat;
  }

  std::vector<uint8_t> tiles_;
  std::vector<uint8_t> tilemap_;
};

}  // namespace

TEST_F(MapFlatCache, RenderedFromTheTileMapCachedMountedAndReused) {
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

  // A second start reuses the cache file as it is: mark a pixel in it.
  std::string bytes = test::FileBytes(Host(cache));
  // The sum is a 12-byte header, four directory entries of 16 bytes, the flat, and the 15
  // characters of the FLATSIZE text checked above. The directory comes before the data, so the
  // flat starts at byte 76.
  EXPECT_EQ(bytes.size(), 12u + 4 * 16 + MAPFLATSIZE + 15);
  const size_t pixel = 12 + 4 * 16;  // the flat's first byte
  // XOR with a nonzero value is sure to change the byte. If the flat were rendered again, the
  // original pixel would return and the last check would fail.
  bytes[pixel] = static_cast<char>(bytes[pixel] ^ 0x55);
  test::WriteFileBytes(Host(cache), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  Mount({"data.wad"});
  QB_CheckMapFlats();
  const std::vector<uint8_t> reused = MountedFlat("E1M1FLAT");
  ASSERT_EQ(reused.size(), static_cast<size_t>(MAPFLATSIZE));
  EXPECT_EQ(reused[0], static_cast<uint8_t>(bytes[pixel]));
}

TEST_F(MapFlatCache, RemadeWhenTheTileSetOrTheTileMapChanges) {
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  QB_CheckMapFlats();
  const std::string first = CacheName(tilemap_);
  const std::vector<uint8_t> before = MountedFlat("E1M1FLAT");
  ASSERT_EQ(before.size(), static_cast<size_t>(MAPFLATSIZE));
  // Tile 0 of cell 0 lands at the flat's top-right corner: change its byte 0.
  tiles_[0] ^= 0xFF;
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  QB_CheckMapFlats();
  const std::string second = CacheName(tilemap_);
  EXPECT_NE(second, first);
  EXPECT_TRUE(QB_IsMapFlatCache(second, "E1M1FLAT"));
  const std::vector<uint8_t> newtiles = MountedFlat("E1M1FLAT");
  ASSERT_EQ(newtiles.size(), static_cast<size_t>(MAPFLATSIZE));
  // Index 4095 is the last pixel of the first row, where byte 0 of cell 0's tile lands.
  EXPECT_EQ(newtiles[4095], static_cast<uint8_t>(before[4095] ^ 0xFF));
  // A new tile map: cell 0 shows tile 9.
  std::vector<uint8_t> other = tilemap_;
  // This sets the low byte of cell 0's tile number; the high byte is already 0, so the cell reads
  // as tile 9.
  other[TILEMAPTILES] = 9;
  WriteData("data.wad", {{"E1M1_DAT", Map(other)}});
  Mount({"data.wad"});
  QB_CheckMapFlats();
  EXPECT_TRUE(QB_IsMapFlatCache(CacheName(other), "E1M1FLAT"));
  const std::vector<uint8_t> newmap = MountedFlat("E1M1FLAT");
  ASSERT_EQ(newmap.size(), static_cast<size_t>(MAPFLATSIZE));
  EXPECT_EQ(newmap[4095], tiles_[9 * MAPTILESIZE]);
  // Both older caches stay.
  EXPECT_TRUE(FileIsPresent(first));
  EXPECT_TRUE(FileIsPresent(second));
}

TEST_F(MapFlatCache, OnlyAWholeCacheWadIsTaken) {
  WriteData("data.wad", {{"E1M1_DAT", Map(tilemap_)}});
  Mount({"data.wad"});
  const std::string cache = CacheName(tilemap_);
  // The test writes cache files itself before QB_CheckMapFlats has run, so the folder must exist
  // first.
  MakeFolderPath("DATA\\WADS");
  const std::vector<uint8_t> good = QB_MapFlatCacheWad("E1M1FLAT", Rendered(tilemap_).data());
  // Twenty bytes take away the 15-byte size text and the last 5 bytes of the flat, while the
  // header and directory stay intact.
  std::vector<uint8_t> cut(good.begin(), good.end() - 20);
  std::vector<uint8_t> raw(static_cast<size_t>(MAPFLATSIZE), 0);  // a raw flat of the right size is no WAD
  std::vector<uint8_t> othername = good;
  // Skips the header, the first directory entry, and the position and size fields of the second,
  // which reaches the 8-byte lump name.
  std::memcpy(othername.data() + 12 + 16 + 8, "E2M2FLAT", 8);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;
  };
  const Case cases[] = {{"cut short", &cut}, {"a raw flat", &raw}, {"another flat's cache", &othername}};
  for (const Case& c : cases) {
    // Each round replaces the whole cache left by the round before, so the damage is new every
    // time.
    test::WriteFileBytes(Host(cache), *c.bytes);
    EXPECT_FALSE(QB_IsMapFlatCache(cache, "E1M1FLAT")) << c.what;
    QB_CheckMapFlats();
    // Rendered again over it.
    EXPECT_TRUE(QB_IsMapFlatCache(cache, "E1M1FLAT")) << c.what;
    EXPECT_EQ(FileSizeByName(cache), static_cast<int64_t>(good.size())) << c.what;
  }
  const std::string written = test::FileBytes(Host(cache));
  ASSERT_EQ(written.size(), good.size());
  EXPECT_EQ(std::memcmp(written.data(), good.data(), good.size()), 0);
}

TEST_F(MapFlatCache, TheLastTileMapLumpWinsThenFilesAndOnlyTheRightSize) {
  std::vector<uint8_t> later = tilemap_;
  // Cell 1 shows tile 3 instead of 1, and below, cell 2 of the file shows tile 4 instead of 2. The
  // three maps therefore differ, and the flat tells which source was used.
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
  // The overridden lump leaves no cache file, so it was not rendered and then replaced.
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
