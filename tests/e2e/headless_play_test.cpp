// Headless runs play as a drawn run does: a race recorded on a generated
// track, played back with every frame drawn, with -nodraw, and with -nodraw
// -norender -noblit, gives the same path of the player's car line for line
// (the frame's drawing, left out or not, changes nothing in play).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

TEST(HeadlessPlay, ARaceDrawnOrNotPlaysTheSame) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t code = -1;
  int32_t pid =
      Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder, temp.Path() + "/ld.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
  ASSERT_EQ(code, 0) << test::ReadText(temp.Path() + "/ld.out");
  ASSERT_TRUE(test::PutSystemPak(folder));
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // A short race on the first track (the start and some driving), the car
  // driven by the maker.
  pid = Sys_StartProcess({test::BuildDir() + "/bin/demomaker", "1", "280", "race.lmp"}, folder,
                         temp.Path() + "/maker.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 300000, code));
  ASSERT_EQ(code, 0) << test::ReadText(temp.Path() + "/maker.out");
  test::WriteFile(folder + "/path.con", "print_player_path 1\r\n");

  const std::vector<std::vector<std::string>> runs = {
      {}, {"-nodraw"}, {"-nodraw", "-norender", "-noblit"}};
  std::vector<std::string> drawn;
  for (const std::vector<std::string>& flags : runs) {
    // A small window keeps the drawn run short.
    std::vector<std::string> args = {"-playdemo", "race", "-singletics", "-geom", "320x200",
                                     "-nosound", "-nomusic", "-con", "path.con"};
    args.insert(args.end(), flags.begin(), flags.end());
    int32_t exitcode = -1;
    test::TProgramRun run = test::RunProgram(folder, args, exitcode, 240);
    const std::string output = test::StripCR(run.Output());
    ASSERT_EQ(exitcode, 0) << output;
    const std::vector<std::string> lines = test::PlayerPathLines(output);
    if (flags.empty()) {
      drawn = lines;
      ASSERT_GT(drawn.size(), 20u) << output;
      EXPECT_NE(drawn.front(), drawn.back()) << "the car drove";
    } else {
      EXPECT_EQ(lines, drawn) << flags.size() << " switches";
    }
  }
}

}  // namespace
}  // namespace quarn
