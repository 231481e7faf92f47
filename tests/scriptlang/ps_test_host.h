#pragma once
// A small test host for the script compiler: compiles a source with the game
// keyword table and hands the compiler to a check while its tables still
// exist (the compile frees them when it ends).
#include <functional>
#include <string>
#include <vector>

#include "scriptlang/ps_compiler.h"

namespace quarn::test {

struct TCompileRun {
  bool ok = false;
  std::vector<std::string> messages;  // FullText of each message, in order
  std::string FirstMessage() const { return messages.empty() ? std::string() : messages[0]; }
};

using TCompilerCheck = std::function<void(TPSPascalCompiler&)>;

// setup runs before the compile (switches, OnUses, ...); inspect runs at the
// end of the compile, success or not, with the tables alive.
TCompileRun CompileScript(const std::string& source, const TCompilerCheck& inspect = {},
                          const TCompilerCheck& setup = {});

// Runs check inside a compile of an empty source (the uses phase is open).
void WithCompiler(const TCompilerCheck& check, const TCompilerCheck& setup = {});

// The last message of a compiler, or empty.
std::string LastMessage(const TPSPascalCompiler& c);

}  // namespace quarn::test
