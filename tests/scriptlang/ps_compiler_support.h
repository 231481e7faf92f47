#pragma once
// Compiling test sources into images, loading them with stand-in imports and
// listing their procedures.
#include <functional>
#include <string>
#include <vector>

#include "ps_compiler_listing.h"
#include "scriptlang/ps_compiler.h"

namespace quarn::test {

struct TBuild {
  bool ok = false;
  std::string image;
  std::string debug;
  std::vector<std::string> messages;  // FullText, in order
  bool loaded = false;                // the machine took the image
  std::string loadError;
  TStandInExec exec;
  std::string FirstMessage() const { return messages.empty() ? std::string() : messages[0]; }
  // The listing of a procedure of the loaded image.
  std::string List(std::string_view name) const { return ListProcedure(exec, name); }
};

using TSetup = std::function<void(TPSPascalCompiler&)>;

// Compiles with the game keyword table; a compiled image is loaded at once.
void Build(TBuild& out, const std::string& source, const TSetup& setup = {});

// A setup that declares the host's things while SYSTEM is used.
TSetup OnSystem(std::function<void(TPSPascalCompiler*)> declare);

// A setup with one host class TThing (parent TObject) of the tests.
TSetup ThingHost();

}  // namespace quarn::test
