/*
 * Builds a fresh TPSPascalCompiler with the game keyword table for each compile and runs the
 * caller's check from its OnCompileFinished, while Compile is still at work. CompileScript copies
 * the messages out as text, because the compiler is gone when it returns.
 */
#include "ps_test_host.h"

namespace quarn::test {

TCompileRun CompileScript(const std::string& source, const TCompilerCheck& inspect,
                          const TCompilerCheck& setup) {
  TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
  if (setup) setup(compiler);
  if (inspect) compiler.OnCompileFinished = [&](TPSPascalCompiler* c) { inspect(*c); };
  TCompileRun run;
  run.ok = compiler.Compile(source);
  for (int32_t i = 0; i < compiler.GetMessageCount(); ++i)
    run.messages.push_back(compiler.GetMessage(i)->FullText());
  return run;
}

void WithCompiler(const TCompilerCheck& check, const TCompilerCheck& setup) {
  TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
  compiler.AllowNoEnd = true;
  if (setup) setup(compiler);
  // Assigned after setup, so it replaces any OnCompileFinished that setup installed.
  compiler.OnCompileFinished = [&](TPSPascalCompiler* c) { check(*c); };
  compiler.Compile("");
}

std::string LastMessage(const TPSPascalCompiler& c) {
  int32_t n = c.GetMessageCount();
  return n ? c.GetMessage(n - 1)->FullText() : std::string();
}

}  // namespace quarn::test
