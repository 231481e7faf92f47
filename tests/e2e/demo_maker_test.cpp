// The demo maker: a race recorded on a generated track is the same file on
// every run and plays back in step (the state hash of every tic of the
// recording and of a playback agree, and so do the player's path lines of
// the recording and of the program's playback), and the title sequence
// finds and plays the made demos.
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

// A game folder: the generated container and the system pak of the build.
void MakeGameFolder(const std::string& folder, const std::string& logs) {
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid =
      Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder, logs + "/ld.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(logs + "/ld.out");
  std::filesystem::copy_file(test::BuildDir() + "/bin/Quarn.pk3", folder + "/Quarn.pk3");
}

// Runs the demo maker in the folder; its exit code and output.
int32_t RunMaker(const std::string& folder, const std::vector<std::string>& args, std::string& output) {
  std::vector<std::string> argv = {test::BuildDir() + "/bin/demomaker"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = folder + ".maker.out";
  int32_t code = -1;
  // Headless, as the program runs in these tests.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int32_t pid = Sys_StartProcess(argv, folder, out);
  if (pid <= 0 || !Sys_WaitProcess(pid, 300000, code)) code = -1;
  output = test::ReadText(out);
  return code;
}

// The path lines (x y angle speed) of the console player's car.
std::vector<std::string> PathLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : test::Lines(output)) {
    int32_t fields = 0;
    bool number = false;
    bool ok = !line.empty();
    for (size_t i = 0; i < line.size() && ok; ++i) {
      const char c = line[i];
      if (c >= '0' && c <= '9') {
        if (!number) ++fields;
        number = true;
      } else if (c == ' ') {
        number = false;
      } else {
        ok = c == '-' && (i == 0 || line[i - 1] == ' ');
      }
    }
    if (ok && fields == 4) lines.push_back(line);
  }
  return lines;
}

TEST(DemoMaker, ARaceOnATrackIsTheSameFileEveryRunAndPlaysBackInStep) {
  test::TTempFolder temp;
  const std::string first = temp.Path() + "/first";
  const std::string second = temp.Path() + "/second";
  MakeGameFolder(first, temp.Path());
  MakeGameFolder(second, temp.Path());
  constexpr int32_t TICS = 420;
  std::string recording;
  ASSERT_EQ(RunMaker(first, {"2", std::to_string(TICS), "demo1.lmp", "recorded.hashes"}, recording), 0) << recording;
  std::string again;
  ASSERT_EQ(RunMaker(second, {"2", std::to_string(TICS), "demo1.lmp"}, again), 0) << again;

  const std::string demo = test::ReadBytes(first + "/demo1.lmp");
  ASSERT_GT(demo.size(), 30u) << recording;
  EXPECT_EQ(demo, test::ReadBytes(second + "/demo1.lmp")) << "two runs made different demos";
  EXPECT_EQ(demo.substr(0, 4), "DEMO");
  EXPECT_EQ(static_cast<uint8_t>(demo[6]), 1) << "episode";
  EXPECT_EQ(static_cast<uint8_t>(demo[7]), 2) << "map: the track asked for";
  EXPECT_EQ(static_cast<uint8_t>(demo[16]), 1) << "a single race";
  EXPECT_EQ(static_cast<uint8_t>(demo.back()), 0x80);
  // One record per tic of the race after the 29 header bytes.
  const size_t records = demo.size() - 30;
  ASSERT_GT(records, 0u);
  EXPECT_EQ(records % static_cast<size_t>(TICS), 0u) << records;
  // The recorder's own name is gone: only the asked-for file is left.
  EXPECT_FALSE(std::filesystem::exists(first + "/DMRECORD.lmp"));

  // The state of every tic, recorded and played back through the start-up.
  const std::vector<std::string> recorded = test::Lines(test::ReadText(first + "/recorded.hashes"));
  ASSERT_EQ(recorded.size(), static_cast<size_t>(TICS));
  std::string check;
  ASSERT_EQ(RunMaker(first, {"-play", "demo1", "played.hashes"}, check), 0) << check;
  const std::vector<std::string> replayed = test::Lines(test::ReadText(first + "/played.hashes"));
  ASSERT_EQ(replayed.size(), recorded.size()) << check;
  for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(replayed[i], recorded[i]) << "state of tic " << i;
  EXPECT_NE(recorded.front(), recorded.back());

  // The program itself: the player's path lines of its playback.
  const std::vector<std::string> made = PathLines(recording);
  ASSERT_GT(made.size(), 100u) << recording;
  test::WriteFile(first + "/path.con", "print_player_path 1\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run =
      test::RunProgram(first, {"-playdemo", "demo1", "-nodraw", "-singletics", "-con", "path.con"}, exitcode, 240);
  const std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  const std::vector<std::string> played = PathLines(output);
  // The console file runs a few tics into the level: the playback's lines
  // are the recording's from there on, to the end.
  ASSERT_GT(played.size(), made.size() - 10) << output;
  ASSERT_LE(played.size(), made.size()) << output;
  const size_t skip = made.size() - played.size();
  size_t moving = 0;
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i], made[skip + i]) << "path line " << skip + i << " of the recording";
    if (played[i].substr(played[i].rfind(' ') + 1) != "0") ++moving;
  }
  // The race ran: the car drove for most of its lines after the start.
  EXPECT_GT(moving, 15u);
  EXPECT_NE(played.front(), played.back());
}

TEST(DemoMaker, TheTitleSequencePlaysTheMadeDemos) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  MakeGameFolder(folder, temp.Path());
  // One short demo under the three names the title sequence asks for.
  std::string output;
  ASSERT_EQ(RunMaker(folder, {"1", "35", "demo1.lmp"}, output), 0) << output;
  ASSERT_TRUE(std::filesystem::exists(folder + "/demo1.lmp")) << output;
  for (const char* name : {"demo2.lmp", "demo3.lmp"})
    std::filesystem::copy_file(folder + "/demo1.lmp", folder + "/" + name);
  test::TProgramRun run = test::StartProgram(folder, {"-nodraw", "-singletics"});
  const bool third = run.WaitForOutput("Playing demo demo3", 240);
  run.Terminate();
  run.Wait(30);
  output = test::StripCR(run.Output());
  ASSERT_TRUE(third) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"Playing demo demo1.lmp", "Playing demo demo2.lmp", "Playing demo demo3.lmp"}));
  EXPECT_EQ(output.find("Can not find demo"), std::string::npos) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
}

}  // namespace
}  // namespace quarn
