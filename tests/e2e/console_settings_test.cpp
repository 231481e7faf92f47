// The console and the settings file through the program: settings read
// from a file, the settings commands, the file written at exit, damaged
// files, the command registry's size, command files and AUTOEXEC lumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The order is part of the check, since the headers of a written file are compared with this list
// one by one. The version line also stands in brackets but is not a group, so the tests allow for
// it separately.
const std::vector<std::string> kGroups = {
    "[Display]",  "[OpenGL]",   "[Voxels]",    "[Automap]",      "[Textures]",      "[Game]",
    "[Compatibility]", "[UserInterface]", "[Controls]", "[Keyboard]", "[Mouse]", "[Joystick]",
    "[Sound]",    "[Console]",  "[Chat strings]", "[Randomizer]", "[Advanced]",     "[Paths]",
    "[Autoload]"};

// Runs the program on the minimal data (with further lumps) and a command
// file of the lines, which ends the run.
std::string RunGame(const std::string& folder, const std::vector<std::string>& args, const std::vector<std::string>& lines,
                const std::vector<std::pair<std::string, std::string>>& lumps = {}) {
  std::filesystem::create_directories(folder);
  test::WriteFile(folder + "/mini.wad", test::MinimalWadBytes("E1M1", lumps));
  test::PutCarModels(folder);
  std::string con;
  for (const std::string& l : lines) con += l + "\r\n";
  test::WriteFile(folder + "/run.con", con + "quitafter 0\r\n");
  // The data file comes first and the caller's switches go before -con, so a switch that takes a
  // value can't swallow the command file's name.
  std::vector<std::string> argv = {"mini.wad"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-con");
  argv.push_back("run.con");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, argv, exitcode);
  // A wrong exit code is recorded without stopping, so the caller still gets the output for its
  // own checks.
  EXPECT_EQ(exitcode, 0) << run.Output();
  return run.Output();
}

// The output after the autoexec started: what the commands printed.
std::string CommandOutput(const std::string& output) {
  // Cutting here keeps start-up lines from satisfying a check meant for a command. If the marker
  // is missing the result is empty, and checks for expected lines then fail.
  const size_t at = output.find("C_RunAutoExec()\n");
  return at == std::string::npos ? std::string() : output.substr(at);
}

std::vector<std::string> Headers(const std::string& ini) {
  std::vector<std::string> headers;
  // Keeps the version line as well, as the first header of a written file.
  for (const std::string& l : test::Lines(ini))
    if (!l.empty() && l[0] == '[') headers.push_back(l);
  return headers;
}

TEST(ConsoleSettings, AnOldSettingsFileIsReadByTheRulesAndTheCommandsShowAndGuardIt) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  // The quoted character is read as its code, so 'a' comes back as 97 both from the command and in
  // the written file.
  test::WriteFile(folder + "/t.ini",
                  "[Quarn ver 1.50]\r\n[Game]\r\nnumlaps=3\r\n[Keyboard]\r\nkey_fire='a'\r\n[Mouse]\r\nuse_mouse=true\r\n");
  // The second get after the refused set proves that the value stayed at 3, not just that a
  // warning was printed.
  const std::string output = RunGame(folder, {"-config", "t.ini"},
                                 {"get numlaps", "get key_fire", "get use_mouse", "set numlaps 9", "get numlaps",
                                  "typeof numlaps", "typeof use_mouse", "typeof pilotname", "typeof wads_autoload"});
  EXPECT_NE(output.find(" default file: T.INI\n"), std::string::npos) << output;
  // Booleans are numbers in the file: the word true reads as 0.
  EXPECT_TRUE(test::LinesInOrder(CommandOutput(output),
                                 {"numlaps=3", "key_fire=97", "use_mouse=OFF",
                                  "I_Warning: Can not set readonly variable: numlaps", "numlaps=3",
                                  "numlaps is integer", "use_mouse is boolean", "pilotname is string",
                                  "wads_autoload is string[255]"}));
  // Written back at exit in the current form, values as they were read.
  const std::string written = test::ReadText(folder + "/t.ini");
  // Searching backwards from position 0 can match only at the very start, so this tests what the
  // file begins with.
  EXPECT_EQ(written.rfind("[Quarn ver 2.05]\n\n[Display]\n", 0), 0u) << written;
  // The old file had three groups; the written one has all 19 and the version line, 20 headers in
  // total.
  EXPECT_EQ(Headers(written).size(), kGroups.size() + 1);
  EXPECT_TRUE(test::LinesInOrder(written, {"numlaps=3", "key_fire=97", "use_mouse=0"}));
}

TEST(ConsoleSettings, TheSettingsFileIsWrittenWithEveryGroupInOrderAndReadsBackTheSame) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  RunGame(folder, {}, {});
  // Read as raw bytes, because the line ends are checked below and the second run's file must
  // match exactly. Only the header comparison strips the carriage returns.
  const std::string first = test::ReadBytes(folder + "/Quarn.ini");
  std::vector<std::string> headers = Headers(test::StripCR(first));
  ASSERT_FALSE(headers.empty()) << first;
  EXPECT_EQ(headers.front(), "[Quarn ver 2.05]");
  headers.erase(headers.begin());
  EXPECT_EQ(headers, kGroups);
  EXPECT_NE(first.find("\r\nnumlaps=5\r\n"), std::string::npos);
  // This run starts from the file the first one wrote, so a value that changed on its way through
  // reading and writing would show up as a difference.
  RunGame(folder, {}, {});
  EXPECT_EQ(test::ReadBytes(folder + "/Quarn.ini"), first);
}

TEST(ConsoleSettings, ATruncatedOrUnreadableSettingsFileKeepsTheDefaultsAndIsLeftAsItWas) {
  // The length 18 is given because the text contains a zero byte, which would otherwise end it.
  // The literal is split after \x7F since the E that follows is a hex digit and would be taken
  // into the escape.
  const std::string files[] = {"[Quarn ver 2.05]", std::string("\x7F" "ELF\0\x01\x02numlaps=3\xFF\xFE", 18),
                               "[Game]\r\nnumlaps=3\r\n"};
  test::TTempFolder temp;
  int32_t n = 0;
  for (const std::string& bytes : files) {
    const std::string folder = temp.Path() + "/game" + std::to_string(n++);
    test::WriteFile(folder + "/Quarn.ini", bytes);
    // Two of the files contain numlaps=3, yet the default 5 must be shown: without a readable
    // version line at the top their values don't count.
    const std::string output = RunGame(folder, {}, {"get numlaps"});
    EXPECT_TRUE(test::LinesInOrder(CommandOutput(output), {"numlaps=5"})) << output;
    // The normal exit writes the settings, so equal bytes prove that the write was held back for a
    // file that could not be read.
    EXPECT_EQ(test::ReadBytes(folder + "/Quarn.ini"), bytes);
  }
}

TEST(ConsoleSettings, AfterAFullStartUpTheCommandsFitTheRegistry) {
  test::TTempFolder temp;
  const std::string output = CommandOutput(RunGame(temp.Path() + "/game", {}, {"cmdlist"}));
  const size_t at = output.find(" total commands.\n");
  ASSERT_NE(at, std::string::npos) << output;
  // Steps back from the found text to the start of its line, so that only the digits before "
  // total commands." are converted.
  const size_t start = output.rfind('\n', at) + 1;
  const int32_t count = std::stoi(output.substr(start, at - start));
  // MAXCMDS; the settings' console variables alone are 176.
  EXPECT_LE(count, 1024);
  EXPECT_GT(count, 176);
  // Each name is searched with a line break on both sides; otherwise VERSION would satisfy the
  // search for VER.
  for (const char* name : {"VER", "VERSION", "ADDPAKFILE", "STARTTHINKERS", "STOPTHINKERS", "QUITAFTER", "USEMMX",
                           "MEM", "EXEC", "SET", "GET", "NUMLAPS", "DEH_PARSEFILE"})
    EXPECT_NE(output.find(std::string("\n") + name + "\n"), std::string::npos) << name;
}

// Owners register their commands after the settings' stand-ins (the sound
// front end at S_Init, the renderer at R_Init): the owner's range rules hold
// and only the accepted value reaches the file.
TEST(ConsoleSettings, AnOwnersCommandReplacesTheSettingsStandIn) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  const std::string output = CommandOutput(
      RunGame(folder, {}, {"miditempo 0", "miditempo 300", "get miditempo", "miditempo 200", "usemp3 off", "cmdlist miditempo"}));
  EXPECT_TRUE(test::LinesInOrder(output, {"Specify an integer number in [1..255]", "Specify an integer number in [1..255]",
                                          "miditempo=160", "Current setting: miditempo = 200",
                                          "Current setting: usemp3 = FALSE.", "MIDITEMPO", "1 total commands."}))
      << output;
  const std::string written = test::ReadText(folder + "/Quarn.ini");
  EXPECT_TRUE(test::LinesInOrder(written, {"miditempo=200", "usemp3=0"})) << written;
}

TEST(ConsoleSettings, ACommandFileThatRunsItselfIsRefusedOnceAndGoesOn) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  // The line after the nested exec shows that the refusal skips only that command and the rest of
  // the file still runs.
  test::WriteFile(folder + "/self.con", "// runs itself\r\nexec self.con\r\nprintf next line\r\n");
  const std::string output = CommandOutput(RunGame(folder, {}, {"exec self.con"}));
  size_t count = 0;
  // The name is checked too, because the run's own command file is started in the same way and
  // must not be counted.
  for (const std::string& l : test::Lines(output))
    if (l.find(" Running command file: ") == 0 && l.find("SELF.CON") != std::string::npos) count++;
  EXPECT_EQ(count, 1u) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"I_Warning:  Recursive calls of con files are not allowed(self.con)",
                                          "next line"}))
      << output;
}

TEST(ConsoleSettings, AnAutoexecLumpMayNotWriteFilesOrOpenAddressesWhileTheUserMay) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  // The last command is harmless and must still print, so a refused line does not end the lump.
  const std::string autoexec =
      "savelumptodisk PLAYPAL DATA\\fromlump.lmp\r\ngotowebpage http://example.invalid/\r\nprintf lump done\r\n";
  // The user's line uses the same command with another file name, so the two results can be told
  // apart on disk.
  const std::string output =
      CommandOutput(RunGame(folder, {}, {"savelumptodisk PLAYPAL DATA\\fromuser.lmp"}, {{"AUTOEXEC", autoexec}}));
  EXPECT_TRUE(test::LinesInOrder(output, {"I_Warning: C_CallCmd(): savelumptodisk refused: the line comes from game data",
                                          "I_Warning: C_CallCmd(): gotowebpage refused: the line comes from game data",
                                          "lump done"}))
      << output;
  EXPECT_FALSE(std::filesystem::exists(folder + "/DATA/fromlump.lmp"));
  // The backslash in the command becomes a folder on disk. The size is that of a full PLAYPAL: 14
  // palettes of 256 colours with 3 bytes each, 10752 bytes.
  EXPECT_EQ(test::ReadBytes(folder + "/DATA/fromuser.lmp").size(), 14u * 768u) << output;
}

}  // namespace
}  // namespace quarn
