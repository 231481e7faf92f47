// The built program on the generated container and the built system pak:
// a race whose win thing ends it, frames saved with -autoscreenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_runner.h"
#include "platform/sys_process.h"
#include "support/test_support.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool RunHelper(const std::vector<std::string>& argv, const std::string& folder, const std::string& out) {
  const int32_t pid = Sys_StartProcess(argv, folder, out);
  int32_t code = -1;
  return pid > 0 && Sys_WaitProcess(pid, 60000, code) && code == 0;
}

}  // namespace

TEST(ProgramWipe, TheResultPageComesAfterAWipeAndStandsStill) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  fs::create_directories(folder);
  ASSERT_TRUE(RunHelper({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                        temp.Path() + "/legacydata.out"));
  // The win thing ends the race 141 tics after it appears.
  test::WriteFile(folder + "/run.con", "summon MT_YOUWIN\r\nquitafter 190\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-geom", "640x400", "-windowed", "-warp", "1", "1", "-singletics", "-autoscreenshot", "-con", "run.con"},
      exitcode, 240);
  const std::string output = run.Output();
  ASSERT_EQ(exitcode, 0) << output;
  ASSERT_NE(output.find("summon: mobj MT_YOUWIN spawned"), std::string::npos) << output;

  // Frames by the tic they were saved at.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder + "/DATA/SCREENSHOTS/PNG")) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 3u);
  auto tic = [](const std::string& path) { return std::stoi(fs::path(path).stem().string()); };
  // The result page: the frames at the end that are all the same.
  const std::string last = test::ReadBytes(names.back());
  size_t first = names.size() - 1;
  while (first > 0 && test::ReadBytes(names[first - 1]) == last) --first;
  ASSERT_GT(first, 0u) << "no race frame before the result page";
  EXPECT_LT(first + 1, names.size()) << "the result page shows only once";
  // Between the last race frame and the first result frame the wipe ran
  // its 32 tics.
  EXPECT_GE(tic(names[first]) - tic(names[first - 1]), 31) << names[first - 1] << " " << names[first];
  EXPECT_NE(test::ReadBytes(names[first - 1]), last);
}

}  // namespace quarn
