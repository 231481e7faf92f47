// One call of a native library routine through the "dll" call handler: the
// script's arguments taken from the stack and laid out for C, the call and
// the result stored.
#include <benchmark/benchmark.h>

#include <string>

#include "base/d_morvel.h"
#include "base/m_argv.h"
#include "scripting/ps_dll.h"
#include "scripting/ps_main.h"

namespace quarn {
namespace {

void Quiet(const std::string&) {}

void BM_CallDllProc(benchmark::State& state) {
  OutputHook = Quiet;
  M_InitArgv({"glquarn", "-scriptdlls", "libc.so.6"});
  PS_Init();
  std::string container;
  ps_scriptmanager->Compiler().CompileScript(
      "function CAbs(v: Integer): Integer; external 'abs@libc.so.6 cdecl';\nbegin end.", container);
  TZethExec exec;
  if (!exec.LoadData(container)) {
    state.SkipWithError("the script did not load");
  } else {
    TPSExternalProcRec* proc = nullptr;
    for (int32_t i = 0; i < exec.GetProcedureCount(); ++i)
      if (exec.GetProcedure(i)->IsExternal() &&
          static_cast<TPSExternalProcRec*>(exec.GetProcedure(i))->ProcPtr == PS_CallDllProc)
        proc = static_cast<TPSExternalProcRec*>(exec.GetProcedure(i));
    TPSTypeRec* s32 = exec.GetTypeOfCode(tcS32);
    // As the interpreter leaves them: the parameter, then the result cell.
    TPSTypedCell* arg = exec.Stack.PushType(s32);
    exec.Stack.PushType(s32);
    PSStore<int32_t>(arg->Data(), -5);
    for (auto _ : state) {
      benchmark::DoNotOptimize(PS_CallDllProc(&exec, proc, &exec.Globals, &exec.Stack));
    }
    if (PSLoad<int32_t>(exec.Stack.Top()->Data()) != 5) state.SkipWithError("wrong result");
    exec.Stack.Clear();
  }
  exec.Clear();
  PS_ShutDown();
  M_InitArgv({"glquarn"});
  OutputHook = nullptr;
}
BENCHMARK(BM_CallDllProc);

}  // namespace
}  // namespace quarn
