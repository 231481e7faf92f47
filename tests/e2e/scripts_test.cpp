// Game scripts in the running program: the scripts of a PWAD's actor
// definitions compile at start-up, the map script's events follow the play
// tics, a thinker runs its script through RunScript, and the compile
// command writes a container.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"
#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// Counts the lines that begin with the prefix: rfind with start 0 can match only at position 0, so
// the same text further along a line is not counted. Carriage returns are stripped here, so raw
// and already stripped output give the same count.
int32_t CountLines(const std::string& output, const std::string& prefix) {
  int32_t n = 0;
  for (const std::string& l : test::Lines(test::StripCR(output)))
    if (l.rfind(prefix, 0) == 0) ++n;
  return n;
}

// The names tie this text to the run: E1M1 is the map that -warp 1 1 starts, and Ticker is the
// thinker that run.con summons. Broken lacks the closing parenthesis of its Writeln on purpose, to
// show that one bad script leaves the others compiled. Changing its text moves the error position
// checked below.
const char* const kActordef =
    "SCRIPT E1M1\r\n"
    "uses all;\r\n"
    "procedure OnMapStart;\r\n"
    "begin\r\n"
    "  ConsoleCommand('writeln queued line');\r\n"
    "  ConsoleCommand('compile all.txt fromdata.vzout');\r\n"
    "  Writeln('ONMAPSTART ' + IntToStr(LevelTime));\r\n"
    "end;\r\n"
    "procedure OnPlayerEnter(p: Integer); begin Writeln('ONPLAYERENTER ' + IntToStr(p)); end;\r\n"
    "procedure OnTick(t: Integer); begin if t mod 35 = 0 then Writeln('ONTICK ' + IntToStr(t)); end;\r\n"
    "procedure OnTimerEverySecond(s: Integer); begin Writeln('ONTIMEREVERYSECOND ' + IntToStr(s)); end;\r\n"
    "begin end.\r\n"
    "ENDSCRIPT\r\n"
    "SCRIPT Clock\r\n"
    "begin Writeln('CLOCK ' + IntToStr(LevelTime)); end.\r\n"
    "ENDSCRIPT\r\n"
    "GLOBAL SCRIPT Shared\r\n"
    "var shared: integer;\r\n"
    "initialization\r\n"
    "shared := 1;\r\n"
    "end.\r\n"
    "ENDSCRIPT\r\n"
    "SCRIPT Broken\r\n"
    "begin Writeln('never' end.\r\n"
    "ENDSCRIPT\r\n"
    "THINKER Ticker SCRIPT Clock INTERVAL 35\r\n";

// A single run of the program feeds all the checks: the PWAD brings the scripts, run.con gives the
// console commands, and everything after the run reads only the captured output and the files left
// in the folder.
TEST(Scripts, ActorDefinitionScriptsCompileTheMapEventsRunAndCompileWritesAContainer) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  // The generator works in the game folder, so QUARNB.VOZ is there before the program starts. Its
  // output goes to a file outside that folder and is shown if it fails.
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  TWadWriter w;
  w.AddString("ACTORDEF", kActordef);
  ASSERT_TRUE(w.SaveToFile(folder + "/scripts.wad"));
  // The file's base name becomes the last unit in the container's list, ALL.
  test::WriteFile(folder + "/all.txt", "uses all;\r\nbegin Writeln('compiled'); end.\r\n");
  // 140 tics are four seconds of 35, enough for the event of second 3 at tic 105. The compile line
  // is the same command that the map script queues, but here it comes from a console file and is
  // carried out.
  test::WriteFile(folder + "/run.con", "summon ticker\r\ncompile all.txt all.vzout\r\nquitafter 140\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "scripts.wad", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode,
      180);
  const std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;

  // Start-up: every item reports, the broken one with its message block.
  EXPECT_TRUE(test::LinesInOrder(output, {"PS_CompileAllScripts: Compiling all scripts.", " \"GLOBAL\"...success",
                                          " \"E1M1\"...success", " \"CLOCK\"...success"}))
      << output;
  // The position counts from 0: "begin " is 6 characters, "Writeln(" 8, the quoted word 7 and a
  // space 1, so offset 22 is the "end" met while the argument list is still open.
  EXPECT_TRUE(test::LinesInOrder(output, {"I_Warning: TPSExecManager.Add(): Can not compile script:",
                                          "I_Warning: 000001: begin Writeln('never' end.",
                                          "I_Warning: //---------------------------------------------------------",
                                          "I_Warning:  Pos: 000022 Compiler: comma (',') expected",
                                          "I_Warning: //---------------------------------------------------------",
                                          "I_Warning:  \"BROKEN\"...failed"}))
      << output;

  // The events at level time 0 in their order, then every second.
  EXPECT_TRUE(test::LinesInOrder(output, {"ONMAPSTART 0", "ONPLAYERENTER 0", "ONTICK 0", "ONTIMEREVERYSECOND 0",
                                          "ONTICK 35", "ONTIMEREVERYSECOND 1", "ONTIMEREVERYSECOND 2",
                                          "ONTIMEREVERYSECOND 3", "I_Destroy: Game finished."}))
      << output;
  // The order check passes over lines in between, so a second map start needs this count to be
  // noticed.
  EXPECT_EQ(CountLines(output, "ONMAPSTART"), 1) << output;

  // The script's console commands run after it, as lines of game data: the
  // one that writes a file is refused.
  EXPECT_TRUE(test::LinesInOrder(output, {"ONMAPSTART 0", "queued line"})) << output;
  EXPECT_NE(output.find("C_CallCmd(): compile refused: the line comes from game data"), std::string::npos) << output;
  // The message alone would not show that nothing was written before the refusal.
  EXPECT_FALSE(std::filesystem::exists(folder + "/fromdata.vzout"));
  EXPECT_EQ(CountLines(output, "ONPLAYERENTER"), 1) << output;

  // The thinker's script runs once every 35 tics.
  const int32_t clocks = CountLines(output, "CLOCK ");
  // 140 / 35 gives 4 runs; one fewer or more is accepted because the thinker is summoned at a tic
  // the test does not fix.
  EXPECT_GE(clocks, 3) << output;
  EXPECT_LE(clocks, 5) << output;
  std::vector<int32_t> times;
  for (const std::string& l : test::Lines(output))
    if (l.rfind("CLOCK ", 0) == 0) times.push_back(TextToIntDef(l.substr(6), -1));
  // Only the distance between neighbours is checked, since the first time depends on when the
  // thinker appeared.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 35) << output;

  // The compile command's container lists every unit.
  EXPECT_NE(output.find(" \"all.txt\"...success"), std::string::npos) << output;
  const std::string container = test::ReadBytes(folder + "/all.vzout");
  // The header takes 12 bytes: four letters, the version and the length of the name list. This
  // must stop the test before the copies below read from a shorter file.
  ASSERT_GT(container.size(), 12u) << output;
  EXPECT_EQ(container.substr(0, 4), "VZPS");
  int32_t version = 0, n = 0;
  std::memcpy(&version, container.data() + 4, 4);
  std::memcpy(&n, container.data() + 8, 4);
  EXPECT_EQ(version, 103);
  EXPECT_EQ(container.substr(12, static_cast<size_t>(n)), "Quarn\r\nSYSTEM\r\nPS_FIXED\r\nPS_GAME\r\nPS_OVERLAY\r\nALL\r\n");
  // The compiled code follows the names directly. The six names with their line ends take 51
  // bytes, so it starts at 12 + 51 = 63.
  EXPECT_EQ(container.substr(12 + static_cast<size_t>(n), 4), "IFPS");
}

// A pak's map script (with an include from the pak) at level load: the
// minute event at level time 2100, and a run-time error in OnTick warned in
// its tic while the game goes on.
TEST(Scripts, APaksMapScriptCompilesAtLevelLoadAndGetsTheMinute) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  // The include holds the minute event, so its lines appear only if the file was found in the pak.
  // The array a is never given a length, which makes a[5] out of range at tic 3.
  test::WriteFile(folder + "/maps.pak",
                  test::PackImage({{"E1M1.vzscript",
                                    "{$I minute.inc}\r\n"
                                    "var a: array of integer;\r\n"
                                    "procedure OnTick(t: Integer); begin if t = 3 then a[5] := 1; end;\r\n"
                                    "begin end.\r\n"},
                                   {"minute.inc",
                                    "procedure OnTimerEveryMinute(m: Integer);\r\n"
                                    "begin Writeln('ONTIMEREVERYMINUTE ' + IntToStr(m) + ' at ' + IntToStr(LevelTime)); end;\r\n"}}));
  // A minute is 60 * 35 = 2100 tics; one more lets the event at 2100 run before the program quits.
  test::WriteFile(folder + "/run.con", "quitafter 2101\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"maps.pak", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 240);
  const std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"ONTIMEREVERYMINUTE 0 at 0", "ONTIMEREVERYMINUTE 1 at 2100",
                                          "I_Destroy: Game finished."}))
      << output;
  // The prefix ends at the opening quote, leaving the exception's own text free. The count is 1
  // because only t = 3 reaches the bad assignment.
  EXPECT_EQ(CountLines(output, "I_Warning: TScriptEvents.RunProc():Exception in script: '"), 1) << output;
  EXPECT_NE(output.find("in procedure 'ONTICK'"), std::string::npos) << output;
}

}  // namespace
}  // namespace quarn
