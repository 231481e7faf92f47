#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"
#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/map_writer.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The generated container and a PWAD with a map of three rooms: a thing
// pushed east crosses the W1 line (special 10) into the lift room, which
// lowers the tagged lift to the hub's floor; a thing standing on the lift
// prints when its floor is down and again when the lift has come back up
// after its wait.
TEST(Specials, AThingCrossingALiftLineLowersTheLiftAndItComesBack) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  test::TMapWriter m;
  const test::maproom_t room = {.floor = 16, .ceiling = 128, .floorpic = "FLAT0001", .ceilingpic = "FLAT0002"};
  test::maproom_t hub = room, lift = room;
  hub.floor = 0;
  lift.tag = 1;
  const test::maprow_t row = m.Row({hub, lift, room}, {.order = test::rl_westfirst});
  m.lines[row.joins[0]].special = 10;
  m.lines[row.joins[0]].tag = 1;
  m.Thing(64, 200, 1, 0);
  m.Thing(200, 64, 3101, 0);
  m.Thing(384, 192, 3102, 0);

  TWadWriter w;
  w.AddString("ACTORDEF",
              "ACTOR Pusher 3101\r\n{\r\n  Radius 16\r\n  Height 32\r\n  States\r\n  {\r\n  Spawn:\r\n"
              "    TNT1 A 1 ChangeVelocity(4, 0, 0, CVF_REPLACE)\r\n    Loop\r\n  }\r\n}\r\n"
              "ACTOR Rider 3102\r\n{\r\n  Radius 16\r\n  Height 32\r\n  States\r\n  {\r\n  Spawn:\r\n"
              "    TNT1 A 1 JumpIf(FLOORZ < 1, 1)\r\n    Loop\r\n  See:\r\n"
              "    TNT1 A 1 ConsoleCommand(writeln, \"lift down\")\r\n  Melee:\r\n"
              "    TNT1 A 1 JumpIf(FLOORZ > 15, 1)\r\n    Loop\r\n  Missile:\r\n"
              "    TNT1 A 1 ConsoleCommand(writeln, \"lift up\")\r\n    TNT1 A -1\r\n    Stop\r\n  }\r\n}\r\n");
  w.AddSeparator("E1M1");
  for (const auto& [lump, bytes] : m.FiveLumps("E1M1"))
    if (lump != "E1M1") w.AddString(lump, bytes);
  ASSERT_TRUE(w.SaveToFile(folder + "/specials.wad"));
  test::WriteFile(folder + "/run.con", "quitafter 400\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "specials.wad", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode,
      180);
  const std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  // The console prints what writeln gives it in capitals.
  const size_t down = output.find("LIFT DOWN");
  ASSERT_NE(down, std::string::npos) << output;
  const size_t up = output.find("LIFT UP");
  ASSERT_NE(up, std::string::npos) << output;
  EXPECT_LT(down, up);
}

}  // namespace
}  // namespace quarn
