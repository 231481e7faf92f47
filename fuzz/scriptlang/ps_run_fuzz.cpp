// A byte string that loads as an image is also run, under an instruction
// budget and a small stack limit: every instruction on damaged code either
// works or raises a run-time error; nothing may read or write outside its
// storage, and a run always ends with the machine loaded or paused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scriptlang/ps_runtime.h"

namespace {

bool Echo(quarn::TPSExec*, quarn::TPSExternalProcRec*, quarn::TPSStack*, quarn::TPSStack*) {
  return true;
}
void Discard(std::string) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::TPSExec exec;
  quarn::RegisterNativeFunction(exec, "WRITE", Discard);
  quarn::RegisterNativeFunction(exec, "WRITELN", Discard);
  exec.AddNativeEntry("A", Echo, nullptr, nullptr);
  std::string_view image(reinterpret_cast<const char*>(data), size);
  if (!exec.LoadData(image)) return 0;
  exec.StackLimit = 1 << 20;
  int32_t steps = 0;
  exec.OnStep = [&steps](quarn::TPSExec* e) {
    if (++steps >= 5000) e->Stop();
  };
  exec.Run();
  if (exec.Status != quarn::esLoaded && exec.Status != quarn::esPaused) __builtin_trap();
  // A paused machine resumes, and a second run starts from the top.
  steps = 0;
  exec.Run();
  exec.Stop();
  steps = 0;
  exec.Run();
  return 0;
}
