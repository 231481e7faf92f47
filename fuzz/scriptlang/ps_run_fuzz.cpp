// A byte string that loads as an image is also run, under an instruction
// budget and a small stack limit: every instruction on damaged code either
// works or raises a run-time error; nothing may read or write outside its
// storage, and a run always ends with the machine loaded or paused. A run
// that ends within the budget is run once more without a step hook (so
// through the translated instructions) and must end with the same error at
// the same procedure and position.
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

  int32_t first = 0;
  uint8_t code = 0;
  int32_t proc = -1, pos = -1;
  {
    quarn::TPSExec byteCode;
    quarn::RegisterNativeFunction(byteCode, "WRITE", Discard);
    quarn::RegisterNativeFunction(byteCode, "WRITELN", Discard);
    byteCode.AddNativeEntry("A", Echo, nullptr, nullptr);
    if (!byteCode.LoadData(image)) __builtin_trap();
    byteCode.StackLimit = 1 << 20;
    byteCode.OnStep = [&first](quarn::TPSExec* e) {
      if (++first >= 5000) e->Stop();
    };
    byteCode.Run();
    if (first >= 5000) return 0;
    code = byteCode.ErrorCode;
    proc = byteCode.ExceptionProcNo;
    pos = byteCode.ExceptionPos;
  }
  quarn::TPSExec translated;
  quarn::RegisterNativeFunction(translated, "WRITE", Discard);
  quarn::RegisterNativeFunction(translated, "WRITELN", Discard);
  translated.AddNativeEntry("A", Echo, nullptr, nullptr);
  if (!translated.LoadData(image)) __builtin_trap();
  translated.StackLimit = 1 << 20;
  translated.Run();
  if (translated.ErrorCode != code || translated.ExceptionProcNo != proc ||
      translated.ExceptionPos != pos)
    __builtin_trap();
  return 0;
}
