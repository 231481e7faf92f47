// The program itself on the 20-car race of the generated third track,
// headless (-nodraw -norender -noblit -singletics, offscreen video, no sound
// or music): the tics a second of the whole process with its start-up taken
// out, the start-up, and the processor time of a tic with multithreading off
// and on.
//
// Each iteration runs the program twice in the same game folder, for a few
// tics and for many more (quitafter on the console): the difference of the
// two runs is the cost of the extra tics alone, so start-up, level load and
// shut-down drop out. The iteration's time is that difference.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "legacydata/ld_game.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

constexpr int32_t kShortTics = 350;

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The game folder: the generated container and the system pak; empty when
// it could not be made.
const fs::path& GameFolder() {
  static const fs::path folder = [] {
    const fs::path dir = fs::temp_directory_path() / ("quarn-headless-" + std::to_string(Sys_MonotonicNanoseconds()));
    fs::create_directories(dir);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!LD_MakeGameContainer(bytes, error)) return fs::path();
    std::ofstream(dir / "QUARNB.VOZ", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::error_code ec;
    fs::copy_file(ProgramFolder() / "Quarn.pk3", dir / "Quarn.pk3", ec);
    if (ec) return fs::path();
    return dir;
  }();
  return folder;
}

struct runresult_t {
  bool ok = false;
  double seconds = 0;  // wall time, process start to its end
  double cpu = 0;      // user + system seconds
};

// The program for the tics from the start, multithreading as given.
runresult_t RunProgram(int32_t tics, bool multithread) {
  runresult_t result;
  const fs::path& folder = GameFolder();
  std::ofstream(folder / "run.con", std::ios::binary | std::ios::trunc)
      << "usemultithread " << (multithread ? 1 : 0) << "\r\nquitafter " << tics << "\r\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const double cpubefore = Sys_ChildrenCpuSeconds();
  const int64_t start = Sys_MonotonicNanoseconds();
  const int32_t pid = Sys_StartProcess({(ProgramFolder() / "glquarn").string(), "-warp", "1", "3", "-nodraw",
                                        "-norender", "-noblit", "-singletics", "-nosound", "-nomusic", "-con",
                                        "run.con"},
                                       folder.string(), (folder / "run.out").string());
  int32_t code = -1;
  if (pid <= 0 || !Sys_WaitProcess(pid, -1, code)) return result;
  result.seconds = static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9;
  result.cpu = Sys_ChildrenCpuSeconds() - cpubefore;
  result.ok = code == 0;
  return result;
}

// Arguments: multithreading (0 or 1), the tics of the long run.
void BM_HeadlessRace20Cars(benchmark::State& state) {
  if (GameFolder().empty()) {
    state.SkipWithError("the game folder could not be made");
    return;
  }
  const bool multithread = state.range(0) != 0;
  const int32_t longtics = static_cast<int32_t>(state.range(1));
  // The first run of a folder writes its settings and console files.
  if (!RunProgram(kShortTics, multithread).ok) {
    state.SkipWithError("the program did not run the race and quit in order");
    return;
  }
  double startup = 1e30, cpupertic = 1e30, rate = 0;
  for (auto _ : state) {
    const runresult_t brief = RunProgram(kShortTics, multithread);
    const runresult_t full = RunProgram(longtics, multithread);
    if (!brief.ok || !full.ok) {
      state.SkipWithError("the program did not run the race and quit in order");
      break;
    }
    const double extra = std::max(full.seconds - brief.seconds, 1e-6);
    const double ticrate = (longtics - kShortTics) / extra;
    state.SetIterationTime(extra);
    rate = std::max(rate, ticrate);
    startup = std::min(startup, brief.seconds - kShortTics / ticrate);
    cpupertic = std::min(cpupertic, (full.cpu - brief.cpu) / (longtics - kShortTics));
  }
  state.counters["tics_per_s"] = rate;
  state.counters["startup_s"] = startup;
  state.counters["cpu_us_per_tic"] = cpupertic * 1e6;
}
BENCHMARK(BM_HeadlessRace20Cars)
    ->ArgNames({"multithread", "tics"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
