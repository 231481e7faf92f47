// Loading a large compiled image, the calculation routine, and compiled
// programs run by the interpreter beside Lua 5.4 and fpc.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys_process.h"
#include "psrun/psr_host.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {
namespace {

// An image of 1 000 script procedures and 10 000 exported and plain globals.
std::string LargeImage() {
  TPSImage img;
  // The order matters, because other entries refer to types by position: here 0 is tcU8, 1 tcS32,
  // 2 tcString and 4 tcVariant.
  const uint8_t codes[] = {tcU8, tcS32, tcString, tcDouble, tcVariant, tcInt64, tcWideString};
  for (uint8_t c : codes) {
    img.Types.emplace_back();
    img.Types.back().BaseType = c;
  }
  img.Types.emplace_back();
  img.Types.back().BaseType = tcRecord;
  // The fields are positions in the type list: a 32-bit integer, a string and a variant.
  img.Types.back().FieldTypes = {1, 2, 4};
  img.Types.emplace_back();
  img.Types.back().BaseType = tcArray;
  // Position 7 is the record just added, after the seven simple types, so the array's elements are
  // records.
  img.Types.back().ElementType = 7;
  for (int i = 0; i < 1000; ++i) {
    TPSImageProc p;
    p.Name = "PROC" + std::to_string(i);
    p.Decl = "-1 @1 !2";
    p.Code = std::string(64, '\xFF') + "\x09";
    img.Procs.push_back(std::move(p));
  }
  for (int i = 0; i < 10000; ++i) {
    TPSImageVar v;
    // Goes round the nine types in turn, so simple, record and array variables are spread evenly.
    v.TypeNo = static_cast<uint32_t>(i % img.Types.size());
    // Every fourth variable is exported, 2500 in all; the rest keep an empty export name.
    if (i % 4 == 0) v.ExportName = "VAR" + std::to_string(i);
    img.Vars.push_back(std::move(v));
  }
  img.MainProc = 0;
  return PSWriteImage(img);
}

void BM_LoadLargeImage(benchmark::State& state) {
  const std::string image = LargeImage();
  // The same executor is loaded again each round, so from the second round on the time includes
  // replacing the previous image.
  TPSExec exec;
  for (auto _ : state) {
    bool ok = exec.LoadData(image);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("load failed");
  }
  state.counters["bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_LoadLargeImage)->Unit(benchmark::kMillisecond);

void BM_CalculateIntegerAdd(benchmark::State& state) {
  TPSExec exec;
  auto s32 = PSNewTypeRec(tcS32);
  // Types made by hand need their size computed before they are used.
  s32->ComputeSize();
  uint8_t dst[4] = {}, src[4] = {1, 0, 0, 0};
  for (auto _ : state) {
    exec.Calculate(dst, src, s32.get(), s32.get(), ocAdd);
    // Makes the compiler assume that memory is read here, so the stores of each round have to be
    // carried out.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculateIntegerAdd);

void BM_CalculateByteAddInteger(benchmark::State& state) {
  TPSExec exec;
  auto u8 = PSNewTypeRec(tcU8);
  u8->ComputeSize();
  auto s32 = PSNewTypeRec(tcS32);
  s32->ComputeSize();
  // The buffers follow the two types: one byte for the destination, four for the source, which
  // holds 1 with its low byte first.
  uint8_t dst[1] = {}, src[4] = {1, 0, 0, 0};
  for (auto _ : state) {
    exec.Calculate(dst, src, u8.get(), s32.get(), ocAdd);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculateByteAddInteger);

void BM_StackPushPop(benchmark::State& state) {
  auto s32 = PSNewTypeRec(tcS32);
  s32->ComputeSize();
  // Declared after the type, so the stack is destroyed before the type it was given.
  TPSStack stack;
  for (auto _ : state) {
    // Pushing all 1000 before popping lets the stack grow deep, and each round leaves it empty
    // again. One item in the rate is a push together with its pop.
    for (int i = 0; i < 1000; ++i) stack.PushType(s32.get());
    for (int i = 0; i < 1000; ++i) stack.Pop();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StackPushPop);

}  // namespace
}  // namespace quarn


namespace quarn {
namespace {

// ---------------------------------------------------------------------------
// Compiled programs run by the interpreter (compile and load excluded), and
// one run beside Lua 5.4 and fpc -O2 on the same programs.

struct TBenchProgram {
  const char* name;
  // The same text goes to this compiler and to fpc, so it must be valid for both.
  const char* pascal;
  const char* lua;  // prints its own elapsed seconds, loading excluded
};

// The position in this table is the argument of BM_RunProgram and the number in the counter names.
// A new entry needs another Arg there, while the comparison walks the whole table by itself. The
// sums fit a 32-bit integer: fib(30) is 832040 and the loop ends at 89999997.
const TBenchProgram kPrograms[] = {
    {"fib(30)",
     "program B; var r: Integer;\n"
     "function Fib(n: Integer): Integer;\n"
     "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
     "begin r := Fib(30); end.",
     "local t = os.clock()\n"
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local r = fib(30)\nprint(os.clock() - t)\n"},
    {"30M-iteration loop with mod",
     "program B; var i, s: Integer;\n"
     "begin s := 0; for i := 1 to 30000000 do s := s + i mod 7; end.",
     "local t = os.clock()\nlocal s = 0\nfor i = 1, 30000000 do s = s + i % 7 end\n"
     "print(os.clock() - t)\n"},
    {"20 000 string appends",
     "program B; var s: string; i: Integer;\n"
     "begin s := ''; for i := 1 to 20000 do s := s + 'x'; end.",
     "local t = os.clock()\nlocal s = ''\nfor i = 1, 20000 do s = s .. 'x' end\n"
     "print(os.clock() - t)\n"},
};

// An empty string means that compiling failed; the messages are dropped.
std::string CompiledImage(const char* source) {
  std::string image;
  std::vector<std::string> messages;
  if (!PSR_Compile(source, image, messages)) return std::string();
  return image;
}

void BM_RunProgram(benchmark::State& state) {
  const TBenchProgram& p = kPrograms[state.range(0)];
  const std::string image = CompiledImage(p.pascal);
  TPSExec exec;
  // An empty image is caught before LoadData sees it. Compiling and loading both end here, so the
  // loop times runs alone.
  if (image.empty() || !exec.LoadData(image)) {
    state.SkipWithError("does not compile or load");
    return;
  }
  for (auto _ : state) {
    if (!exec.Run()) state.SkipWithError("run failed");
  }
  state.SetLabel(p.name);
}
BENCHMARK(BM_RunProgram)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Processor seconds of one run, as Lua's os.clock counts them, so that a
// loaded machine weighs on both sides alike.
double SecondsOfRun(const std::string& image) {
  TPSExec exec;
  // A negative time marks a program that did not load, which also covers the empty image of a
  // failed compile.
  if (!exec.LoadData(image)) return -1;
  const std::clock_t t0 = std::clock();
  exec.Run();
  return static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
}

// A file that cannot be opened gives an empty string, which strtod later turns into 0.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A child run to its end; false when it did not start or failed.
bool RunChild(const std::vector<std::string>& argv, const std::string& folder, const std::string& log) {
  int32_t pid = Sys_StartProcess(argv, folder, log);
  int32_t code = -1;
  // The wait happens only when the process started, and an exit code other than 0 counts as
  // failure.
  return pid >= 0 && Sys_WaitProcess(pid, -1, code) && code == 0;
}

void BM_BesideLuaAndFpc(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "ps_runtime_bench").string();
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    std::printf("\n%-30s %10s %10s %8s %10s\n", "program", "ours cpu s", "lua cpu s", "lua/ours",
                "fpc -O2 s");
    for (size_t i = 0; i < std::size(kPrograms); ++i) {
      const TBenchProgram& p = kPrograms[i];
      const double ours = SecondsOfRun(CompiledImage(p.pascal));
      // Stays -1 when an interpreter or compiler is not installed or fails, so the table shows
      // that nothing was measured.
      double lua = -1, native = -1;
      {
        // The temporary stream is destroyed at the end of the statement, which writes out and
        // closes the file before the child opens it.
        std::ofstream(dir + "/b.lua") << p.lua;
        // Removed first, so that a time left by an earlier run cannot be read as this one's.
        std::filesystem::remove(dir + "/lua.log");
        if (RunChild({"/usr/bin/lua5.4", "b.lua"}, dir, dir + "/lua.log"))
          lua = std::strtod(ReadText(dir + "/lua.log").c_str(), nullptr);
      }
      {
        // The line put in front selects Delphi mode, long strings and full Boolean evaluation, and
        // turns range and overflow checks off.
        std::ofstream(dir + "/b.pas") << "{$mode delphi}{$H+}{$B+}{$R-}{$Q-}\n" << p.pascal;
        if (RunChild({"/usr/bin/fpc", "-O2", "-v0", "b.pas", "-ob.bin"}, dir, dir + "/fpc.log")) {
          // Compiling is already done. This is wall-clock time and includes starting the process,
          // unlike the processor seconds in the other two columns.
          auto t0 = std::chrono::steady_clock::now();
          if (RunChild({dir + "/b.bin"}, dir, dir + "/run.log"))
            native = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
      }
      // The ratio is worked out only when both times are positive and is shown as 0.00 otherwise.
      // With ours at 2 s and Lua at 1 s it is 0.50, so values above 1 mean that ours was faster.
      std::printf("%-30s %10.4f %10.4f %8.2f %10.4f\n", p.name, ours, lua,
                  ours > 0 && lua > 0 ? lua / ours : 0.0, native);
      state.counters["ours_" + std::to_string(i)] = ours;
      state.counters["lua_" + std::to_string(i)] = lua;
      state.counters["fpc_" + std::to_string(i)] = native;
    }
  }
  std::filesystem::remove_all(dir);
}
// Fixed at one iteration, since the library would otherwise repeat the whole table to steady its
// timing.
BENCHMARK(BM_BesideLuaAndFpc)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quarn
