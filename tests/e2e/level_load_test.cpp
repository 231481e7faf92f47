/*
 * Starts the program on three generated tracks in one game folder, then on the second track again,
 * and judges each start by its console output and by the file names in DATA/BSP. The folder is
 * shared by all four starts on purpose: the last one can only skip the node builder because an
 * earlier one left its result there. A fresh folder for each start would break that check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {

namespace {

// A folder that does not exist yet gives an empty list, where the iterator would throw. The names
// are sorted because directory order is unspecified and the test compares whole lists and indexes
// into them.
std::vector<std::string> CacheFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The generated tracks have no nodes of their own: the node builder makes
// the GL nodes of each once, and later starts read them from the cache.
TEST(LevelLoad, TheGeneratedTracksLoadThroughTheNodeBuilderAndThenFromTheCache) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  {
    const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                         temp.Path() + "/legacydata.out");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  }
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");
  test::WriteFile(folder + "/run.con", "quitafter 3\r\n");
  for (int32_t map = 1; map <= 3; map++) {
    const std::string name = "E1M" + std::to_string(map);
    int32_t exitcode = -1;
    test::TProgramRun run = test::RunProgram(
        folder, {"-warp", "1", std::to_string(map), "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 120);
    const std::string output = run.Output();
    EXPECT_EQ(exitcode, 0) << output;
    EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
    // Random monsters are off: no step is named.
    EXPECT_EQ(output.find(" Random monsters seed="), std::string::npos) << output;
    EXPECT_TRUE(test::LinesInOrder(output, {"Loading " + name, "Building GL nodes on " + name,
                                            "TGWAFile.Create(): GL v2 nodes found.",
                                            "R_PrecalcPointInSubSector: Generating matrix.", "I_Destroy: Game finished."}));
    EXPECT_NE(output.find("\n  gly_BuildNodes: Building GL-Friendly nodes for DATA\\TMP\\" + name + "_"),
              std::string::npos)
        << output;
    // Each new track adds exactly one file and keeps the earlier ones: after E1M2 there are two.
    EXPECT_EQ(CacheFiles(folder + "/DATA/BSP").size(), static_cast<size_t>(map)) << output;
  }
  const std::vector<std::string> caches = CacheFiles(folder + "/DATA/BSP");
  // Stops here on a wrong count, since the next loop indexes three entries. Sorting puts E1M1_ at
  // index 0 and E1M3_ at index 2.
  ASSERT_EQ(caches.size(), 3u);
  for (int32_t map = 1; map <= 3; map++) EXPECT_EQ(caches[map - 1].rfind("E1M" + std::to_string(map) + "_", 0), 0u);

  int32_t exitcode = -1;
  test::TProgramRun again =
      test::RunProgram(folder, {"-warp", "1", "2", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 120);
  const std::string output = again.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("gly_BuildNodes"), std::string::npos) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"Loading E1M2", "TGWAFile.Create(): GL v2 nodes found.",
                                          "R_PrecalcPointInSubSector: Generating matrix."}));
  // The same names as before: the repeated start neither added a cache file nor replaced one under
  // another name. The contents are not compared.
  EXPECT_EQ(CacheFiles(folder + "/DATA/BSP"), caches);
}

}  // namespace quarn
