// From process start to the main loop: the program started headless in a
// fresh folder on the smallest data it runs on (one WAD of a palette, a map
// marker, the fonts and the title pictures, and the car models that the
// system pak beside it names). The time runs until the last
// start-up line, printed right before the main loop, shows in its output;
// the program is then stopped with the terminate signal.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "support/minimal_wad.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

bool OutputHas(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

void BM_StartupToMainLoop(benchmark::State& state) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string program = (bin / "glquarn").string();
  const fs::path dir = fs::temp_directory_path() / ("quarn-startbench-" + std::to_string(Sys_MonotonicNanoseconds()));
  const std::string wad = test::MinimalWadBytes();
  fs::create_directories(dir / "MODELS");
  int32_t code = -1;
  const int32_t maker = Sys_StartProcess({(bin / "legacydata").string(), "models", "MODELS"}, dir.string(),
                                         (dir / "legacydata.out").string());
  if (maker < 0 || !Sys_WaitProcess(maker, 60000, code) || code != 0) {
    state.SkipWithError("the car models could not be made");
    return;
  }
  // Headless: the window and its context in memory.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  int32_t run = 0;
  for (auto _ : state) {
    const fs::path folder = dir / std::to_string(run++);
    fs::create_directories(folder);
    std::ofstream(folder / "mini.wad", std::ios::binary).write(wad.data(), static_cast<std::streamsize>(wad.size()));
    fs::copy_file(bin / "Quarn.pk3", folder / "Quarn.pk3");
    fs::copy(dir / "MODELS", folder / "MODELS");
    const fs::path out = dir / (std::to_string(run) + ".out");
    const int64_t start = Sys_MonotonicNanoseconds();
    const int32_t pid = Sys_StartProcess({program, "mini.wad"}, folder.string(), out.string());
    bool entered = false;
    while (Sys_MonotonicNanoseconds() - start < 10000000000LL) {
      if (OutputHas(out, "PS_CompileAllScripts: Compiling all scripts.")) {
        entered = true;
        break;
      }
      Sys_SleepMilliseconds(0);
    }
    const int64_t elapsed = Sys_MonotonicNanoseconds() - start;
    Sys_TerminateProcess(pid);
    int32_t exitcode = -1;
    if (!Sys_WaitProcess(pid, 10000, exitcode)) Sys_KillProcess(pid);
    if (!entered || exitcode != 0) {
      state.SkipWithError("the program did not reach its main loop and quit in order");
      break;
    }
    state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_StartupToMainLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
