// (The command line reaches the program upper-cased.)
// A game recorded with -record ends with quitafter, writes its demo and
// exits 0; -timedemo plays it and prints the timing line, exiting 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

TEST(DemoRecord, RecordWithQuitAfterWritesTheDemoAndTimedemoPlaysIt) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");
  test::WriteFile(folder + "/run.con", "quitafter 70\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-record", "REC", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 180);
  std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_NE(output.find("G_CheckDemoStatus(): Demo REC.lmp recorded"), std::string::npos) << output;
  const std::string demo = test::ReadBytes(folder + "/REC.lmp");
  ASSERT_GT(demo.size(), 29u + 11u * 35u) << output;
  EXPECT_EQ(demo.substr(0, 4), "DEMO");
  EXPECT_EQ(static_cast<uint8_t>(demo.back()), 0x80);

  run = test::RunProgram(folder, {"-timedemo", "REC", "-nodraw"}, exitcode, 180);
  output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_NE(output.find("G_CheckDemoStatus(): timed "), std::string::npos) << output;
}

}  // namespace
}  // namespace quarn
