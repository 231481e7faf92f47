// The program on the generated data with the built system pak: the race
// control's message and a console message come out through the heads-up
// text, and the HUD switch and the frame counter answer on the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys_process.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::string ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(HudProgram, MessagesComeThroughTheHeadsUpTextAndTheCommandsAnswer) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t code = -1;
  const int32_t made = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                        temp.Path() + "/legacydata.out");
  ASSERT_GT(made, 0);
  ASSERT_TRUE(Sys_WaitProcess(made, 60000, code));
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(test::PutSystemPak(folder));
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::ofstream(folder + "/run.con", std::ios::binary)
      << "draw_quarn_hud 0\r\nfps\r\nplayermessage Hello from the console\r\nquitafter 250\r\n";
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/glquarn", "-warp", "1", "1", "-nodraw", "-singletics",
                                        "-con", "run.con"},
                                       folder, temp.Path() + "/glquarn.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 180000, code));
  const std::string out = ReadAll(temp.Path() + "/glquarn.out");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("draw_quarn_hud=FALSE\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" fps\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nStart your engines\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nHello from the console\r\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarn
