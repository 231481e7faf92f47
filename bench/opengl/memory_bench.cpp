// The program's peak resident memory (VmHWM), headless at 640x400 on the
// generated game data with the system pak beside it: on the title page for
// two seconds, in a race on the first track for five, and on E2M1 of the free
// IWAD the system's freedoom package installs for five. The figure is the
// "peak MiB" counter; the time is the run's wall time. QUARN_BENCH_PROGRAM
// names another build's program to measure beside this one.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "program_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

// The high-water mark of the process in KiB, 0 once it is gone.
int64_t PeakKiB(int32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// The free IWAD, when the system has it.
const char* const kFreeIwad = "/usr/share/games/doom/freedoom1.wad";

void Resident(benchmark::State& state, const std::vector<std::string>& arguments, int32_t tics,
              const std::string& wad = {}) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  const fs::path dir = bench::MakeGameData("quarn-membench-");
  if (dir.empty()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  int32_t run = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    const fs::path folder = bench::RunFolder(dir, run++);
    if (!wad.empty()) fs::copy_file(wad, folder / fs::path(wad).filename());
    std::ofstream(folder / "run.con", std::ios::binary) << "quitafter " << tics << "\r\n";
    std::vector<std::string> argv = {bench::BenchProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const char* a : {"-geom", "640x400", "-windowed", "-con", "run.con"}) argv.emplace_back(a);
    const int32_t pid = Sys_StartProcess(argv, folder.string(), (dir / (std::to_string(run) + ".out")).string());
    int64_t seen = 0;
    int32_t exitcode = -1;
    // Read until the program is gone: the mark only grows.
    const int64_t start = Sys_MonotonicNanoseconds();
    while (!Sys_WaitProcess(pid, 2, exitcode)) {
      seen = std::max(seen, PeakKiB(pid));
      if (Sys_MonotonicNanoseconds() - start > 120000000000LL) {
        Sys_KillProcess(pid);
        break;
      }
    }
    if (exitcode != 0 || seen == 0) {
      state.SkipWithError("the program did not run and quit in order");
      break;
    }
    peak = std::max(peak, seen);
  }
  state.counters["peak MiB"] = static_cast<double>(peak) / 1024.0;
  fs::remove_all(dir);
}

void BM_TitlePageResident(benchmark::State& state) { Resident(state, {}, 70); }
BENCHMARK(BM_TitlePageResident)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_RaceResident(benchmark::State& state) { Resident(state, {"-warp", "1", "1"}, 175); }
BENCHMARK(BM_RaceResident)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_RealMapResident(benchmark::State& state) {
  if (!fs::exists(kFreeIwad)) {
    state.SkipWithError((std::string(kFreeIwad) + " is absent: install the freedoom package").c_str());
    return;
  }
  Resident(state, {"-file", "freedoom1.wad", "-warp", "2", "1"}, 175, kFreeIwad);
}
BENCHMARK(BM_RealMapResident)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
