// Voxel sprites: which pak entries are collected, the picture a cube makes
// (read back by the column picture reader), posts of tall columns, the
// placeholder picture, and the WAD made, named by its digest, mounted and
// deleted with the temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/i_io.h"
#include "base/m_defs.h"
#include "base/m_sha1.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "opengl/vx_models.h"
#include "opengl/vx_sprites.h"
#include "pictures_fixture.h"
#include "support/pak_builder.h"
#include "video/v_video.h"
#include "vx_fixture.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

using namespace test;

// A play palette of a few clear colours; entry 0 black, the rest grey.
std::string TestPalette() {
  // Three bytes a colour for 256 entries. Entries 0 to 4 take the table's colours and the other
  // 251 are (128, 128, 128), so a test colour close to one of the first five has one clear nearest
  // entry.
  std::string p(768, '\0');
  const uint8_t colours[][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};
  for (int32_t i = 0; i < 256; ++i) {
    // From index 5 on the pointer only keeps the lookup inside the five-row table; the bytes
    // written below are then 128, not colours[0].
    const uint8_t* c = i < 5 ? colours[i] : colours[0];
    for (int32_t k = 0; k < 3; ++k) p[static_cast<size_t>(i * 3 + k)] = static_cast<char>(i < 5 ? c[k] : 128);
  }
  return p;
}

// The pak file system over a fresh folder, and a lump directory of the
// palette and the given sprite lumps; V_RawPalette32 from the same palette.
class TVoxelSpriteFolder {
 public:
  // The WAD has to be saved before W_InitMultipleFiles can mount it. The sprite lumps hold a
  // single letter, since the tests here use them for their names and their place between the
  // markers.
  explicit TVoxelSpriteFolder(const std::vector<std::string>& lumps) {
    TWadWriter writer;
    const std::string palette = TestPalette();
    writer.AddString("PLAYPAL", palette);
    for (const std::string& name : lumps) {
      // A marker is told by its name alone, so an ordinary sprite name containing START or END
      // would become a separator too.
      if (name.find("START") != std::string::npos || name.find("END") != std::string::npos)
        writer.AddSeparator(name);
      else
        writer.AddString(name, "x");
    }
    EXPECT_TRUE(writer.SaveToFile("base.wad"));
    files_.Add("base.wad");
    W_InitMultipleFiles(files_);
    // Packed as 0x00RRGGBB, so entry 4, (200, 100, 50), becomes 0xC86432. The inner casts to
    // uint8_t matter where char is signed: 200 would otherwise widen as -56 and set the higher
    // bits.
    for (int32_t i = 0; i < 256; ++i)
      V_RawPalette32[i] = (static_cast<uint32_t>(static_cast<uint8_t>(palette[i * 3])) << 16) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(palette[i * 3 + 1])) << 8) |
                          static_cast<uint8_t>(palette[i * 3 + 2]);
  }
  // The body runs before the members are destroyed, so the file streams and the lump directory are
  // released while pictures_ still exists.
  ~TVoxelSpriteFolder() {
    W_FreeFileStreams(files_);
    W_ShutDown();
  }
  // A copy would release the same global lump directory a second time when it is destroyed.
  TVoxelSpriteFolder(const TVoxelSpriteFolder&) = delete;
  TVoxelSpriteFolder& operator=(const TVoxelSpriteFolder&) = delete;

  const TPictureFolder& Folder() const { return pictures_; }

 private:
  TPictureFolder pictures_;  // first: the folder the WAD is written into
  TDStringList files_;
};

// How the column reader stores palette colour k: red in the low byte.
uint32_t Stored(int32_t k) {
  // Swaps red and blue and fills the alpha byte: entry 4, 0xC86432, becomes 0xFF3264C8. The alpha
  // tells drawn black, 0xFF000000, from a hole, which reads as 0.
  const uint32_t raw = V_RawPalette32[k];
  return 0xFF000000u | ((raw & 0xFF) << 16) | (raw & 0xFF00) | ((raw >> 16) & 0xFF);
}

TEST(VoxelSprites, CollectingSkipsFramesThatHaveSprites) {
  TVoxelSpriteFolder folder({"VXSPD1", "S_START", "VXSPA1", "VXSPA8", "S_END"});
  VX_BeginVoxelSpriteCollect();
  const char* const entries[] = {
      "VOXELS\\VXSPA.KVX",     // VXSPA1 .. exist
      "one/vxspz0.vox",        // listed
      "two/VXSPZ0.KVX",        // the same frame, found later
      "VOXELS/ABCD.KVX",       // four characters
      "VOXELS/VXSPB1.KVX",     // sixth character not 0
      "voxels/abcde",          // no extension, in VOXELS\: KVX
      "models/abcdf",          // no extension elsewhere
      "x/VXSPC.TXT",           // not a voxel extension
      "x/VXSPD.VZVOX",         // VXSPD1 lies outside the markers
      "x/VXSPE.B.VZMESH",      // the frame name ends at the first "."
  };
  for (const char* e : entries) VX_CollectVoxelSpriteFile(e);
  // The list keeps upper-case names without their folders, in the order they were offered. For one
  // frame the first file wins, so swapping the two VXSPZ0 entries above would change the expected
  // extension.
  EXPECT_EQ(voxelspritelist, (std::vector<std::string>{"VXSPZ0.VOX", "ABCDE", "VXSPD.VZVOX", "VXSPE.VZMESH"}));
  struct Case {
    const char* listed;
    const char* lump;
  };
  // The extension is dropped, and a five-character frame name gets the rotation digit 0 appended:
  // ABCDE becomes ABCDE0, while VXSPZ0 already has its digit.
  for (const Case c : {Case{"VXSPZ0.VOX", "VXSPZ0"}, Case{"ABCDE", "ABCDE0"}, Case{"VXSPD.VZVOX", "VXSPD0"}})
    EXPECT_EQ(VX_VoxelSpriteLumpName(c.listed), c.lump);
}

TEST(VoxelSprites, ACubeOfEdge7MakesAn8x8PictureInPlayColours) {
  TVoxelSpriteFolder folder({});
  TVoxelImageLoader loader;
  // Cells run from 0 to 6 but the picture is 8 x 8, so its last row and column have no cells and
  // must read as holes.
  loader.Reset(7);
  // (column a, row b) shows the first cell along c.
  loader.SetColour(0, 0, 3, 0xF00505);   // nearest red (1)
  loader.SetColour(0, 0, 5, 0x0000FF);   // hidden behind it
  loader.SetColour(6, 6, 0, 0x10F010);   // green (2)
  loader.SetColour(3, 2, 6, 0xC86432);   // (200, 100, 50) (4)
  loader.SetColour(3, 3, 6, 0x0505F0);   // blue (3), the same post
  loader.SetColour(3, 5, 1, 0xC86432);   // a second post
  loader.SetColour(9, 1, 1, 0xFFFFFF);   // outside the edge: dropped
  const std::vector<uint8_t> patch = loader.MakePatch();
  std::unique_ptr<TTexture> t = DecodeAs(".PATCH", patch);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 8);
  EXPECT_EQ(t->GetHeight(), 8);
  // Half the width and the full height, which puts the picture's origin at the middle of its
  // bottom edge.
  EXPECT_EQ(t->GetLeftOffset(), 4);
  EXPECT_EQ(t->GetTopOffset(), 8);
  // Indexed y * 8 + x, with 0 for a hole. Row 4 of column 3 stays 0: that gap is what splits the
  // column into two posts.
  std::vector<uint32_t> want(64, 0);
  want[0 * 8 + 0] = Stored(1);
  want[6 * 8 + 6] = Stored(2);
  want[2 * 8 + 3] = Stored(4);
  want[3 * 8 + 3] = Stored(3);
  want[5 * 8 + 3] = Stored(4);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(*t, x, y), want[static_cast<size_t>(y * 8 + x)]) << x << "," << y;
}

TEST(VoxelSprites, ColumnsOf256RowsReadBackWhole) {
  TVoxelSpriteFolder folder({});
  struct Case {
    const char* what;
    std::vector<int32_t> rows;  // the filled rows of column 0
  };
  std::vector<int32_t> all(256);
  for (int32_t i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = i;
  // Column pictures store a post's top and length in one byte each, and a top of 255 ends the
  // column. So 256 rows do not fit one post, and row 255 cannot be given as a plain top delta. Row
  // 254 is the last that can, which is why the third case starts a post exactly there.
  const Case cases[] = {
      {"a full column", all},
      {"a post on row 255", {0, 1, 2, 255}},
      {"posts from row 254 on", {100, 254, 256 - 1}},
      {"a post of rows 200 .. 255", [] {
         std::vector<int32_t> r;
         for (int32_t i = 200; i < 256; ++i) r.push_back(i);
         return r;
       }()},
  };
  for (const Case& c : cases) {
    // A fresh loader for each case, so no row of the previous case can fill a gap in this one.
    TVoxelImageLoader loader;
    loader.Reset(256);
    for (int32_t row : c.rows) loader.SetColour(0, row, 0, 0xF00505);
    const std::vector<uint8_t> patch = loader.MakePatch();
    std::unique_ptr<TTexture> t = DecodeAs(".PATCH", patch);
    ASSERT_NE(t, nullptr) << c.what;
    ASSERT_EQ(t->GetHeight(), 256) << c.what;
    std::vector<uint32_t> column(256);
    t->GetColumn32(0, 256, column.data());
    for (int32_t y = 0; y < 256; ++y) {
      // Every row is compared, holes included, so a post that lands on the wrong row fails twice:
      // where it is missing and where it turned up.
      const bool filled = std::find(c.rows.begin(), c.rows.end(), y) != c.rows.end();
      EXPECT_EQ(column[static_cast<size_t>(y)], filled ? Stored(1) : 0u) << c.what << " row " << y;
    }
  }
}

TEST(VoxelSprites, TheLoadersPlaceEachFormatInTheCube) {
  TVoxelSpriteFolder folder({});
  TVoxelImageLoader loader;
  // KVX 3 x 3 x 2 with the pivot at its bottom centre: edge 4, offsets
  // (2 - 1, 2 - 1, 4 - 2); voxel (x, y, z) at (x + 1, z + 2, 3 - (y + 1)).
  kvxfile_t kvx;
  kvx.xsiz = kvx.ysiz = 3;
  kvx.zsiz = 2;
  // Pivots are in 1/256 of a voxel: 256 is 1 and 512 is 2, the amounts subtracted in the offsets
  // above. Voxel (0, 0, 1) therefore lands at (0 + 1, 1 + 2, 3 - (0 + 1)) = (1, 3, 2).
  kvx.xpivot = kvx.ypivot = 256;
  kvx.zpivot = 512;
  kvx.voxels[{0, 0, 1}] = 252;
  auto bytes = kvx.Bytes();
  ASSERT_TRUE(loader.LoadKVXData("A.KVX", bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(loader.N, 4);
  EXPECT_EQ(loader.Colour(1, 3, 2), (252 << 16) | (124 << 8));
  // Far pivots drop what falls outside; the file still loads.
  kvx.xpivot = 256000000;
  bytes = kvx.Bytes();
  // The pivot is now 1,000,000 voxels away in x, so the offset is 2 - 1,000,000 and the voxel
  // misses the cube. The same loader is used again, so a 0 at (1, 3, 2) also shows that the first
  // load's voxel is gone.
  ASSERT_TRUE(loader.LoadKVXData("FAR.KVX", bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(loader.Colour(1, 3, 2), 0);

  voxfile_t vox;
  vox.xs = 1;
  vox.ys = 2;
  vox.zs = 1;
  // The voxel at the far y ends up at c = 0, the front: y runs against c here, as it does for KVX.
  vox.voxels[{0, 1, 0}] = 4;
  bytes = vox.Bytes();
  ASSERT_TRUE(loader.LoadVOXData("A.VOX", bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(loader.N, 2);
  EXPECT_NE(loader.Colour(0, 0, 0), 0);
  EXPECT_EQ(loader.Colour(1, 3, 2), 0) << "the cube is cleared between files";

  // The text holds red in the low byte and the cube holds it in the high one, so 0x3264C8 comes
  // back as 0xC86432. The edge stays 3, where the KVX of side 3 above got 4.
  const std::string text = VZVOXText(3, {{{2, 1, 0}, 0x3264C8}});
  ASSERT_TRUE(loader.LoadVZVOXData("A.VZVOX", reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
  EXPECT_EQ(loader.N, 3);
  EXPECT_EQ(loader.Colour(2, 1, 0), 0xC86432);

  // One quad and two voxels. The voxel at (9, 9, 9) is beyond edge 5: it is dropped, and the load
  // still succeeds.
  bytes = VZMESHBytes(5, {{1, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}}, {{4, 0, 2, 0x0000FF}, {9, 9, 9, 7}});
  ASSERT_TRUE(loader.LoadVZMESHData("A.VZMESH", bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(loader.N, 5);
  EXPECT_EQ(loader.Colour(4, 0, 2), 0xFF0000);
  EXPECT_EQ(loader.Colour(9, 9, 9), 0) << "outside the edge";

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> tall = VZMESHBytes(300, {}, {});
  std::vector<uint8_t> v2 = VZMESHBytes(4, {}, {}, 2);
  std::vector<uint8_t> cut = VZMESHBytes(4, {}, {{1, 1, 1, 1}});
  // One byte short, so the only voxel record is incomplete and the load must fail rather than read
  // past the end.
  cut.resize(cut.size() - 1);
  const std::string big = "1000 1 2 3";
  for (const Bad& b : {Bad{"VZMESH edge 300", tall}, Bad{"VZMESH version 2", v2}, Bad{"VZMESH voxels cut", cut}})
    EXPECT_FALSE(loader.LoadVZMESHData("BAD.VZMESH", b.bytes.data(), int32_t(b.bytes.size()))) << b.what;
  TPrintedText quiet;
  EXPECT_FALSE(loader.LoadVZVOXData("BAD.VZVOX", reinterpret_cast<const uint8_t*>(big.data()), int32_t(big.size())));
}

TEST(VoxelSprites, ThePlaceholderIsAGridPNGWithOffsets) {
  TPictureFolder folder;
  const std::vector<uint8_t>& png = VX_PlaceholderPicture();
  std::unique_ptr<TTexture> t = DecodeAs(".PNG", png);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 128);
  EXPECT_EQ(t->GetHeight(), 128);
  // The same rule as for the pictures made from cubes: half the width, and the full height.
  EXPECT_EQ(t->GetLeftOffset(), 64);
  EXPECT_EQ(t->GetTopOffset(), 128);
  struct Case {
    int32_t x, y;
    bool line;
  };
  // Lines lie at coordinate 0 and at the last pixel of each 16-pixel cell: 15, 31 and so on to
  // 127. (15, 40) is on a line by its x, (40, 31) by its y, and (16, 16) is just past both.
  const Case cases[] = {{0, 5, true}, {5, 0, true}, {15, 40, true}, {40, 31, true}, {127, 127, true},
                        {1, 1, false}, {16, 16, false}, {14, 30, false}, {126, 2, false}};
  for (const Case& c : cases) {
    const uint32_t p = PixelAt(*t, c.x, c.y) & 0xFFFFFF;
    if (c.line) {
      // The two values are each other with red and blue exchanged, so the check does not depend on
      // the byte order of the pixel.
      EXPECT_TRUE(p == 0xFFFF40u || p == 0x40FFFFu) << c.x << "," << c.y << " " << std::hex << p;
    } else {
      EXPECT_LT(p & 0xF0F0F0u, 0x101010u) << c.x << "," << c.y << " " << std::hex << p;
    }
  }
  const std::string bytes(png.begin(), png.end());
  // The length 9 is needed because the data has zero bytes, at which a plain literal would end. It
  // reads as 0x0B13 = 2835 pixels per unit on both axes, with unit 1, the metre.
  const std::string phys = std::string("pHYs") + std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9);
  EXPECT_NE(bytes.find(phys), std::string::npos);
}

// The lumps of a WAD file: names in order, and the bytes of each.
std::vector<std::pair<std::string, std::string>> WadLumps(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> out;
  // Only the 12-byte header is checked for. Past this the directory offset and the lump ranges are
  // taken from the file as they are, so pass a complete WAD.
  if (file.size() < 12) return out;
  auto le = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at])) | (static_cast<uint8_t>(file[at + 1]) << 8) |
           (static_cast<uint8_t>(file[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
  };
  const uint32_t count = le(4), dir = le(8);
  for (uint32_t i = 0; i < count; ++i) {
    // A directory entry is 16 bytes: data offset, data length, then the name in 8 bytes.
    const size_t at = dir + 16 * i;
    std::string name = file.substr(at + 8, 8);
    // Names shorter than 8 characters are padded with zeros; cutting at the first one lets them
    // compare equal to plain literals.
    name.resize(strnlen(name.c_str(), 8));
    out.emplace_back(name, file.substr(le(at), le(at + 4)));
  }
  return out;
}

TEST(VoxelSprites, TheWadIsNamedByItsDigestMountedAndDeletedAtExit) {
  TSavedValue<bool> old(r_generatespritesfromvoxels);
  voxfile_t vox;
  vox.xs = vox.ys = vox.zs = 3;
  vox.voxels[{1, 1, 1}] = 1;
  const auto voxbytes = vox.Bytes();
  // One entry for each outcome: a voxel file that loads, one whose frame already has a sprite and
  // so gets no lump, and one that fails to load and gets the placeholder.
  const std::string pak = PackOfEntries({{"VOXELS/VXSPQ.VOX", std::string(voxbytes.begin(), voxbytes.end())},
                                         {"VOXELS/VXSPA.VOX", "covered by VXSPA1"},
                                         {"VOXELS/VXSPR0.KVX", "not a KVX file"}});
  struct Case {
    bool generate;
    bool madeq;  // VXSPQ0 is a column picture, not the placeholder
  };
  std::string lastname;
  // Both passes use the same pak and differ in the generate flag. That changes the contents of
  // VXSPQ0, hence the digest and the file name, which the comparison with lastname relies on.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    TVoxelSpriteFolder folder({"S_START", "VXSPA1", "S_END"});
    I_InitTempFiles();
    folder.Folder().Write("sprites.pak", std::vector<uint8_t>(pak.begin(), pak.end()));
    ASSERT_TRUE(PAK_AddFile(folder.Folder().Path() + "/sprites.pak"));
    r_generatespritesfromvoxels = c.generate;
    R_MakeVoxelSprites();
    ASSERT_FALSE(voxelspritewad.empty()) << folder.Folder().Printed();
    // The stored name has backslashes; the copy is changed to slashes for reading, while
    // voxelspritewad itself keeps its form for the checks below.
    std::string path = voxelspritewad;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    const std::vector<uint8_t> written = folder.Folder().Read(path);
    const std::string file(written.begin(), written.end());
    ASSERT_FALSE(file.empty()) << voxelspritewad;
    EXPECT_EQ(voxelspritewad, "DATA\\TMP\\voxelsprite_" +
                                  HexEscapeName(M_Sha1DigestString(file.data(), static_cast<int32_t>(file.size()))) +
                                  ".wad");
    const auto lumps = WadLumps(file);
    // Two markers and two pictures: the count also proves that VXSPA added nothing.
    ASSERT_EQ(lumps.size(), 4u);
    EXPECT_EQ(lumps[0].first, "SS_START");
    EXPECT_EQ(lumps[1].first, "VXSPQ0");
    EXPECT_EQ(lumps[2].first, "VXSPR0");
    EXPECT_EQ(lumps[3].first, "SS_END");
    // The range takes its two ends from separate calls, so VX_PlaceholderPicture has to return the
    // same vector each time, not a fresh copy.
    const std::string placeholder(VX_PlaceholderPicture().begin(), VX_PlaceholderPicture().end());
    EXPECT_EQ(lumps[1].second == placeholder, !c.madeq);
    EXPECT_EQ(lumps[2].second, placeholder) << "a file that does not load";
    if (c.madeq) {
      std::unique_ptr<TTexture> t = DecodeAs(".PATCH", std::vector<uint8_t>(lumps[1].second.begin(), lumps[1].second.end()));
      ASSERT_NE(t, nullptr);
      // Edge 3 gives a picture 4 wide, and the middle voxel (1, 1, 1) shows at column 1, row 1.
      EXPECT_EQ(t->GetWidth(), 4);
      EXPECT_EQ(PixelAt(*t, 1, 1), Stored(3)) << "palette entry 1 of the file, (0, 0, 252), is nearest blue";
    }
    // Mounted: the newest lump of the name is the made one.
    const int32_t lump = W_CheckNumForName("VXSPQ0");
    ASSERT_GE(lump, 0);
    std::string mounted(static_cast<size_t>(W_LumpLength(lump)), '\0');
    W_ReadLump(lump, mounted.data());
    EXPECT_EQ(mounted, lumps[1].second);
    EXPECT_NE(voxelspritewad, lastname);
    lastname = voxelspritewad;
    // Has to come after the lump was read back, as it deletes the WAD that the lump comes from.
    I_ShutDownTempFiles();
    EXPECT_FALSE(FileIsPresent(voxelspritewad));
  }
}

}  // namespace
}  // namespace quarn
