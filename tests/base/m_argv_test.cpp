// The command line: default arguments, response files, switch look-up,
// CD-ROM mode and savegame names.
#include "base/m_argv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

std::string printed;
void Capture(const std::string& text) { printed += text; }

class Argv : public ::testing::Test {
 protected:
  void SetUp() override {
    printed.clear();
    OutputHook = Capture;
  }
  // Members are built before SetUp runs, so the hook is handed over here before Capture replaces
  // it.
  TSavedValue<TOutputHook> output_{OutputHook};
  void TearDown() override {
    M_ShutDownArgv();
  }
  test::TTempFolder folder_;
};

// Gives the table from one index on. With "/opt/bin/glquarn", "-turbo" and "50" in slots 0 to 2,
// After(3) starts at the first default argument.
std::vector<std::string> After(int32_t first) {
  std::vector<std::string> list = M_ArgList();
  return std::vector<std::string>(list.begin() + first, list.end());
}

TEST_F(Argv, DefaultArgumentsComeAfterTheMarkerWithoutTheirComments) {
  struct Case {
    const char* file;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"-nomonsters // no monsters today\r\n", {"-DEFAULTCMDMARKER", "-NOMONSTERS"}},
      {"// only a comment\r\n\r\n", {"-DEFAULTCMDMARKER"}},
      {"-file a.wad  b.wad\n// -fast\n-devparm", {"-DEFAULTCMDMARKER", "-FILE", "A.WAD", "B.WAD", "-DEVPARM"}},
      {"see//this // but not this", {"-DEFAULTCMDMARKER", "SEE//THIS"}},
      {"   \r\n \t \r\n", {"-DEFAULTCMDMARKER"}},
  };
  for (const Case& c : cases) {
    folder_.WriteFile("Quarn32.cmd", c.file);
    M_InitArgv({"/opt/bin/glquarn", "-turbo", "50"});
    EXPECT_EQ(After(3), c.added) << c.file;
    // The command line as read, upper-cased.
    EXPECT_NE(printed.find("GLQUARN -TURBO 50 -DEFAULTCMDMARKER"), std::string::npos) << printed;
    // Slot 0 holds the program, so the first real argument has index 1 and a result of 0 can mean
    // that the switch is absent.
    EXPECT_EQ(M_ParamIndex("-turbo"), 1);
    // Each case prints the same opening words, so text left from one case would satisfy the search
    // in the next.
    printed.clear();
  }
}

TEST_F(Argv, AMissingDefaultArgumentsFileIsMadeAndAddsNothingThisTime) {
  M_InitArgv({"/opt/bin/glquarn", "x.wad"});
  // No marker is added when the file had to be made, unlike the case of an existing file that
  // holds nothing but comments.
  EXPECT_EQ(M_ArgList(), (std::vector<std::string>{"/OPT/BIN/GLQUARN", "X.WAD"}));
  EXPECT_EQ(printed, "GLQUARN X.WAD\r\n");
  EXPECT_EQ(folder_.ReadFile("Quarn32.cmd"),
            "// Add default command line parameters to this file.\r\n"
            "// These command line parameters will be appended everytime you run Quarn.\r\n"
            "glquarn \r\n");
  // Made once: a file that is not allowed to be made stays missing.
  std::filesystem::remove("Quarn32.cmd");
  // With false as the second argument a missing file is left missing.
  M_ReadDefaultParamsFile("Quarn32.cmd", false);
  EXPECT_FALSE(std::filesystem::exists("Quarn32.cmd"));
}

TEST_F(Argv, AFullTableTakesNoDefaultArgumentsAndPrintsNothing) {
  folder_.WriteFile("Quarn32.cmd", "-devparm\r\n");
  std::vector<std::string> args = {"glquarn"};
  // Together with the program name this makes 1101 arguments, more than the table takes. Argument
  // i lands in slot i + 1, which is why slot 1024 holds "A1023".
  for (int32_t i = 0; i < 1100; ++i) args.push_back("a" + std::to_string(i));
  M_InitArgv(args);
  EXPECT_EQ(argcount, MAXARGVS);
  EXPECT_EQ(argtable[1024], "A1023");
  EXPECT_EQ(M_ParamIndex("-defaultcmdmarker"), 0);
  EXPECT_EQ(printed, "");
}

TEST_F(Argv, ResponseFilesGiveTheirWordsInPlaceCaseKept) {
  folder_.WriteFile("Quarn32.cmd", "");
  folder_.WriteFile("resp.txt", "-devparm -FAST\r\nsome.wad");
  M_InitArgv({"glquarn", "-file", "@resp.txt", "@gone.txt", "-nomonsters"});
  D_FindResponseFile();
  // The words of resp.txt take the place of its @ argument and push the later ones back. The
  // missing file leaves no entry at all, so six entries become seven.
  EXPECT_EQ(M_ArgList(), (std::vector<std::string>{"GLQUARN", "-FILE", "-devparm", "-FAST", "some.wad", "-NOMONSTERS",
                                                   "-DEFAULTCMDMARKER"}));
  EXPECT_NE(printed.find("Found response file RESP.TXT!\r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\r\nNo such response file: GONE.TXT!\r\n"), std::string::npos) << printed;
  // Written in lower case in the file, the switch is not found.
  EXPECT_EQ(M_ParamIndex("-devparm"), 0);
  EXPECT_EQ(M_ParamIndex("-fast"), 3);
  // The value is simply the next entry, even when that is itself a switch. The marker is the last
  // entry, so its value is empty.
  EXPECT_EQ(M_ParamValue("-file"), "-devparm");
  EXPECT_EQ(M_ParamValue("-defaultcmdmarker"), "");
}

TEST_F(Argv, ResponseFilesKeepTheTableWithinItsSize) {
  folder_.WriteFile("Quarn32.cmd", "");
  std::string words;
  for (int32_t i = 0; i < 1500; ++i) words += "w" + std::to_string(i) + " ";
  folder_.WriteFile("many.txt", words);
  M_InitArgv({"glquarn", "@many.txt"});
  D_FindResponseFile();
  // The program takes slot 0 and word i slot i + 1, so w0 to w1022 fill slots 1 to 1023. The
  // remaining words are dropped, and slot 1024 stays empty.
  EXPECT_EQ(argcount, 1024);
  EXPECT_EQ(argtable[1023], "w1022");
  EXPECT_EQ(argtable[1024], "");
}

TEST_F(Argv, AskedSwitchesAreListedOnceAndByMask) {
  folder_.WriteFile("Quarn32.cmd", "");
  M_InitArgv({"glquarn", "-fast"});
  // Looking a switch up is what puts it on the list, whether or not it was given: -nomonsters and
  // -nosound are absent from this command line. Spellings that differ in case count as one entry.
  M_ParamIndex("-fast");
  M_ParamIndex("-Fast");
  M_ParamIndex("-nomonsters");
  M_ParamIndex("-nosound");
  printed.clear();
  M_CmdCommandLineParams("", "");
  EXPECT_EQ(printed, "Command line parameters: \r\n -fast\r\n -nomonsters\r\n -nosound\r\n");
  printed.clear();
  M_CmdCommandLineParams("-no*", "");
  EXPECT_EQ(printed, "Command line parameters: \r\n -nomonsters\r\n -nosound\r\n");
  printed.clear();
  M_CmdCmdLine("", "");
  // The program name is left out, and a space follows each argument, the last one included.
  EXPECT_EQ(printed, "-FAST -DEFAULTCMDMARKER \r\n");
}

TEST_F(Argv, SavegameNamesGoBelowDataSavesAndTheCDROMPrefixMapsToTheBaseFolder) {
  folder_.WriteFile("Quarn32.cmd", "");
  M_InitArgv({"glquarn"});
  EXPECT_FALSE(M_CDROMMode());
  EXPECT_EQ(M_SaveFileName("gamesav3.sav"), "DATA\\SAVES\\gamesav3.sav");
  EXPECT_TRUE(std::filesystem::is_directory("DATA/SAVES"));
  // A name that already contains the saves folder, in either case, comes back unchanged instead of
  // getting a second prefix.
  EXPECT_EQ(M_SaveFileName("old\\data\\saves\\x.sav"), "old\\data\\saves\\x.sav");
  EXPECT_EQ(M_CDROMPath("Quarn.ini"), "Quarn.ini");

  M_InitArgv({"glquarn", "-cdrom"});
  EXPECT_TRUE(M_CDROMMode());
  EXPECT_EQ(M_CDROMPath("Quarn.ini"), "c:\\quarn\\Quarn.ini");
  EXPECT_EQ(M_SaveFileName("gamesav1.sav"), "c:\\quarn\\DATA\\SAVES\\gamesav1.sav");
  // Drive-letter names of the original install land in the base folder.
  EXPECT_TRUE(std::filesystem::is_directory("DATA/SAVES"));
  EXPECT_TRUE(FolderIsPresent("c:\\quarn\\DATA\\SAVES"));
}

}  // namespace
}  // namespace quarn
