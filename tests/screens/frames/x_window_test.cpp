// The window's wipe loop and the screenshots once more in a real X window
// (double-buffered, its back buffer undefined after a swap): this test binary
// runs those tests again under a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/program_runner.h"
#include "platform/sys_process.h"
#include "support/test_support.h"

namespace quarn {

TEST(XWindow, TheWipeAndTheScreenshotsReadTheRightFramesInAnXWindow) {
  if (std::getenv("QUARN_IN_X_WINDOW") != nullptr) GTEST_SKIP() << "already inside the X window run";
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  test::TTempFolder temp;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out = temp.Path() + "/x.out";
  const int32_t pid = Sys_StartProcess({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/usr/bin/env",
                                        "SDL_VIDEODRIVER=x11", "QUARN_IN_X_WINDOW=1", self,
                                        "--gtest_filter=WindowWipe.*:ScreenShotFiles.*"},
                                       temp.Path(), out);
  ASSERT_GT(pid, 0);
  int32_t code = -1;
  if (!Sys_WaitProcess(pid, 180000, code)) {
    Sys_KillProcess(pid);
    FAIL() << "the X window run did not end";
  }
  const std::string output = test::ReadText(out);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 4 tests."), std::string::npos) << output;
}

}  // namespace quarn
