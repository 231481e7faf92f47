// Any byte string given to the loader either loads or fails with an error
// code; nothing it does may read or write outside its buffers. A loaded image
// is also reset, which touches every global once more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scriptlang/ps_runtime.h"

namespace {

bool NativeStub(quarn::TPSExec*, quarn::TPSExternalProcRec*, quarn::TPSStack*, quarn::TPSStack*) {
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::TPSExec exec;
  exec.AddNativeEntry("INTTOSTR", NativeStub, nullptr, nullptr);
  exec.AddNativeEntry("A", NativeStub, nullptr, nullptr);
  std::string_view image(reinterpret_cast<const char*>(data), size);
  if (exec.LoadData(image)) {
    exec.ResetGlobals();
    for (int32_t i = 0; i < exec.GetGlobalVariableCount(); ++i) {
      quarn::TPSTypedCell* c = exec.GetGlobalVariable(i);
      quarn::TPSVariant v = quarn::VarEmpty();
      if (quarn::ValueToVariant(c->Data(), c->FType, v)) quarn::VarClear(v);
    }
  } else if (exec.ErrorCode == quarn::erNoError) {
    __builtin_trap();  // a failed load always says why
  }
  return 0;
}
