// The costs the play tic pays for scripts: an event into an empty
// procedure, an event nothing is bound to, RunScript on 100 actors in one
// tic, and compiling every script at start-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/p_mobj.h"
#include "scripting/ps_events.h"
#include "scripting/ps_main.h"

namespace quarn {
namespace {

void Quiet(const std::string&) {}

// The manager with a map script of one empty OnTick, linked.
class TMapScript {
 public:
  explicit TMapScript(const std::string& source) {
    OutputHook = Quiet;
    PS_Init();
    ps_scriptmanager->AddSourceFile("MAP01", source, 0);
    ps_scriptmanager->CompileAllScripts();
    PS_LinkMapScript("MAP01");
  }
  ~TMapScript() {
    PS_ShutDown();
    OutputHook = nullptr;
  }
};

void BM_OnTickIntoAnEmptyProcedure(benchmark::State& state) {
  TMapScript map("procedure OnTick(t: Integer); begin end;\r\nbegin end.");
  if (!ps_scriptevents->Bound(SE_ONTICK)) state.SkipWithError("OnTick not bound");
  int32_t t = 0;
  for (auto _ : state) PS_EventTick(t++);
}
BENCHMARK(BM_OnTickIntoAnEmptyProcedure);

void BM_UnboundEvent(benchmark::State& state) {
  TMapScript map("procedure OnTick(t: Integer); begin end;\r\nbegin end.");
  int32_t s = 0;
  for (auto _ : state) {
    PS_EventTimerEverySecond(s++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UnboundEvent);

// 100 actors, each with a RunScript state naming a 10-statement script;
// one iteration is one tic's calls.
void BM_RunScriptOn100Actors(benchmark::State& state) {
  OutputHook = Quiet;
  PS_Init();
  ps_scriptmanager->AddSourceFile(
      "TEN",
      "var a, b: integer;\r\nbegin\r\n  a := 1; b := a + 2; a := b * 3; b := a - 4; a := b div 2;\r\n"
      "  b := a mod 7; a := a + b; b := b + 1; a := a xor b; b := 0;\r\nend.",
      0);
  ps_scriptmanager->CompileAllScripts();
  state_t st{};
  st.params = std::make_unique<TCustomParamList>("Ten");
  std::vector<mobj_t> actors(100);
  for (mobj_t& m : actors) m.state = &st;
  for (auto _ : state)
    for (mobj_t& m : actors) A_RunScript(&m);
  PS_ShutDown();
  OutputHook = nullptr;
}
BENCHMARK(BM_RunScriptOn100Actors)->Unit(benchmark::kMicrosecond);

// 50 actor scripts and a GLOBAL script of 5 000 lines.
void BM_CompileAllScripts(benchmark::State& state) {
  OutputHook = Quiet;
  std::string global = "var total: integer;\r\nimplementation\r\n";
  int32_t lines = 2;
  for (int32_t p = 0; lines < 4998; ++p) {
    global += "procedure Step" + std::to_string(p) + "(n: integer);\r\nbegin\r\n";
    for (int32_t k = 0; k < 7; ++k) global += "  total := total + n * " + std::to_string(k + p) + ";\r\n";
    global += "end;\r\n";
    lines += 10;
  }
  global += "initialization\r\ntotal := 0;\r\nend.\r\n";
  std::vector<std::string> actors;
  for (int32_t i = 0; i < 50; ++i)
    actors.push_back("var hits: integer;\r\nbegin\r\n  hits := hits + " + std::to_string(i) +
                     ";\r\n  if hits > 100 then hits := 0;\r\n  Writeln(IntToStr(hits));\r\nend.");
  for (auto _ : state) {
    state.PauseTiming();
    PS_Init();
    ps_scriptmanager->AddSourceFile("Shared", global, 1);
    for (size_t i = 0; i < actors.size(); ++i)
      ps_scriptmanager->AddSourceFile("Actor" + std::to_string(i), actors[i], 0);
    state.ResumeTiming();
    PS_CompileAllScripts();
    state.PauseTiming();
    int32_t loaded = 0;
    for (int32_t i = 0; i < ps_scriptmanager->Count(); ++i) loaded += ps_scriptmanager->Item(i).loaded ? 1 : 0;
    if (loaded != 51) state.SkipWithError("a script failed to compile");
    PS_ShutDown();
    state.ResumeTiming();
  }
  OutputHook = nullptr;
}
BENCHMARK(BM_CompileAllScripts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
