/*
 * Runs the program as a child process on generated data and judges it by its exit code and printed
 * text. A helper tool first writes the container into a temporary game folder; the test then adds
 * a small wad and a command file, runs the program there and reads its output. A failed
 * preparation ends the test before the program is started.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"
#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// Counts whole lines equal to the text, so a longer line that merely contains it is left out.
int32_t CountLines(const std::string& output, const std::string& line) {
  int32_t n = 0;
  for (const std::string& l : test::Lines(test::StripCR(output)))
    if (l == line) ++n;
  return n;
}

// The generated container, a PWAD with one actor whose state chain writes a
// line every 35 tics, and a command file that summons it and quits after
// 350 tics: the line comes about ten times and the program ends normally.
TEST(Things, ASummonedActorRunsItsStateChainTicByTic) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  // Starts at -1 so that only an exit code really stored as 0 passes the check below.
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  TWadWriter w;
  w.AddString("ACTORDEF",
              "ACTOR Ticker\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n"
              "    TNT1 A 35 ConsoleCommand(writeln, \"every second\")\r\n    Loop\r\n  }\r\n}\r\n");
  ASSERT_TRUE(w.SaveToFile(folder + "/ticker.wad"));
  // The first two commands lack their arguments on purpose: each prints its usage, which is
  // checked below. Only the third spawns the actor.
  test::WriteFile(folder + "/run.con", "spawnmobj\r\nsummon\r\nsummon ticker\r\nquitafter 350\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "ticker.wad", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 180);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"Usage:", " spawnmobj [x y z angle zethednum/zethname]", "Usage:",
                                          " summon zethednum/zethname", "I_Destroy: Game finished."}))
      << output;
  EXPECT_NE(output.find("\nsummon: mobj TICKER spawned, key="), std::string::npos) << output;
  // The text is accepted in capitals or as written; a line can match only one of the two, so none
  // is counted twice.
  const int32_t lines = CountLines(output, "EVERY SECOND") + CountLines(output, "every second");
  // 350 tics at 35 a state give 10 lines; one more or less is allowed for the tics at the start
  // and the end.
  EXPECT_GE(lines, 9) << output;
  EXPECT_LE(lines, 11) << output;
}

}  // namespace
}  // namespace quarn
