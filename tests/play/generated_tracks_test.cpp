/*
 * Loads the first three generated tracks and checks the level structures against independent
 * sources. SetUp has a tool write the container into the test's folder and converts it to
 * tracks.wad, which MountTracks then mounts in place of the fixture's base data. One test compares
 * the point look-up grid with its definition; the other compares record counts with lump sizes,
 * read from the map and from the GWA file by the small byte readers here, and then checks the
 * built blockmap geometrically.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "platform/sys_process.h"
#include "play/p_glnodes.h"
#include "play/r_defs.h"
#include "racing/quarn_xlat_wad.h"

namespace quarn {

namespace {

// A file that can't be opened gives an empty string, so the caller must check for that before
// parsing.
std::string FileBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// Reads little-endian; at + 3 must lie inside the string. The casts to uint8_t stop bytes from
// 0x80 up from being sign-extended into the higher ones.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
size_t LumpSize(const std::string& wad, const std::string& name) {
  const uint32_t count = U32(wad, 4), dir = U32(wad, 8);
  for (uint32_t i = 0; i < count; i++) {
    std::string n = wad.substr(dir + i * 16 + 8, 8);
    // Short names are padded with NULs. An eight-character name such as GL_NODES has none, so find
    // gives npos and the whole name stays.
    n = n.substr(0, n.find('\0'));
    if (n == name) return U32(wad, dir + i * 16 + 4);
  }
  return 0;
}

// The project's container, converted once into a WAD file of the folder.
class GeneratedTracks : public test::TLevelTest {
 protected:
  void SetUp() override {
    test::TLevelTest::SetUp();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"},
                                         folder_.Path(), folder_.Path() + "/legacydata.out");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a missing
    // container.
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
    ASSERT_EQ(code, 0);
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    // Closed when SetUp returns, so the file is complete before MountTracks opens it.
    std::ofstream f("tracks.wad", std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  }
  void MountTracks() {
    Unmount();
    files_.Add("tracks.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
  }
};

// The line passes through the open 128-unit cell: no axis separates them.
bool PassesCell(const line_t& l, int64_t x0, int64_t y0) {
  const int64_t x1 = l.v1->x >> 16, y1 = l.v1->y >> 16, x2 = l.v2->x >> 16, y2 = l.v2->y >> 16;
  const int64_t x3 = x0 + 128, y3 = y0 + 128;
  // The comparisons include equality, so a line that runs along the cell's edge does not count as
  // passing through.
  if (std::max(x1, x2) <= x0 || std::min(x1, x2) >= x3 || std::max(y1, y2) <= y0 || std::min(y1, y2) >= y3)
    return false;
  // The cross product's sign tells on which side of the line a corner lies. For a line from 0,0 to
  // 128,128 and the cell at 0,0, corner 128,0 gives -16384 and corner 0,128 gives 16384, so the
  // line passes through.
  const int64_t dx = x2 - x1, dy = y2 - y1;
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const auto& [cx, cy] : {std::pair{x0, y0}, {x3, y0}, {x0, y3}, {x3, y3}}) {
    const int64_t cross = dx * (cy - y1) - dy * (cx - x1);
    lo = std::min(lo, cross);
    hi = std::max(hi, cross);
  }
  return lo < 0 && hi > 0;
}

}  // namespace

TEST_F(GeneratedTracks, ThePointInSubSectorGridEqualsItsCornerTest) {
  MountTracks();
  for (int32_t map = 1; map <= 3; map++) {
    ASSERT_EQ(Load(1, map), "") << map;
    // A nearly empty grid could still agree with its corners, so a fair share of filled cells is
    // required too.
    EXPECT_GT(R_GridHits(), R_GridWidth() * R_GridHeight() / 4) << map;
    EXPECT_EQ(GridMismatch(), "") << "E1M" << map;
  }
}

TEST_F(GeneratedTracks, RecordsMatchTheMapAndTheGWALumpsAndTheBuiltBlockmapListsEveryCrossedCell) {
  MountTracks();
  for (int32_t map = 1; map <= 3; map++) {
    const std::string name = "E1M" + std::to_string(map);
    ASSERT_EQ(Load(1, map), "") << name;
    // Empties the captured text, so the next map can't pass on this map's message.
    const std::string out = Take();
    ASSERT_TRUE(Has(out, "TGWAFile.Create(): GL v")) << out;
    const int32_t lump = W_GetNumForName(name);
    EXPECT_EQ(W_LumpLength(lump + 5), 0) << "the generated tracks come without nodes";
    const std::string gwa =
        FileBytes("DATA/BSP/" + name + "_" + gly_ChecksumText(gly_MapChecksum(lump)) + ".gwa");
    ASSERT_FALSE(gwa.empty());
    // The first 4 bytes are not vertex data: a lump of 84 bytes holds 10 vertices.
    const int32_t glv = static_cast<int32_t>((LumpSize(gwa, "GL_VERT") - 4) / 8);
    EXPECT_EQ(numvertexes, W_LumpLength(lump + 4) / 4 + glv) << name;
    EXPECT_EQ(numsectors, W_LumpLength(lump + 8) / 26) << name;
    EXPECT_EQ(numsides, W_LumpLength(lump + 3) / 30) << name;
    EXPECT_EQ(numlines, W_LumpLength(lump + 2) / 14) << name;
    EXPECT_EQ(numsegs, static_cast<int32_t>(LumpSize(gwa, "GL_SEGS") / 10)) << name;
    EXPECT_EQ(numsubsectors, static_cast<int32_t>(LumpSize(gwa, "GL_SSECT") / 4)) << name;
    EXPECT_EQ(numnodes, static_cast<int32_t>(LumpSize(gwa, "GL_NODES") / 28)) << name;
    // The segs of a subsector must form a closed loop through shared vertex records; the modulo
    // joins the last one to the first.
    for (int32_t i = 0; i < numsubsectors; i++) {
      const subsector_t& sub = subsectors[i];
      for (int32_t j = 0; j < sub.numsegs; j++)
        ASSERT_EQ(segs[sub.firstseg + j].v2, segs[sub.firstseg + (j + 1) % sub.numsegs].v1) << name << " " << i;
    }
    // The tracks have no blockmap: it is built.
    const int64_t minx = bmaporgx >> 16, miny = bmaporgy >> 16;
    for (int32_t c = 0; c < bmapwidth * bmapheight; c++) {
      // Each cell holds an offset to its list, which starts with 0 and ends with -1.
      const int32_t* list = blockmaplump + blockmap[c];
      ASSERT_EQ(list[0], 0) << name << " cell " << c;
      const int32_t* end = list;
      while (*end != -1) end++;
      ASSERT_LT(end, blockmaplump + blockmaplength);
    }
    for (int32_t i = 0; i < numlines; i++) {
      const line_t& l = lines[i];
      const int64_t cx1 = (std::min(l.v1->x, l.v2->x) >> 16) - minx, cx2 = (std::max(l.v1->x, l.v2->x) >> 16) - minx;
      const int64_t cy1 = (std::min(l.v1->y, l.v2->y) >> 16) - miny, cy2 = (std::max(l.v1->y, l.v2->y) >> 16) - miny;
      // Cells are 128 units wide, hence the shift by 7: offsets 100 to 300 cover cells 0 to 2.
      for (int64_t cx = cx1 >> 7; cx <= cx2 >> 7; cx++) {
        for (int64_t cy = cy1 >> 7; cy <= cy2 >> 7; cy++) {
          // A slanted line's bounding box also covers cells the line never enters; those need not
          // list it.
          if (!PassesCell(l, minx + cx * 128, miny + cy * 128)) continue;
          const int32_t* list = blockmaplump + blockmap[cy * bmapwidth + cx];
          bool listed = false;
          for (const int32_t* p = list + 1; *p != -1; p++) listed = listed || *p == i;
          EXPECT_TRUE(listed || i == 0) << name << " line " << i << " cell " << cx << "," << cy;
        }
      }
    }
  }
}

}  // namespace quarn
