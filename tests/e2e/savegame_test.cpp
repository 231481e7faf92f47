// (The command line reaches the program upper-cased.)
// A game saved by the console's save command in one run is loaded with
// -loadgame by the next run in the same folder and saved again: the second
// file has the first one's size and header.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::string FindSave(const std::string& folder, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string file = e.path().filename().string();
    for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (file == name) return e.path().string();
  }
  return std::string();
}

TEST(SaveGameRun, ASlotSavedByTheConsoleLoadsInTheNextRunAndSavesAlike) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  test::WriteFile(folder + "/save.con", "save 3 first\r\nquitafter 40\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run =
      test::RunProgram(folder, {"-warp", "1", "2", "-nodraw", "-singletics", "-con", "save.con"}, exitcode, 180);
  std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  const std::string first = FindSave(folder, "gamesav3.sav");
  ASSERT_FALSE(first.empty()) << output;
  const std::string a = test::ReadBytes(first);

  test::WriteFile(folder + "/load.con", "save 4 first\r\nquitafter 40\r\n");
  run = test::RunProgram(folder, {"-loadgame", "3", "-nodraw", "-singletics", "-con", "load.con"}, exitcode, 180);
  output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("G_DoLoadGame()"), std::string::npos) << output;
  const std::string second = FindSave(folder, "gamesav4.sav");
  ASSERT_FALSE(second.empty()) << output;
  const std::string b = test::ReadBytes(second);
  ASSERT_GT(a.size(), 55u);
  EXPECT_EQ(b.size(), a.size());
  // The description, version, settings and players in game agree: the
  // second run, started without -warp, plays the loaded second map.
  EXPECT_EQ(a[43], 2);
  EXPECT_EQ(b.substr(0, 49), a.substr(0, 49));
  EXPECT_EQ(static_cast<uint8_t>(b.back()), 29);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// A console file that saves one game and loads another in the same pass:
// the load reads its own file, the save writes its own, and the game that
// was loaded keeps its bytes.
TEST(SaveGameRun, ASaveAndALoadInOnePassEachUseTheirOwnFile) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  test::WriteFile(folder + "/first.con", "save sga\r\nquitafter 20\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run =
      test::RunProgram(folder, {"-warp", "1", "2", "-nodraw", "-singletics", "-con", "first.con"}, exitcode, 180);
  EXPECT_EQ(exitcode, 0) << run.Output();
  const std::string sga = FindSave(folder, "sga.sav");
  ASSERT_FALSE(sga.empty()) << run.Output();
  const std::string before = test::ReadBytes(sga);

  test::WriteFile(folder + "/both.con", "save sgb\r\nload sga.sav\r\nquitafter 20\r\n");
  run = test::RunProgram(folder, {"-warp", "1", "1", "-nodraw", "-singletics", "-con", "both.con"}, exitcode, 180);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("Can not open"), std::string::npos) << output;
  EXPECT_EQ(test::ReadBytes(sga), before) << output;
  const std::string sgb = FindSave(folder, "sgb.sav");
  ASSERT_FALSE(sgb.empty()) << output;
  const std::string b = test::ReadBytes(sgb);
  ASSERT_GT(b.size(), 55u);
  EXPECT_EQ(b.substr(0, 4), "sgb" + std::string(1, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(b.back()), 29);
  EXPECT_TRUE(FindSave(folder, ".sav").empty()) << output;
}

}  // namespace
}  // namespace quarn
