// Tokenizing and declaring a large generated script source.
#include <benchmark/benchmark.h>

#include <string>

#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// About `lines` lines of type, constant, variable and routine declarations
// with comments, then an empty main block.
std::string GenerateSource(int lines) {
  std::string s = "program Generated;\n";
  int n = 0;
  while (n < lines) {
    int i = n;
    s += "type\n";
    s += "  TRec" + std::to_string(i) + " = record a, b: Integer; s: String; end;\n";
    s += "  TEnum" + std::to_string(i) + " = (e" + std::to_string(i) + "a, e" + std::to_string(i) +
         "b, e" + std::to_string(i) + "c);\n";
    s += "  TArr" + std::to_string(i) + " = array [0..15] of Byte;\n";
    s += "  TProc" + std::to_string(i) + " = function(const x: Integer; var y: String): Boolean;\n";
    s += "const\n";
    s += "  C" + std::to_string(i) + " = (" + std::to_string(i) + " + 3) * 7 shl 2; // folded\n";
    s += "  S" + std::to_string(i) + " = 'text ''" + std::to_string(i) + "'''#13#10;\n";
    s += "var\n";
    s += "  g" + std::to_string(i) + ", h" + std::to_string(i) + ": TRec" + std::to_string(i) + ";\n";
    s += "{ routine " + std::to_string(i) + " }\n";
    s += "function F" + std::to_string(i) + "(a, b: Integer; var s: String): Integer;\n";
    s += "var l: Byte;\nbegin\nend;\n";
    n += 15;
  }
  s += "begin\nend.\n";
  return s;
}

void BM_DeclareGeneratedSource(benchmark::State& state) {
  const std::string source = GenerateSource(static_cast<int>(state.range(0)));
  int64_t lines = 0;
  for (char c : source) lines += c == '\n';
  for (auto _ : state) {
    TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
    bool ok = compiler.Compile(source);
    if (!ok) state.SkipWithError("the generated source did not compile");
    benchmark::DoNotOptimize(ok);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_DeclareGeneratedSource)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TokenizeGeneratedSource(benchmark::State& state) {
  const std::string source = GenerateSource(static_cast<int>(state.range(0)));
  TPSPascalParser lexer(GameKeywords, GameKeywordCount);
  for (auto _ : state) {
    lexer.SetText(source);
    int64_t tokens = 0;
    while (lexer.Token() != tokEndOfText) {
      lexer.Next();
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_TokenizeGeneratedSource)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quarn

