// The command line through the program: Quarn32.cmd, response files and the
// switches that change start-up values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// Runs the program on the minimal data with the arguments; the console
// commands of the file run in the main loop, which then quits.
std::string RunWithCommands(const std::string& folder, std::vector<std::string> args,
                            const std::vector<std::string>& commands, int32_t* code = nullptr) {
  std::filesystem::create_directories(folder);
  // Maps of the first and the third episode, for the switches that pick one.
  test::WriteFile(folder + "/mini.wad", test::MinimalWadBytes("E1M1", test::SquareMap("E3M1")));
  test::PutCarModels(folder);
  std::string con;
  for (const std::string& c : commands) con += c + "\r\n";
  con += "quitafter 0\r\n";
  test::WriteFile(folder + "/run.con", con);
  args.insert(args.begin(), "mini.wad");
  args.push_back("-con");
  args.push_back("run.con");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, args, exitcode);
  EXPECT_EQ(exitcode, 0) << run.Output();
  if (code != nullptr) *code = exitcode;
  return run.Output();
}

bool HasLine(const std::string& output, const std::string& line) {
  for (const std::string& l : test::Lines(output))
    if (l == line) return true;
  return false;
}

TEST(CommandLine, DefaultArgumentsFileIsMadeWhenMissingAndReadAfterItsMarker) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  const std::string first = RunWithCommands(folder, {}, {"cmdline"});
  // Made with its three lines, and no marker in the run that made it.
  EXPECT_EQ(test::ReadText(folder + "/Quarn32.cmd"),
            "// Add default command line parameters to this file.\n"
            "// These command line parameters will be appended everytime you run Quarn.\n"
            "glquarn \n");
  EXPECT_TRUE(HasLine(first, "MINI.WAD -CON RUN.CON ")) << first;
  EXPECT_EQ(first.find("-DEFAULTCMDMARKER"), std::string::npos);

  test::WriteFile(folder + "/Quarn32.cmd",
                  "// The development switches.\r\n-devparm -turbo 50 // faster\r\n   \r\n");
  const std::string second = RunWithCommands(folder, {}, {"cmdline"});
  EXPECT_TRUE(HasLine(second, "GLQUARN MINI.WAD -CON RUN.CON -DEFAULTCMDMARKER -DEVPARM -TURBO 50")) << second;
  EXPECT_TRUE(HasLine(second, "Development mode ON.")) << second;
  EXPECT_TRUE(HasLine(second, " turbo scale: 50")) << second;
}

TEST(CommandLine, ResponseFilesGiveTheirWordsCaseKeptAndAMissingOneOnlyTellsSo) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  // A switch in lower case is not found; in upper case it is.
  test::WriteFile(folder + "/resp.txt", "-devparm -TURBO\r\n  20  x.wad");
  const std::string output = RunWithCommands(folder, {"@resp.txt", "@missing.txt"}, {"cmdline"});
  EXPECT_TRUE(HasLine(output, "Found response file RESP.TXT!")) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"", "No such response file: MISSING.TXT!"})) << output;
  EXPECT_TRUE(HasLine(output, "MINI.WAD -devparm -TURBO 20 x.wad -CON RUN.CON ")) << output;
  EXPECT_TRUE(HasLine(output, " turbo scale: 20")) << output;
  EXPECT_FALSE(HasLine(output, "Development mode ON.")) << output;
}

TEST(CommandLine, AResponseFileThatCannotBeReadWarnsAndTheStartUpGoesOn) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  // A name that is there but cannot be read as a file: a link to itself.
  std::filesystem::create_symlink("loop.txt", folder + "/loop.txt");
  test::WriteFile(folder + "/big.txt", "-TURBO 30 ");
  std::filesystem::permissions(folder + "/big.txt", std::filesystem::perms::none);
  const bool readable = std::ifstream(folder + "/big.txt").good();
  const std::string output = RunWithCommands(folder, {"@big.txt", "@loop.txt"}, {});
  if (!readable) {
    EXPECT_TRUE(HasLine(output, "I_Warning: D_FindResponseFile(): Can not read response file BIG.TXT!")) << output;
  }
  EXPECT_TRUE(HasLine(output, "C_RunAutoExec()")) << output;
}

TEST(CommandLine, SwitchesChangeTheStartUpValues) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> commands;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // -geom keeps each side at least 100; the width then at least 160.
      {{"-geom", "50x20", "-turbo", "5", "-skill", "5"},
       {"get gl_screenwidth", "get gl_screenheight", "get gameskill"},
       {"gl_screenwidth=160", "gl_screenheight=100", " turbo scale: 10", "gameskill=4"}},
      {{"-fullhd", "-zone", "1", "-turbo"},
       {"get zonesize"},
       {"Zone memory allocation needs at least 7 MB (1).", "Z_Init: Init zone memory allocation daemon, allocation 7 MB.",
        "zonesize=7", " turbo scale: 200"}},
      {{"-screenwidth", "9000", "-screenheight", "200", "-zone", "40", "-turbo", "500", "-skill", "2", "-episode", "3"},
       {"get gl_screenwidth", "get gameskill"},
       {"gl_screenwidth=4096", "Z_Init: Init zone memory allocation daemon, allocation 40 MB.", " turbo scale: 200",
        "gameskill=1"}},
  };
  test::TTempFolder temp;
  int32_t n = 0;
  for (const Case& c : cases) {
    // The skill and episode switches start a race: its sounds come with the
    // game data, the maps of the minimal data are loaded over it.
    const std::string folder = temp.Path() + "/run" + std::to_string(n++);
    ASSERT_TRUE(test::PutGameData(folder));
    const std::string output = RunWithCommands(folder, c.args, c.commands);
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(output, line)) << c.args[0] << ": " << line << "\n" << output;
  }
}

}  // namespace
}  // namespace quarn
