// A script source as the script manager compiles it: lexed with the game's
// keyword table and compiled; a source that compiles gives an image that the
// machine must load (the compiler only writes what the loader takes) and
// whose globals turn into Variants.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_defs.h"
#include "scriptlang/ps_runtime.h"

namespace {

bool NativeStub(quarn::TPSExec*, quarn::TPSExternalProcRec*, quarn::TPSStack*, quarn::TPSStack*) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::string image;
  {
    quarn::TPSPascalCompiler compiler(quarn::GameKeywords, quarn::GameKeywordCount);
    if (!compiler.Compile(source) || !compiler.GetOutput(image)) return 0;
  }
  quarn::TPSExec exec;
  exec.AddNativeEntry("INTTOSTR", NativeStub, nullptr, nullptr);
  if (!exec.LoadData(image)) {
    // A compiled image that does not load is a fault of the compiler unless
    // it calls a routine this machine lacks, or declares more memory than so
    // small an image may make the machine allocate.
    if (exec.ErrorCode != quarn::erCannotImport && exec.ErrorCode != quarn::erInvalidType) __builtin_trap();
    return 0;
  }
  exec.ResetGlobals();
  for (int32_t i = 0; i < exec.GetGlobalVariableCount(); ++i) {
    quarn::TPSTypedCell* c = exec.GetGlobalVariable(i);
    quarn::TPSVariant v = quarn::VarEmpty();
    if (quarn::ValueToVariant(c->Data(), c->FType, v)) quarn::VarClear(v);
  }
  return 0;
}
