// Two node programs on 127.0.0.1, each in its own folder, play in lock step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net_test_peer.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// A file that does not exist yet gives an empty string, so a node's output can be polled before
// the node has written anything.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Output and DebugLog read the file anew on each call, so two calls in a row can differ while the
// node is running.
struct TNode {
  std::string folder;
  int32_t pid = -1;
  std::string Output() const { return ReadAll(folder + "/out.txt"); }
  std::string DebugLog() const { return ReadAll(folder + "/DATA/LOGS/GLQuarn32_debug.txt"); }
  bool Has(const std::string& text) const { return Output().find(text) != std::string::npos; }
};

// The node gets its folder as an argument of the start and its output goes to out.txt there, so
// nodes in different folders do not mix their files. A failed start is not checked here; that is
// left to the caller.
TNode StartNode(const std::string& folder, const std::vector<std::string>& args) {
  std::filesystem::create_directories(folder);
  TNode node;
  node.folder = folder;
  std::vector<std::string> argv = {test::BuildDir() + "/bin/netnode"};
  argv.insert(argv.end(), args.begin(), args.end());
  node.pid = Sys_StartProcess(argv, folder, folder + "/out.txt");
  return node;
}

// Waits up to the seconds for every text to show in the node's output.
bool WaitFor(const TNode& node, const std::vector<std::string>& texts, int32_t seconds) {
  // The texts may appear in any order, and each round looks through the whole output again. The
  // monotonic clock keeps the limit right if the system time is changed.
  const int64_t until = Sys_MonotonicNanoseconds() + int64_t{seconds} * 1000000000;
  while (Sys_MonotonicNanoseconds() < until) {
    bool all = true;
    for (const std::string& t : texts) all = all && node.Has(t);
    if (all) return true;
    Sys_SleepMilliseconds(20);
  }
  return false;
}

// The tics of the "send (N + ..." lines, in order.
std::vector<int32_t> SentTics(const std::string& log) {
  std::vector<int32_t> tics;
  size_t at = 0;
  while ((at = log.find("send (", at)) != std::string::npos) {
    // Steps over the six characters of "send (". Twelve characters are enough for any 32-bit
    // number, and stoi stops at the first character that is no digit, so "send (70 + 1" gives 70.
    at += 6;
    tics.push_back(std::stoi(log.substr(at, 12)));
  }
  return tics;
}

TEST(NetNodes, TwoProgramsFindEachOtherPlayInStepAndOneLeaves) {
  test::TTempFolder temp;
  // Both ports are needed before either node starts, because each command line names its own port
  // and the partner's.
  const std::string porta = std::to_string(test::FreePort());
  const std::string portb = std::to_string(test::FreePort());
  TNode a = StartNode(temp.Path() + "/a", {"-devparm", "-port", porta, "-net", "1", ".127.0.0.1", ":" + portb});
  TNode b = StartNode(temp.Path() + "/b", {"-devparm", "-port", portb, "-net", "2", ".127.0.0.1", ":" + porta});
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);

  EXPECT_TRUE(WaitFor(b, {"listening for network start info...", " player 2 of 2 (2 nodes)", "tic 70\n"}, 20))
      << b.Output();
  EXPECT_TRUE(WaitFor(a, {"sending network start info...", " player 1 of 2 (2 nodes)", "tic 70\n"}, 20))
      << a.Output();
  EXPECT_TRUE(a.Has("Node number 1 address 127.0.0.1\r\nNode number 1 port " + portb));
  // This line counts players from 0, whereas " player 2 of 2" counts from 1; both mean the same
  // player.
  EXPECT_TRUE(b.Has("console player number: 1\r\n"));

  // The first node stops; the second sees its player leave and goes on.
  Sys_TerminateProcess(a.pid);
  int32_t exitcode = -1;
  EXPECT_TRUE(Sys_WaitProcess(a.pid, 10000, exitcode));
  EXPECT_EQ(exitcode, 0) << a.Output();
  EXPECT_TRUE(a.Has("netnode: terminated at tic")) << a.Output();
  EXPECT_TRUE(WaitFor(b, {"message: Player 1 left the game\n"}, 10)) << b.Output();
  const std::string afterleave = b.Output();
  const size_t left = afterleave.find("message: Player 1 left the game");
  // Takes the number from the last "tic " printed before the message. If that was tic 140, the
  // second node must get to tic 210 on its own.
  const int32_t lefttic = std::stoi(afterleave.substr(afterleave.rfind("tic ", left) + 4));
  EXPECT_TRUE(WaitFor(b, {"tic " + std::to_string(lefttic + 70) + "\n"}, 10)) << b.Output();

  Sys_TerminateProcess(b.pid);
  EXPECT_TRUE(Sys_WaitProcess(b.pid, 10000, exitcode));
  EXPECT_EQ(exitcode, 0) << b.Output();
  EXPECT_EQ(a.Output().find("mismatch"), std::string::npos);
  EXPECT_EQ(b.Output().find("mismatch"), std::string::npos);

  // Both debug logs show the packets going out with rising tic numbers.
  for (const TNode* node : {&a, &b}) {
    const std::vector<int32_t> tics = SentTics(node->DebugLog());
    ASSERT_GE(tics.size(), 10u) << node->folder;
    int32_t falls = 0;
    // A packet may start up to BACKUPTICS before the one sent ahead of it; only a longer step back
    // counts as a fall.
    for (size_t i = 1; i < tics.size(); i++)
      if (tics[i] < tics[i - 1] - BACKUPTICS) falls++;
    EXPECT_EQ(falls, 0);
    EXPECT_GE(tics.back(), 70);
    EXPECT_NE(node->DebugLog().find("get 1 = ("), std::string::npos);
  }
}

TEST(NetNodes, TerminatingTheWaitForTheStartAbortsIt) {
  test::TTempFolder temp;
  const std::string porta = std::to_string(test::FreePort());
  const std::string portb = std::to_string(test::FreePort());
  // Nothing was started on the partner's port, so this node stays in the wait for the start info.
  // Ending it there gives exit code 1, unlike the 0 of a node terminated during play.
  TNode b = StartNode(temp.Path() + "/b", {"-port", portb, "-net", "2", ".127.0.0.1", ":" + porta});
  ASSERT_TRUE(WaitFor(b, {"listening for network start info..."}, 10)) << b.Output();
  Sys_TerminateProcess(b.pid);
  int32_t exitcode = -1;
  ASSERT_TRUE(Sys_WaitProcess(b.pid, 10000, exitcode));
  EXPECT_EQ(exitcode, 1);
  EXPECT_TRUE(b.Has("D_CheckAbort(): Network game synchronization aborted.")) << b.Output();
}

TEST(NetNodes, ThreeNodesOnOneHostRunToTheSameTic) {
  test::TTempFolder temp;
  const std::string p[3] = {std::to_string(test::FreePort()), std::to_string(test::FreePort()),
                            std::to_string(test::FreePort())};
  std::vector<TNode> nodes;
  for (int32_t i = 0; i < 3; i++) {
    // The nodes are not terminated from here; they have to end by themselves after 105 tics. Each
    // one gets the address and port of the other two, so node 1 lists p[1] and p[2].
    std::vector<std::string> args = {"-port", p[i], "-tics", "105", "-net", std::to_string(i + 1)};
    for (int32_t j = 0; j < 3; j++) {
      if (j == i) continue;
      args.push_back(".127.0.0.1");
      args.push_back(":" + p[j]);
    }
    if (i == 1) args.push_back("-extratic");
    nodes.push_back(StartNode(temp.Path() + "/n" + std::to_string(i), args));
  }
  for (TNode& n : nodes) {
    int32_t exitcode = -1;
    EXPECT_TRUE(Sys_WaitProcess(n.pid, 20000, exitcode)) << n.Output();
    // A node whose code is still negative after the wait is killed, so that it does not outlive
    // the test.
    if (exitcode < 0) Sys_KillProcess(n.pid);
    EXPECT_EQ(exitcode, 0) << n.Output();
    EXPECT_TRUE(n.Has("player")) << n.Output();
    EXPECT_TRUE(n.Has("tic 105\n")) << n.Output();
  }
}

}  // namespace
}  // namespace quarn
