/*
 * Checks what a host can register with the Pascal compiler while a script's units are being
 * resolved: routines, types, constants, variables, classes, interfaces and whole unit sources.
 * Most tests get a compiler that accepts registrations from WithCompiler, call the registration
 * methods directly and inspect the records they return. Refusals sit in tables of lambdas that go
 * through Raised, which turns an exception into text to compare. The last two tests run whole
 * scripts through CompileScript with their own OnUses handler, because there the order of events
 * and the reported positions matter.
 */
#include <gtest/gtest.h>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

using test::CompileScript;
using test::WithCompiler;

namespace {

// The text of the exception a registration raises, or "" when none.
std::string Raised(const std::function<void()>& call) {
  // Only the compiler's own exception type is turned into text; another type escapes and fails the
  // test.
  try {
    call();
  } catch (const EPSCompilerException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// Headers are parsed into TPSRegProc records, with the name kept twice: in upper case for lookup
// and as written.
TEST(PSCompilerReg, RoutinesFromHeaders) {
  WithCompiler([](TPSPascalCompiler& c) {
    TPSRegProc* twice = c.AddFunctionFromHeader("function Twice(x: Integer; var y: Byte): Integer;");
    EXPECT_EQ(twice->Name, "TWICE");
    EXPECT_EQ(twice->NameHash, NameHash("TWICE"));
    EXPECT_EQ(twice->DeclaredName, "Twice");
    EXPECT_TRUE(twice->Named);
    // The first byte is 1 for a result, then one byte follows per parameter, 1 when passed by
    // reference: result 1, x 0, var y 1. The length is given because the zero byte would otherwise
    // end the string early.
    EXPECT_EQ(twice->ImportDecl, std::string("\1\0\1", 3));
    EXPECT_EQ(twice->Signature.Result, c.FindType("LONGINT"));
    EXPECT_EQ(twice->Signature.Params[1].Mode, modeVar);
    EXPECT_TRUE(c.AddFunctionFromHeader("event OnHit(a: Integer);")->IsEvent);
    EXPECT_TRUE(c.AddFunctionFromHeader("task Run(a: Integer);")->IsTask);
    TPSRegProc* open = c.AddFunctionFromHeader("procedure Sum(const a: array of Integer; b: array of const);");
    // Open array parameters get a type named after their element. Integer resolves to the signed
    // 32-bit LONGINT, hence S32.
    EXPECT_EQ(open->Signature.Params[0].ParamType->Name, "!OPENARRAYOFS32");
    EXPECT_EQ(open->Signature.Params[1].ParamType->Name, "!OPENARRAYOFCONST");
    TPSRegProc* untyped = c.AddFunctionFromHeader("procedure Any(var x: const; y: const);");
    // A parameter whose type is the word const is untyped and has a null ParamType, with or
    // without var. Code that reads ParamType must allow for that.
    EXPECT_EQ(untyped->Signature.Params[0].ParamType, nullptr);
    EXPECT_EQ(untyped->Signature.Params[1].ParamType, nullptr);

    // Duplicates allowed: a second record; the first one is put into use.
    size_t before = c.RegProcs.size();
    TPSRegProc* first = c.AddFunctionFromHeader("procedure Twin;");
    TPSRegProc* second = c.AddFunctionFromHeader("procedure Twin;");
    EXPECT_NE(first, second);
    EXPECT_EQ(c.RegProcs.size(), before + 2);
    int32_t no = c.FindProc("TWIN");
    // FindProc puts the registered routine into Procs and returns its index. The static_cast
    // relies on TWIN being a host routine and not one compiled from source.
    EXPECT_EQ(static_cast<TPSExternalProcedure*>(c.Procs[no].get())->RegProc, first);

    // The header has to be a procedure, since the result comes from the second argument. It then
    // counts as a result in ImportDecl too: 1 for the String, 0 for i.
    TPSRegProc* rtl = c.AddFunctionWithResultType("procedure Pick(i: Integer);", "String");
    EXPECT_EQ(rtl->Signature.Result, c.FindType("STRING"));
    EXPECT_EQ(rtl->ImportDecl, std::string("\1\0", 2));
    // An unknown result type name does not raise here; the routine is registered with a null
    // result.
    EXPECT_EQ(c.AddFunctionWithResultType("procedure Pock;", "Nothing")->Signature.Result, nullptr);

    struct Case {
      std::function<void()> call;
      const char* want;
    };
    // AddFunctionFromHeader quotes the whole header in its error, while AddFunction gives just the
    // routine name, which is empty when the text is no routine at all, as with "var x;".
    // AddFunction also refuses an open array parameter, a form that the header variant accepted
    // above. For a task with a by-reference parameter the two differ again: a general refusal from
    // the first, a specific text from the second.
    const Case cases[] = {
        {[&] { c.AddFunctionWithResultType("function Pick: Byte;", "Byte"); },
         "Setting RTL result requires procedure declaration [function Pick: Byte;]"},
        {[&] { c.AddFunctionFromHeader("task T(var x: Integer);"); },
         "Unable to register function task T(var x: Integer);"},
        {[&] { c.AddFunctionFromHeader("procedure P(x: Nothing);"); },
         "Unable to register function procedure P(x: Nothing);"},
        {[&] { c.AddFunction("function F(var x: Integer): Nothing;"); },
         "Unable to register function F"},
        {[&] { c.AddFunction("function F(x: array of Byte): Byte;"); },
         "Unable to register function F"},
        {[&] { c.AddFunction("var x;"); }, "Unable to register function "},
        {[&] { c.AddFunction("task T(out x: Integer);"); },
         "Task declaration can not have var/out parameters"},
        {[&] { c.AddFunction("procedure P(x: Integer; y Byte);"); },
         "Unable to register function P"},
    };
    for (const Case& k : cases) EXPECT_EQ(Raised(k.call), k.want);
  });
}

TEST(PSCompilerReg, DuplicateChecksFollowTheSwitch) {
  WithCompiler(
      [](TPSPascalCompiler& c) {
        // These two names, together with the built-in Byte and String, are what the rows below
        // collide with.
        c.AddFunctionFromHeader("procedure Twin;");
        c.AddConstantByTypeName("cOne", "Byte");
        struct Case {
          std::function<void()> call;
          const char* want;
        };
        // A repeated routine is reported with its full header, the other kinds with the plain
        // name. The last row expects no exception and so shows that a new name still passes while
        // duplicates are refused.
        const Case cases[] = {
            {[&] { c.AddFunctionFromHeader("procedure Twin;"); },
             "Duplicate identifier 'procedure Twin;'"},
            {[&] { c.AddType("Byte", tcU8); }, "Duplicate identifier 'Byte'"},
            {[&] { c.AddTypeFromText("String", "Byte"); }, "Duplicate identifier 'String'"},
            {[&] { c.AddConstantByTypeName("cOne", "Byte"); }, "Duplicate identifier 'cOne'"},
            {[&] { c.AddType("Fresh", tcU8); }, ""},
        };
        for (const Case& k : cases) EXPECT_EQ(Raised(k.call), k.want);
      },
      [](TPSPascalCompiler& c) { c.AllowDuplicateRegistration = false; });
}

TEST(PSCompilerReg, TypesConstantsAndVariables) {
  WithCompiler([](TPSPascalCompiler& c) {
    // The constant is created with its type first and gets its value afterwards through a setter.
    // Integer is a link, so the value's type is LONGINT.
    TPSConstant* k = c.AddConstantByTypeName("cMax", "Integer");
    k->SetInt(7);
    EXPECT_EQ(c.FindConstant("CMAX"), k);
    EXPECT_EQ(k->Value->FType, c.FindType("LONGINT"));
    // A host constant has no place in a source, which -1 records.
    EXPECT_EQ(k->DeclarePos, -1);
    c.AddConstantByTypeName("cPi", "Extended")->SetExtended(3.25L);
    // 3.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(c.FindConstant("CPI")->Value->Extended, 3.25L);
    c.AddConstantByTypeName("cName", "String")->SetString("abc");
    EXPECT_EQ(c.FindConstant("CNAME")->Value->Str, "abc");

    TPSVar* score = c.AddVariable("Score", "Integer");
    EXPECT_EQ(score->ExportName, "SCORE");
    EXPECT_EQ(score->DeclareUnit, "");
    // Registering a variable puts its type into use at once, without waiting for a script to
    // mention it.
    EXPECT_TRUE(score->VarType->Used);
    EXPECT_TRUE(AddExportedVariable(&c, "Lives", "Byte"));
    // AddExportedVariable returns a bool and no record, so the new variable is taken from the end
    // of Vars.
    EXPECT_TRUE(c.Vars.back()->Used);

    TPSType* alias = c.AddTypeAliasByName("TScore", "Integer");
    // The returned record is the link itself, while FindType follows links to the end: TScore
    // leads to Integer and that to LONGINT.
    EXPECT_EQ(alias->TypeCode, tcTypeLink);
    EXPECT_EQ(c.FindType("TScore"), c.FindType("LONGINT"));
    TPSType* fromText = c.AddTypeFromText("TPair", "record a, b: Byte; end");
    EXPECT_TRUE(fromText->Exported);
    EXPECT_EQ(fromText->SourcePos, -1);

    struct Case {
      std::function<void()> call;
      const char* want;
    };
    // Names are compared without regard to case, so score collides with Score, yet the message
    // repeats the caller's spelling. Result is reserved although nothing registered it. The text
    // for TBad fails because the field lacks its closing semicolon.
    const Case cases[] = {
        {[&] { c.AddVariable("score", "Byte"); }, "Duplicate identifier 'score'"},
        {[&] { c.AddVariable("Result", "Byte"); }, "Duplicate identifier 'Result'"},
        {[&] { c.AddVariable("V", "Nothing"); }, "Invalid type for variable V"},
        {[&] { c.AddConstantByTypeName("X", "Nothing"); }, "Unable to register constant X"},
        {[&] { c.AddTypeFromText("TBad", "record a: Byte end"); }, "Unable to register type TBad"},
        {[&] { c.AddTypeAliasByName("TBad", "Nothing"); }, "Invalid Type"},
        {[&] { c.FindInterface("IFoo"); }, "Unknown interface: IFoo"},
    };
    for (const Case& k2 : cases) EXPECT_EQ(Raised(k2.call), k2.want);
  });
}

TEST(PSCompilerReg, ClassesMethodsAndProperties) {
  WithCompiler([](TPSPascalCompiler& c) {
    // The parent must exist before the child, since AddClass takes it as a pointer. Each class
    // also gets a type of the same name, and the two point at each other through ClassType and Cl.
    TPSCompileTimeClass* base = c.AddClass(nullptr, "TObject");
    TPSCompileTimeClass* thing = c.AddClass(base, "TThing");
    EXPECT_EQ(c.FindClass("tthing"), thing);
    EXPECT_EQ(c.FindType("TTHING"), thing->ClassType);
    EXPECT_TRUE(thing->ClassType->Exported);
    EXPECT_EQ(thing->ClassType->Cl, thing);
    EXPECT_EQ(c.AddClass(nullptr, "TThing"), thing);  // found, parent kept

    EXPECT_TRUE(base->AddMethodFromHeader("procedure Free;"));
    base->AddProperty("Tag", "Integer", paReadWrite);
    EXPECT_TRUE(thing->AddMethodFromHeader("constructor Create(x: Integer);"));
    EXPECT_TRUE(thing->AddMethodFromHeader("function Get: Integer;"));
    // Events, tasks and headers with an unknown type are refused by returning false, without an
    // exception.
    EXPECT_FALSE(thing->AddMethodFromHeader("event Hit;"));
    EXPECT_FALSE(thing->AddMethodFromHeader("task Run;"));
    EXPECT_FALSE(thing->AddMethodFromHeader("procedure Bad(x: Nothing);"));
    // The text lists the property's own type first and the index types after it: a Single, indexed
    // by a String.
    thing->AddProperty("Items", "single string", paReadWrite);
    thing->AddProperty("Count", "Integer", paReadOnly);
    thing->AddProperty("Lost", "Integer Nothing", paReadWrite);
    // Create, Get, Items and Count. The three refused headers and Lost, whose index type is
    // unknown, add nothing, and Lost is dropped without an exception.
    ASSERT_EQ(thing->Items.size(), 4u);

    TPSMorvelClassItemConstructor* ctor = thing->FindConstructor("create");
    ASSERT_NE(ctor, nullptr);
    // A constructor's result is its class. FindMethod finds constructors as well, but
    // FindConstructor does not return ordinary methods.
    EXPECT_EQ(ctor->Signature.Result, thing->ClassType);
    EXPECT_EQ(thing->FindConstructor("Get"), nullptr);
    EXPECT_NE(thing->FindMethod("Create"), nullptr);
    EXPECT_NE(thing->FindMethod("Free"), nullptr);  // inherited
    TPSMorvelClassItemProperty* items = thing->FindProperty("Items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Signature.Result, c.FindType("SINGLE"));
    ASSERT_EQ(items->Signature.ParamCount(), 1);
    // Index parameters have no name in the property text, so they get a generated one.
    EXPECT_EQ(items->Signature.Params[0].OrgName, "param1");
    EXPECT_EQ(items->Signature.Params[0].ParamType, c.FindType("STRING"));
    EXPECT_EQ(items->DeclText, "Items single string");
    EXPECT_EQ(thing->FindProperty("Lost"), nullptr);

    // The empty name asks for the default property, which is null until one has been set.
    EXPECT_EQ(thing->FindProperty(""), nullptr);
    thing->SetDefaultProperty("items");
    EXPECT_EQ(thing->FindProperty(""), items);
    struct Case {
      const char* name;
      const char* want;
    };
    // A default property must have an index: Count has none, and Get is a method.
    const Case cases[] = {
        {"Count", "Not an array property : 'Count'"},
        {"Get", "Not a property : 'Get'"},
        {"Zip", "Unknown Property : 'Zip'"},
        {"Tag", "Unknown Property : 'Tag'"},  // only the class's own members
    };
    for (const Case& k : cases)
      EXPECT_EQ(Raised([&] { thing->SetDefaultProperty(k.name); }), k.want) << k.name;

    // The receiver is the wider class: a TThing passes where a TObject is wanted, but not the
    // reverse.
    EXPECT_TRUE(base->IsCompatibleClass(thing->ClassType));
    EXPECT_FALSE(thing->IsCompatibleClass(base->ClassType));

    // Access routines: nameless external procedures, made once and cached.
    TPSMorvelClassItemMethod* get = thing->FindMethod("Get");
    int32_t getNo = thing->GetMethodProc(get);
    EXPECT_EQ(thing->GetMethodProc(get), getNo);
    TPSRegProc* reg = static_cast<TPSExternalProcedure*>(c.Procs[getNo].get())->RegProc;
    EXPECT_EQ(reg->Name, "");
    EXPECT_EQ(reg->DeclaredName, "a");
    // "class:TTHING|GET|" has 17 characters and two bytes follow, the second of them 1 for the
    // result. That makes the 19 given here, needed because of the embedded zero.
    EXPECT_EQ(reg->ImportDecl, std::string("class:TTHING|GET|\0\1", 19));
    auto importOf = [&](int32_t no) {
      return static_cast<TPSExternalProcedure*>(c.Procs[no].get())->RegProc->ImportDecl;
    };
    // The number at the end is the count of index parameters plus one: 2 for Items with its one
    // index, 1 for Count. An @ after the name marks the write routine.
    EXPECT_EQ(importOf(thing->GetPropertyReadProc(items)), "class:TTHING|ITEMS|" + IntToBytes(2));
    EXPECT_EQ(importOf(thing->GetPropertyWriteProc(items)), "class:TTHING|ITEMS@|" + IntToBytes(2));
    TPSMorvelClassItemProperty* count = thing->FindProperty("Count");
    // A read-only property has no write routine. Test for -1 before using the number as an index
    // into Procs.
    EXPECT_EQ(thing->GetPropertyWriteProc(count), -1);
    EXPECT_EQ(importOf(thing->GetPropertyReadProc(count)), "class:TTHING|COUNT|" + IntToBytes(1));
    // One cast routine serves class and interface targets alike, as its import text names no
    // target.
    int32_t cast = thing->GetCastProc(base->ClassType);
    EXPECT_EQ(importOf(cast), "class:+");
    EXPECT_EQ(thing->GetCastProc(c.FindType("IUNKNOWN")), cast);
    EXPECT_EQ(importOf(thing->GetNilProc()), "class:-");

    // Each request for the constructor of an abstract class warns anew, also the second one for
    // the same constructor. The count taken beforehand is the index of the first new message, as
    // messages are numbered from 0.
    int32_t warnings = c.GetMessageCount();
    thing->IsAbstract = true;
    thing->GetConstructorProc(ctor);
    thing->GetConstructorProc(ctor);
    EXPECT_EQ(c.GetMessageCount(), warnings + 2);
    EXPECT_EQ(c.GetMessage(warnings)->MessageText(), "Abstract Class Construction");
  });
}

TEST(PSCompilerReg, InterfacesAndTheirSlots) {
  WithCompiler([](TPSPascalCompiler& c) {
    // Both interfaces exist before the test registers anything.
    TPSInterface* unknown = c.FindInterface("IUnknown");
    TPSInterface* dispatch = c.FindInterface("IDispatch");
    EXPECT_EQ(dispatch->Parent, unknown);
    EXPECT_TRUE(dispatch->Type->Exported);
    // A GUID is stored with its first three groups in little-endian order. IDispatch starts with
    // 00020400, so its bytes run 00 04 02 00, while the closing 46 stays last.
    EXPECT_EQ(dispatch->Guid[0], 0x00);
    EXPECT_EQ(dispatch->Guid[1], 0x04);
    EXPECT_EQ(dispatch->Guid[2], 0x02);
    EXPECT_EQ(dispatch->Guid[15], 0x46);
    uint8_t guid[16] = {1};
    TPSInterface* mine = c.AddInterface(dispatch, guid, "IMine");
    EXPECT_TRUE(mine->AddMethodFromHeader("function Count: Integer;"));
    // The 3 given here comes back in the import text below.
    EXPECT_TRUE(mine->AddMethodFromHeader("procedure Reset(var x: Byte);", 3));
    EXPECT_FALSE(mine->AddMethodFromHeader("event E;"));
    TPSInterfaceMethod* reset = mine->FindMethod("RESET");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->GetSlotIndex(), 8);  // 3 of IUnknown, 4 of IDispatch, then 2nd own
    int32_t no = reset->GetProc();
    // The text holds the slot number, then the 3 passed at registration, then 0 for no result and
    // 1 for the var parameter.
    std::string want = "intf:." + IntToBytes(8) + std::string("\3\0\1", 3);
    EXPECT_EQ(static_cast<TPSExternalProcedure*>(c.Procs[no].get())->RegProc->ImportDecl, want);
    // Registering an existing interface again replaces its GUID and parent.
    uint8_t other[16] = {2};
    EXPECT_EQ(c.AddInterface(unknown, other, "IMine"), mine);
    EXPECT_EQ(mine->Parent, unknown);
    EXPECT_EQ(mine->Guid[0], 2);
    // The wanted interface comes first. With its parent changed to IUnknown, IMine no longer
    // passes as IDispatch.
    EXPECT_TRUE(IsInterfaceCompatible(unknown, mine->Type));
    EXPECT_FALSE(IsInterfaceCompatible(dispatch, mine->Type));
    // The variant type's late-bound helpers.
    auto* variant = dynamic_cast<TPSVariantType*>(c.FindType("VARIANT"));
    ASSERT_NE(variant, nullptr);
    EXPECT_GE(variant->GetDispatchInvokeProc(), 0);
    EXPECT_EQ(variant->GetDispatchType(), dispatch->Type);
    EXPECT_EQ(variant->GetDynamicParamsType()->Name, "!OPENARRAYOFVARIANT");
  });
}

TEST(PSCompilerReg, UsesPhaseAndUnits) {
  // Outside a compile every registration refuses; FindType gives nil.
  TPSPascalCompiler idle(GameKeywords, GameKeywordCount);
  const std::string outside = "This function can only be called from within the OnUses event";
  EXPECT_EQ(Raised([&] { idle.AddType("T", tcU8); }), outside);
  EXPECT_EQ(Raised([&] { idle.AddFunction("procedure P;"); }), outside);
  EXPECT_EQ(Raised([&] { idle.AddVariable("V", "Byte"); }), outside);
  EXPECT_EQ(Raised([&] { idle.AddConstantByTypeName("C", "Byte"); }), outside);
  EXPECT_EQ(idle.FindType("Byte"), nullptr);
  // The lookups do not raise outside a compile: FindType gives null and FindProc -1.
  EXPECT_EQ(idle.FindProc("IntToStr"), -1);

  std::vector<std::string> calls;
  std::string unitOfType;
  auto setup = [&](TPSPascalCompiler& c) {
    // The handler receives the unit name in upper case, while CurrentUnitName keeps the script's
    // spelling. Both are logged to show the pair.
    c.OnUses = [&](TPSPascalCompiler* comp, const std::string& unit) {
      calls.push_back(unit + "/" + comp->CurrentUnitName);
      if (unit == "PS_GAME") unitOfType = comp->AddType("TActor", tcU32)->UnitName;
      if (unit == "BROKEN") throw EPSCompilerException("host refused");
      return unit != "MISSING";
    };
  };
  // The two entries differ only in case and count as one unit, so the handler runs once for it,
  // under the first spelling.
  test::TCompileRun run =
      CompileScript("uses ps_Game, PS_GAME;\nvar a: TActor;\nbegin end.", {}, setup);
  EXPECT_TRUE(run.ok) << run.FirstMessage();
  // Compare before the next run: the handler keeps appending to the same list.
  EXPECT_EQ(calls, (std::vector<std::string>{"SYSTEM/System", "PS_GAME/ps_Game"}));
  // A type registered during the event belongs to the unit being used, in the script's spelling.
  EXPECT_EQ(unitOfType, "ps_Game");
  run = CompileScript("uses Missing;\nbegin end.", {}, setup);
  // A handler that returns false gives the general message at the unit's name, column 6 after
  // "uses ". One that raises has its own text reported at that place.
  EXPECT_EQ(run.FirstMessage(), "[Error] (1:6): Unit 'Missing' not found or contains errors");
  run = CompileScript("uses Broken;\nbegin end.", {}, setup);
  EXPECT_EQ(run.FirstMessage(), "[Error] (1:6): host refused");

  // A host failure on SYSTEM ends the compile at once.
  run = CompileScript("begin end.", {}, [](TPSPascalCompiler& c) {
    c.OnUses = [](TPSPascalCompiler* comp, const std::string&) -> bool {
      comp->AddVariable("V", "Nothing");
      return true;
    };
  });
  EXPECT_FALSE(run.ok);
  // Unlike the errors above, this one is prefixed with the unit name System.
  EXPECT_EQ(run.FirstMessage(), "[Error] System(1:1): Invalid type for variable V");

  // A unit source handed in during the SYSTEM event is refused; the compile goes on.
  bool nested = true;
  run = CompileScript("var x: Byte; begin end.", {}, [&](TPSPascalCompiler& c) {
    c.OnUses = [&](TPSPascalCompiler* comp, const std::string&) {
      nested = comp->Compile("unit U; end.");
      return true;
    };
  });
  EXPECT_FALSE(nested);
  EXPECT_TRUE(run.ok) << run.FirstMessage();
}

TEST(PSCompilerReg, UnitSourcesCompiledFromTheUsesEvent) {
  auto setup = [](TPSPascalCompiler& c) {
    // The handler compiles a unit's source with the same compiler and passes on the result, so a
    // failed nested compile also counts as a unit that was not found. SYSTEM has to be accepted
    // first, since it is asked for on each compile.
    c.OnUses = [](TPSPascalCompiler* comp, const std::string& unit) {
      if (unit == "SYSTEM") return true;
      if (unit == "HELPERS")
        return comp->Compile(
            "unit Helpers;\ninterface\nconst Limit = 10;\nprocedure Tick;\n"
            "implementation\nprocedure Tick; begin end;\nend.");
      if (unit == "LOOP") return comp->Compile("unit Loop;\nuses Main;\nend.");
      if (unit == "PROG") return comp->Compile("program Prog;\nbegin end.");
      return false;
    };
  };
  test::TCompileRun run = CompileScript(
      "uses Helpers;\nconst Twice = Limit * 2;\nbegin end.",
      [](TPSPascalCompiler& c) {
        ASSERT_NE(c.FindConstant("TWICE"), nullptr);
        // Limit comes from the unit's interface part: 10 * 2 is 20.
        EXPECT_EQ(c.FindConstant("TWICE")->Value->Int, 20u);
        TPSInternalProcedure* tick = nullptr;
        // Procs mixes host routines with compiled ones; the dynamic_cast skips the former.
        for (auto& p : c.Procs)
          if (auto* ip = dynamic_cast<TPSInternalProcedure*>(p.get()); ip && ip->Name == "TICK")
            tick = ip;
        ASSERT_NE(tick, nullptr);
        // The heading in the interface part and the body in the implementation part must end up as
        // one finished procedure.
        EXPECT_FALSE(tick->Forwarded);
        EXPECT_EQ(tick->DeclareUnit, "Helpers");
        EXPECT_TRUE(c.IsUnitVisible("HELPERS"));
        EXPECT_FALSE(c.IsUnitVisible("Other"));
      },
      [&](TPSPascalCompiler& c) {
        setup(c);
        // The script has no program heading, so its name is set here. The Loop case below needs
        // that name to refer back to.
        c.CurrentUnitName = "Main";
      });
  EXPECT_TRUE(run.ok) << run.FirstMessage();
  run = CompileScript("uses Prog;\nbegin end.", {}, setup);
  // Both entries are read by index. The nested error comes first, with its unit's name, followed
  // by the one at the uses clause.
  ASSERT_GE(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0], "[Error] Prog(1:1): program is not allowed at this position");
  EXPECT_EQ(run.messages[1], "[Error] (1:6): Unit 'Prog' not found or contains errors");
  run = CompileScript("uses Loop;\nbegin end.", {}, [&](TPSPascalCompiler& c) {
    setup(c);
    c.CurrentUnitName = "Main";
  });
  // Loop uses Main while Main is still being compiled. The cycle is reported inside Loop, at the
  // name in its second row.
  EXPECT_EQ(run.FirstMessage(), "[Error] Loop(2:6): Cross-Reference error of 'MAIN'");
}

}  // namespace quarn
