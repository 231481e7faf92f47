// A level started from the command line in the running program, with the
// system pak: the pak's definitions fit the things of the track, the
// level's pictures and sounds are loaded before its first tic, the load
// names its random-monster step, and the console's screenshot command saves
// the frame shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

TEST(LevelStart, PicturesAndSoundsArePrecachedAndTheScreenshotCommandSavesTheFrame) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  fs::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  // The game as it is installed: the runner puts the system pak beside the
  // data.
  test::WriteFile(folder + "/run.con", "screenshot\r\nquitafter 5\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-warp", "1", "1", "-singletics", "-geom", "640x400", "-windowed", "-spawnrandommonsters", "-con", "run.con"},
      exitcode, 120);
  const std::string output = run.Output();
  ASSERT_EQ(exitcode, 0) << output;
  // The system pak's definitions fit the things they name.
  EXPECT_EQ(output.find("System WAD"), std::string::npos) << output;
  EXPECT_EQ(output.find("SC_ParseModelDefinition():"), std::string::npos) << output;
  EXPECT_EQ(output.find("P_SpawnMapThing"), std::string::npos) << output;
  EXPECT_EQ(output.find("R_ProjectSprite"), std::string::npos) << output;
  // With random monsters on, the level load names the step it uses.
  const size_t seed = output.find("\nLoading E1M1\n Random monsters seed=");
  ASSERT_NE(seed, std::string::npos) << output;
  const int32_t step = std::stoi(output.substr(seed + 36));
  EXPECT_GE(step, 0);
  EXPECT_LE(step, 255);
  EXPECT_TRUE(test::LinesInOrder(output, {"Loading E1M1", "R_PrecacheLevel()", " Precaching flats",
                                          " Precaching textures", " Precaching sprites", "S_PrecacheSounds()",
                                          "I_Destroy: Game finished."}));

  std::vector<fs::path> shots;
  const fs::path dir = fs::path(folder) / "DATA" / "SCREENSHOTS" / "PNG";
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u) << output;
  EXPECT_EQ(shots[0].filename().string().rfind("SSHOT_Quarn_", 0), 0u) << shots[0];
  const std::string png = test::ReadBytes(shots[0].string());
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(BigEndian32(png, 16), 640u);
  EXPECT_EQ(BigEndian32(png, 20), 400u);
}

}  // namespace
}  // namespace quarn
