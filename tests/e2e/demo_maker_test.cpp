// The demo maker: a race recorded on a generated track is the same file on
// every run, however busy the machine is, and plays back in step (the state hash of every tic of the
// recording and of a playback agree, and so do the player's path lines of
// the recording and of the program's playback), and the title sequence
// finds and plays the made demos.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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
  ASSERT_TRUE(test::PutSystemPak(folder));
}

// Starts the demo maker in the folder; its process id.
int32_t StartMaker(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test::BuildDir() + "/bin/demomaker"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Headless, as the program runs in these tests.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return Sys_StartProcess(argv, folder, folder + ".maker.out");
}

// Waits for a started demo maker; its exit code and output.
int32_t WaitMaker(int32_t pid, const std::string& folder, std::string& output) {
  int32_t code = -1;
  if (pid <= 0 || !Sys_WaitProcess(pid, 300000, code)) code = -1;
  output = test::ReadText(folder + ".maker.out");
  return code;
}

// Runs the demo maker in the folder; its exit code and output.
int32_t RunMaker(const std::string& folder, const std::vector<std::string>& args, std::string& output) {
  return WaitMaker(StartMaker(folder, args), folder, output);
}

// Busy threads on every core for as long as the object lives. Each spins
// for a stretch of random length and then leaves its core for a moment, so
// that the programs run meanwhile get the processor late, in pieces and
// unevenly: some of their frames take much longer than a tic of the clock,
// others much less.
class TMachineLoad {
 public:
  TMachineLoad() {
    const uint32_t cores = std::max(2u, std::thread::hardware_concurrency());
    for (uint32_t i = 0; i < cores; ++i)
      threads_.emplace_back([this, i] {
        uint64_t x = i + 1;
        while (!stop_.load(std::memory_order_relaxed)) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1 + (x >> 33) % 60);
          while (std::chrono::steady_clock::now() < until && !stop_.load(std::memory_order_relaxed))
            for (int32_t k = 0; k < 1000; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
          std::this_thread::sleep_for(std::chrono::milliseconds(1 + (x >> 40) % 15));
        }
        sink_.fetch_add(x, std::memory_order_relaxed);
      });
  }
  ~TMachineLoad() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
  }
  TMachineLoad(const TMachineLoad&) = delete;
  TMachineLoad& operator=(const TMachineLoad&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

TEST(DemoMaker, ARaceOnATrackIsTheSameFileEveryRunAndPlaysBackInStep) {
  test::TTempFolder temp;
  const std::vector<std::string> folders = {temp.Path() + "/first", temp.Path() + "/second", temp.Path() + "/third"};
  for (const std::string& folder : folders) MakeGameFolder(folder, temp.Path());
  constexpr int32_t TICS = 420;
  // Three recordings at once, on a machine whose every core is busy.
  std::vector<std::string> outputs(folders.size());
  std::vector<int32_t> codes(folders.size());
  {
    const TMachineLoad load;
    std::vector<int32_t> pids;
    for (const std::string& folder : folders)
      pids.push_back(StartMaker(folder, {"2", std::to_string(TICS), "demo1.lmp", "recorded.hashes"}));
    for (size_t i = 0; i < folders.size(); ++i) codes[i] = WaitMaker(pids[i], folders[i], outputs[i]);
  }
  for (size_t i = 0; i < folders.size(); ++i) ASSERT_EQ(codes[i], 0) << outputs[i];
  const std::string& first = folders[0];
  const std::string& recording = outputs[0];

  const std::string demo = test::ReadBytes(first + "/demo1.lmp");
  ASSERT_GT(demo.size(), 30u) << recording;
  const std::vector<std::string> recorded = test::Lines(test::ReadText(first + "/recorded.hashes"));
  ASSERT_EQ(recorded.size(), static_cast<size_t>(TICS));
  for (size_t run = 1; run < folders.size(); ++run) {
    SCOPED_TRACE(folders[run]);
    EXPECT_EQ(demo, test::ReadBytes(folders[run] + "/demo1.lmp")) << "the runs made different demos";
    const std::vector<std::string> hashes = test::Lines(test::ReadText(folders[run] + "/recorded.hashes"));
    ASSERT_EQ(hashes.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(hashes[i], recorded[i]) << "state of tic " << i;
  }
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
  std::string check;
  ASSERT_EQ(RunMaker(first, {"-play", "demo1", "played.hashes"}, check), 0) << check;
  const std::vector<std::string> replayed = test::Lines(test::ReadText(first + "/played.hashes"));
  ASSERT_EQ(replayed.size(), recorded.size()) << check;
  for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(replayed[i], recorded[i]) << "state of tic " << i;
  EXPECT_NE(recorded.front(), recorded.back());

  // The program itself: the player's path lines of its playback.
  const std::vector<std::string> made = test::PlayerPathLines(recording);
  ASSERT_GT(made.size(), 100u) << recording;
  test::WriteFile(first + "/path.con", "print_player_path 1\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run =
      test::RunProgram(first, {"-playdemo", "demo1", "-nodraw", "-singletics", "-con", "path.con"}, exitcode, 240);
  const std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  const std::vector<std::string> played = test::PlayerPathLines(output);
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
