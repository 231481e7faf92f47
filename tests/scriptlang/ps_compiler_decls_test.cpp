/*
 * Checks how the script compiler treats declarations of routines, variables and labels, and how it
 * matches arguments to parameters. Two tables compile short sources and compare the success flag
 * and first message with the expected ones. Other tests hand CompileScript a callback that
 * inspects the compiler after the run, or a setup callback that installs a handler before it, and
 * one reads the raw debug output. The temporary-slot test and the parameter-matching test compile
 * no script body: they build procedures, blocks and arguments by hand and look at what the
 * compiler's own classes do with them.
 */
#include <gtest/gtest.h>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

using test::CompileScript;
using test::WithCompiler;

namespace {

// Returns the first procedure with a script body whose Name equals the given text exactly, so
// callers pass it in upper case. The cast skips entries of other kinds, such as external
// procedures. The result is null when nothing matches, and otherwise points into c.Procs, so it
// must not be used after the compiler is gone.
TPSInternalProcedure* ScriptProc(TPSPascalCompiler& c, const std::string& upper) {
  for (auto& p : c.Procs)
    if (auto* ip = dynamic_cast<TPSInternalProcedure*>(p.get()); ip && ip->Name == upper) return ip;
  return nullptr;
}

}  // namespace

// Covers routine headers: duplicate names, parameter modes of tasks, forward declarations,
// directives and missing punctuation. Only the first message of a run is compared, so a row does
// not say whether further ones follow.
TEST(PSCompilerDecls, RoutineDeclarations) {
  struct Case {
    const char* source;
    bool ok;
    const char* message;  // first message, or "" for none
  };
  // Columns count from 1 and names compare without regard to case, while most duplicate messages
  // quote the spelling in the source. In the first row the second parameter A is character 16,
  // hence (1:16). A forward mismatch is reported only after the whole second header has been read:
  // in the row with P(x: Integer) column 48 is its "begin". Parameter names may differ between the
  // two headers, but parameter count and result type may not.
  const Case cases[] = {
      {"procedure P(a, A: Integer); begin end; begin end.", false,
       "[Error] (1:16): Duplicate identifier 'A'"},
      {"procedure P(a: Integer; b, a: Byte); begin end; begin end.", false,
       "[Error] (1:28): Duplicate identifier 'a'"},
      {"procedure P(P: Integer); begin end; begin end.", false,
       "[Error] (1:13): Duplicate identifier 'P'"},
      {"procedure P(result: Integer); begin end; begin end.", false,
       "[Error] (1:13): Duplicate identifier 'result'"},
      {"task T(var x: Integer); begin end; begin end.", false,
       "[Error] (1:8): Task declaration can not have var/out parameters"},
      {"task T(out x: Integer); begin end; begin end.", false,
       "[Error] (1:8): Task declaration can not have var/out parameters"},
      {"task T(const x: Integer; y: Byte); begin end; begin end.", true, ""},
      {"event E(x: Integer); begin end; begin end.", true, ""},
      {"procedure P; forward; procedure P(x: Integer); begin end; begin end.", false,
       "[Error] (1:48): Forward Parameter Mismatch"},
      {"function F: Byte; forward; function F: Word; begin end; begin end.", false,
       "[Error] (1:46): Forward Parameter Mismatch"},
      {"procedure P; forward; procedure P; forward;", false, "[Error] (1:36): 'BEGIN' expected"},
      {"procedure P(x: Integer); forward;\nprocedure P(y: Integer); begin end; begin end.", true,
       ""},
      {"procedure P; forward; begin end.", false, "[Error] (1:1): Unsatisfied Forward P"},
      {"procedure P; external 'x';", false, "[Error] (1:14): Semicolon (';') expected"},
      {"procedure P; export; begin end; begin end.", true, ""},
      {"procedure P; export begin end; begin end.", false,
       "[Error] (1:21): Semicolon (';') expected"},
      {"procedure P; const x = 1; begin end; begin end.", false,
       "[Error] (1:14): 'BEGIN' expected"},
      {"procedure P begin end; begin end.", false, "[Error] (1:13): Semicolon (';') expected"},
      {"procedure 1;", false, "[Error] (1:11): Identifier expected"},
      {"function F(x: Integer) Byte; begin end;", false, "[Error] (1:24): colon (':') expected"},
      {"procedure P(x Integer); begin end;", false, "[Error] (1:15): colon (':') expected"},
      {"procedure P(x: Integer y: Byte); begin end;", false,
       "[Error] (1:24): Semicolon (';') expected"},
      {"procedure P(x: Nothing); begin end;", false, "[Error] (1:16): Unknown type 'Nothing'"},
      {"var X: Byte; procedure X; begin end; begin end.", false,
       "[Error] (1:24): Duplicate identifier 'X'"},
      {"type X = Byte; procedure x; begin end; begin end.", false,
       "[Error] (1:26): Duplicate identifier 'X'"},
      // A registered routine not referred to yet leaves its name free.
      {"function IntToStr(x: Integer): String; begin end; begin end.", true,
       "[Hint] (1:1): Variable 'Result' never used"},
      {"function F: Integer; begin end; begin end.", true,
       "[Hint] (1:1): Variable 'Result' never used"},
      {"procedure P; begin x := 1; end; begin end.", false, "[Error] (1:20): Unknown identifier 'x'"},
  };
  for (const Case& k : cases) {
    test::TCompileRun run = CompileScript(k.source);
    EXPECT_EQ(run.ok, k.ok) << k.source << " " << run.FirstMessage();
    EXPECT_EQ(run.FirstMessage(), k.message) << k.source;
  }
}

// Looks past the messages at what the compiler leaves behind for each routine: its kind, code
// bytes, local slots and declaration text.
TEST(PSCompilerDecls, ProceduresAndTheirCode) {
  const std::string source =
      "function IntToStr(x: Integer): String; begin end;\n"
      "procedure Q; var a: Byte; b, c: String; begin end;\n"
      "event E(const x: Integer; var s: String); begin end;\n"
      "procedure F; forward;\n"
      "procedure F; begin end;\n"
      "begin end.";
  // A failed ASSERT inside this lambda leaves only the lambda, so the checks on run after the call
  // still take place.
  test::TCompileRun run = CompileScript(source, [](TPSPascalCompiler& c) {
    // The lookup ignores case. The script declares its own IntToStr, so the name must now lead to
    // a procedure with a body and no longer to the registered routine.
    int32_t no = c.FindProc("inttostr");
    ASSERT_GE(no, 0);
    EXPECT_NE(dynamic_cast<TPSInternalProcedure*>(c.Procs[no].get()), nullptr);
    // No locals: the body is only the return.
    EXPECT_EQ(ScriptProc(c, "INTTOSTR")->Data, std::string(1, OpReturn));
    // Expected code of Q: each local takes one OpPushType byte and a four-byte type number, 28 for
    // the Byte and 18 for each String, in declaration order. With the closing return that makes 3
    // * 5 + 1 = 16 bytes.
    std::string want;
    for (int32_t type : {28, 18, 18}) {
      want.push_back(static_cast<char>(OpPushType));
      want += IntToBytes(type);
    }
    want.push_back(static_cast<char>(OpReturn));
    TPSInternalProcedure* q = ScriptProc(c, "Q");
    EXPECT_EQ(q->Data, want);
    ASSERT_EQ(q->ProcVars.size(), 3u);
    EXPECT_EQ(q->ProcVars[2]->OrgName, "c");
    // The name c itself stands at column 30, but names declared together share the position of the
    // first one, b. The hints for B and C below show the same column 27.
    EXPECT_EQ(q->ProcVars[2]->DeclareCol, 27);  // the line's first name
    TPSInternalProcedure* e = ScriptProc(c, "E");
    // The type list starts with the result, where 0 means none, and goes on with the parameters.
    // The mode list covers parameters only, so it is one entry shorter. The next two calls each
    // change one entry, first a mode and then the result, and must be refused.
    EXPECT_TRUE(CheckProcedureTemplate(e, {0, tcS32, tcString}, {modeIn, modeVar}));
    EXPECT_FALSE(CheckProcedureTemplate(e, {0, tcS32, tcString}, {modeIn, modeIn}));
    EXPECT_FALSE(CheckProcedureTemplate(e, {tcS32, tcS32, tcString}, {modeIn, modeVar}));
    // The declaration text also puts the result first, with 0 for none. A const parameter is
    // marked @ and a var parameter !, and Integer appears under the name LONGINT.
    EXPECT_EQ(c.MakeDeclText(e->Decl), "0 @LONGINT !STRING");
    EXPECT_EQ(c.MakeDeclText(ScriptProc(c, "INTTOSTR")->Decl), "STRING @LONGINT");
    // The second header of F completes the forward entry instead of adding another one, which the
    // count of procedures below confirms.
    EXPECT_FALSE(ScriptProc(c, "F")->Forwarded);
    EXPECT_EQ(c.Procs.size(), 6u);  // !MAIN, four routines, then the output step's !MASTERPROC
  });
  EXPECT_TRUE(run.ok) << run.FirstMessage();
  // Hints for the never used locals and results, in order.
  const std::vector<std::string> want = {
      "[Hint] (1:1): Variable 'Result' never used", "[Hint] (2:18): Variable 'A' never used",
      "[Hint] (2:27): Variable 'B' never used", "[Hint] (2:27): Variable 'C' never used"};
  // The whole list is compared, so it also shows that the unused parameters x and s of E raise no
  // hint.
  EXPECT_EQ(run.messages, want);
}

// Leaving a block must give back the stack slots of the temporaries it holds, both in the
// procedure's list of variables and in its code.
TEST(PSCompilerDecls, ReleasingATemporaryPopsItsSlot) {
  TPSInternalProcedure proc;
  // Slot 0 is a named local, and slot 1, without a name, stands for the temporary.
  for (const char* name : {"a", ""}) {
    auto v = std::make_unique<TPSProcVar>();
    v->OrgName = name;
    proc.ProcVars.push_back(std::move(v));
  }
  {
    // The inner block takes Proc and ProcNo from its parent when it is constructed, so both must
    // be set on the outer one first. The procedure is declared outside these braces because it has
    // to outlive the blocks that change it.
    TPSBlockInfo outer(nullptr);
    outer.Proc = &proc;
    outer.ProcNo = 3;
    TPSBlockInfo inner(&outer);
    EXPECT_EQ(inner.Proc, &proc);
    EXPECT_EQ(inner.ProcNo, 3);
    auto temp = std::make_unique<TPSValueAllocatedStackVar>();
    temp->Proc = &proc;
    temp->LocalVarNo = 1;
    // The block now owns the temporary. At the closing brace inner is destroyed before outer, and
    // the temporary goes with it.
    inner.WithList.push_back(std::move(temp));
  }
  ASSERT_EQ(proc.ProcVars.size(), 1u);
  EXPECT_EQ(proc.ProcVars[0]->OrgName, "a");
  // Exactly one pop is emitted, for slot 1. The named local stays and costs no code here.
  EXPECT_EQ(proc.Data, std::string(1, OpPop));
}

// Compares raw bytes of the debug output, so a change to the record layout shows up here first.
TEST(PSCompilerDecls, DebugRecordsOfAProcedure) {
  TPSPascalCompiler c(GameKeywords, GameKeywordCount);
  ASSERT_TRUE(c.Compile("function F(a: Integer): Integer; var l: Byte; begin end; begin end."));
  std::string debug;
  ASSERT_TRUE(c.GetDebugOutput(debug));
  // A name record is a kind byte, the four-byte procedure number, each name closed by byte 1, and
  // a final zero byte. Kind 2 lists the parameters, led by Result in a function, and kind 3 the
  // locals. The zero is added as a std::string of length one because a literal would be cut off at
  // it. F is procedure 1, after !MAIN.
  std::string want = std::string("\2") + IntToBytes(1) + "Result\1a\1" + std::string(1, '\0') +
                     "\3" + IntToBytes(1) + "l\1" + std::string(1, '\0');
  EXPECT_EQ(debug.substr(0, want.size()), want);
  // Then the position record of the block's end: unit, procedure, code length, position.
  std::string pos = std::string("\4") + "\1" + IntToBytes(1) + IntToBytes(5) + IntToBytes(52);
  // The unit name is empty here, so its closing byte 1 follows the kind byte directly. The code
  // length 5 is the single push for l, and 52 is the zero-based offset of "end" in the source. The
  // record goes on with row and column, which this comparison leaves out.
  EXPECT_EQ(debug.substr(want.size(), pos.size()), pos);
}

// An external declaration is resolved by a host handler, which either supplies a registration or
// refuses. The strings below record what the handler was given.
TEST(PSCompilerDecls, ExternalRoutinesThroughTheHostHandler) {
  std::string seenName, seenImport;
  auto setup = [&](TPSPascalCompiler& c) {
    c.OnExternalProc = [&](TPSPascalCompiler*, TPSParametersDecl* decl, const std::string& orgName,
                           const std::string& importText) -> std::unique_ptr<TPSRegProc> {
      seenName = orgName;
      seenImport = importText;
      // Returning null refuses the import. The compile then fails with an error that has a
      // position but no text, as the second run expects.
      if (importText == "refuse") return nullptr;
      auto reg = std::make_unique<TPSRegProc>();
      // The hash is computed from the upper-case name, so Name has to be filled in first.
      reg->Name = AsciiUpperCase(orgName);
      reg->NameHash = NameHash(reg->Name);
      reg->Named = false;
      reg->Signature = *decl;
      return reg;
    };
  };
  test::TCompileRun run = CompileScript(
      "task Beep(Hz: Integer); external 'Beep@kernel32.dll stdcall';\nbegin end.",
      [](TPSPascalCompiler& c) {
        int32_t no = c.FindProc("BEEP");
        ASSERT_GE(no, 0);
        auto* ext = dynamic_cast<TPSExternalProcedure*>(c.Procs[no].get());
        ASSERT_NE(ext, nullptr);
        // The handler never sets IsTask, so the flag must come from the compiler, which has seen
        // the keyword "task".
        EXPECT_TRUE(ext->RegProc->IsTask);
        EXPECT_EQ(ext->RegProc->Signature.ParamCount(), 1);
        // The registration is appended to the compiler's own list, which owns it, and the
        // procedure merely points at the same object.
        EXPECT_EQ(c.RegProcs.back().get(), ext->RegProc);
      },
      setup);
  EXPECT_TRUE(run.ok) << run.FirstMessage();
  EXPECT_EQ(seenName, "Beep");
  EXPECT_EQ(seenImport, "Beep@kernel32.dll stdcall");
  run = CompileScript("procedure P; external 'refuse';\nbegin end.", {}, setup);
  EXPECT_FALSE(run.ok);
  // Position (2:1) is the "begin" after the declaration, not the declaration itself.
  EXPECT_EQ(run.FirstMessage(), "[Error] (2:1): ");
  run = CompileScript("procedure P; external x;", {}, setup);
  EXPECT_EQ(run.FirstMessage(), "[Error] (1:23): String Expected");
}

// Covers which names a variable or label may take and the punctuation of both sections.
TEST(PSCompilerDecls, VariableAndLabelSections) {
  struct Case {
    const char* source;
    bool ok;
    const char* message;
  };
  // A variable may hide a type such as Integer, a registered routine, or, inside a procedure, a
  // global. It may not reuse Result, a constant or a parameter of its own procedure. Labels follow
  // similar rules, but a clash with a constant, parameter or procedure is reported in upper case.
  // A label that is never set is noticed only at the end: in "label L; begin end." the period is
  // column 19 and the error is at 20.
  const Case cases[] = {
      {"var Integer: Byte; begin end.", true, "[Hint] (1:5): Variable 'INTEGER' never used"},
      {"var Result: Integer; begin end.", false, "[Error] (1:5): Duplicate identifier 'Result'"},
      {"var a, b, A: Byte; begin end.", false, "[Error] (1:11): Duplicate identifier 'A'"},
      {"var a: Byte; var a: Word; begin end.", false, "[Error] (1:18): Duplicate identifier 'a'"},
      {"const k = 1; var k: Byte; begin end.", false,
       "[Error] (1:18): Duplicate identifier 'k'"},
      {"var IntToStr: Byte; begin end.", true, "[Hint] (1:5): Variable 'INTTOSTR' never used"},
      {"var g: Byte; procedure P; var g: Byte; begin end; begin end.", true,
       "[Hint] (1:31): Variable 'G' never used"},
      {"procedure P(x: Byte); var x: Byte; begin end; begin end.", false,
       "[Error] (1:27): Duplicate identifier 'x'"},
      {"var ; begin end.", false, "[Error] (1:5): Identifier expected"},
      {"var a, : Byte;", false, "[Error] (1:8): Identifier expected"},
      {"var a Byte;", false, "[Error] (1:7): colon (':') expected"},
      {"var a: Byte begin end.", false, "[Error] (1:13): Semicolon (';') expected"},
      {"var a: Nothing;", false, "[Error] (1:8): Unknown type 'Nothing'"},
      {"label L1, L1; begin end.", false, "[Error] (1:11): Duplicate identifier 'L1'"},
      {"label L; begin end.", false, "[Error] (1:20): Label 'L' not set"},
      {"label a b;", false, "[Error] (1:9): comma (',') expected"},
      {"label 5;", false, "[Error] (1:7): Identifier expected"},
      {"const c = 1; label c;", false, "[Error] (1:20): Duplicate identifier 'C'"},
      {"procedure P(x: Byte); label x; begin end; begin end.", false,
       "[Error] (1:29): Duplicate identifier 'X'"},
      {"procedure P; label P; begin end; begin end.", false,
       "[Error] (1:20): Duplicate identifier 'P'"},
  };
  for (const Case& k : cases) {
    test::TCompileRun run = CompileScript(k.source);
    EXPECT_EQ(run.ok, k.ok) << k.source << " " << run.FirstMessage();
    EXPECT_EQ(run.FirstMessage(), k.message) << k.source;
  }
}

// Calls ValidateParameters directly, with one compiler shared by all cases, so argument kinds can
// be combined without writing a script for each.
TEST(PSCompilerDecls, ParameterMatching) {
  WithCompiler([](TPSPascalCompiler& c) {
    // TDynA and TDynB are separate types with the same element type and must be accepted for each
    // other as var arguments. TDynS differs in its element type and must not be.
    TPSType* dynA = c.AddTypeFromText("TDynA", "array of Integer");
    TPSType* dynB = c.AddTypeFromText("TDynB", "array of Integer");
    TPSType* dynS = c.AddTypeFromText("TDynS", "array of String");
    const struct {
      const char* name;
      TPSType* type;
    } globals[] = {{"gInt", c.FindType("INTEGER")}, {"gByte", c.FindType("BYTE")},
                   {"gStr", c.FindType("STRING")},  {"gAnsi", c.FindType("ANSISTRING")},
                   {"gChar", c.FindType("CHAR")},   {"gA", dynA},
                   {"gB", dynB},                    {"gS", dynS},
                   {"gWide", c.FindType("WIDECHAR")}};
    for (const auto& g : globals) c.AddVariableOfType(g.name, g.type);
    // Builds an argument that refers to a global, found by its exact spelling. Row 9 and column 10
    // plus the index tell the arguments apart in messages: gByte has index 1, so its errors read
    // (9:11). An unknown name gives null, which looks the same as the placeholder "_".
    auto global = [&](const std::string& name) -> std::unique_ptr<TPSValue> {
      for (size_t i = 0; i < c.Vars.size(); ++i)
        if (c.Vars[i]->OrgName == name) {
          auto v = std::make_unique<TPSValueGlobalVar>();
          v->GlobalVarNo = static_cast<uint32_t>(i);
          v->Pos = 100 + static_cast<int32_t>(i);
          v->Row = 9;
          v->Col = 10 + static_cast<int32_t>(i);
          return v;
        }
      return nullptr;
    };
    // Constants sit at row 8, column 3, so that their errors cannot be confused with those of
    // globals.
    auto constant = [&](int32_t n) -> std::unique_ptr<TPSValue> {
      auto d = std::make_unique<TPSValueData>();
      d->Data = NewConstValue(c.FindType("LONGINT"));
      SetConstInteger(*d->Data, n);
      d->Row = 8;
      d->Col = 3;
      return d;
    };
    // The parameter is added by hand with no type set, which makes it an untyped var parameter.
    // Cases with an empty header use this routine.
    TPSRegProc* untyped = c.AddFunction("procedure Untyped;");
    TPSParameterDecl& u = untyped->Signature.AddParam();
    u.Name = "X";
    u.Mode = modeVar;
    struct Case {
      const char* header;
      std::vector<const char*> args;  // global names, "#" for a constant, "_" for a placeholder
      const char* want;               // message text, "" when accepted
      const char* expected;           // upper-case name of the first argument's expected type
    };
    // A var or out parameter needs a variable of a matching type, and even String and AnsiString
    // do not match. AnyString settles on a type by argument: Char gives ANSISTRING, WideChar gives
    // UNICODESTRING and String stays STRING. An untyped parameter expects whatever type the
    // argument has. Placeholders without a value are not counted, so "_", "#", "_" satisfies a
    // single parameter.
    const Case cases[] = {
        {"procedure P(x: Integer);", {"#"}, "", "LONGINT"},
        {"procedure P(const x: Integer);", {"#"}, "", "LONGINT"},
        {"procedure P(x: Byte);", {"gStr"}, "", "BYTE"},  // value parameters are checked later
        {"procedure P(var x: Integer);", {"#"}, "[Error] (8:3): Variable Expected", ""},
        {"procedure P(var x: Integer);", {"gInt"}, "", "LONGINT"},
        {"procedure P(out x: Integer);", {"gByte"}, "[Error] (9:11): Type mismatch", ""},
        {"procedure P(var x: String);", {"gAnsi"}, "[Error] (9:13): Type mismatch", ""},
        {"procedure P(var x: TDynB);", {"gA"}, "", "TDYNB"},
        {"procedure P(var x: TDynA);", {"gS"}, "[Error] (9:17): Type mismatch", ""},
        {"procedure P(s: AnyString);", {"gChar"}, "", "ANSISTRING"},
        {"procedure P(s: AnyString);", {"gWide"}, "", "UNICODESTRING"},
        {"procedure P(s: AnyString);", {"gStr"}, "", "STRING"},
        {"procedure P(s: AnyString);", {"gInt"}, "[Error] (9:10): Type mismatch", ""},
        {"", {"gByte"}, "", "BYTE"},  // the untyped var parameter
        {"", {"#"}, "[Error] (8:3): Variable Expected", ""},
        {"procedure P(a, b: Integer);", {"#"}, "Invalid number of parameters", ""},
        {"procedure P(a: Integer);", {"#", "#"}, "Invalid number of parameters", ""},
        {"procedure P(a: Integer);", {"_", "#", "_"}, "", ""},
    };
    for (const Case& k : cases) {
      TPSRegProc* proc = *k.header ? c.AddFunction(k.header) : untyped;
      TPSParameters params;
      for (const char* a : k.args) {
        TPSParameter* p = params.Add();
        if (std::string(a) == "#")
          p->Val = constant(1);
        else if (std::string(a) != "_")
          p->Val = global(a);
      }
      // Messages pile up in the shared compiler, so each case compares against the count before
      // its own call.
      int32_t before = c.GetMessageCount();
      bool ok = c.ValidateParameters(nullptr, &params, proc->Signature);
      std::string got;
      if (!ok) {
        TPSPascalCompilerMessage* m = c.GetMessage(c.GetMessageCount() - 1);
        // Only errors placed at an argument have a position worth comparing. A wrong number of
        // parameters belongs to no argument, so just its text is taken.
        got = m->Row == 8 || m->Row == 9 ? m->FullText() : m->MessageText();
      }
      EXPECT_EQ(ok, *k.want == 0) << k.header << " " << got;
      EXPECT_EQ(got, k.want) << k.header;
      EXPECT_EQ(c.GetMessageCount(), before + (ok ? 0 : 1));
      if (ok && *k.expected) {
        // Validation stores the type each argument must have in ExpectedType. Cases with an empty
        // expected name skip this check, as the first argument may be a placeholder.
        TPSParameter* first = params.Items[0].get();
        ASSERT_NE(first->ExpectedType, nullptr) << k.header;
        EXPECT_EQ(first->ExpectedType->Name, k.expected) << k.header;
      }
    }
  });
}

}  // namespace quarn
