// Any text given to the compiler either compiles into an image the machine
// loads, or fails with exactly one error; the compiler itself never reads or
// writes outside its buffers and never exhausts the machine stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace {

bool NativeStub(quarn::TPSExec*, quarn::TPSExternalProcRec*, quarn::TPSStack*, quarn::TPSStack*) {
  return true;
}

class TStandIns : public quarn::TPSExec {
 public:
  bool ResolveImport(std::string_view, quarn::TPSExternalProcRec* proc) override {
    proc->ProcPtr = NativeStub;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
  compiler.OnUses = [](TPSPascalCompiler* c, const std::string& unit) {
    if (unit != "SYSTEM") return unit == "SYSUTILS";
    c->AddFunction("procedure WriteLn(s: String);");
    TPSCompileTimeClass* obj = c->AddClass(nullptr, "TObject");
    TPSCompileTimeClass* thing = c->AddClass(obj, "TThing");
    thing->AddMethodFromHeader("constructor Create(Size: Integer);");
    thing->AddMethodFromHeader("function Grow(By: Integer): Integer;");
    thing->AddProperty("Size", "Integer", paReadWrite);
    thing->AddProperty("Name", "String", paReadOnly);
    thing->AddProperty("Items", "Integer Integer", paReadWrite);
    thing->SetDefaultProperty("Items");
    c->AddFunctionFromHeader("procedure Fill(var x: array of Integer);");
    return true;
  };
  const std::string source(reinterpret_cast<const char*>(data), size);
  const bool ok = compiler.Compile(source);
  int errors = 0;
  for (int32_t i = 0; i < compiler.GetMessageCount(); ++i)
    errors += compiler.GetMessage(i)->KindText() == "Error";
  if (!ok) {
    if (errors != 1) __builtin_trap();  // the first error ends the compile, alone
    return 0;
  }
  if (errors != 0) __builtin_trap();
  std::string image;
  if (!compiler.GetOutput(image)) __builtin_trap();
  TStandIns exec;
  if (!exec.LoadData(image)) __builtin_trap();  // every compiled image loads
  return 0;
}
