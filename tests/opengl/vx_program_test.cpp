// The built program with a pak of a VOXELDEF and voxel files: the start-up
// lines of the voxel models, and the sprite picture made for a frame that
// came only as a voxel file, saved with savelumptodisk and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "vx_fixture.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t Word(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

TEST(VoxelProgram, APaksVoxelsLoadAtStartUpAndMakeTheirSprite) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  fs::create_directories(folder);
  int32_t code = -1;
  int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                 folder + ".legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(test::PutSystemPak(folder));

  // A 3 x 3 x 3 VOX with one voxel in the middle and one at a corner.
  test::voxfile_t vox;
  vox.xs = vox.ys = vox.zs = 3;
  vox.voxels[{1, 1, 1}] = 40;
  vox.voxels[{0, 2, 0}] = 200;
  const std::vector<uint8_t> bytes = vox.Bytes();
  const std::string voxtext(bytes.begin(), bytes.end());
  const std::string pak = test::PackOfEntries(
      {{"VOXELDEF.txt", "VOXELDEF vxspq.vox SCALE 4 SPIN 45\r\n"}, {"VOXELS/VXSPQ.VOX", voxtext}});
  std::ofstream(folder + "/voxels.pak", std::ios::binary) << pak;
  std::ofstream(folder + "/run.con", std::ios::binary) << "savelumptodisk VXSPQ0 vxspq0.lmp\r\nquitafter 2\r\n";

  const std::string outfile = folder + ".out";
  pid = Sys_StartProcess({"/usr/bin/env", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                          test::BuildDir() + "/bin/glquarn", "-geom", "640x400", "-windowed", "-file", "voxels.pak",
                          "-con", "run.con"},
                         folder, outfile);
  ASSERT_GT(pid, 0);
  code = -1;
  if (!Sys_WaitProcess(pid, 120000, code)) Sys_KillProcess(pid);
  std::string out = ReadBytes(outfile);
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_EQ(code, 0) << out;
  const size_t parse = out.find("SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.\n  Found external voxel VXSPQ.VOX\n");
  EXPECT_NE(parse, std::string::npos) << out;
  EXPECT_NE(out.find("    TVoxelMeshOptimizer.", parse), std::string::npos) << out;
  EXPECT_NE(out.find("W_RuntimeLoad(): adding DATA\\TMP\\voxelsprite_"), std::string::npos) << out;

  // Edge 3 raised to 4: offsets 2 and 4; the middle voxel on column 1, row
  // 1, the corner one (file z 0 is the top row) on column 0, row 0.
  const std::string lump = ReadBytes(folder + "/vxspq0.lmp");
  ASSERT_GE(lump.size(), 8u + 16u) << out;
  EXPECT_EQ((std::vector<int32_t>{Word(lump, 0), Word(lump, 2), Word(lump, 4), Word(lump, 6)}),
            (std::vector<int32_t>{4, 4, 2, 4}));
  // Each column: its posts as (top row, length).
  std::vector<std::vector<std::pair<int32_t, int32_t>>> posts(4);
  for (int32_t x = 0; x < 4; ++x) {
    size_t p = static_cast<uint32_t>(static_cast<uint8_t>(lump[8 + 4 * x])) |
               (static_cast<uint32_t>(static_cast<uint8_t>(lump[9 + 4 * x])) << 8);
    while (p < lump.size() && static_cast<uint8_t>(lump[p]) != 255) {
      posts[static_cast<size_t>(x)].emplace_back(static_cast<uint8_t>(lump[p]), static_cast<uint8_t>(lump[p + 1]));
      p += 4 + static_cast<uint8_t>(lump[p + 1]);
    }
  }
  using column_t = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(posts, (std::vector<column_t>{{{0, 1}}, {{1, 1}}, {}, {}}));
  // The temporary WAD is gone after the exit.
  EXPECT_TRUE(fs::is_empty(folder + "/DATA/TMP") || !fs::exists(folder + "/DATA/TMP"));
}

}  // namespace
}  // namespace quarn
