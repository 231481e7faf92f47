// The running program's CPU a drawn frame, headless at 640x400 on the
// generated game data with the dummy sound device and the clock running:
// the title page, the options menu over it, and a race on the first track
// with the throttle held. The preloaded frame clock notes the buffer swaps
// of a window of a few seconds and the CPU time the program's own threads
// ("own ms" a frame) and the driver's rasterizers ("driver ms") used in it,
// and how often the drawing thread went to sleep ("sleeps" a frame: the tic
// runner's waits and the driver's); "frames/s" is the drawn frames a second,
// "tics/s" the game tics a second between two marks the program prints. The time is the run's wall time.
// QUARN_BENCH_PROGRAM names another build's program to measure beside this
// one.
#include <benchmark/benchmark.h>

#include <stdlib.h>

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

struct page_t {
  const char* name;
  std::vector<std::string> arguments;
  // Input by tic; it prints TICMARKA and TICMARKB at marka and markb and
  // quits at the end.
  std::string script;
  int32_t marka, markb;
  // The measured window, milliseconds after the first swap.
  int32_t from, to;
};

const page_t kPages[] = {
    {"title", {}, "", 35, 140, 1000, 4200},
    {"options", {}, "10 key escape\n12 key o enter\n", 35, 140, 1000, 4200},
    {"race", {"-warp", "1", "1"}, "30 down up\n", 70, 280, 2000, 7000},
};

bool OutputHas(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

void BM_ProgramFrameCPU(benchmark::State& state) {
  const page_t& page = kPages[state.range(0)];
  state.SetLabel(page.name);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  const fs::path dir = bench::MakeGameData("quarn-cpubench-");
  if (dir.empty()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  const std::string program = bench::BenchProgram();
  double frames = 0, seconds = 0, own = 0, driver = 0, sleeps = 0, tics = 0, ticseconds = 0;
  int32_t run = 0;
  for (auto _ : state) {
    const fs::path folder = bench::RunFolder(dir, run++);
    std::ofstream(folder / "input.txt", std::ios::binary)
        << page.script << page.marka << " con printf TICMARKA\n"
        << page.markb << " con printf TICMARKB\n"
        << page.markb + 5 << " con quitafter 0\n";
    const fs::path out = dir / (std::to_string(run) + ".out");
    const fs::path cpu = dir / (std::to_string(run) + ".cpu");
    setenv("LD_PRELOAD", (bench::ProgramFolder() / "libquarn_frameclock.so").c_str(), 1);
    setenv("QUARN_FRAME_CPU", cpu.c_str(), 1);
    setenv("QUARN_FRAME_CPU_WINDOW", (std::to_string(page.from) + " " + std::to_string(page.to)).c_str(), 1);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), page.arguments.begin(), page.arguments.end());
    for (const char* a : {"-geom", "640x400", "-windowed", "-testinput", "input.txt"}) argv.emplace_back(a);
    const int32_t pid = Sys_StartProcess(argv, folder.string(), out.string());
    unsetenv("LD_PRELOAD");
    unsetenv("QUARN_FRAME_CPU");
    unsetenv("QUARN_FRAME_CPU_WINDOW");
    // The marks are looked for every millisecond; the program's own
    // threads are measured inside it, so this process's polls do not count.
    int64_t marka = -1, markb = -1;
    int32_t exitcode = -1;
    const int64_t start = Sys_MonotonicNanoseconds();
    while (!Sys_WaitProcess(pid, 1, exitcode)) {
      if (marka < 0 && OutputHas(out, "TICMARKA")) marka = Sys_MonotonicNanoseconds();
      if (marka >= 0 && markb < 0 && OutputHas(out, "TICMARKB")) markb = Sys_MonotonicNanoseconds();
      if (Sys_MonotonicNanoseconds() - start > 60000000000LL) {
        Sys_KillProcess(pid);
        break;
      }
    }
    std::ifstream in(cpu);
    long long swaps = 0, wall = 0, ownns = 0, driverns = 0, switches = 0;
    if (exitcode != 0 || markb < 0 || !(in >> swaps >> wall >> ownns >> driverns >> switches) || swaps <= 0) {
      state.SkipWithError("the program did not run its window and quit in order");
      break;
    }
    frames += static_cast<double>(swaps);
    seconds += static_cast<double>(wall) / 1e9;
    own += static_cast<double>(ownns) / 1e6;
    driver += static_cast<double>(driverns) / 1e6;
    sleeps += static_cast<double>(switches);
    tics += page.markb - page.marka;
    ticseconds += static_cast<double>(markb - marka) / 1e9;
  }
  if (frames > 0) {
    state.counters["own ms"] = own / frames;
    state.counters["driver ms"] = driver / frames;
    state.counters["sleeps"] = sleeps / frames;
    state.counters["frames/s"] = frames / seconds;
    state.counters["tics/s"] = tics / ticseconds;
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ProgramFrameCPU)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
