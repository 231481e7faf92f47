/*
 * Checks how TPSExec loads a script image from bytes and how PSWriteImage produces those bytes.
 * Damaged or old images are assembled field by field with TImageAsm, because the writer would not
 * produce them; valid ones are described as a TPSImage, written and loaded. The bytes run from the
 * header through types, procedures and variables, followed by the code that the procedure records
 * point to. Native entries and attribute handlers have to be registered before LoadData, which
 * binds imports and calls the handlers while it reads.
 */
#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using test::TImageAsm;

namespace {

// No test here runs it. Its address serves to recognise which entry an import was bound to.
bool NativeStub(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }

// Builds an image of one type section body (after the header) for `types` types.
std::string TypesImage(uint32_t build, uint32_t types, const TImageAsm& body) {
  // The header announces the given number of types, no procedures, no variables and no main
  // procedure. The body need not match that number, which is how the cases cut a type section
  // short.
  TImageAsm a;
  a.Header(build, types, 0, 0, -1).Raw(body.bytes);
  return a.bytes;
}

TImageAsm Empty() { return TImageAsm(); }

}  // namespace

// The loader stops at the first fault, so the bytes before it have to be valid for a case to reach
// the check it is meant for.
TEST(PSLoader, EveryCheckFailsWithItsOwnCode) {
  struct Case {
    const char* what;
    std::string image;
    uint8_t code;
    const char* text;
  };
  TImageAsm shortHeader;
  // A header is seven 32-bit fields, 28 bytes, so removing one byte leaves the 27 that are just
  // too few.
  shortHeader.Header(23, 0, 0, 0, -1);
  shortHeader.bytes.pop_back();
  TImageAsm badMagic;
  // The other six fields are those of a valid empty image, so the first one alone causes the
  // refusal.
  badMagic.U32(0x53504648).U32(23).U32(0).U32(0).U32(0).S32(-1).U32(0);
  // Build 23 expects an attribute count after each type, which is why the complete types in the
  // cases end in U32(0).
  auto t = [](uint32_t n, TImageAsm body) { return TypesImage(23, n, body); };
  // A script procedure record over an image whose total size is known.
  auto proc = [](int32_t offset, int32_t length) {
    TImageAsm a;
    // The image is 48 bytes long: 28 for the header, 1 for the flags, 4 each for offset and
    // length, 5 for the text "P" and 6 for "-1", as a text carries a four-byte length. Offset 48
    // is thus the first one outside, and 8 bytes of code at 41 would end at 49, one too far.
    a.Header(23, 0, 1, 0, -1).U8(2).S32(offset).S32(length).Text("P").Text("-1");
    return a.bytes;
  };
  // Adding 0x80 to a type code announces an export name after the type's own data. The expected
  // code depends on the section being read: a type or procedure record cut short gives
  // erUnexpectedEof, while an attribute block cut short gives erOutOfRange. Some cases stand on a
  // limit: 0x1FFFFFFF strings of 4 bytes make 2147483644 bytes, just under 2^31, and are refused
  // as too large a type.
  const Case cases[] = {
      {"header of 27 bytes", shortHeader.bytes, erInvalidHeader, "Invalid Header"},
      {"wrong magic", badMagic.bytes, erInvalidHeader, "Invalid Header"},
      {"build 11", TypesImage(11, 0, Empty()), erInvalidHeader, "Invalid Header"},
      {"build 24", TypesImage(24, 0, Empty()), erInvalidHeader, "Invalid Header"},
      {"missing type byte", t(1, Empty()), erUnexpectedEof, "Unexpected End Of File"},
      {"type code 0", t(1, TImageAsm().U8(0)), erInvalidType, "Invalid Type"},
      {"type code 15", t(1, TImageAsm().U8(15)), erInvalidType, "Invalid Type"},
      {"exported code 27", t(1, TImageAsm().U8(0x80 + 27)), erInvalidType, "Invalid Type"},
      {"exported code 0", t(1, TImageAsm().U8(0x80)), erInvalidType, "Invalid Type"},
      {"type code 29", t(1, TImageAsm().U8(29)), erInvalidType, "Invalid Type"},
      {"record without count", t(1, TImageAsm().U8(tcRecord)), erUnexpectedEof, "Unexpected End Of File"},
      {"record of 0 fields", t(1, TImageAsm().U8(tcRecord).U32(0)), erUnexpectedEof, "Unexpected End Of File"},
      {"record field missing", t(2, TImageAsm().U8(tcS32).U32(0).U8(tcRecord).U32(2).U32(0)),
       erUnexpectedEof, "Unexpected End Of File"},
      {"record field names itself", t(2, TImageAsm().U8(tcS32).U32(0).U8(tcRecord).U32(1).U32(1)),
       erOutOfRange, "Out Of Range"},
      {"record field names a later type", t(1, TImageAsm().U8(tcRecord).U32(2).U32(5).U32(0)),
       erOutOfRange, "Out Of Range"},
      {"array element missing", t(1, TImageAsm().U8(tcArray)), erUnexpectedEof, "Unexpected End Of File"},
      {"array of itself", t(1, TImageAsm().U8(tcArray).U32(0)), erTypeMismatch, "Type Mismatch"},
      {"procedure pointer of 256", t(1, TImageAsm().U8(tcProcPtr).U32(256)), erUnexpectedEof,
       "Unexpected End Of File"},
      {"procedure pointer short", t(1, TImageAsm().U8(tcProcPtr).U32(3).Raw("\1\0")), erUnexpectedEof,
       "Unexpected End Of File"},
      {"static array of a later type", t(1, TImageAsm().U8(tcStaticArray).U32(1).U32(1).S32(0)),
       erTypeMismatch, "Type Mismatch"},
      {"static array count too large",
       t(2, TImageAsm().U8(tcU8).U32(0).U8(tcStaticArray).U32(0).U32(0x20000000).S32(0)),
       erUnexpectedEof, "Unexpected End Of File"},
      {"static array without first index", t(2, TImageAsm().U8(tcU8).U32(0).U8(tcStaticArray).U32(0).U32(2)),
       erUnexpectedEof, "Unexpected End Of File"},
      {"set without bit count", t(1, TImageAsm().U8(tcSet)), erUnexpectedEof, "Unexpected End Of File"},
      {"set of 257", t(1, TImageAsm().U8(tcSet).U32(257)), erTypeMismatch, "Type Mismatch"},
      {"class name of 256", t(1, TImageAsm().U8(tcClass).U32(256)), erUnexpectedEof, "Unexpected End Of File"},
      {"class name short", t(1, TImageAsm().U8(tcClass).U32(4).Raw("TOB")), erUnexpectedEof,
       "Unexpected End Of File"},
      {"interface of 15 bytes", t(1, TImageAsm().U8(tcInterface).Raw(std::string(15, 'g'))),
       erUnexpectedEof, "Unexpected End Of File"},
      {"export name without length", t(1, TImageAsm().U8(0x80 + tcS32)), erUnexpectedEof,
       "Unexpected End Of File"},
      {"export name too long", t(1, TImageAsm().U8(0x80 + tcS32).U32(0x40000001)), erInvalidType,
       "Invalid Type"},
      {"export name short", t(1, TImageAsm().U8(0x80 + tcS32).U32(5).Raw("INT")), erUnexpectedEof,
       "Unexpected End Of File"},
      {"type larger than the machine",
       t(2, TImageAsm().U8(tcString).U32(0).U8(tcStaticArray).U32(0).U32(0x1FFFFFFF).S32(0).U32(0)),
       erInvalidType, "Invalid Type"},
      {"attribute count missing", t(1, TImageAsm().U8(tcS32)), erOutOfRange, "Out Of Range"},
      {"attribute name beyond the image", t(1, TImageAsm().U8(tcS32).U32(1).U32(100).Raw("AB")),
       erOutOfRange, "Out Of Range"},
      {"attribute value count missing", t(1, TImageAsm().U8(tcS32).U32(1).Text("A")), erOutOfRange,
       "Out Of Range"},
      {"attribute value of a later type", t(1, TImageAsm().U8(tcS32).U32(1).Text("A").U32(1).U32(1)),
       erOutOfRange, "Out Of Range"},
      {"attribute value of a record type",
       t(2, TImageAsm().U8(tcS32).U32(0).U8(tcRecord).U32(1).U32(0).U32(1).Text("A").U32(1).U32(1)),
       erInvalidType, "Invalid Type"},
      {"attribute value bytes missing", t(1, TImageAsm().U8(tcS32).U32(1).Text("A").U32(1).U32(0).Raw("ab")),
       erOutOfRange, "Out Of Range"},
      {"attribute wide text of 2^31 characters",
       t(1, TImageAsm().U8(tcWideString).U32(1).Text("A").U32(1).U32(0).U32(0x80000000).Raw("ab")),
       erOutOfRange, "Out Of Range"},
      {"procedure flags missing", [] { TImageAsm a; a.Header(23, 0, 1, 0, -1); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"external name short", [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(1).U8(5).Raw("AB"); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"import declaration beyond the image",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(3).U8(0).U32(1000).Raw("x"); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"import that nothing binds",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(3).U8(3).Raw("FOO").Text(std::string("\0", 1)); return a.bytes; }(),
       erCannotImport, "Cannot Import FOO"},
      {"nameless import that no handler binds",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(3).U8(0).Text("class:TX|Y\ntail"); return a.bytes; }(),
       erCannotImport, "Cannot Import class:TX|Y"},
      {"code offset missing", [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(2).U32(0); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"code offset negative", proc(-1, 1), erUnexpectedEof, "Unexpected End Of File"},
      {"code offset at the end", proc(48, 1), erUnexpectedEof, "Unexpected End Of File"},
      {"code length 0", proc(10, 0), erUnexpectedEof, "Unexpected End Of File"},
      {"code length negative", proc(10, -5), erUnexpectedEof, "Unexpected End Of File"},
      {"code beyond the image", proc(41, 8), erUnexpectedEof, "Unexpected End Of File"},
      {"export name of a procedure too long",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(2).S32(0).S32(4).U32(0x40000001); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"export declaration missing",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(2).S32(0).S32(4).Text("P"); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"procedure attributes missing",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, -1).U8(6).S32(0).S32(4).Text("P").Text("-1"); return a.bytes; }(),
       erOutOfRange, "Out Of Range"},
      {"variable record short", [] { TImageAsm a; a.Header(23, 1, 0, 1, -1).U8(tcS32).U32(0).U32(0); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"variable of a missing type",
       [] { TImageAsm a; a.Header(23, 1, 0, 1, -1).U8(tcS32).U32(0).U32(1).U8(0); return a.bytes; }(),
       erInvalidType, "Invalid Type"},
      {"variable export name short",
       [] { TImageAsm a; a.Header(23, 1, 0, 1, -1).U8(tcS32).U32(0).U32(0).U8(1).U32(9).Raw("AB"); return a.bytes; }(),
       erUnexpectedEof, "Unexpected End Of File"},
      {"globals larger than the machine",
       [] {
         TImageAsm a;
         // Type 1 is an array of 0x3FFFFF0 bytes, that is 67108848. Ten globals of it come to
         // 671088480 bytes, and it is this sum that is refused.
         a.Header(23, 2, 0, 10, -1).U8(tcU8).U32(0).U8(tcStaticArray).U32(0).U32(0x3FFFFF0).S32(0).U32(0);
         // A variable record is a type number and a flag byte; flag 0 means that no export name
         // follows.
         for (int i = 0; i < 10; ++i) a.U32(1).U8(0);
         return a.bytes;
       }(),
       erInvalidType, "Invalid Type"},
      {"main procedure equal to the count",
       [] { TImageAsm a; a.Header(23, 0, 1, 0, 1).U8(2).S32(0).S32(4).Text("P").Text("-1"); return a.bytes; }(),
       erNoMainProc, "no Main Proc"},
      {"main procedure -2", TImageAsm().Header(23, 0, 0, 0, -2).bytes, erNoMainProc, "no Main Proc"},
      {"main procedure 0 of none", TImageAsm().Header(23, 0, 0, 0, 0).bytes, erNoMainProc, "no Main Proc"},
  };
  for (const Case& c : cases) {
    TPSExec exec;
    // One entry is registered under another name, so the import of FOO fails because the name does
    // not match and not because there are no entries.
    exec.AddNativeEntry("BAR", NativeStub, nullptr, nullptr);
    EXPECT_FALSE(exec.LoadData(c.image)) << c.what;
    EXPECT_EQ(exec.ErrorCode, c.code) << c.what;
    // The text includes the error parameter. For an import it is the name or, if that is empty,
    // the declaration up to its first line break, so "tail" does not appear.
    EXPECT_EQ(RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam), c.text) << c.what;
    // A failed load leaves the executor empty.
    EXPECT_EQ(exec.Status, esEmpty) << c.what;
    // Types and procedures read before the fault must be dropped too, or the counts would show a
    // half-loaded image.
    EXPECT_EQ(exec.GetTypeCount(), 0) << c.what;
    EXPECT_EQ(exec.GetProcedureCount(), 0) << c.what;
    EXPECT_EQ(exec.GetGlobalVariableCount(), 0) << c.what;
  }
}

TEST(PSLoader, EmptyImageOfTheHeaderAlone) {
  TPSExec exec;
  // With every count at zero, the 28 bytes of the header are a complete image, and -1 is accepted
  // as having no main procedure.
  ASSERT_TRUE(exec.LoadData(TImageAsm().Header(23, 0, 0, 0, -1).bytes));
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.MainProcNo, -1);
  EXPECT_EQ(exec.GetTypeCount(), 0);
  EXPECT_EQ(exec.GetGlobalVariableCount(), 0);
}

TEST(PSLoader, OlderBuildsHaveNoTypeAttributes) {
  // Build 20: the type record ends after its export name; build 21 reads a block.
  TImageAsm a;
  // Type 0 is an exported integer and type 1 a set of 256 bits, followed by one variable of type
  // 1. No attribute counts stand between them.
  a.Header(20, 2, 0, 1, -1).U8(0x80 + tcS32).Text("INTEGER").U8(tcSet).U32(256).U32(1).U8(0);
  TPSExec exec;
  ASSERT_TRUE(exec.LoadData(a.bytes)) << int(exec.ErrorCode);
  EXPECT_EQ(exec.GetType(0)->ExportName, "INTEGER");
  // One bit per element: 256 / 8 = 32 bytes.
  EXPECT_EQ(exec.GetType(1)->Size, 32);
  EXPECT_EQ(exec.GetGlobalVariable(0)->FType, exec.GetType(1));
  // The same bytes as build 21 miss the attribute counts.
  a.bytes[4] = 21;
  // The bytes after "INTEGER" are now taken as attribute data. The set's type code and three bytes
  // of its bit count become a huge attribute count, and the next four bytes a name length of 256
  // with two bytes left, hence the range error.
  EXPECT_FALSE(exec.LoadData(a.bytes));
  EXPECT_EQ(exec.ErrorCode, erOutOfRange);
}

TEST(PSLoader, ValidImageLoadsIntoTheRecords) {
  TPSImage img = test::StandardImage();
  // An attribute on the last type with a string and a set value: values may
  // only be of types loaded before them.
  TPSImageAttr attr;
  attr.Name = "TAG";
  // A string value is stored as a four-byte length and its characters. The explicit size of 7 is
  // needed because the zero bytes would end a plain literal.
  attr.Values.push_back({test::tString, std::string("\3\0\0\0abc", 7)});
  // Set elements are bits counted from the lowest of the first byte: 0x01 is element 0, and 0x02
  // in the second byte is element 8 + 1 = 9.
  attr.Values.push_back({test::tSet9, std::string("\x01\x02", 2)});
  img.Types[test::tChildClass].Attributes.push_back(attr);
  TPSImageProc mainProc;
  mainProc.Name = "!MAIN";
  mainProc.Decl = "-1";
  mainProc.Code = std::string("\xFF\x09", 2);
  TPSImageProc empty;
  empty.Name = "EMPTY";
  empty.Decl = "5 !5 @9";
  TPSImageProc ext;
  ext.External = true;
  ext.Name = "BAR";
  // Gives the bytes 1, 0, 1: the first tells that there is a result, and one byte follows for each
  // of the two parameters.
  ext.Decl = PSModeString(true, {false, true});
  ext.Attributes.push_back(attr);
  // The order fixes the procedure numbers used below: main 0, the import 1, the empty one 2.
  img.Procs = {mainProc, ext, empty};
  // Variables 1 and 3 have names and are exported; 0 and 2 stay anonymous.
  img.Vars = {{test::tS32, ""}, {test::tString, "NAME"}, {test::tRecStrVar, ""}, {test::tS32, "COUNT"}};
  img.MainProc = 0;

  TPSExec exec;
  int tag = 0;
  // The two pointers are arbitrary but distinct addresses, so the checks below can tell whether
  // each reached its own field.
  exec.AddNativeEntry("BAR", NativeStub, &tag, &exec);
  ASSERT_TRUE(exec.LoadData(PSWriteImage(img))) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.MainProcNo, 0);
  ASSERT_EQ(exec.GetTypeCount(), test::kTestTypeCount);

  // The sizes are those inside the script's memory and don't follow the host's: strings, classes
  // and arrays take 4 bytes whatever the size of a native pointer, and tExtended takes 10.
  struct TypeCase { int32_t no; uint8_t code; int32_t size; const char* name; };
  const TypeCase types[] = {
      {test::tU8, tcU8, 1, ""}, {test::tS16, tcS16, 2, ""}, {test::tString, tcString, 4, ""},
      {test::tPointer, tcPointer, 12, ""}, {test::tVariant, tcVariant, 16, ""},
      {test::tExtended, tcExtended, 10, ""}, {test::tProcPtr, tcProcPtr, 12, ""},
      {test::tClass, tcClass, 4, "TOBJECT"}, {test::tDispatch, tcInterface, 4, "IDISPATCH"},
      {test::tBoolean, tcU8, 1, "BOOLEAN"}, {test::tSet9, tcSet, 2, ""}, {test::tSet256, tcSet, 32, ""},
      {test::tRecStrVar, tcRecord, 20, ""}, {test::tArrS32, tcArray, 4, ""},
      {test::tStatic3S32, tcStaticArray, 12, ""}, {test::tRec6, tcRecord, 6, ""},
      {test::tStatic3Rec6, tcStaticArray, 18, ""},
  };
  for (const TypeCase& c : types) {
    TPSTypeRec* r = exec.GetType(c.no);
    EXPECT_EQ(r->BaseType, c.code) << c.no;
    EXPECT_EQ(r->Size, c.size) << c.no;
    EXPECT_EQ(r->ExportName, c.name) << c.no;
    // The hash is kept for unnamed types as well, as that of the empty name.
    EXPECT_EQ(r->ExportNameHash, NameHash(c.name)) << c.no;
  }
  auto* rec = static_cast<TPSTypeRec_Record*>(exec.GetType(test::tRec6));
  // The 4-byte integer starts at offset 2, directly after the first field. Records are packed, so
  // the size is 6 and three of them in an array take 18 bytes.
  EXPECT_EQ(rec->FieldOffsets, (std::vector<int32_t>{0, 2}));
  // Compares addresses: a field refers to the type record of this executor and not to a copy.
  EXPECT_EQ(rec->FieldTypes[1], exec.GetType(test::tS32));
  auto* sa = static_cast<TPSTypeRec_StaticArray*>(exec.GetType(test::tStatic3S32));
  EXPECT_EQ(sa->ElementCount, 3);
  // The start index is kept as information about the type; it has no part in the size of 3 * 4 =
  // 12 bytes.
  EXPECT_EQ(sa->StartIndex, 5);
  EXPECT_EQ(static_cast<TPSTypeRec_Set*>(exec.GetType(test::tSet9))->ByteCount, 2);
  // The size is given because the declaration contains a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(static_cast<TPSTypeRec_ProcPtr*>(exec.GetType(test::tProcPtr))->ParamDecl,
            std::string("\1\0", 2));
  EXPECT_EQ(static_cast<TPSTypeRec_Class*>(exec.GetType(test::tClass))->ClassName, "TOBJECT");
  EXPECT_EQ(static_cast<TPSTypeRec_Interface*>(exec.GetType(test::tIntfFoo))->InterfaceGuid,
            test::kFooGuid);

  // Attributes with their typed values.
  const TPSRuntimeAttributes& at = exec.GetType(test::tChildClass)->Attributes;
  ASSERT_EQ(at.Count(), 1);
  EXPECT_EQ(at.Item(0)->AttribType, "TAG");
  ASSERT_EQ(at.Item(0)->ValueCount(), 2);
  TPSTypedCell* v0 = at.Item(0)->Value(0);
  // Values are read through their own type, just like variables, so the length prefix of the image
  // is gone.
  EXPECT_EQ(GetValueAnsiString(v0->Data(), v0->FType), "abc");
  TPSTypedCell* v1 = at.Item(0)->Value(1);
  // Elements 0 and 9 lie in different bytes, so both bytes of the stored set are checked.
  EXPECT_TRUE(SetHasElement(0, v1->Data()));
  EXPECT_TRUE(SetHasElement(9, v1->Data()));

  // Procedures: private code copies, export names, the bound import.
  ASSERT_EQ(exec.GetProcedureCount(), 3);
  auto* p0 = static_cast<TPSInternalProcRec*>(exec.GetProcedure(0));
  EXPECT_EQ(p0->Code, std::string("\xFF\x09", 2));
  EXPECT_EQ(p0->ExportName, "!MAIN");
  EXPECT_EQ(p0->ExportNameHash, NameHash("!MAIN"));
  auto* p2 = static_cast<TPSInternalProcRec*>(exec.GetProcedure(2));
  EXPECT_EQ(p2->Code, "\x09");  // empty code is written as one return
  EXPECT_EQ(p2->ExportDecl, "5 !5 @9");
  ASSERT_TRUE(exec.GetProcedure(1)->IsExternal());
  auto* p1 = static_cast<TPSExternalProcRec*>(exec.GetProcedure(1));
  // The import is bound while loading: the record takes over the handler and both pointers from
  // the entry registered as BAR.
  EXPECT_EQ(p1->ProcPtr, &NativeStub);
  EXPECT_EQ(p1->Ext1, &tag);
  EXPECT_EQ(p1->Ext2, &exec);
  EXPECT_EQ(p1->Decl, std::string("\1\0\1", 3));
  EXPECT_EQ(p1->Attributes.Count(), 1);
  // Names are looked up without regard to case, and the result is the procedure number, for
  // imports too. A name that isn't found gives -1.
  EXPECT_EQ(exec.FindProc("empty"), 2);
  EXPECT_EQ(exec.FindProc("bar"), 1);
  EXPECT_EQ(exec.FindProc("nothing"), -1);

  // Globals, empty, and the exported variables by their global numbers.
  ASSERT_EQ(exec.GetGlobalVariableCount(), 4);
  EXPECT_EQ(exec.GetGlobalVariable(2)->FType, exec.GetType(test::tRecStrVar));
  // Globals start as zero and as an empty string, without any code having run.
  EXPECT_EQ(exec.Globals.ReadInt(0), 0);
  EXPECT_EQ(exec.Globals.ReadAnsiString(1), "");
  // The list holds just the exported variables, so a position in it is not a global number: COUNT
  // is entry 1 here but global 3, and FindVariable returns the 3.
  ASSERT_EQ(exec.ExportedVars.size(), 2u);
  EXPECT_EQ(exec.ExportedVars[0].FName, "NAME");
  EXPECT_EQ(exec.ExportedVars[1].FNameHash, NameHash("COUNT"));
  EXPECT_EQ(exec.FindVariable("count"), 3);
  EXPECT_EQ(exec.FindVariable("name"), 1);
  EXPECT_EQ(exec.FindVariable("other"), -1);

  // Loading again replaces everything; an unloadable image leaves nothing.
  EXPECT_FALSE(exec.LoadData("IFPS"));
  // Four bytes are less than a header, and yet the program loaded before is gone: the old contents
  // are cleared even if the new image turns out to be unusable.
  EXPECT_EQ(exec.GetTypeCount(), 0);
  EXPECT_EQ(exec.ExportedVars.size(), 0u);
}

TEST(PSLoader, AttributeHandlersSeeEachAttribute) {
  TPSImage img;
  // The attribute goes on type 1 and its value is of type 0, since a value may only use a type
  // loaded earlier.
  img.Types.resize(2);
  img.Types[0].BaseType = tcS32;
  img.Types[1].BaseType = tcU8;
  TPSImageAttr a;
  a.Name = "ONE";
  a.Values.push_back({0, std::string("\x07\0\0\0", 4)});
  img.Types[1].Attributes = {a};
  std::string bytes = PSWriteImage(img);

  // The handler captures nothing and reports through this static. It is reset by hand because a
  // static would keep its value if the test were repeated in one process.
  static int32_t seen;
  seen = 0;
  TPSExec exec;
  // Registered in lower case while the image says "ONE", so the handler is found without regard to
  // case. Its values are already filled in when it is called.
  exec.AddAttributeHandler("one", [](TPSExec*, const std::string&, TPSRuntimeAttribute* at) {
    seen = at->Values.ReadInt(0);
    return true;
  });
  ASSERT_TRUE(exec.LoadData(bytes));
  EXPECT_EQ(seen, 7);

  // A refusing handler fails the load without an error code of its own.
  TPSExec refusing;
  refusing.AddAttributeHandler("ONE", [](TPSExec*, const std::string&, TPSRuntimeAttribute*) { return false; });
  EXPECT_FALSE(refusing.LoadData(bytes));
  // A caller can't rely on the error code alone to notice a failed load; the result of LoadData
  // has to be checked.
  EXPECT_EQ(refusing.ErrorCode, erNoError);
  EXPECT_EQ(refusing.Status, esEmpty);
}

TEST(PSWriter, WritesTheImageByteForByte) {
  TPSImage img;
  // The types are filled in out of order below, but are written by their index: 0, 1, 2, 3.
  img.Types.resize(4);
  img.Types[0].BaseType = tcU8;
  img.Types[0].ExportName = "BOOLEAN";
  img.Types[3].BaseType = tcU32;
  img.Types[3].Exported = true;  // under an empty name
  img.Types[1].BaseType = tcRecord;
  img.Types[1].FieldTypes = {0, 0};
  img.Types[2].BaseType = tcStaticArray;
  img.Types[2].ElementType = 1;
  img.Types[2].ElementCount = 4;
  img.Types[2].StartIndex = -2;
  TPSImageProc ext;
  ext.External = true;
  // Longer than the single length byte of an external name can express, which exercises the cut
  // made in the expected bytes below.
  ext.Name = std::string(300, 'N');
  ext.Decl = std::string("\0", 1);
  TPSImageProc named;
  named.External = true;
  named.Name = "X";
  // Without a declaration the writer must clear the flag for it and write nothing after the name.
  named.HasDecl = false;
  TPSImageProc main;
  main.Name = "!MAIN";
  main.Decl = "-1";
  main.Code = "\xFF\xFF\x09";
  TPSImageProc empty;
  empty.Name = "E";
  empty.Decl = "-1";
  img.Procs = {ext, named, main, empty};
  img.Vars = {{2, ""}, {0, "FLAG"}};
  img.MainProc = 2;

  TImageAsm want;
  // In order: build 23, four types, four procedures, two variables and main procedure 2.
  want.Header(23, 4, 4, 2, 2);
  // The export name follows the type code at once, as this type has no data of its own. The
  // closing zero is the attribute count.
  want.U8(0x80 + tcU8).Text("BOOLEAN").U32(0);
  want.U8(tcRecord).U32(2).U32(0).U32(0).U32(0);
  want.U8(tcStaticArray).U32(1).U32(4).S32(-2).U32(0);
  // An exported type without a name keeps the 0x80 bit and gets a text of length 0.
  want.U8(0x80 + tcU32).Text("").U32(0);
  // Flag 1 marks an external procedure and 2 a declaration that follows, so 3 has both and the
  // next record has 1. The name is cut to 300 % 256 = 44 characters to agree with its length byte.
  want.U8(3).U8(300 % 256).Raw(std::string(300 % 256, 'N')).Text(std::string("\0", 1));
  want.U8(1).U8(1).Raw("X");
  // The code stands after the variables, so its position is unknown while the records are written.
  // Offset and length are written as 0 and filled in later from the place remembered here.
  size_t mainAt = want.bytes.size();
  want.U8(2).S32(0).S32(0).Text("!MAIN").Text("-1");
  size_t emptyAt = want.bytes.size();
  want.U8(2).S32(0).S32(0).Text("E").Text("-1");
  // The first variable has type 2 and no name; the second has type 0 and flag 1, which announces
  // the name after it.
  want.U32(2).U8(0).U32(0).U8(1).Text("FLAG");
  // Overwrites four bytes in place, lowest byte first, as the image stores its integers.
  auto patch = [&want](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) want.bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The record starts with the flag byte, so the offset is at +1 and the length at +5. The size
  // has to be taken before the code is appended, because at that moment it is the position where
  // the code will start.
  patch(mainAt + 1, static_cast<uint32_t>(want.bytes.size()));
  patch(mainAt + 5, 3);
  want.Raw("\xFF\xFF\x09");
  patch(emptyAt + 1, static_cast<uint32_t>(want.bytes.size()));
  // A procedure without code gets one byte, the return instruction 9, so its length is 1; the
  // loader refuses a length of 0.
  patch(emptyAt + 5, 1);
  want.U8(9);

  EXPECT_EQ(PSWriteImage(img), want.bytes);
}

}  // namespace quarn
