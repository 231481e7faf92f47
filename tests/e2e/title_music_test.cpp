// The title's music in the running program: the generated container's menu
// module reaches the module library through a temporary file of the lump's
// bytes, the sound device hears it, and the temporary file is gone at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The module file the player wrote, or empty while there is none.
std::string ModuleFileIn(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("mik_", 0) == 0 && entry.path().extension() == ".s3m") return entry.path().string();
  }
  return "";
}

TEST(TitleMusic, TheMenuModulePlaysThroughTheLibraryAndItsFileGoesAtExit) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  // Sound to a file; the title shown for three seconds of game time.
  const std::string heard = temp.Path() + "/heard.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
  test::WriteFile(folder + "/run.con", "quitafter 105\r\n");
  test::TProgramRun run = test::StartProgram(folder, {"-singletics", "-con", "run.con"});
  // While it plays, the module file holds the module: "SCRM" at 44.
  std::string module;
  for (int32_t i = 0; i < 3000 && module.empty(); ++i) {
    module = ModuleFileIn(folder + "/DATA/TMP");
    if (module.empty()) Sys_SleepMilliseconds(10);
  }
  std::string bytes;
  if (!module.empty()) {
    Sys_SleepMilliseconds(200);
    bytes = test::ReadBytes(module);
  }
  int32_t exitcode = run.Wait(120);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("SDL_DISKAUDIOFILE");
  const std::string output = test::StripCR(run.Output());
  ASSERT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  EXPECT_EQ(output.find("I_PlayMikModule()"), std::string::npos) << output;
  ASSERT_FALSE(module.empty()) << "no module file appeared in DATA/TMP";
  ASSERT_GT(bytes.size(), 48u);
  EXPECT_EQ(bytes.substr(44, 4), "SCRM");
  EXPECT_FALSE(std::filesystem::exists(module));
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/DATA/TMP", error) || error) << "DATA/TMP is not empty";

  // The device's output is 16-bit; music is there when it is not all quiet.
  const std::string pcm = test::ReadBytes(heard);
  ASSERT_GT(pcm.size(), 44100u) << "the sound device wrote " << pcm.size() << " bytes";
  int32_t peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const int32_t v = static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) | (static_cast<uint8_t>(pcm[i + 1]) << 8));
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_GT(peak, 1000);
}

}  // namespace
}  // namespace quarn
