// Two programs on 127.0.0.1, each in its own folder, start a network game,
// run in lock step, and one goes on alone when the other is stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys_net.h"
#include "platform/sys_time.h"
#include "program_runner.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"

namespace quarn {
namespace {

uint16_t FreePort() {
  const int32_t s = Sys_UDPSocket();
  Sys_BindSocket(s, 0);
  const uint16_t port = Sys_SocketPort(s);
  Sys_CloseSocket(s);
  return port;
}

std::string DebugLog(const test::TProgramRun& run) {
  return test::ReadText(run.folder + "/DATA/LOGS/GLQuarn32_debug.txt");
}

// The tics of the "send (N + ..." lines, in order.
std::vector<int32_t> SentTics(const std::string& log) {
  std::vector<int32_t> tics;
  size_t at = 0;
  while ((at = log.find("send (", at)) != std::string::npos) {
    at += 6;
    tics.push_back(std::stoi(log.substr(at, 12)));
  }
  return tics;
}

// The packets received from node 1 whose flag word has the exit bit.
int32_t ExitPacketsFromNodeOne(const std::string& log) {
  int32_t count = 0;
  for (const std::string& line : test::Lines(log)) {
    if (line.rfind("get 1 = (", 0) != 0) continue;
    std::istringstream bytes(line.substr(line.find("] ") + 2));
    int32_t b[4] = {};
    for (int32_t& v : b) bytes >> v;
    if ((b[3] & 0x80) != 0) count++;
  }
  return count;
}

bool WaitForSentTic(const test::TProgramRun& run, int32_t tic, int32_t seconds) {
  const int64_t until = Sys_MonotonicNanoseconds() + int64_t{seconds} * 1000000000;
  while (Sys_MonotonicNanoseconds() < until) {
    const std::vector<int32_t> tics = SentTics(DebugLog(run));
    if (!tics.empty() && tics.back() >= tic) return true;
    Sys_SleepMilliseconds(20);
  }
  return false;
}

TEST(NetGame, TwoProgramsFindEachOtherPlayInStepAndOneGoesOnWhenTheOtherLeaves) {
  test::TTempFolder temp;
  const std::string porta = std::to_string(FreePort());
  const std::string portb = std::to_string(FreePort());
  // The second program ends by itself at its tic 105: it gets there only
  // when it has seen the first one leave.
  constexpr int32_t kQuitTic = 105;
  for (const char* name : {"a", "b"}) {
    test::WriteFile(temp.Path() + "/" + name + "/mini.wad", test::MinimalWadBytes());
    test::PutCarModels(temp.Path() + "/" + name);
  }
  test::WriteFile(temp.Path() + "/b/run.con", "quitafter " + std::to_string(kQuitTic) + "\r\n");
  test::TProgramRun a = test::StartProgram(
      temp.Path() + "/a", {"mini.wad", "-devparm", "-port", porta, "-net", "1", ".127.0.0.1", ":" + portb});
  test::TProgramRun b = test::StartProgram(temp.Path() + "/b", {"mini.wad", "-devparm", "-port", portb, "-net", "2",
                                                                ".127.0.0.1", ":" + porta, "-con", "run.con"});
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);

  EXPECT_TRUE(b.WaitForOutput(" player 2 of 2 (2 nodes)\n", 20)) << b.Output();
  EXPECT_TRUE(a.WaitForOutput(" player 1 of 2 (2 nodes)\n", 20)) << a.Output();
  EXPECT_TRUE(test::LinesInOrder(b.Output(), {"D_CheckNetGame: Checking network game status.",
                                              "listening for network start info...", " player 2 of 2 (2 nodes)"}));
  EXPECT_TRUE(test::LinesInOrder(a.Output(), {"D_CheckNetGame: Checking network game status.",
                                              "sending network start info...", " player 1 of 2 (2 nodes)"}));
  EXPECT_TRUE(WaitForSentTic(a, 35, 20)) << a.Output();
  EXPECT_TRUE(WaitForSentTic(b, 35, 20)) << b.Output();

  a.Terminate();
  EXPECT_EQ(a.Wait(20), 0) << a.Output();
  const std::string aout = a.Output();
  EXPECT_TRUE(test::LinesInOrder(aout, {"I_Destroy: Game finished.", "D_QuitNetGame: Quit network game.", "Halt(0)"}));

  // The second one takes the leave and runs on alone up to its quit tic.
  EXPECT_EQ(b.Wait(20), 0) << b.Output();
  EXPECT_TRUE(test::LinesInOrder(b.Output(), {"C_RunAutoExec()", "I_Destroy: Game finished.", "Halt(0)"}));
  const std::string blog = DebugLog(b);
  EXPECT_GT(ExitPacketsFromNodeOne(blog), 0) << blog.substr(blog.size() > 4000 ? blog.size() - 4000 : 0);

  // Both logs show the packets going out with rising tic numbers, the
  // first program's last ones well before the second one's end.
  for (const test::TProgramRun* run : {&a, &b}) {
    const std::vector<int32_t> tics = SentTics(DebugLog(*run));
    ASSERT_GE(tics.size(), 10u) << run->folder;
    int32_t falls = 0;
    for (size_t i = 1; i < tics.size(); i++)
      if (tics[i] < tics[i - 1] - 12) falls++;
    EXPECT_EQ(falls, 0) << run->folder;
    EXPECT_GE(tics.back(), 35) << run->folder;
    EXPECT_NE(DebugLog(*run).find("get 1 = ("), std::string::npos);
  }
  EXPECT_LT(SentTics(DebugLog(a)).back(), kQuitTic - 12);
}

TEST(NetGame, TheTerminateSignalDuringTheWaitForTheStartAbortsIt) {
  test::TTempFolder temp;
  const std::string porta = std::to_string(FreePort());
  const std::string portb = std::to_string(FreePort());
  test::WriteFile(temp.Path() + "/b/mini.wad", test::MinimalWadBytes());
  test::TProgramRun b =
      test::StartProgram(temp.Path() + "/b", {"mini.wad", "-port", portb, "-net", "2", ".127.0.0.1", ":" + porta});
  ASSERT_TRUE(b.WaitForOutput("listening for network start info...\n", 20)) << b.Output();
  b.Terminate();
  EXPECT_EQ(b.Wait(20), 1) << b.Output();
  EXPECT_TRUE(test::LinesInOrder(b.Output(), {"I_Error: D_CheckAbort(): Network game synchronization aborted.",
                                              "I_Destroy: Game finished.", "Halt(1)"}));
}

}  // namespace
}  // namespace quarn
