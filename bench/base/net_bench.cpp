// Two network nodes on 127.0.0.1 play 60 seconds of game time at 35 tics a
// second. Each node writes the moment it ran every game tic; the lag is how
// far apart (in tics) the two nodes ran the same tic.
#include <benchmark/benchmark.h>

#include <cmath>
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

// Binding to port 0 lets the system pick an unused port. The number has to be read before the
// socket is closed, and the socket is closed so that a node can bind the port itself.
uint16_t FreePort() {
  const int32_t s = Sys_UDPSocket();
  Sys_BindSocket(s, 0);
  const uint16_t port = Sys_SocketPort(s);
  Sys_CloseSocket(s);
  return port;
}

// Reading stops at the end or at the first pair that does not parse, and a file that cannot be
// opened gives an empty map. If a tic is listed twice, the later time stays.
std::map<int32_t, long long> ReadTimes(const std::string& path) {
  std::map<int32_t, long long> times;
  std::ifstream in(path);
  int32_t tic = 0;
  long long ns = 0;
  while (in >> tic >> ns) times[tic] = ns;
  return times;
}

void BM_TwoNodesLockStep(benchmark::State& state) {
  const int32_t tics = static_cast<int32_t>(state.range(0));
  // The node program is looked for beside this benchmark's own binary, so the current directory
  // does not matter.
  const std::string node = (fs::read_symlink("/proc/self/exe").parent_path() / "netnode").string();
  const fs::path dir = fs::temp_directory_path() / ("quarn-netbench-" + std::to_string(FreePort()));
  for (auto _ : state) {
    // Both nodes log to the relative name times.txt, so each needs a working folder of its own.
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const std::string pa = std::to_string(FreePort()), pb = std::to_string(FreePort());
    const std::string t = std::to_string(tics);
    // Both ports are chosen before either start, because each command line names the other node's
    // port.
    const int32_t a = Sys_StartProcess({node, "-port", pa, "-tics", t, "-timelog", "times.txt", "-net", "1",
                                        ".127.0.0.1", ":" + pb},
                                       (dir / "a").string(), (dir / "a" / "out.txt").string());
    const int32_t b = Sys_StartProcess({node, "-port", pb, "-tics", t, "-timelog", "times.txt", "-net", "2",
                                        ".127.0.0.1", ":" + pa},
                                       (dir / "b").string(), (dir / "b" / "out.txt").string());
    // The codes start at -1, so a wait that stores no exit code counts as a failure below.
    int32_t ea = -1, eb = -1;
    // Milliseconds: twice the game time plus ten seconds. 2100 tics are 60 000 ms of play, which
    // gives a limit of 130 000 ms.
    const int32_t limit = tics * 1000 / 35 * 2 + 10000;
    if (!Sys_WaitProcess(a, limit, ea)) Sys_KillProcess(a);
    if (!Sys_WaitProcess(b, limit, eb)) Sys_KillProcess(b);
    if (ea != 0 || eb != 0) {
      state.SkipWithError("a node failed");
      break;
    }
    const auto ta = ReadTimes((dir / "a" / "times.txt").string());
    const auto tb = ReadTimes((dir / "b" / "times.txt").string());
    // The first second holds the start: the arbiter drops the tic packets
    // that come in during the setup exchange and asks for them again.
    double maxlag = 0, maxlagafterstart = 0, sumlag = 0;
    int32_t count = 0, beyondone = 0;
    // Only tics found in both logs are compared; a tic that one node did not log is left out of
    // the count and the mean.
    for (const auto& [tic, ns] : ta) {
      const auto other = tb.find(tic);
      if (other == tb.end()) continue;
      // Nanoseconds to tics of 1/35 s: 10 ms apart is 0.35 tics, and one whole tic is about 28.6
      // ms. The two logs must come from the same clock for the difference to mean anything.
      const double lag = std::fabs(static_cast<double>(ns - other->second)) * 35.0 / 1e9;
      maxlag = std::max(maxlag, lag);
      if (tic >= 35) maxlagafterstart = std::max(maxlagafterstart, lag);
      sumlag += lag;
      if (lag > 1.0) beyondone++;
      count++;
    }
    state.counters["tics_compared"] = count;
    state.counters["max_lag_tics"] = maxlag;
    state.counters["max_lag_after_start_tics"] = maxlagafterstart;
    state.counters["mean_lag_tics"] = count > 0 ? sumlag / count : 0;
    state.counters["tics_lag_over_1"] = beyondone;
    std::printf(
        "two nodes, %d tics: %d compared, lag max %.3f tics (%.3f after the first second), "
        "mean %.3f tics, %d tics over one\n",
        tics, count, maxlag, maxlagafterstart, count > 0 ? sumlag / count : 0.0, beyondone);
  }
  // Reached after a failed run too, since the loop is left with break and not with return.
  fs::remove_all(dir);
}

// One iteration is a full minute of play, hence the fixed count. Real time is used because the
// work is done in the child processes.
BENCHMARK(BM_TwoNodesLockStep)->Arg(60 * 35)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
