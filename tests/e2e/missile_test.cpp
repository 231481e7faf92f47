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

// The generated container and a PWAD with a missile that takes its
// summoner's facing on its first tic, writes "fly" each tic it flies and
// "burst" when it meets the track's outer wall. Summoned in front of the
// player at the start of E1M1 it flies west through the fences: 525 steps
// of 8 units, the burst on the 527th tic (the play test
// TrackMissile.ASummonedMissileFliesThroughTheFencesToTheOuterWall derives
// the count from the map's lines).
TEST(Missiles, ASummonedMissileFliesThroughTheFencesAndBurstsAtTheOuterWall) {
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
  w.AddString("ACTORDEF",
              "ACTOR Dart\r\n{\r\n  Radius 4\r\n  Height 8\r\n  +MISSILE\r\n  +NOGRAVITY\r\n  States\r\n  {\r\n"
              "  Spawn:\r\n    TNT1 A 1\r\n    TNT1 A 0 ThrustXY(8, 0)\r\n    Goto See\r\n"
              "  See:\r\n    TNT1 A 1 ConsoleCommand(writeln, \"fly\")\r\n    Loop\r\n"
              "  Death:\r\n    TNT1 A 8 ConsoleCommand(writeln, \"burst\")\r\n    Stop\r\n  }\r\n}\r\n");
  ASSERT_TRUE(w.SaveToFile(folder + "/dart.wad"));
  test::WriteFile(folder + "/run.con", "summon dart\r\nquitafter 700\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "dart.wad", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 240);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  EXPECT_NE(output.find("\nsummon: mobj DART spawned, key="), std::string::npos) << output;
  int32_t flies = 0, bursts = 0, fliesafter = 0;
  for (const std::string& l : test::Lines(test::StripCR(output))) {
    const std::string upper = UpperCaseAscii(l);
    if (upper == "FLY") (bursts > 0 ? fliesafter : flies)++;
    if (upper == "BURST") bursts++;
  }
  EXPECT_EQ(bursts, 1) << output;
  EXPECT_EQ(flies, 526);
  EXPECT_EQ(fliesafter, 0);
}

}  // namespace
}  // namespace quarn
