/*
 * Checks how the Pascal compiler builds, numbers and compares types. Some tests inspect a live
 * compiler through WithCompiler and add types from text; others compile a script with
 * CompileScript and look at the result in its callback or at its first message. Numbering runs
 * through several tests: a type gets a number when it is put into use, its parts come before it,
 * and links get none. The final test builds value nodes by hand and asks the compiler for their
 * static types.
 */
#include <gtest/gtest.h>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

using test::CompileScript;
using test::WithCompiler;

namespace {

// Returns the first type with this name, or null if there is none or it is of another class than
// T. The name must be given in upper case, as it is compared without conversion. Unlike FindType
// it does not follow links, so a link can be examined itself.
template <typename T>
T* TypeNamed(TPSPascalCompiler& c, const std::string& upper) {
  for (auto& t : c.Types)
    if (t->Name == upper) return dynamic_cast<T*>(t.get());
  return nullptr;
}

}  // namespace

TEST(PSCompilerTypes, BuiltInTypesOpenEveryImageInOneOrder) {
  // The position in this list is the type number expected in each image, so the order is part of
  // what is tested. A new built-in type in the middle would shift the numbers after it.
  const char* const want[] = {
      "___Pointer", "!NotificationVariant", "Variant",  "PChar",         "Currency",
      "Extended",   "Double",               "Single",   "Int64",         "TbtString",
      "LongWord",   "LongInt",              "SmallInt", "Word",          "ShortInt",
      "AnyString",  "NativeString",         "resourcestring", "String",  "AnsiString",
      "UnicodeString", "WideString",        "WideChar", "Char",          "ByteBool",
      "WordBool",   "LongBool",             "Boolean",  "Byte"};
  // Runs parallel to the names above: entry i of both belongs to type number i. Several string
  // names share tcString, and the four Boolean types are enumerations.
  const uint8_t codes[] = {tcPointer, tcNotificationVariant, tcVariant, tcPChar, tcCurrency,
                           tcExtended, tcDouble, tcSingle, tcInt64, tcString,
                           tcU32, tcS32, tcS16, tcU16, tcS8,
                           tcString, tcString, tcString, tcString, tcString,
                           tcUnicodeString, tcWideString, tcWideChar, tcChar, tcEnum,
                           tcEnum, tcEnum, tcEnum, tcU8};
  WithCompiler([&](TPSPascalCompiler& c) {
    std::vector<TPSType*> byNumber(29, nullptr);
    // Types is searched by number and not indexed, because it also holds links and types not in
    // use.
    for (auto& t : c.Types) {
      if (t->TypeNumber >= 0 && t->TypeNumber < 29) byNumber[t->TypeNumber] = t.get();
      // Links never take a number of their own.
      if (t->TypeCode == tcTypeLink) {
        EXPECT_EQ(t->TypeNumber, -1) << t->Name;
      }
    }
    // The counter is the next free number: 0 to 28 are taken.
    EXPECT_EQ(c.TypeCounter, 29);
    for (int i = 0; i < 29; ++i) {
      // Stops before a null entry is read when a number was not given out.
      ASSERT_NE(byNumber[i], nullptr) << i;
      EXPECT_EQ(byNumber[i]->DeclaredName, want[i]) << i;
      EXPECT_EQ(byNumber[i]->TypeCode, codes[i]) << i;
      EXPECT_EQ(byNumber[i]->UnitName, "System") << i;
      EXPECT_EQ(byNumber[i]->SourcePos, -1) << i;
    }
    EXPECT_TRUE(c.BooleanType->Exported);
    EXPECT_EQ(static_cast<TPSEnumType*>(c.BooleanType)->HighValue, 1u);
    // LongBool reaches 2147483647, the highest signed 32-bit value, while Boolean ends at 1.
    EXPECT_EQ(static_cast<TPSEnumType*>(c.FindType("LONGBOOL"))->HighValue, 2147483647u);
    EXPECT_EQ(c.FindType("Integer"), c.FindType("LongInt"));
    EXPECT_EQ(c.FindType("CARDINAL"), c.FindType("LongWord"));
    EXPECT_EQ(c.FindConstant("TRUE")->Value->FType, c.BooleanType);
    EXPECT_EQ(c.FindConstant("TRUE")->Value->Int, 1u);
    // Declared but not yet in use.
    auto* va = dynamic_cast<TPSArrayType*>(c.FindType("TVariantArray"));
    ASSERT_NE(va, nullptr);
    EXPECT_FALSE(va->Used);
    EXPECT_EQ(va->ElementType, c.FindType("VARIANT"));
    // The three routines scripts cannot name.
    for (const char* n : {"!ASSIGNED", "!NOTIFICATIONVARIANTSET", "!NOTIFICATIONVARIANTGET"})
      EXPECT_GE(c.FindProc(n), 0) << n;
  });
}

TEST(PSCompilerTypes, DeclarationsOfEveryForm) {
  // Rows and columns checked below refer to this layout: T stands in row 3 and E in row 4. Put new
  // declarations after them, or adjust the positions.
  const std::string source =
      "program Forms;\n"
      "type\n"
      "  T = Integer;\n"
      "  E = (a, b, c);\n"
      "  E10 = (e0, e1, e2, e3, e4, e5, e6, e7, e8, e9);\n"
      "  A = array of Integer;\n"
      "  S0 = array [1..0] of Byte;\n"
      "  S6 = array [-2..3] of Char;\n"
      "  R = record x, y: Integer; s: String; end;\n"
      "  SB = set of Byte;\n"
      "  SC = set of Char;\n"
      "  SE = set of E10;\n"
      "  P = function(const x: Integer; var y: String; out z: Byte): Boolean;\n"
      "  Q = task(x: Integer);\n"
      "  I = interface(IUnknown) ['{01234567-89AB-CDEF-0123-456789ABCDEF}']\n"
      "    function F(x: Integer): Integer;\n"
      "    procedure G;\n"
      "  end;\n"
      "var v: array of Integer;\n"
      "begin end.";
  test::TCompileRun run = CompileScript(source, [](TPSPascalCompiler& c) {
    TPSType* longint = c.FindType("LONGINT");
    auto* t = TypeNamed<TPSTypeLink>(c, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LinkTarget, longint);
    EXPECT_EQ(t->DeclaredName, "T");
    EXPECT_EQ(t->SourceRow, 3);
    // In "  T = Integer;" the type name fills columns 7 to 13, so the semicolon is at 14.
    EXPECT_EQ(t->SourceCol, 14);  // the token after the type name
    // Declaring the alias T leaves the target's own name as it was.
    EXPECT_EQ(longint->Name, "LONGINT");

    auto* e = TypeNamed<TPSEnumType>(c, "E");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->HighValue, 2u);
    // Each member of an enumeration becomes a constant of that type, valued by its place from 0: c
    // is 2. Its position is that of the member, column 14 in "  E = (a, b, c);".
    TPSConstant* cc = c.FindConstant("C");
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->Value->FType, e);
    EXPECT_EQ(cc->Value->Int, 2u);
    EXPECT_EQ(cc->DeclareRow, 4);
    EXPECT_EQ(cc->DeclareCol, 14);

    auto* a = TypeNamed<TPSArrayType>(c, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->TypeCode, tcArray);
    EXPECT_EQ(a->ElementType, longint);
    // An anonymous "array of Integer" reuses A once Integer is in use.
    ASSERT_EQ(c.Vars.size(), 1u);
    EXPECT_EQ(c.Vars[0]->VarType, a);

    auto* s0 = TypeNamed<TPSStaticArrayType>(c, "S0");
    ASSERT_NE(s0, nullptr);
    // The count is high minus low plus 1: 0 - 1 + 1 gives 0 for S0, and 3 - (-2) + 1 gives 6 for
    // S6. An empty range is accepted, and the low bound is kept as StartIndex.
    EXPECT_EQ(s0->StartIndex, 1);
    EXPECT_EQ(s0->ElementCount, 0);
    auto* s6 = TypeNamed<TPSStaticArrayType>(c, "S6");
    ASSERT_NE(s6, nullptr);
    EXPECT_EQ(s6->StartIndex, -2);
    EXPECT_EQ(s6->ElementCount, 6);
    EXPECT_EQ(s6->ElementType, c.FindType("CHAR"));

    auto* r = TypeNamed<TPSRecordType>(c, "R");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Fields.size(), 3u);
    // A field keeps its upper-case name for lookup and the written one beside it. A list such as
    // "x, y: Integer" makes one field per name.
    EXPECT_EQ(r->Fields[0].FieldName, "X");
    EXPECT_EQ(r->Fields[1].FieldOrgName, "y");
    EXPECT_EQ(r->Fields[1].FieldType, longint);
    EXPECT_EQ(r->Fields[2].FieldType, c.FindType("STRING"));
    EXPECT_EQ(r->Fields[2].FieldNameHash, NameHash("S"));

    // One bit per possible member, rounded up to whole bytes: 256 bits make 32 bytes for Byte and
    // Char, and the 10 members of E10 make 2.
    EXPECT_EQ(TypeNamed<TPSSetType>(c, "SB")->ByteSize(), 32);
    EXPECT_EQ(TypeNamed<TPSSetType>(c, "SC")->ByteSize(), 32);
    EXPECT_EQ(TypeNamed<TPSSetType>(c, "SE")->ByteSize(), 2);
    EXPECT_EQ(TypeNamed<TPSSetType>(c, "SE")->BitSize(), 10);

    auto* p = TypeNamed<TPSProceduralType>(c, "P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Signature.Result, c.BooleanType);
    ASSERT_EQ(p->Signature.ParamCount(), 3);
    // A const parameter counts as plain input here.
    EXPECT_EQ(p->Signature.Params[0].Mode, modeIn);
    EXPECT_EQ(p->Signature.Params[1].Mode, modeVar);
    EXPECT_EQ(p->Signature.Params[2].Mode, modeOut);
    EXPECT_EQ(p->Signature.Params[2].ParamType, c.FindType("BYTE"));
    // The first byte stands for the result, then one per parameter: result 1, const x 0, var y 1,
    // out z 1. The length of 4 keeps the zero byte from ending the string.
    EXPECT_EQ(ParamModeFlags(p->Signature), std::string("\1\0\1\1", 4));
    EXPECT_EQ(TypeNamed<TPSProceduralType>(c, "Q")->Signature.Result, nullptr);

    auto* it = TypeNamed<TPSInterfaceType>(c, "I");
    ASSERT_NE(it, nullptr);
    TPSInterface* intf = it->Intf;
    EXPECT_EQ(intf->Parent->Name, "IUNKNOWN");
    // The first three groups of the text are stored in little-endian order and the rest as
    // written: 01234567 becomes 67 45 23 01, 89AB becomes AB 89 and CDEF becomes EF CD.
    const uint8_t guid[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(0, memcmp(intf->Guid, guid, 16));
    ASSERT_EQ(intf->Methods.size(), 2u);
    // Slots count on from the three of IUnknown.
    EXPECT_EQ(intf->FindMethod("G")->GetSlotIndex(), 4);
    // Method lookup ignores case.
    EXPECT_EQ(intf->FindMethod("f")->Decl.Result, longint);
  });
  EXPECT_TRUE(run.ok) << run.FirstMessage();
}

TEST(PSCompilerTypes, TypeErrorsAtTheirToken) {
  struct Case {
    // That prefix is 9 characters long, so the text here begins at column 10. In "(a, 1);" the 1
    // is the fifth character and is reported at 14.
    const char* decl;  // after "type X = "
    std::string want;
  };
  // As with statements, the position is the token where the fault was noticed: the bad upper bound
  // fills columns 20 to 28, and the error is at the bracket in 29. Enumeration members share their
  // names with types, which is why Byte is a duplicate. The base of a set is limited too: Integer
  // is refused, although Byte and Char are accepted elsewhere in these tests.
  const Case cases[] = {
      {"Foo;", "[Error] (1:10): Unknown type 'Foo'"},
      {"(a, 1);", "[Error] (1:14): Identifier expected"},
      {"(a, Byte);", "[Error] (1:14): Duplicate identifier 'Byte'"},
      {"(a b);", "[Error] (1:13): Closing parenthesis expected"},
      {"array [0..536870912] of Byte;", "[Error] (1:29): Type mismatch"},
      {"array [1.5..2] of Byte;", "[Error] (1:20): Type mismatch"},
      {"array [1 2] of Byte;", "[Error] (1:19): period ('.') expected"},
      {"array [1..2 of Byte;", "[Error] (1:22): Closing square bracket (']') expected"},
      {"array [1..2] Byte;", "[Error] (1:23): 'OF' expected"},
      {"record a: Integer end;", "[Error] (1:28): Semicolon (';') expected"},
      {"record a: Integer; a: Byte; end;", "[Error] (1:29): Duplicate identifier 'a'"},
      {"record a Integer; end;", "[Error] (1:19): colon (':') expected"},
      {"set of Integer;", "[Error] (1:17): Type mismatch"},
      {"set Byte;", "[Error] (1:14): 'OF' expected"},
      {"event;", "[Error] (1:10): Can not declare type event"},
      {"task(var x: Integer);", "[Error] (1:15): Task declaration can not have var/out parameters"},
      {"procedure(x: Foo);", "[Error] (1:23): Unknown identifier 'Foo'"},
      {"function: ;", "[Error] (1:20): Identifier expected"},
      {"interface IUnknown;", "[Error] (1:20): opening parenthesis ('(')expected"},
      {"interface(Byte);", "[Error] (1:20): Type mismatch"},
      {"interface(IUnknown) '{x}';", "[Error] (1:30): Opening square brackets ('[') expected"},
      {"interface(IUnknown) [x];", "[Error] (1:31): String Expected"},
      {"interface(IUnknown) ['{x}'];",
       "[Error] (1:31): '{x}' is not a valid GUID value"},
      {"interface(IUnknown) ['{00000000-0000-0000-0000-000000000001}'] event E; end;",
       "[Error] (1:73): Invalid method"},
      {";", "[Error] (1:10): Identifier expected"},
  };
  // The body goes on a second line, so it does not affect the columns of the declaration. The
  // first message is compared, whatever may follow it.
  for (const Case& c : cases) {
    test::TCompileRun run = CompileScript(std::string("type X = ") + c.decl + "\nbegin end.");
    EXPECT_FALSE(run.ok) << c.decl;
    EXPECT_EQ(run.FirstMessage(), c.want) << c.decl;
  }
}

// The relation is not symmetric. The first type is the receiving side and the second the value:
// Extended takes an Integer, but Integer does not take an Extended.
TEST(PSCompilerTypes, CompatibilityMatrix) {
  WithCompiler([](TPSPascalCompiler& c) {
    auto T = [&](const char* n) { return c.FindType(n); };
    TPSType* arrInt = c.AddTypeFromText("TArrInt", "array of Integer");
    TPSType* arrByte = c.AddTypeFromText("TArrByte", "array of Byte");
    TPSType* arrStr = c.AddTypeFromText("TArrStr", "array of String");
    TPSType* stat = c.AddTypeFromText("TStat", "array [0..3] of Byte");
    // Two records with the same fields but separate declarations, to show that records are told
    // apart by declaration and not by content. The alias leads back to the first one.
    TPSType* rec1 = c.AddTypeFromText("TRec1", "record a: Integer; end");
    TPSType* rec2 = c.AddTypeFromText("TRec2", "record a: Integer; end");
    TPSType* rec1Alias = c.AddTypeAlias("TRec1Alias", rec1);
    TPSType* enum1 = c.AddTypeFromText("TEnum1", "(x1, x2)");
    TPSType* enum2 = c.AddTypeFromText("TEnum2", "(y1, y2)");
    TPSType* set1 = c.AddTypeFromText("TSet1", "set of Byte");
    TPSType* set2 = c.AddTypeFromText("TSet2", "set of TEnum1");
    TPSType* proc1 = c.AddTypeFromText("TProc1", "procedure(x: Integer)");
    TPSType* proc2 = c.AddTypeFromText("TProc2", "procedure(x: Integer)");
    TPSCompileTimeClass* base = c.AddClass(nullptr, "TBase");
    TPSCompileTimeClass* derived = c.AddClass(base, "TDerived");
    TPSType* tbase = base->ClassType;
    TPSType* tderived = derived->ClassType;
    TPSType* iunk = T("IUNKNOWN");
    TPSType* idisp = T("IDISPATCH");
    struct Case {
      TPSType* a;
      TPSType* b;
      // Set for an explicit cast, which allows more than assignment does.
      bool cast;
      bool want;
      const char* what;
    };
    // Strictness depends on the kind of type. Records and procedural types must be the same
    // declaration, while two sets or two enumerations pass although their members differ. Arrays
    // are judged by their elements: Integer from Byte passes, Integer from String does not. A
    // class or interface takes a descendant but not an ancestor. Enumeration to integer needs the
    // cast flag, as the two rows with equal types and different results show. A missing type is
    // never compatible with Boolean.
    const Case cases[] = {
        {proc1, proc1, false, true, "same procedural type"},
        {proc1, proc2, false, false, "two procedural types"},
        {T("BYTE"), T("___POINTER"), false, true, "pointer on the right"},
        {rec1, T("VARIANT"), false, true, "variant on the right"},
        {T("VARIANT"), rec1, false, true, "variant on the left"},
        {T("!NOTIFICATIONVARIANT"), T("STRING"), false, true, "notification variant"},
        {T("BYTE"), T("INT64"), false, true, "integers"},
        {T("EXTENDED"), T("INTEGER"), false, true, "real from integer"},
        {T("INTEGER"), T("EXTENDED"), false, false, "integer from real"},
        {T("CURRENCY"), T("SINGLE"), false, true, "currency from single"},
        {T("STRING"), T("WIDECHAR"), false, true, "string from widechar"},
        {T("PCHAR"), T("CHAR"), false, true, "pchar from char"},
        {T("CHAR"), T("STRING"), false, false, "char from string"},
        {arrInt, arrByte, false, true, "arrays of integers"},
        {stat, arrInt, false, true, "static from dynamic array"},
        {arrInt, arrStr, false, false, "arrays of integer and string"},
        {T("CHAR"), T("WIDECHAR"), false, true, "char from widechar"},
        {T("WIDECHAR"), T("CHAR"), false, true, "widechar from char"},
        {set1, set2, false, true, "any two sets"},
        {T("WIDESTRING"), T("PCHAR"), false, true, "widestring from pchar"},
        {T("UNICODESTRING"), T("CHAR"), false, true, "unicodestring from char"},
        {T("BYTE"), T("UNICODESTRING"), false, true, "unicodestring to anything"},
        {rec1, rec1Alias, false, true, "record and its alias"},
        {rec1, rec2, false, false, "two record types"},
        {enum1, enum2, false, true, "any two enumerations"},
        {T("INTEGER"), enum1, false, false, "integer from enumeration"},
        {T("INTEGER"), enum1, true, true, "integer from enumeration, cast"},
        {enum1, T("BYTE"), true, true, "enumeration from integer, cast"},
        {tbase, tderived, false, true, "base from derived class"},
        {tderived, tbase, false, false, "derived from base class"},
        {tbase, T("LONGWORD"), false, true, "class from cardinal"},
        {T("LONGINT"), tbase, false, true, "longint from class"},
        {T("BYTE"), tbase, false, false, "byte from class"},
        {iunk, idisp, false, true, "interface from descendant"},
        {idisp, iunk, false, false, "interface from ancestor"},
        {iunk, tbase, false, true, "interface from class"},
        {T("STRING"), T("BYTE"), false, false, "string from byte"},
        {T("BOOLEAN"), nullptr, false, false, "no type"},
    };
    for (const Case& k : cases) EXPECT_EQ(c.AreCompatible(k.a, k.b, k.cast), k.want) << k.what;
    // TypesDiffer looks through links, so an alias equals its target. With a null type it reports
    // no difference, so a false result alone does not prove that two types exist and match.
    EXPECT_FALSE(TPSPascalCompiler::TypesDiffer(rec1, rec1Alias));
    EXPECT_TRUE(TPSPascalCompiler::TypesDiffer(rec1, rec2));
    EXPECT_FALSE(TPSPascalCompiler::TypesDiffer(rec1, nullptr));
  });
}

TEST(PSCompilerTypes, OpenArrayTypesAreNeverReusedByName) {
  WithCompiler([](TPSPascalCompiler& c) {
    TPSType* open = c.GetOrAddType("!OPENARRAYOFS32", "array of Longint");
    ASSERT_NE(open, nullptr);
    // Reuse of an anonymous array type depends on its element type being in use, so that is
    // ensured before reading.
    c.MarkTypeUsed(c.FindType("LONGINT"));
    TPSPascalParser lexer(GameKeywords, GameKeywordCount);
    lexer.SetText("array of Integer");
    TPSType* anon = c.ReadType(nullptr, &lexer);
    // The open array has the same element type and is still passed over.
    EXPECT_NE(anon, open);
    // The first read has consumed the text, so it is set again. Getting the same type the second
    // time shows that reuse does work, and that the open array was left out on purpose.
    lexer.SetText("array of Integer");
    EXPECT_EQ(c.ReadType(nullptr, &lexer), anon);
  });
}

TEST(PSCompilerTypes, MarkingUsedNumbersPartsFirst) {
  WithCompiler([](TPSPascalCompiler& c) {
    // Numbers are checked relative to the counter, so the test does not depend on how many
    // built-in types there are.
    int32_t next = c.TypeCounter;
    TPSType* inner = c.AddTypeFromText("TInner", "record a: Word; b: TVariantArray; end");
    TPSType* outer = c.AddTypeFromText("TOuter", "array of TInner");
    // Marking works from the inside out: before an array gets its number its element type is
    // marked, and before a record its fields. Only the outer type is marked here, and that alone
    // numbers three types.
    c.MarkTypeUsed(outer);
    // Word is built in; TVariantArray, then TInner, then TOuter get numbers.
    EXPECT_EQ(c.FindType("TVARIANTARRAY")->TypeNumber, next);
    EXPECT_EQ(inner->TypeNumber, next + 1);
    EXPECT_EQ(outer->TypeNumber, next + 2);
    EXPECT_EQ(c.TypeCounter, next + 3);
    // Marking an alias returns its target. As that already has a number, the counter stays put;
    // without this check an image could hold the same type twice.
    EXPECT_EQ(c.MarkTypeUsed(c.AddTypeAlias("TOuterAlias", outer)), outer);
    EXPECT_EQ(c.TypeCounter, next + 3);
  });
}

TEST(PSCompilerTypes, StaticTypesOfValueNodes) {
  // The order of declaration matters, since the nodes below refer to variables by number: g is 0
  // and r is 1. F and P differ in having a result, which shifts the parameter slots.
  test::TCompileRun run = CompileScript(
      "var g: Byte; r: record a: Word; end;\n"
      "function F(x: String; var y: Char): Integer; var l: Double; begin end;\n"
      "procedure P(z: Single); begin end;\nbegin end.",
      [](TPSPascalCompiler& c) {
        // Indexing with FindProc's result assumes that both routines exist; it would be -1
        // otherwise.
        auto* f = dynamic_cast<TPSInternalProcedure*>(c.Procs[c.FindProc("F")].get());
        auto* p = dynamic_cast<TPSInternalProcedure*>(c.Procs[c.FindProc("P")].get());
        ASSERT_NE(f, nullptr);
        ASSERT_NE(p, nullptr);
        // A block made by hand, without a parent. Its Proc tells GetValueType whose parameters and
        // locals the numbers refer to.
        TPSBlockInfo inF(nullptr);
        inF.Proc = f;
        TPSBlockInfo inP(nullptr);
        inP.Proc = p;
        // Makes a parameter node for one slot. In the calls below the temporary lives until the
        // end of the full expression, long enough for the raw pointer.
        auto param = [](int32_t no) {
          auto v = std::make_unique<TPSValueParamVar>();
          v->ParamNo = no;
          return v;
        };
        // Slot 0 is the result of a function, the parameters follow.
        EXPECT_EQ(c.GetValueType(&inF, param(0).get()), c.FindType("LONGINT"));
        EXPECT_EQ(c.GetValueType(&inF, param(1).get()), c.FindType("STRING"));
        EXPECT_EQ(c.GetValueType(&inF, param(2).get()), c.FindType("CHAR"));
        // A procedure has no result slot, so 0 is already its first parameter, and 1 lies past the
        // end and gives null.
        EXPECT_EQ(c.GetValueType(&inP, param(0).get()), c.FindType("SINGLE"));
        EXPECT_EQ(c.GetValueType(&inP, param(1).get()), nullptr);
        auto local = std::make_unique<TPSValueLocalVar>();
        // The node's number is left at its default, which selects the first local, l.
        EXPECT_EQ(c.GetValueType(&inF, local.get()), c.FindType("DOUBLE"));
        auto global = std::make_unique<TPSValueGlobalVar>();
        EXPECT_EQ(c.GetValueType(&inF, global.get()), c.FindType("BYTE"));
        auto field = std::make_unique<TPSValueGlobalVar>();
        field->GlobalVarNo = 1;
        auto sub = std::make_unique<TPSSubNumber>();
        // With sub-items present, the type comes from the sub-item and not from the variable: Word
        // for the field, not the record type of r.
        sub->aType = c.FindType("WORD");
        field->RecItems.push_back(std::move(sub));
        EXPECT_EQ(c.GetValueType(&inF, field.get()), c.FindType("WORD"));
        auto data = std::make_unique<TPSValueData>();
        data->Data = NewConstValue(c.FindType("INT64"));
        EXPECT_EQ(c.GetValueType(&inF, data.get()), c.FindType("INT64"));
        auto array = std::make_unique<TPSValueArray>();
        // A bracketed value list is typed as TVariantArray, and asking for its type also puts that
        // type into use. The query therefore changes the compiler's state.
        TPSType* va = c.GetValueType(&inF, array.get());
        EXPECT_EQ(va, c.FindType("TVARIANTARRAY"));
        EXPECT_TRUE(va->Used);
        auto bin = std::make_unique<TPSBinValueOp>();
        // An operation carries its result type itself; no operands are needed to answer.
        bin->aType = c.BooleanType;
        EXPECT_EQ(c.GetValueType(&inF, bin.get()), c.BooleanType);
        // Nil has no static type, so callers have to handle a null answer.
        EXPECT_EQ(c.GetValueType(&inF, std::make_unique<TPSValueNil>().get()), nullptr);

        // Same variable: same class, number and sub-items.
        auto g2 = std::make_unique<TPSValueGlobalVar>();
        EXPECT_TRUE(TPSPascalCompiler::IsSameVariable(global.get(), g2.get()));
        EXPECT_FALSE(TPSPascalCompiler::IsSameVariable(global.get(), field.get()));
        auto field2 = std::make_unique<TPSValueGlobalVar>();
        field2->GlobalVarNo = 1;
        auto sub2 = std::make_unique<TPSSubNumber>();
        // This sub-item has no type set, unlike the first one, and the two still match: the
        // comparison uses the number, not aType. Changing SubNo to 1 makes them differ.
        field2->RecItems.push_back(std::move(sub2));
        EXPECT_TRUE(TPSPascalCompiler::IsSameVariable(field.get(), field2.get()));
        static_cast<TPSSubNumber*>(field2->RecItems[0].get())->SubNo = 1;
        EXPECT_FALSE(TPSPascalCompiler::IsSameVariable(field.get(), field2.get()));
        // Both nodes hold number 0, but one is a global and the other a local.
        EXPECT_FALSE(TPSPascalCompiler::IsSameVariable(global.get(), local.get()));
        EXPECT_FALSE(TPSPascalCompiler::IsSameVariable(param(1).get(), param(2).get()));
        // A constant is no variable, so it does not even match itself.
        EXPECT_FALSE(TPSPascalCompiler::IsSameVariable(data.get(), data.get()));
      });
  EXPECT_TRUE(run.ok) << run.FirstMessage();
}

}  // namespace quarn
