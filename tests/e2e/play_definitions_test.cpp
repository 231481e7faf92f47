#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/w_wadwriter.h"
#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The generated container and a PWAD with bad ANIMDEFS and MUSINFO lines:
// play start-up reads both and names what it refused (picture names too
// long to exist are unknown, not fatal); in the level the
// console player gives up with "suicide", and a second try finds the
// player dead.
TEST(PlayDefinitions, StartUpReadsAnimationsAndMusicAndSuicideKills) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  TWadWriter w;
  w.AddString("ANIMDEFS",
              "texture NOSUCH\r\n  pic 1 tics 4\r\n  pic 2 rand 10 9\r\n"
              "flat AVERYLONGFLATNAME pic 1 tics 4 pic 2 tics 4\r\n"
              "texture AVERYLONGTEXTURENAME pic 1 tics 4 pic 2 tics 4\r\n");
  w.AddString("MUSINFO", "MAP01\r\n65 D_RUNNIN\r\n");
  ASSERT_TRUE(w.SaveToFile(folder + "/defs.wad"));
  test::WriteFile(folder + "/run.con", "suicide\r\nsuicide\r\nquitafter 35\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "defs.wad", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 180);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  EXPECT_TRUE(test::LinesInOrder(
      output, {"I_Warning: P_InitFTAnims(): rand 10 9 of \"NOSUCH\" has its maximum below its minimum, frame ignored "
               "(ANIMDEFS)",
               "I_Warning: P_InitMusInfo(): Invalid music id \"65\" found, expected number in range [0, 64]",
               "You're already dead.", "I_Destroy: Game finished."}))
      << output;
}

}  // namespace
}  // namespace quarn
