/*
 * Loads a small two-room map that has no GL nodes and checks that the builder runs once, that its
 * result is kept in DATA/BSP under a name with the map's checksum, and that the next load reads it
 * from there. The second test does this for each node format and then with the nodes inside the
 * WAD. A load fills the global segs, subsectors and sectors, which are checked for closed outlines
 * and right point look-ups. Take follows each load, so that the text searched belongs to that load
 * alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "play/p_glnodes.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

using test::lumplist_t;
using test::TMapWriter;

// The GWA files below DATA/BSP.
std::vector<std::string> CacheFiles(const std::string& folder) {
  std::vector<std::string> names;
  // A directory_iterator on a missing folder would throw, so no folder counts as no files. The
  // order of the names is not fixed, so compare lists only when one file is expected.
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Every subsector's segs run end to start around it.
void ExpectSubsectorsClose() {
  for (int32_t i = 0; i < numsubsectors; i++) {
    const subsector_t& sub = subsectors[i];
    for (int32_t j = 0; j < sub.numsegs; j++) {
      const seg_t& a = segs[sub.firstseg + j];
      // The modulo joins the last seg to the first: with 4 segs, j = 3 is checked against (3 + 1)
      // % 4 = 0.
      const seg_t& b = segs[sub.firstseg + (j + 1) % sub.numsegs];
      EXPECT_EQ(a.v2, b.v1) << "subsector " << i << " seg " << j;
    }
  }
}

class GLNodes : public test::TLevelTest {};

}  // namespace

TEST_F(GLNodes, AMapWithoutGLNodesIsBuiltOnceThenLoadedFromItsCache) {
  MountMap(TwoRooms().Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  std::string out = Take();
  EXPECT_TRUE(Has(out, "Loading E1M1\r\n")) << out;
  EXPECT_TRUE(Has(out, "  gly_BuildNodes: Building GL-Friendly nodes for DATA\\TMP\\E1M1_")) << out;
  EXPECT_TRUE(Has(out, "TGWAFile.Create(): GL v")) << out;
  EXPECT_TRUE(Has(out, "R_PrecalcPointInSubSector: Generating matrix.\r\n")) << out;
  EXPECT_TRUE(Has(out, "  Hit rate is ")) << out;
  const std::string sum = gly_ChecksumText(gly_MapChecksum(W_GetNumForName("E1M1")));
  EXPECT_EQ(CacheFiles("DATA/BSP"), std::vector<std::string>{"E1M1_" + sum + ".gwa"});
  // The map's records, with the builder's vertexes after the map's own.
  EXPECT_EQ(numsectors, 2);
  // Six outer walls and one shared line make 7 lines. The shared line has two sides, so there are
  // 6 + 2 = 8 sides, and each room counts 4 lines.
  EXPECT_EQ(numlines, 7);
  EXPECT_EQ(numsides, 8);
  EXPECT_GE(numvertexes, 6);
  EXPECT_GE(numsubsectors, 2);
  ExpectSubsectorsClose();
  EXPECT_EQ(sectors[0].linecount, 4);
  EXPECT_EQ(sectors[1].linecount, 4);
  EXPECT_EQ(lines[3].backsector, &sectors[1]);
  // The point look-up answers with the right sector on both sides.
  EXPECT_EQ(R_PointInSubSector(100 << 16, 100 << 16)->sector, &sectors[0]);
  EXPECT_EQ(R_PointInSubSector(400 << 16, 100 << 16)->sector, &sectors[1]);

  ASSERT_EQ(Load(), "");
  out = Take();
  EXPECT_FALSE(Has(out, "gly_BuildNodes")) << out;
  EXPECT_TRUE(Has(out, "TGWAFile.Create(): GL v")) << out;

  // One vertex moved: a new checksum, a new cache file, one more run.
  TMapWriter moved = TwoRooms();
  // One changed coordinate is enough for a new checksum. The old cache file stays, so two are
  // expected.
  moved.vertexes[4].x = 520;
  MountMap(moved.Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  out = Take();
  EXPECT_TRUE(Has(out, "gly_BuildNodes: Building")) << out;
  EXPECT_EQ(CacheFiles("DATA/BSP").size(), 2u);
}

TEST_F(GLNodes, EveryVersionOfTheBuilderLoadsThroughTheCacheAndTheWad) {
  struct Case {
    const char* option;
    int32_t version;
  };
  const Case cases[] = {{"-v1", 0}, {"-v2", 2}, {"-v3", 3}, {"-v5", 5}};
  for (const Case& c : cases) {
    // Without this a cache file from the case before could be loaded and the builder would not run
    // with the new option.
    std::filesystem::remove_all("DATA");
    glbspextraoptions = {c.option};
    MountMap(TwoRooms().Lumps("E1M1"));
    ASSERT_EQ(Load(), "") << c.option;
    const std::string out = Take();
    EXPECT_TRUE(Has(out, "TGWAFile.Create(): GL v" + std::to_string(c.version) + " nodes found.")) << out;
    EXPECT_EQ(glnodesversion, c.version);
    ExpectSubsectorsClose();
    EXPECT_EQ(R_PointInSubSector(400 << 16, 100 << 16)->sector, &sectors[1]) << c.option;
    EXPECT_EQ(R_PointInSubSector(10 << 16, 250 << 16)->sector, &sectors[0]) << c.option;
  }
  // The GL lumps in the WAD after the map, for the versions that mark them.
  for (const Case& c : cases) {
    // The -v1 format is reported as version 0 and has no mark in its lumps, so the text looked for
    // below would not fit it.
    if (c.version == 0) continue;
    std::filesystem::remove_all("DATA");
    WriteWad("in.wad", TwoRooms().Lumps("E1M1"));
    ASSERT_TRUE(I_Exec({"glbsp", c.option, "in.wad", "-o", "gl.wad"}, true));
    Mount({"gl.wad"});
    ASSERT_EQ(Load(), "") << c.option;
    const std::string out = Take();
    EXPECT_TRUE(Has(out, " GL nodes v" + std::to_string(c.version) + " found (GL_E1M1)")) << out;
    EXPECT_FALSE(Has(out, "gly_BuildNodes")) << out;
    ExpectSubsectorsClose();
    EXPECT_EQ(R_PointInSubSector(400 << 16, 100 << 16)->sector, &sectors[1]) << c.option;
  }
}

}  // namespace quarn
