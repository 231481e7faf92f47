// The cheats and the automap's setting in the running program, on the
// generated game data: the position line through the heads-up text, the
// overlay setting through its command and the settings fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

TEST(AutomapCheats, PositionLineAndOverlaySettingInTheProgram) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");
  test::WriteFile(folder + "/run.con",
                  "sarbune\r\nallowautomapoverlay off\r\nget allowautomapoverlay\r\nquitafter 3\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run =
      test::RunProgram(folder, {"-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 180);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  // The heads-up text prints the message line when it shows it.
  const size_t line = output.find("\nang = ");
  ASSERT_NE(line, std::string::npos) << output;
  EXPECT_NE(output.find(", (x, y, z) = (", line), std::string::npos) << output;
  EXPECT_EQ(output.find("You can't specify the command at this time."), std::string::npos) << output;
  EXPECT_NE(output.find("\nallowautomapoverlay=OFF\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace quarn
