// Two and four network nodes on 127.0.0.1 play 30 seconds of game time while
// each loses a share of the packets that come in (0, 5, 10, 20 %). The
// figure is the speed against real time: the game tics run after the first
// second, over the real time they took, times 1/35 s (1.0 is full speed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/sys_net.h"
#include "platform/sys_process.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

uint16_t FreePort() {
  const int32_t s = Sys_UDPSocket();
  Sys_BindSocket(s, 0);
  const uint16_t port = Sys_SocketPort(s);
  Sys_CloseSocket(s);
  return port;
}

// The map is sorted by tic, which the speed figure relies on: its last entry is the highest tic
// logged.
std::map<int32_t, long long> ReadTimes(const std::string& path) {
  std::map<int32_t, long long> times;
  std::ifstream in(path);
  int32_t tic = 0;
  long long ns = 0;
  while (in >> tic >> ns) times[tic] = ns;
  return times;
}

// Starts the given number of nodes, waits for them all, then works out each node's speed from its
// time log and reports the lowest.
void BM_NodesUnderLoss(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const int32_t loss = static_cast<int32_t>(state.range(1));
  constexpr int32_t TICS = 30 * 35;
  const std::string node = (fs::read_symlink("/proc/self/exe").parent_path() / "netnode").string();
  const fs::path dir = fs::temp_directory_path() / ("quarn-netloss-" + std::to_string(FreePort()));
  for (auto _ : state) {
    std::vector<std::string> ports;
    // All ports are picked before the first start, because each node is told the ports of all the
    // others.
    for (int32_t i = 0; i < count; ++i) ports.push_back(std::to_string(FreePort()));
    std::vector<int32_t> pids;
    for (int32_t i = 0; i < count; ++i) {
      const fs::path folder = dir / ("n" + std::to_string(i));
      fs::create_directories(folder);
      // The -net option goes last, with the node's number counted from 1, since the loop below
      // appends the address and port of each other node. With four nodes, the second gets -net 2
      // and the ports of the first, third and fourth.
      std::vector<std::string> argv = {node, "-port", ports[static_cast<size_t>(i)], "-tics", std::to_string(TICS),
                                       "-timelog", "times.txt", "-loss", std::to_string(loss),
                                       "-net", std::to_string(i + 1)};
      for (int32_t j = 0; j < count; ++j)
        if (j != i) argv.insert(argv.end(), {".127.0.0.1", ":" + ports[static_cast<size_t>(j)]});
      pids.push_back(Sys_StartProcess(argv, folder.string(), (folder / "out.txt").string()));
    }
    // The loop goes on after a failure, so each remaining node is still waited for, or killed when
    // its time is up.
    bool failed = false;
    for (int32_t pid : pids) {
      int32_t code = -1;
      // Four times the game time plus 20 seconds, as lost packets slow the play: 1050 tics are 30
      // 000 ms, so the limit is 140 000 ms for each wait.
      if (!Sys_WaitProcess(pid, TICS * 1000 / 35 * 4 + 20000, code)) Sys_KillProcess(pid);
      failed = failed || code != 0;
    }
    if (failed) {
      state.SkipWithError("a node failed");
      break;
    }
    // A start value far above a real speed, so the first measured node replaces it.
    double slowest = 1e9;
    for (int32_t i = 0; i < count; ++i) {
      const auto times = ReadTimes((dir / ("n" + std::to_string(i)) / "times.txt").string());
      const auto from = times.find(35);
      if (from == times.end() || times.empty()) continue;
      const auto last = std::prev(times.end());
      const double seconds = static_cast<double>(last->second - from->second) / 1e9;
      // Game seconds over real seconds: from tic 35 to tic 1049 is 1014 / 35 = 28.97 s of play,
      // and if that took 30 s the speed is 0.966. A span of zero gives 0 and avoids a division by
      // zero.
      const double speed = seconds > 0 ? (last->first - from->first) / 35.0 / seconds : 0;
      slowest = std::min(slowest, speed);
    }
    state.counters["speed_vs_real_time"] = slowest;
    std::printf("%d nodes, %2d %% loss: %.3f of real time\n", count, loss, slowest);
    // Flushed at once so that each result shows as its run ends, even when the output goes to a
    // file or pipe.
    std::fflush(stdout);
  }
  fs::remove_all(dir);
}

// Eight runs: both node counts with each of the four loss percentages. The first argument is the
// node count, the second the loss.
BENCHMARK(BM_NodesUnderLoss)
    ->ArgsProduct({{2, 4}, {0, 5, 10, 20}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
