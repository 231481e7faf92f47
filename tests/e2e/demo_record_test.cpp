// (The command line reaches the program upper-cased.)
// A game recorded with -record ends with quitafter, writes its demo and
// exits 0; -timedemo plays it and prints the timing line, exiting 0. A demo
// file named in lower case in the folder is found whatever the case of the
// command line; a demo the command line names that cannot be played ends
// the start-up with its name, exit 1.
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

// A game folder with the generated container.
void MakeGameFolder(const std::string& folder, const std::string& logs) {
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid =
      Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder, logs + "/ld.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(logs + "/ld.out");
}

// A demo of the first course: the header as the recorder writes it, then
// the given number of empty tic records and the end marker when asked for.
std::string CourseDemo(int32_t tics, bool endmarker) {
  std::string demo = "DEMO";
  const uint8_t header[25] = {206, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 5, 1, 0, 20, 0, 0, 0x97, 0, 1, 0, 1, 0, 0, 0};
  demo.append(reinterpret_cast<const char*>(header), sizeof(header));
  demo.append(static_cast<size_t>(tics) * 11, '\0');
  if (endmarker) demo += '\x80';
  return demo;
}

TEST(TimeDemo, ALowerCaseDemoFileInTheFolderPlaysPrintsItsTimingAndEnds) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  MakeGameFolder(folder, temp.Path());
  test::WriteFile(folder + "/mydemo.lmp", CourseDemo(70, true));
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, {"-timedemo", "mydemo.lmp", "-nodraw"}, exitcode, 240);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"Playing demo MYDEMO.LMP."}));
  EXPECT_NE(output.find("G_CheckDemoStatus(): timed "), std::string::npos) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
}

// Each case in a folder of its own, all run at once.
TEST(TimeDemo, ADemoTheCommandLineNamesThatCannotBePlayedEndsTheStartUpNamingIt) {
  const std::string longname(300, 'a');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int32_t exitcode;
    std::string text;  // a line the program prints
  };
  const std::vector<Case> cases = {
      {"missing, timed", {"-timedemo", "nothere.lmp"}, 1, "I_Error: G_DoPlayDemo(): Can not open demo NOTHERE.LMP"},
      {"missing, played", {"-playdemo", "nothere"}, 1, "I_Error: G_DeferedPlayDemo(): Can not find demo NOTHERE."},
      {"a name of 300 characters", {"-timedemo", longname}, 1,
       "I_Error: G_DoPlayDemo(): Can not open demo " + std::string(300, 'A')},
      {"a folder", {"-timedemo", "folder.lmp"}, 1, "I_Error: G_DoPlayDemo(): Can not open demo FOLDER.LMP"},
      {"an empty file", {"-timedemo", "empty.lmp"}, 1, "I_Error: G_DoPlayDemo(): Can not play demo EMPTY.LMP"},
      {"a header cut short", {"-timedemo", "cuthead.lmp"}, 1,
       "I_Error: G_DoPlayDemo(): Can not play demo CUTHEAD.LMP"},
      // A demo whose records stop without the end marker ends there: timed
      // it prints its timing, played on its own it quits.
      {"records cut short, timed", {"-timedemo", "cutdata.lmp"}, 0, "G_CheckDemoStatus(): timed "},
      {"records cut short, played", {"-playdemo", "cutdata.lmp"}, 0, "Playing demo CUTDATA"},
  };
  test::TTempFolder temp;
  MakeGameFolder(temp.Path() + "/source", temp.Path());
  std::vector<test::TProgramRun> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string folder = temp.Path() + "/case" + std::to_string(i);
    std::filesystem::create_directories(folder + "/folder.lmp");
    std::filesystem::copy_file(temp.Path() + "/source/QUARNB.VOZ", folder + "/QUARNB.VOZ");
    test::WriteFile(folder + "/empty.lmp", "");
    test::WriteFile(folder + "/cuthead.lmp", CourseDemo(0, false).substr(0, 20));
    test::WriteFile(folder + "/cutdata.lmp", CourseDemo(40, false) + std::string(5, '\0'));
    std::vector<std::string> args = cases[i].args;
    args.push_back("-nodraw");
    runs.push_back(test::StartProgram(folder, args));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const int32_t exitcode = runs[i].Wait(240);
    const std::string output = runs[i].Output();
    EXPECT_EQ(exitcode, cases[i].exitcode) << output;
    EXPECT_NE(output.find(cases[i].text), std::string::npos) << output;
    if (cases[i].exitcode == 0) {
      EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
    }
  }
}

}  // namespace
}  // namespace quarn
