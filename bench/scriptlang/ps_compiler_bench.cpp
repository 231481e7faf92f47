// Tokenizing, declaring and compiling large generated script sources.
#include <benchmark/benchmark.h>

#include <string>

#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// About `lines` lines of type, constant, variable and routine declarations
// with comments, then an empty main block.
std::string GenerateSource(int lines) {
  std::string s = "program Generated;\n";
  // n counts the lines written and also supplies the number in the names. It moves in steps of 15,
  // so no two rounds declare the same name.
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
    // For i = 15 this is (15 + 3) * 7 shl 2. In Pascal, shl ranks with multiplication and goes
    // left to right, so the value is 126 shl 2 = 504.
    s += "  C" + std::to_string(i) + " = (" + std::to_string(i) + " + 3) * 7 shl 2; // folded\n";
    // Doubled quotes stand for one quote inside a Pascal string. For i = 15 the constant is text
    // '15' followed by a carriage return and a line feed, which makes the lexer join quoted text
    // and character codes.
    s += "  S" + std::to_string(i) + " = 'text ''" + std::to_string(i) + "'''#13#10;\n";
    s += "var\n";
    s += "  g" + std::to_string(i) + ", h" + std::to_string(i) + ": TRec" + std::to_string(i) + ";\n";
    s += "{ routine " + std::to_string(i) + " }\n";
    s += "function F" + std::to_string(i) + "(a, b: Integer; var s: String): Integer;\n";
    s += "var l: Byte;\nbegin\nend;\n";
    // Must equal the number of line breaks one round adds, or the source misses the requested
    // size. Asked for 20000 lines, the loop makes 1334 rounds, and with the first line and the
    // last two the source has 20013.
    n += 15;
  }
  s += "begin\nend.\n";
  return s;
}

void BM_DeclareGeneratedSource(benchmark::State& state) {
  const std::string source = GenerateSource(static_cast<int>(state.range(0)));
  int64_t lines = 0;
  // Counted from the text itself, since the generator stops only after a whole round and
  // overshoots the request.
  for (char c : source) lines += c == '\n';
  for (auto _ : state) {
    // A new compiler every round, so that no declaration from the last round clashes with the same
    // name in this one. Its construction is timed too.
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
  // One lexer serves all rounds; SetText puts it back at the start of the source.
  TPSPascalParser lexer(GameKeywords, GameKeywordCount);
  for (auto _ : state) {
    lexer.SetText(source);
    int64_t tokens = 0;
    // Token gives the current token and Next moves on, so the loop looks at the first token before
    // any call of Next. The end marker is not counted.
    while (lexer.Token() != tokEndOfText) {
      lexer.Next();
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_TokenizeGeneratedSource)->Arg(20000)->Unit(benchmark::kMillisecond);

// About `lines` lines of procedures with locals, loops, CASE, WITH, TRY,
// calls, and string and arithmetic expressions, then a main block.
std::string GenerateProgram(int lines) {
  std::string s =
      "program Generated;\n"
      "type TRec = record a, b: Integer; s: String; end;\n"
      "var total: Integer; text: String;\n"
      "function F0(x, y: Integer; const t: String): Integer;\n"
      "begin\n"
      "  Result := x + y + Length(t);\n"
      "end;\n";
  // The header above is seven lines long. F0 is written there because each generated function
  // calls the one before it, and F1 needs a callee.
  int n = 7;
  int i = 1;
  while (n < lines) {
    const std::string f = "F" + std::to_string(i);
    const std::string prev = "F" + std::to_string(i - 1);
    // A round adds 26 lines, the amount n grows by below, so a change to this text must change
    // that number too. The body mixes most statement kinds, and the call at its end ties every
    // function to its predecessor. The program is only compiled here, never run, so its results do
    // not matter.
    s += "function " + f + "(x, y: Integer; const t: String): Integer;\n"
         "var k, m: Integer; r: TRec; s: String;\n"
         "begin\n"
         "  Result := 0;\n"
         "  for k := 1 to x do\n"
         "  begin\n"
         "    m := (k * 3 + y) mod 7;\n"
         "    case m of\n"
         "      0: Result := Result + k;\n"
         "      1, 2: Result := Result - m * 2;\n"
         "      3..5: s := s + t + IntToStr(k);\n"
         "    else\n"
         "      Result := Result xor k;\n"
         "    end;\n"
         "  end;\n"
         "  with r do begin a := x; b := y; s := t + 'x'; end;\n"
         "  while m > 0 do begin m := m - 1; if m = 3 then break; end;\n"
         "  try\n"
         "    Result := Result + r.a div (y + 1);\n"
         "  except\n"
         "    Result := -1;\n"
         "  end;\n"
         "  repeat m := m + 1 until m >= 3;\n"
         "  if Length(s) > 10 then s := Copy(s, 1, 10) else s := s + '!';\n"
         "  Result := Result + " + prev + "(m, k, s);\n"
         "end;\n";
    // From 7 lines, a request for 20000 takes 769 rounds and reaches 20001; the main block brings
    // the source to 20005.
    n += 26;
    ++i;
  }
  // i has already moved past the last function, so i - 1 names it: after 769 rounds the main block
  // calls F769.
  s += "begin\n  total := F" + std::to_string(i - 1) + "(3, 4, 'go');\n  text := IntToStr(total);\nend.\n";
  return s;
}

void BM_CompileGeneratedProgram(benchmark::State& state) {
  const std::string source = GenerateProgram(static_cast<int>(state.range(0)));
  int64_t lines = 0;
  for (char c : source) lines += c == '\n';
  for (auto _ : state) {
    TPSPascalCompiler compiler(GameKeywords, GameKeywordCount);
    bool ok = compiler.Compile(source);
    std::string image;
    // The output is asked for only after a successful compile, and a failure of either step skips
    // the benchmark.
    ok = ok && compiler.GetOutput(image);
    if (!ok) state.SkipWithError("the generated program did not compile");
    benchmark::DoNotOptimize(image);
  }
  state.counters["lines"] = static_cast<double>(lines);
  // The total over all iterations divided by the elapsed time, which gives lines compiled per
  // second.
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_CompileGeneratedProgram)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quarn

