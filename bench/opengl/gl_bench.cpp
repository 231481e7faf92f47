// The window's costs on the headless driver (llvmpipe, two rasterizer
// threads): opening the window and its context, one frame of a full-screen
// 2D page at two screen sizes, the 2D layer's whole and partial uploads,
// and the program's start to its main loop on the generated game data.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "opengl/gl_main.h"
#include "opengl/r_main.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "play/g_game.h"
#include "program_runs.h"
#include "screens/m_menu.h"
#include "thread_cpu.h"
#include "video/v_video.h"
#include "play/p_services.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

std::vector<uint8_t> playpal(768 * 14);

int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : -1; }
patchref_t CacheLumpNum(int32_t) { return {playpal.data(), static_cast<int32_t>(playpal.size())}; }

void Headless() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  OutputHook = [](const std::string&) {};
}

// The layer of a display size with a picture in it, and the settings the
// window reads.
void Layer(int32_t width, int32_t height) {
  Headless();
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(width, height);
  for (int64_t i = 0; i < int64_t{V_LayerWidth} * V_LayerHeight; ++i)
    V_Layer32[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  gl_screenwidth = width;
  gl_screenheight = height;
  gl_fullscreen = false;
  gl_screensync = false;
}

void BM_InitGraphics(benchmark::State& state) {
  Layer(640, 400);
  for (auto _ : state) {
    const int64_t start = Sys_MonotonicNanoseconds();
    GL_InitGraphics();
    state.SetIterationTime(static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9);
    I_ShutDownGraphics();
  }
  V_ShutDown();
}
BENCHMARK(BM_InitGraphics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A title page: the whole layer over the cleared frame, presented.
void BM_TitlePageFrame(benchmark::State& state) {
  Layer(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  GL_InitGraphics();
  gamestate = GS_DEMOSCREEN;
  for (int32_t i = 0; i < 5; ++i) GL_FinishFrame();
  const bench::threadcpu_t before = bench::ThreadCPU();
  int64_t frames = 0;
  for (auto _ : state) {
    GL_FinishFrame();
    ++frames;
  }
  const bench::threadcpu_t after = bench::ThreadCPU();
  // CPU a frame: the program's threads, and the driver's rasterizers.
  state.counters["own_cpu_ms"] = static_cast<double>(after.own - before.own) / 1e6 / static_cast<double>(frames);
  state.counters["driver_cpu_ms"] =
      static_cast<double>(after.driver - before.driver) / 1e6 / static_cast<double>(frames);
  I_ShutDownGraphics();
  V_ShutDown();
}
BENCHMARK(BM_TitlePageFrame)->Args({640, 400})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The 1024x576 layer in a level: the whole layer (a menu is open, 0), the
// partial road with the console's 64 rows and the demo bar (1), and a frame
// that uploads nothing (2); the differences to the last are the uploads.
void BM_LayerUpload(benchmark::State& state) {
  const int64_t road = state.range(0);
  Layer(1024, 576);
  GL_InitGraphics();
  gamestate = GS_LEVEL;
  menuactive = road == 0;
  P_FrontEnd.M_MenuActive = M_MenuActive;
  P_Scripts.PS_OverlayScreenHeight = [] { return 64; };
  for (int32_t i = 0; i < 50; ++i) GL_FinishFrame();
  for (auto _ : state) {
    D_Refresh2D = road != 2;
    const int64_t start = Sys_MonotonicNanoseconds();
    GL_FinishFrame();
    state.SetIterationTime(static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9);
  }
  menuactive = false;
  P_FrontEnd.M_MenuActive = p_frontendservices_t{}.M_MenuActive;
  P_Scripts.PS_OverlayScreenHeight = p_scriptservices_t{}.PS_OverlayScreenHeight;
  D_Refresh2D = true;
  I_ShutDownGraphics();
  V_ShutDown();
}
BENCHMARK(BM_LayerUpload)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

bool OutputHas(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

// From process start to the main loop on the generated game data, headless.
void BM_StartToMainLoop(benchmark::State& state) {
  Headless();
  const fs::path dir = bench::MakeGameData("quarn-glbench-");
  if (dir.empty()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  int32_t run = 0;
  for (auto _ : state) {
    const fs::path folder = bench::RunFolder(dir, run++);
    const fs::path out = dir / (std::to_string(run) + ".out");
    const int64_t start = Sys_MonotonicNanoseconds();
    const std::string program = bench::BenchProgram();
    const int32_t pid = Sys_StartProcess({program, "-geom", "640x400", "-windowed"},
                                         folder.string(), out.string());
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
BENCHMARK(BM_StartToMainLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// From process start to the first title frame on the generated game data,
// headless with the dummy sound device: the real program, with the frame
// clock preloaded to note the time and the process's CPU time at each
// buffer swap. The first swap is the first frame of the wipe into the title
// page, whose end picture is the drawn page; "whole ms" is the time until
// the wipe has run its fixed 32 tics and the page stands alone.
void BM_StartToTitleFrame(benchmark::State& state) {
  Headless();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const fs::path dir = bench::MakeGameData("quarn-titlebench-");
  if (dir.empty()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  const std::string program = bench::BenchProgram();
  double cpu = 0, whole = 0;
  int32_t run = 0;
  for (auto _ : state) {
    const fs::path folder = bench::RunFolder(dir, run++);
    // The first pass after the wipe runs the steps of tic 1.
    std::ofstream(folder / "whole.txt", std::ios::binary) << "1 con printf TITLEWHOLE\r\n";
    const fs::path out = dir / (std::to_string(run) + ".out");
    const fs::path frames = dir / (std::to_string(run) + ".frames");
    setenv("LD_PRELOAD", (bench::ProgramFolder() / "libquarn_frameclock.so").c_str(), 1);
    setenv("QUARN_FRAME_CLOCK", frames.c_str(), 1);
    const int64_t start = Sys_MonotonicNanoseconds();
    const int32_t pid = Sys_StartProcess({program, "-geom", "640x400", "-windowed", "-testinput", "whole.txt"},
                                         folder.string(), out.string());
    unsetenv("LD_PRELOAD");
    unsetenv("QUARN_FRAME_CLOCK");
    int64_t frame = -1, frametime = -1;
    bool entered = false;
    while (Sys_MonotonicNanoseconds() - start < 10000000000LL) {
      if (frame < 0) {
        std::ifstream in(frames);
        int64_t when = 0, used = 0;
        if (in >> when >> used) {
          frame = when - start;
          frametime = used;
        }
      }
      if (frame >= 0 && OutputHas(out, "TITLEWHOLE")) {
        entered = true;
        break;
      }
      Sys_SleepMilliseconds(1);
    }
    const int64_t wholetime = Sys_MonotonicNanoseconds() - start;
    Sys_TerminateProcess(pid);
    int32_t exitcode = -1;
    if (!Sys_WaitProcess(pid, 10000, exitcode)) Sys_KillProcess(pid);
    if (!entered || exitcode != 0) {
      state.SkipWithError("the program did not show its title page and quit in order");
      break;
    }
    state.SetIterationTime(static_cast<double>(frame) / 1e9);
    cpu += static_cast<double>(frametime) / 1e6;
    whole += static_cast<double>(wholetime) / 1e6;
  }
  state.counters["cpu ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["whole ms"] = benchmark::Counter(whole, benchmark::Counter::kAvgIterations);
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToTitleFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
