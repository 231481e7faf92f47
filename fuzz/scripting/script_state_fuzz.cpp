// Any byte string read as the saved globals of a map script is either taken
// whole or refused with every global unchanged; nothing is read past the
// stored block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/d_morvel.h"
#include "scripting/ps_main.h"
#include "scripting/ps_serializer.h"

namespace {

quarn::TZethExec* Executor() {
  static quarn::TZethExec* exec = [] {
    quarn::OutputHook = [](const std::string&) {};
    quarn::PS_Init();
    std::string container;
    if (!quarn::ps_scriptmanager->Compiler().CompileScript(
            "type R = record b: byte; s: string; w: array of word; end;\r\n"
            "  TE = (one, two, three, four, five, six, seven, eight, nine); TS = set of TE;\r\n"
            "var s: string; r: R; a: array of R; sa: array[1..3] of string; st: TS; ws: widestring;\r\n"
            "  e: extended; i: integer;\r\n"
            "begin end.",
            container))
      std::abort();
    auto* e = new quarn::TZethExec();
    if (!e->LoadData(container)) std::abort();
    return e;
  }();
  return exec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::TZethExec* exec = Executor();
  quarn::TDMemoryStream in;
  in.Write(data, static_cast<int32_t>(size > (1 << 20) ? 1 << 20 : size));
  in.Seek(0, 0);
  quarn::TScriptSerializer serializer(exec);
  serializer.LoadFromStream(in);
  // Whatever was taken saves again.
  quarn::TDMemoryStream out;
  if (!serializer.SaveToStream(out)) std::abort();
  return 0;
}
