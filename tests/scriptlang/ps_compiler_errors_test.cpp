/*
 * Compiles whole sources and checks where and how the compiler stops, what it accepts, and how its
 * options and host callbacks affect the outcome. Tables pair a source with its complete list of
 * messages, so an extra hint or a second error fails a case. Options and callbacks are set on the
 * compiler before the source is read, while the unit test inspects the blocks left afterwards. The
 * last test cuts one long source at every length and requires the result flag and the reported
 * errors to agree.
 */
#include <gtest/gtest.h>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

using test::CompileScript;

// Each source has to yield exactly one message. This also holds for sources with an unused
// variable, so a failed compile gives no "never used" hints.
TEST(PSCompilerErrors, BadSourcesStopAtTheirFirstError) {
  struct Case {
    const char* source;
    const char* message;  // the only error; the compile fails
  };
  // An unclosed string or comment is reported where it opens, not where the text runs out. A
  // source that ends too early is reported one column past its last character: "program P;" has
  // ten characters, hence (1:11).
  const Case cases[] = {
      // Lexical errors end the token stream where they are.
      {"program P;\nvar s: String;\nbegin 'open\nend.", "[Error] (3:7): String error"},
      {"program P;\n{ never closed\nbegin end.", "[Error] (2:1): Comment error"},
      {"program P;\n(* never closed", "[Error] (2:1): Comment error"},
      {"const c = #65A;", "[Error] (1:11): Char error"},
      {"var x: Byte; %", "[Error] (1:14): Syntax error"},
      // Program structure.
      {"", "[Error] (1:1): Unexpected end of file"},
      {"program P;", "[Error] (1:11): Unexpected end of file"},
      {"program P; program Q;", "[Error] (1:12): 'BEGIN' expected"},
      {"program ;", "[Error] (1:9): Identifier expected"},
      {"program P begin end.", "[Error] (1:11): Semicolon (';') expected"},
      {"var x: Byte; uses A;", "[Error] (1:14): 'BEGIN' expected"},
      {"uses ;", "[Error] (1:6): Identifier expected"},
      {"uses A B;", "[Error] (1:8): Semicolon (';') expected"},
      {"begin end", "[Error] (1:10): period ('.') expected"},
      {"end.", "[Error] (1:1): 'BEGIN' expected"},
      {"x", "[Error] (1:1): 'BEGIN' expected"},
      {"unit U; end", "[Error] (1:12): period ('.') expected"},
      {"unit ;", "[Error] (1:6): Identifier expected"},
      {"unit U implementation", "[Error] (1:8): Semicolon (';') expected"},
      {"program P; interface", "[Error] (1:12): 'BEGIN' expected"},
      // Constant sections.
      {"const a = 1; a = 2;", "[Error] (1:14): Duplicate identifier 'a'"},
      {"const Result = 1;", "[Error] (1:7): Duplicate identifier 'Result'"},
      {"procedure P; begin end; const p = 1;", "[Error] (1:31): Duplicate identifier 'p'"},
      {"const a 1;", "[Error] (1:9): is ('=') expected"},
      {"const a = 1", "[Error] (1:12): Semicolon (';') expected"},
      {"const 5 = 1;", "[Error] (1:7): Identifier expected"},
      // Type sections.
      {"type = Byte;", "[Error] (1:6): Identifier expected"},
      {"type T Byte;", "[Error] (1:8): is ('=') expected"},
      {"type T = Byte", "[Error] (1:14): Semicolon (';') expected"},
      {"type Byte = Word;", "[Error] (1:6): Duplicate identifier 'Byte'"},
      {"var v: Byte; type v = Word;", "[Error] (1:19): Duplicate identifier 'v'"},
      {"type T = Byte; [Weight(1)] procedure P; begin end;",
       "[Error] (1:17): Unknown identifier 'Weight'"},
      {"[1] procedure P; begin end;", "[Error] (1:2): Identifier expected"},
  };
  for (const Case& k : cases) {
    test::TCompileRun run = CompileScript(k.source);
    EXPECT_FALSE(run.ok) << k.source;
    // Must hold before messages[0] is read. It leaves the test, so later rows are not tried after
    // a wrong count.
    ASSERT_EQ(run.messages.size(), 1u) << k.source << " " << run.FirstMessage();
    EXPECT_EQ(run.messages[0], k.message) << k.source;
  }
}

// Lists complete messages for sources at the edge of what is accepted. A row whose first expected
// message is an error is expected to fail.
TEST(PSCompilerErrors, SourcesThatCompile) {
  struct Case {
    const char* source;
    // The two options relax the end of the program. An empty source passes with allowNoEnd and a
    // lone "end." with allowNoBegin, while the table above shows both failing without them.
    bool allowNoEnd;
    bool allowNoBegin;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"", true, false, {}},
      {"program P; begin end.", false, false, {}},
      {"Program P; Begin End.", false, false, {}},
      {"end.", false, true, {}},
      {"const Byte = 1; begin end.", false, false, {}},  // a constant may take a type's name
      {"var unused: Byte; begin end.", false, false,
       {"[Hint] (1:5): Variable 'UNUSED' never used"}},
      {"type T = Byte; const c: = 1;", false, false, {"[Error] (1:23): is ('=') expected"}},
      {"unit U; interface procedure P; implementation procedure P; begin end; end.", false,
       false, {}},
      {"unit U; begin end.", false, false, {}},
      {"unit U; initialization finalization end.", false, false, {}},
      {"begin end. anything after the period is not read", false, false, {}},
  };
  for (const Case& k : cases) {
    // The options go through the setup callback because they have to be in place before the
    // compile starts. The empty braces mean that there is no check afterwards.
    test::TCompileRun run = CompileScript(k.source, {}, [&](TPSPascalCompiler& c) {
      c.AllowNoEnd = k.allowNoEnd;
      c.AllowNoBegin = k.allowNoBegin;
    });
    // Searching backwards from position 0 can match only at the start, so this tests whether the
    // first message begins with "[Error]". Hints leave the expected result at success.
    bool wantOk = k.messages.empty() || k.messages[0].rfind("[Error]", 0) != 0;
    EXPECT_EQ(run.ok, wantOk) << k.source << " " << run.FirstMessage();
    EXPECT_EQ(run.messages, k.messages) << k.source;
  }
}

// A unit's initialization and finalization sections each become a block with a procedure of its
// own, even when they are empty.
TEST(PSCompilerErrors, UnitStructureAndBlocks) {
  test::TCompileRun run = CompileScript(
      "unit Tools; interface procedure P; implementation procedure P; begin end;\n"
      "initialization\nfinalization\nend.",
      [](TPSPascalCompiler& c) {
        EXPECT_EQ(c.ModuleName, "Tools");
        // The sizes are asserted first because the lines below index into both lists.
        ASSERT_EQ(c.InitializationBlocks.size(), 1u);
        ASSERT_EQ(c.FinalizationBlocks.size(), 1u);
        EXPECT_EQ(c.InitializationBlocks[0]->Proc->Name, "!MAIN_");
        // An empty section still gets a body, which consists of the return alone.
        EXPECT_EQ(c.InitializationBlocks[0]->Proc->Data, std::string(1, OpReturn));
        EXPECT_EQ(c.FinalizationBlocks[0]->Proc->Name, "!FINISH_");
        // Name holds the upper-case form used for comparison, and OriginalName keeps the mixed
        // case.
        EXPECT_EQ(c.FinalizationBlocks[0]->Proc->OriginalName, "!Finish_");
      });
  EXPECT_TRUE(run.ok) << run.FirstMessage();
}

// Both callbacks can make an otherwise correct source fail by returning false.
TEST(PSCompilerErrors, ExportFilterAndOutputHooks) {
  std::vector<std::string> seen;
  test::TCompileRun run = CompileScript(
      "function F(a: Byte; var s: String): Integer; begin end; begin end.", {},
      [&](TPSPascalCompiler& c) {
        // The filter is asked about the main procedure first and then about F. Its text puts the
        // result first, 0 for none, then the parameters, with @ for a value and ! for var.
        // Accepting !MAIN and refusing F shows that one refusal is enough to fail the compile.
        c.OnExportFilter = [&](TPSPascalCompiler*, TPSInternalProcedure* p, const std::string& d) {
          seen.push_back(p->Name + "=" + d);
          return p->Name != "F";
        };
      });
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(seen, (std::vector<std::string>{"!MAIN=0", "F=LONGINT @BYTE !STRING"}));
  run = CompileScript("begin end.", {}, [](TPSPascalCompiler& c) {
    c.OnOutputReady = [](TPSPascalCompiler*) { return false; };
  });
  EXPECT_FALSE(run.ok);
  // Unlike a faulty source, a refusal by this callback leaves no message, so the false result is
  // the only sign of it.
  EXPECT_TRUE(run.messages.empty());
}

// Every prefix of a source compiles to success or to an error, never further.
TEST(PSCompilerErrors, EveryPrefixOfASourceEndsCleanly) {
  // The text packs many constructs together so that the cuts fall inside tokens, strings,
  // comments, type bodies, headers and blocks. A new language construct belongs in here as well.
  const std::string source =
      "program Whole; uses Game;\n"
      "type TColor = (red, green, blue);\n"
      "  TRec = record a, b: Integer; s: String; end;\n"
      "  TArr = array [0..3] of TColor;\n"
      "  TSet = set of TColor;\n"
      "  TProc = function(const x: Integer; var y: String): Boolean;\n"
      "  IThing = interface(IUnknown) ['{01234567-89AB-CDEF-0123-456789ABCDEF}']\n"
      "    function F(x: Integer): Integer; end;\n"
      "const Max = (1 + 2) * 3 shl 1; Name = 'It''s'#13#10; Half = Max / 2;\n"
      "var g1, g2: TRec; g3: array of Integer;\n"
      "label Done;\n"
      "procedure Fwd(x: Byte); forward;\n"
      "event OnTick(a: Integer); var l: Byte; begin end;\n"
      "task Work(const n: Integer); begin end;\n"
      "procedure Fwd(x: Byte); begin end;\n"
      "{ a comment } (* another *) // and a line\n"
      "begin end.";
  // The upper bound is inclusive: n = 0 is the empty source and n = size() the whole one.
  for (size_t n = 0; n <= source.size(); ++n) {
    // A fresh compiler for each prefix keeps messages and declarations of one length from reaching
    // the next.
    TPSPascalCompiler c(GameKeywords, GameKeywordCount);
    // Accepts any unit name, so "uses Game" and its cut-off forms do not fail merely because no
    // such unit exists.
    c.OnUses = [](TPSPascalCompiler*, const std::string&) { return true; };
    bool ok = c.Compile(source.substr(0, n));
    int32_t errors = 0;
    // Only errors are counted, since hints may accompany a successful compile.
    for (int32_t i = 0; i < c.GetMessageCount(); ++i)
      if (dynamic_cast<TPSPascalCompilerError*>(c.GetMessage(i))) ++errors;
    // A failed compile names its error; a good one none.
    if (ok) {
      EXPECT_EQ(errors, 0) << n;
    } else {
      EXPECT_GE(errors, 1) << n;
    }
  }
}

}  // namespace quarn
