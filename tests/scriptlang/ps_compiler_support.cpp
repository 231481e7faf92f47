/*
 * Compiles Pascal test sources and keeps what a test may ask about afterwards. Build applies the
 * setup, compiles, copies the outputs and messages, and loads the image only if compiling
 * succeeded. The setups made here take effect later, when the compiler raises its uses event.
 */
#include "ps_compiler_support.h"

#include <fstream>
#include <sstream>

namespace quarn::test {

std::string ReadSeed(const std::string& name) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/fuzz/scriptlang/seeds/fuzz_pscompile/corpus/" + name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Build(TBuild& out, const std::string& source, const TSetup& setup) {
  TPSPascalCompiler c(GameKeywords, GameKeywordCount);
  // Must precede Compile, which calls the OnUses handler installed here.
  if (setup) setup(c);
  out.ok = c.Compile(source);
  out.image.clear();
  out.debug.clear();
  c.GetOutput(out.image);
  c.GetDebugOutput(out.debug);
  out.messages.clear();
  for (int32_t i = 0; i < c.GetMessageCount(); ++i) out.messages.push_back(c.GetMessage(i)->FullText());
  out.loaded = false;
  if (out.ok) {
    out.loaded = out.exec.LoadData(out.image);
    if (!out.loaded) out.loadError = RuntimeErrorToText(out.exec.ErrorCode, out.exec.ErrorParam);
  }
}

TSetup OnSystem(std::function<void(TPSPascalCompiler*)> declare) {
  return [declare](TPSPascalCompiler& c) {
    // The handler keeps its own copy of declare, as it runs after OnSystem has returned. It
    // accepts each unit, so uses clauses do not fail.
    c.OnUses = [declare](TPSPascalCompiler* comp, const std::string& unit) {
      if (unit == "SYSTEM") declare(comp);
      return true;
    };
  };
}

TSetup ThingHost() {
  return OnSystem([](TPSPascalCompiler* c) {
    TPSCompileTimeClass* obj = c->AddClass(nullptr, "TObject");
    TPSCompileTimeClass* thing = c->AddClass(obj, "TThing");
    thing->AddMethodFromHeader("constructor Create(Size: Integer);");
    thing->AddMethodFromHeader("function Grow(By: Integer): Integer;");
    thing->AddProperty("Size", "Integer", paReadWrite);
    thing->AddProperty("Name", "String", paReadOnly);
    thing->AddProperty("Secret", "Integer", paWriteOnly);
    thing->AddProperty("Items", "Integer Integer", paReadWrite);
    // Allowed because Items has an index; its second Integer is the index type.
    thing->SetDefaultProperty("Items");
  });
}

}  // namespace quarn::test
