// The compiler's output: sources compile to images whose records are checked
// byte by byte, and which load back into the machine's records.
#include <gtest/gtest.h>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"
#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using test::TCompilerCheck;
using test::TImageAsm;

namespace {

// Every image opens with these 29 records; the types a source adds start
// at number 29, right behind them.
constexpr uint32_t kStandardTypes = 29;
// 28 header bytes, 29 records of a code and an empty attribute block, and
// the export name "BOOLEAN" (4 + 7 bytes).
constexpr size_t kStandardTypesEnd = 28 + 29 * 5 + 11;

// Rebuilds the 156 bytes that follow the header: each record is a code byte and a zero attribute
// count, 5 bytes, and entry 27 adds its name. The order of the table is the type numbering that
// the expected records below rely on, such as 11 for Integer, 18 for String and 28 for Byte.
std::string StandardTypeRecords() {
  const uint8_t codes[kStandardTypes] = {
      tcPointer, tcU32 /* !NotificationVariant */, tcVariant, tcPChar, tcCurrency, tcExtended,
      tcDouble, tcSingle, tcInt64, tcString, tcU32, tcS32, tcS16, tcU16, tcS8, tcString, tcString,
      tcString, tcString, tcString, tcUnicodeString, tcWideString, tcWideChar, tcChar,
      tcU8 /* ByteBool */, tcU16 /* WordBool */, tcU32 /* LongBool */, tcU8 /* Boolean */, tcU8};
  TImageAsm a;
  for (uint32_t i = 0; i < kStandardTypes; ++i) {
    // The exported entry sets the top bit of its code byte, and its name sits between the code and
    // the attribute count. A length word of 4 bytes plus 7 letters gives the 11 extra bytes
    // counted in kStandardTypesEnd.
    if (i == 27)
      a.U8(0x80 | tcU8).Text("BOOLEAN").U32(0);
    else
      a.U8(codes[i]).U32(0);
  }
  return a.bytes;
}

// Everything a test needs from one compile, copied out because the compiler itself is gone once
// CompileToImage returns. ok and hasOutput are kept apart since compiling and handing out the
// image are separate results.
struct TImageRun {
  bool ok = false;
  bool hasOutput = false;
  std::string image;
  std::string debug;
  std::vector<std::string> messages;
  // Gives an empty string when there are no messages, so it can be streamed into a failed
  // assertion without a check.
  std::string FirstMessage() const { return messages.empty() ? std::string() : messages[0]; }
};

// Compiles source with a fresh compiler. setup runs before Compile, so the options and callbacks
// it sets apply to the whole run. Types that setup obtains from the compiler must not be used
// after this returns, because the compiler is a local.
TImageRun CompileToImage(const std::string& source, const TCompilerCheck& setup = {}) {
  TPSPascalCompiler c(GameKeywords, GameKeywordCount);
  if (setup) setup(c);
  TImageRun run;
  run.ok = c.Compile(source);
  run.hasOutput = c.GetOutput(run.image);
  c.GetDebugOutput(run.debug);
  for (int32_t i = 0; i < c.GetMessageCount(); ++i)
    run.messages.push_back(c.GetMessage(i)->FullText());
  return run;
}

// Registers the host's declarations while the SYSTEM unit is used.
TCompilerCheck OnSystem(std::function<void(TPSPascalCompiler*)> declare) {
  // declare is captured by value in both lambdas: the inner one stays in the compiler after
  // OnSystem has returned. Assigning OnUses replaces a handler set earlier, and units other than
  // SYSTEM are accepted without declaring anything.
  return [declare](TPSPascalCompiler& c) {
    c.OnUses = [declare](TPSPascalCompiler* comp, const std::string& unit) {
      if (unit == "SYSTEM") declare(comp);
      return true;
    };
  };
}

// An image cut into its records, read from the layout alone.
struct TImageParts {
  uint32_t build = 0;
  int32_t mainProc = 0;
  // Raw bytes of each record, attribute block included, so that a test can compare a whole record
  // with one assembled by TImageAsm. The index is the type, procedure or variable number.
  std::vector<std::string> types, procs, vars;
  struct TCode {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  std::vector<TCode> code;  // per procedure; 0, 0 for external ones
  // Position of the first byte behind the variable records. It is set only once a cut has
  // succeeded and stays 0 otherwise.
  size_t codeStart = 0;
};

// Walks an image front to back without using the runtime's loader, so the layout is checked
// independently of it. It keeps a reference to the image, which must outlive it, and the position
// and type tables build up as it goes, so one object serves for one Cut.
class TImageCutter {
 public:
  explicit TImageCutter(const std::string& image) : image_(image) {}

  // Reads the seven header words, then the type, procedure and variable records in that order. No
  // record holds its total length, so every field must be stepped over exactly; the first read
  // past the end, or an attribute value of a kind with no known size, returns false.
  bool Cut(TImageParts& parts) {
    uint32_t magic, types, procs, vars, mainProc, imports;
    if (!U32(magic) || !U32(parts.build) || !U32(types) || !U32(procs) || !U32(vars) ||
        !U32(mainProc) || !U32(imports))
      return false;
    parts.mainProc = static_cast<int32_t>(mainProc);
    for (uint32_t t = 0; t < types; ++t) {
      size_t start = pos_;
      uint8_t b;
      if (!U8(b)) return false;
      // The top bit only says that an export name follows, so it is masked off before choosing the
      // layout: 0x80 | tcRecord is cut as tcRecord.
      const uint8_t code = b & 0x7F;
      uint32_t n, v;
      switch (code) {
        case tcRecord:
          // A field count, then one type number per field.
          if (!U32(n)) return false;
          for (uint32_t f = 0; f < n; ++f)
            if (!U32(v)) return false;
          break;
        case tcArray:
        case tcSet:
          if (!U32(v)) return false;
          break;
        case tcProcPtr:
        case tcClass:
          if (!Text()) return false;
          break;
        case tcStaticArray:
          // Element type, element count and start index: an array [-1..2] of type 29 stores 29, 4
          // and -1.
          if (!U32(v) || !U32(v) || !U32(v)) return false;
          break;
        case tcInterface:
          // The interface's GUID takes 16 bytes with no length in front.
          if (!Skip(16)) return false;
          break;
        default:
          // The remaining codes are taken to have no data of their own, so the next thing is the
          // optional name or the attribute block.
          break;
      }
      // The name comes after the data that belongs to the code and before the attributes. Reading
      // it earlier would take the field count of a record for a name length.
      if ((b & 0x80) && !Text()) return false;
      // The code is stored before the attributes are read, because their values refer to types by
      // number and their size is looked up in codes_. A value may therefore name this type or an
      // earlier one, but not a later one.
      codes_.push_back(code);
      // Kept for every type, 0 for those that are not sets, so that setBytes_ and codes_ share the
      // type number as index.
      setBytes_.push_back(code == tcSet ? SetBytesAt(start) : 0);
      if (!Attributes()) return false;
      parts.types.push_back(image_.substr(start, pos_ - start));
    }
    for (uint32_t p = 0; p < procs; ++p) {
      size_t start = pos_;
      uint8_t flags;
      TImageParts::TCode code;
      if (!U8(flags)) return false;
      // Bit 0 marks an external procedure, which has a name and perhaps a declaration but no code.
      // Its entry in parts.code stays 0, 0, which is how CutImage recognises it. Bit 1 has a
      // different meaning in each branch: a declaration here, a name and a declaration for script
      // procedures.
      if (flags & 1) {
        uint8_t n;
        // External names have a single length byte, unlike the 4-byte length of the other texts.
        // That is why a name of 300 letters appears with only 44.
        if (!U8(n) || !Skip(n)) return false;
        if ((flags & 2) && !Text()) return false;
      } else {
        if (!U32(code.offset) || !U32(code.length)) return false;
        if ((flags & 2) && (!Text() || !Text())) return false;
      }
      // A type record always carries an attribute block, if only a zero count; a procedure has one
      // only when bit 2 is set.
      if ((flags & 4) && !Attributes()) return false;
      parts.procs.push_back(image_.substr(start, pos_ - start));
      parts.code.push_back(code);
    }
    for (uint32_t v = 0; v < vars; ++v) {
      size_t start = pos_;
      uint32_t type;
      uint8_t flags;
      if (!U32(type) || !U8(flags)) return false;
      // A variable without the flag is 5 bytes, a type number and the flag byte, with no trace of
      // its name.
      if ((flags & 1) && !Text()) return false;
      parts.vars.push_back(image_.substr(start, pos_ - start));
    }
    parts.codeStart = pos_;
    return true;
  }

 private:
  bool Skip(size_t n) {
    // The position moves only here and only after this check, so it never passes the end and the
    // subtraction cannot wrap. Comparing with the bytes left, rather than adding n to the
    // position, also keeps a huge length from overflowing.
    if (image_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& v) {
    if (!Skip(1)) return false;
    v = static_cast<uint8_t>(image_[pos_ - 1]);
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Skip(4)) return false;
    v = 0;
    // Words are stored lowest byte first: 1D 00 00 00 gives 29. The cast to an unsigned byte comes
    // first because a plain char of 0x80 or more could be negative and would fill the upper bits
    // with ones.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(image_[pos_ - 4 + i])) << (8 * i);
    return true;
  }
  // The stored length counts characters and unit is the bytes in each, 1 or 2. The length is
  // widened before it is multiplied, so a large count does not wrap at 32 bits where size_t is
  // wider.
  bool Text(uint32_t unit = 1) {
    uint32_t n;
    return U32(n) && Skip(size_t(n) * unit);
  }
  // Reads the number of elements directly behind the code byte and rounds it up to whole bytes: 3
  // elements give (3 + 7) / 8 = 1 byte, 256 give 32. Cut has already read that word, so the bytes
  // are known to be inside the image.
  uint32_t SetBytesAt(size_t recordStart) const {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= uint32_t(static_cast<uint8_t>(image_[recordStart + 1 + i])) << (8 * i);
    return (bits + 7) / 8;
  }
  // A count, then for each attribute a name, a number of values and the values. Each value is a
  // type number followed by data whose size only the type's code tells, so a wrong size here would
  // shift everything behind it.
  bool Attributes() {
    uint32_t count;
    if (!U32(count)) return false;
    for (uint32_t a = 0; a < count; ++a) {
      uint32_t values;
      if (!Text() || !U32(values)) return false;
      for (uint32_t v = 0; v < values; ++v) {
        uint32_t type;
        // A number that has not been cut yet has no known size, so the walk stops instead of
        // indexing past the table.
        if (!U32(type) || type >= codes_.size()) return false;
        bool ok = true;
        switch (codes_[type]) {
          case tcU8: case tcS8: case tcChar: ok = Skip(1); break;
          case tcU16: case tcS16: case tcWideChar: ok = Skip(2); break;
          case tcU32: case tcS32: case tcSingle: case tcProcPtr: ok = Skip(4); break;
          case tcDouble: case tcInt64: case tcCurrency: ok = Skip(8); break;
          case tcExtended: ok = Skip(10); break;
          case tcString: case tcPChar: ok = Text(); break;
          case tcWideString: case tcUnicodeString: ok = Text(2); break;
          // The size of a set value depends on its type, not on its code alone, hence the table
          // filled by Cut.
          case tcSet: ok = Skip(setBytes_[type]); break;
          // Without a known size the next value could not be found, so this is reported as a
          // broken layout.
          default: return false;
        }
        if (!ok) return false;
      }
    }
    return true;
  }

  const std::string& image_;
  size_t pos_ = 0;
  std::vector<uint8_t> codes_;
  std::vector<uint32_t> setBytes_;
};

// Uses EXPECT and not ASSERT because the fatal form returns without a value and so does not
// compile in a function that returns one. Callers check the number of records with ASSERT before
// they index into the result.
TImageParts CutImage(const std::string& image) {
  TImageParts parts;
  EXPECT_TRUE(TImageCutter(image).Cut(parts)) << "the image does not follow its layout";
  // The code of the script procedures follows the variables, one stretch
  // after the other in procedure order, up to the end of the image.
  size_t at = parts.codeStart;
  for (const TImageParts::TCode& c : parts.code) {
    // Skips external procedures, whose offset of 0 would otherwise break the comparison below.
    if (c.length == 0) continue;
    EXPECT_EQ(c.offset, at);
    at += c.length;
  }
  // Nothing may follow the last procedure's code.
  EXPECT_EQ(at, image.size());
  return parts;
}

// The bytes of one procedure's code, empty for an external one. A procedure number out of range
// throws from at() rather than reading stray memory.
std::string Code(const std::string& image, const TImageParts& parts, size_t procNo) {
  const TImageParts::TCode& c = parts.code.at(procNo);
  return image.substr(c.offset, c.length);
}

// A script procedure record as written, with the code offset taken from the
// record itself (the code is compared on its own).
std::string ScriptRecord(const TImageParts& parts, size_t procNo, const std::string& name,
                         const std::string& decl, uint8_t flags = 2) {
  // Flags of 2 mean that a name and a declaration are present. For a procedure with attributes the
  // caller passes 6 and appends the attribute block itself.
  const TImageParts::TCode& c = parts.code.at(procNo);
  TImageAsm a;
  a.U8(flags).U32(c.offset).U32(c.length).Text(name).Text(decl);
  return a.bytes;
}

// One opcode byte and a 4-byte procedure number, so a master procedure with n calls is 5 * n + 1
// bytes long.
std::string Call(int32_t procNo) { return TImageAsm().U8(OpCall).S32(procNo).bytes; }
std::string Return() { return std::string(1, static_cast<char>(OpReturn)); }

// The first three fields of the GUID are stored lowest byte first and the last eight bytes in
// reading order: 01234567-89AB-CDEF becomes 67 45 23 01, AB 89, EF CD. The type test below
// declares its interface with this GUID.
constexpr std::string_view kThingGuidBytes(
    "\x67\x45\x23\x01\xAB\x89\xEF\xCD\x01\x23\x45\x67\x89\xAB\xCD\xEF", 16);
// The length has to be given, since a view made from the literal alone would stop at its first
// zero byte, which here is the very first one.
constexpr std::string_view kDispatchGuidBytes(
    "\x00\x04\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// The stubs let the loader bind external procedures. No test here runs a script, so they have
// nothing to do but accept.
bool NativeStub(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }
bool SpecialStub(TPSExec*, TPSExternalProcRec*, void*) { return true; }

std::string LoadError(const TPSExec& exec) {
  return RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
}

}  // namespace

TEST(PSImageWriter, EmptySourcesGiveTheStandardImage) {
  // !MAIN holds a return and !MASTERPROC calls it: 28 + 156 bytes of types,
  // then records of 24 and 30 bytes, then 1 and 6 bytes of code.
  TImageAsm want;
  // The numbers are build, types, procedures, variables and main procedure. The main procedure is
  // 1, the master procedure, and not !MAIN.
  want.Header(23, kStandardTypes, 2, 0, 1).Raw(StandardTypeRecords());
  // Offsets count from the start of the image: 184 + 24 + 30 = 238 for !MAIN, whose single byte
  // puts the master procedure's code at 239.
  want.U8(2).U32(238).U32(1).Text("!MAIN").Text("-1");
  want.U8(2).U32(239).U32(6).Text("!MASTERPROC").Text("-1");
  want.Raw(Return()).Raw(Call(0)).Raw(Return());
  // Ties the constant to the offsets written out above; if the standard types change, both have to
  // be updated.
  ASSERT_EQ(kStandardTypesEnd, 184u);

  struct Case {
    const char* source;
    bool allowNoEnd;
  };
  // Without a main block the empty code of !MAIN is written as a return.
  const Case cases[] = {{"begin end.", false}, {"program Empty; begin end.", false}, {"", true}};
  for (const Case& k : cases) {
    TImageRun run = CompileToImage(k.source, [&](TPSPascalCompiler& c) { c.AllowNoEnd = k.allowNoEnd; });
    ASSERT_TRUE(run.ok) << k.source << " " << run.FirstMessage();
    ASSERT_TRUE(run.hasOutput) << k.source;
    // All three sources must give the very same bytes, which also shows that the program name is
    // not written to the image.
    EXPECT_EQ(run.image, want.bytes) << k.source;
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
    EXPECT_EQ(exec.GetTypeCount(), 29);
    EXPECT_EQ(exec.MainProcNo, 1);
    EXPECT_EQ(exec.FindProc("!MAIN"), 0);
    EXPECT_EQ(exec.GetType(27)->ExportName, "BOOLEAN");
  }
}

// One compiler is used for several compiles in a row, so each step also checks what the previous
// one left behind. A refused GetOutput must leave the caller's string alone.
TEST(PSImageWriter, OutputOnlyAfterASuccessfulCompile) {
  TPSPascalCompiler c(GameKeywords, GameKeywordCount);
  std::string image = "old";
  EXPECT_FALSE(c.GetOutput(image));
  EXPECT_EQ(image, "old");
  ASSERT_TRUE(c.Compile("begin end."));
  ASSERT_TRUE(c.GetOutput(image));
  EXPECT_EQ(image.substr(0, 4), "IFPS");
  // A failed compile discards the image of the one before.
  EXPECT_FALSE(c.Compile("begin"));
  EXPECT_FALSE(c.GetOutput(image));
  std::string debug;
  EXPECT_FALSE(c.GetDebugOutput(debug));
  // A host that refuses the output leaves none, not even the debug names.
  int32_t asked = 0;
  // The callback is asked once, while the compiler still counts as compiling. Its false makes
  // Compile itself fail, although the source is correct.
  c.OnOutputReady = [&](TPSPascalCompiler* comp) {
    ++asked;
    EXPECT_TRUE(comp->InCompile());
    return false;
  };
  EXPECT_FALSE(c.Compile("begin end."));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(c.GetOutput(image));
  // Unlike the syntax error above, a refused output still leaves debug data to fetch, but without
  // the procedure names that would include the master procedure.
  ASSERT_TRUE(c.GetDebugOutput(debug));
  EXPECT_EQ(debug.find("Master proc"), std::string::npos);
}

TEST(PSImageWriter, TypeRecordsOfEveryForm) {
  // The variables are what bring the types into use. They are declared in the order in which the
  // types should be numbered, with the alias last, so that every expected number below follows
  // from this text.
  const std::string source =
      "type\n"
      "  TColor = (cRed, cGreen, cBlue);\n"
      "  TRec = record a, b: Integer; s: String; c: TColor; end;\n"
      "  TList = array of TRec;\n"
      "  TGrid = array [-1..2] of TColor;\n"
      "  TColors = set of TColor;\n"
      "  TChars = set of Char;\n"
      "  TBytes = set of Byte;\n"
      "  TCheck = function(const x: Integer; var y: String): Boolean;\n"
      "  TTask = procedure(a: Byte; out b: Byte);\n"
      "  IThing = interface(IUnknown) ['{01234567-89AB-CDEF-0123-456789ABCDEF}']\n"
      "    procedure Go; end;\n"
      "  TAlias = TRec;\n"
      "  TUnused = record x: Double; end;\n"
      "var List: TList; Grid: TGrid; Colors: TColors; Chars: TChars; Bytes: TBytes;\n"
      "  Check: TCheck; Job: TTask; Thing: IThing; Alias: TAlias;\n"
      "begin end.";
  TImageRun run = CompileToImage(source);
  ASSERT_TRUE(run.ok) << run.FirstMessage();
  // 39 types are the 29 standard ones and the 10 added here; the 9 is the number of variables.
  EXPECT_EQ(run.image.substr(0, kStandardTypesEnd),
            TImageAsm().Header(23, 39, 2, 9, 1).Raw(StandardTypeRecords()).bytes);
  TImageParts parts = CutImage(run.image);
  ASSERT_EQ(parts.types.size(), 39u);

  // Parts are numbered before the type that holds them; the alias and the
  // unused record are not written.
  struct Case {
    uint32_t no;
    std::string record;
  };
  // List comes first, and its type needs TRec, which needs TColor, hence 29, 30 and 31 from the
  // inside out. The text of a procedural type has one byte for a result and one per parameter, 1
  // for var and out: function(const x; var y) gives 1 0 1. Its strings need an explicit length
  // because of the zero bytes.
  const Case cases[] = {
      {29, TImageAsm().U8(tcU8).U32(0).bytes},  // TColor, highest value 2
      {30, TImageAsm().U8(tcRecord).U32(4).U32(11).U32(11).U32(18).U32(29).U32(0).bytes},
      {31, TImageAsm().U8(tcArray).U32(30).U32(0).bytes},
      {32, TImageAsm().U8(tcStaticArray).U32(29).U32(4).S32(-1).U32(0).bytes},
      {33, TImageAsm().U8(tcSet).U32(3).U32(0).bytes},
      {34, TImageAsm().U8(tcSet).U32(256).U32(0).bytes},
      {35, TImageAsm().U8(tcSet).U32(256).U32(0).bytes},
      {36, TImageAsm().U8(tcProcPtr).Text(std::string("\1\0\1", 3)).U32(0).bytes},
      {37, TImageAsm().U8(tcProcPtr).Text(std::string("\0\0\1", 3)).U32(0).bytes},
      {38, TImageAsm().U8(tcInterface).Raw(kThingGuidBytes).U32(0).bytes},
  };
  for (const Case& k : cases) EXPECT_EQ(parts.types[k.no], k.record) << "type " << k.no;
  // The last variable is declared with the alias and must carry number 30, that of TRec itself.
  const uint32_t varTypes[] = {31, 32, 33, 34, 35, 36, 37, 38, 30};
  for (size_t i = 0; i < 9; ++i)
    EXPECT_EQ(parts.vars[i], TImageAsm().U32(varTypes[i]).U8(0).bytes) << "variable " << i;

  TPSExec exec;
  ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
  ASSERT_EQ(exec.GetTypeCount(), 39);
  auto* rec = static_cast<TPSTypeRec_Record*>(exec.GetType(30));
  // Fields are packed without padding: two integers and the string take 4 bytes each, and the
  // enumeration 1, so the record ends at 13.
  EXPECT_EQ(rec->FieldOffsets, (std::vector<int32_t>{0, 4, 8, 12}));
  EXPECT_EQ(rec->Size, 13);
  EXPECT_EQ(static_cast<TPSTypeRec_Array*>(exec.GetType(31))->ElementType, rec);
  auto* grid = static_cast<TPSTypeRec_StaticArray*>(exec.GetType(32));
  EXPECT_EQ(grid->ElementCount, 4);
  EXPECT_EQ(grid->StartIndex, -1);
  EXPECT_EQ(static_cast<TPSTypeRec_Set*>(exec.GetType(33))->ByteCount, 1);
  EXPECT_EQ(static_cast<TPSTypeRec_Set*>(exec.GetType(34))->ByteCount, 32);
  EXPECT_EQ(static_cast<TPSTypeRec_ProcPtr*>(exec.GetType(36))->ParamDecl, std::string("\1\0\1", 3));
  const TPSGuid thing{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(static_cast<TPSTypeRec_Interface*>(exec.GetType(38))->InterfaceGuid, thing);
  ASSERT_EQ(exec.GetGlobalVariableCount(), 9);
  EXPECT_EQ(exec.GetGlobalVariable(8)->FType, rec);
  EXPECT_TRUE(exec.ExportedVars.empty());
}

// Checks which integer code an enumeration is written as on both sides of each limit, and that the
// loaded type has the matching size.
TEST(PSImageWriter, EnumerationWidths) {
  struct Case {
    uint32_t high;
    uint8_t code;
    int32_t size;
  };
  // 256 and 65536 still take the shorter form.
  const Case cases[] = {
      {0, tcU8, 1},          {255, tcU8, 1},        {256, tcU8, 1},
      {257, tcU16, 2},       {65535, tcU16, 2},     {65536, tcU16, 2},
      {65537, tcU32, 4},     {2147483647, tcU32, 4}, {4294967295u, tcU32, 4},
  };
  for (const Case& k : cases) {
    // The highest value is set directly on the type, so that the largest widths can be reached
    // without a source listing all the members. The variable is needed because an unused type
    // would not be written.
    TImageRun run = CompileToImage("begin end.", OnSystem([&](TPSPascalCompiler* c) {
      auto* e = static_cast<TPSEnumType*>(c->AddType("TWide", tcEnum));
      e->HighValue = k.high;
      c->AddVariableOfType("Wide", e);
    }));
    ASSERT_TRUE(run.ok) << k.high << " " << run.FirstMessage();
    // The first added record starts right behind the standard ones, so these 5 bytes are all of
    // type 29: its code and an empty attribute block, with no export name.
    EXPECT_EQ(run.image.substr(kStandardTypesEnd, 5), TImageAsm().U8(k.code).U32(0).bytes) << k.high;
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
    EXPECT_EQ(exec.GetType(29)->Size, k.size) << k.high;
    EXPECT_EQ(exec.GetGlobalVariable(exec.FindVariable("WIDE"))->FType, exec.GetType(29));
  }
}

namespace {

// A host class object that stands in for another type in the image.
class TStandIn : public TPSExtClass {
 public:
  // The type is not owned. It belongs to the compiler that created it, so the pointer is of use
  // only during that compile.
  explicit TStandIn(TPSType* written) : written_(written) {}
  bool CompatibleClass(TPSExtClass* other) override { return other == this; }
  TPSType* WrittenType() override { return written_; }

 private:
  TPSType* written_;
};

}  // namespace

TEST(PSImageWriter, ExportFlagAndNamesOfTypes) {
  // Declared outside the loop because the wrapped type below points to it while the image is
  // written. It starts without a type, since the class it stands for exists only once a compiler
  // is running.
  TStandIn standIn(nullptr);
  struct Case {
    const char* what;
    std::function<TPSType*(TPSPascalCompiler*)> declare;
    std::string record;
    const char* loadedName;
  };
  // Types added by code are not exported, those added from text are. In an exported class record
  // the name appears twice, first as the class name and then as the export name. The unnamed
  // exported type loads with the same empty name as one without the flag, so only the record bytes
  // tell them apart.
  const Case cases[] = {
      {"host type by code", [](TPSPascalCompiler* c) { return c->AddType("THandle", tcU32); },
       TImageAsm().U8(tcU32).U32(0).bytes, ""},
      {"host type marked exported",
       [](TPSPascalCompiler* c) {
         TPSType* t = c->AddType("TFlags", tcU16);
         t->Exported = true;
         return t;
       },
       TImageAsm().U8(0x80 | tcU16).Text("TFLAGS").U32(0).bytes, "TFLAGS"},
      {"host record from text",
       [](TPSPascalCompiler* c) { return c->AddTypeFromText("TPoint", "record x, y: Integer; end"); },
       TImageAsm().U8(0x80 | tcRecord).U32(2).U32(11).U32(11).Text("TPOINT").U32(0).bytes, "TPOINT"},
      {"host enumeration from text",
       [](TPSPascalCompiler* c) { return c->AddTypeFromText("TMode", "(mOff, mOn)"); },
       TImageAsm().U8(0x80 | tcU8).Text("TMODE").U32(0).bytes, "TMODE"},
      {"exported without a name",
       [](TPSPascalCompiler* c) { return c->AddTypeFromText("", "(a, b)"); },
       TImageAsm().U8(0x80 | tcU8).Text("").U32(0).bytes, ""},
      {"host class", [](TPSPascalCompiler* c) { return c->AddClass(nullptr, "TThing")->ClassType; },
       TImageAsm().U8(0x80 | tcClass).Text("TTHING").Text("TTHING").U32(0).bytes, "TTHING"},
      {"built-in dispatch interface", [](TPSPascalCompiler* c) { return c->FindType("IDispatch"); },
       TImageAsm().U8(0x80 | tcInterface).Raw(kDispatchGuidBytes).Text("IDISPATCH").U32(0).bytes,
       "IDISPATCH"},
      {"type value", [](TPSPascalCompiler* c) { return c->AddType("TTypeValue", tcType); },
       TImageAsm().U8(tcU32).U32(0).bytes, ""},
      {"host class with no class object",
       [](TPSPascalCompiler* c) { return c->AddType("TLoose", tcExtClass); },
       TImageAsm().U8(tcU32).U32(0).bytes, ""},
      {"host class standing in for a class type",
       [&standIn](TPSPascalCompiler* c) {
         // Fills the shared object with a class type of the compiler now running and then hangs it
         // on the wrapping type. The record holds the class name of TNative but no export name, as
         // the wrapping type is not exported.
         standIn = TStandIn(c->AddClass(nullptr, "TNative")->ClassType);
         auto* t = static_cast<TPSUndefinedClassType*>(c->AddType("TWrapped", tcExtClass));
         t->ExtClass = &standIn;
         return t;
       },
       TImageAsm().U8(tcClass).Text("TNATIVE").U32(0).bytes, ""},
  };
  for (const Case& k : cases) {
    TImageRun run = CompileToImage("begin end.", OnSystem([&](TPSPascalCompiler* c) {
      // A variable of the type puts it in use; otherwise there would be no record to look at.
      c->AddVariableOfType("Probe", k.declare(c));
    }));
    ASSERT_TRUE(run.ok) << k.what << " " << run.FirstMessage();
    TImageParts parts = CutImage(run.image);
    ASSERT_EQ(parts.types.size(), 30u) << k.what;
    EXPECT_EQ(parts.types[29], k.record) << k.what;
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(run.image)) << k.what << " " << LoadError(exec);
    EXPECT_EQ(exec.GetType(29)->ExportName, k.loadedName) << k.what;
    EXPECT_EQ(exec.GetGlobalVariable(exec.FindVariable("PROBE"))->FType, exec.GetType(29)) << k.what;
  }
}

TEST(PSImageWriter, ProcedureRecords) {
  const std::string longName(300, 'L');
  auto setup = [&](TPSPascalCompiler& c) {
    // OnSystem returns a setup function, which is called on the spot so that this setup can go on
    // to set OnExternalProc as well.
    OnSystem([&](TPSPascalCompiler* comp) {
      comp->AddFunctionFromHeader("function HostAdd(a, b: Integer): Integer;");
      comp->FindProc("HostAdd");  // 1: in use from here on
      TPSCompileTimeClass* cl = comp->AddClass(nullptr, "TThing");
      cl->AddMethodFromHeader("procedure Go(x: Integer; var y: String);");
      cl->AddProperty("Size", "Integer", paReadOnly);
      cl->GetMethodProc(cl->FindMethod("Go"));                  // 2
      cl->GetPropertyReadProc(cl->FindProperty("Size"));        // 3
      comp->AddFunctionFromHeader("procedure " + longName + ";");
      comp->FindProc(longName);                                 // 4
      auto tag = std::make_unique<TPSAttributeType>();
      tag->OrgName = "Tag";
      tag->Name = "TAG";
      tag->NameHash = NameHash(tag->Name);
      tag->Fields.push_back({"Value", comp->FindType("Integer"), false});
      // The compiler takes over the attribute type, so its fields must be complete before it is
      // moved in.
      comp->AttributeTypes.push_back(std::move(tag));
    })(c);
    c.OnExternalProc = [](TPSPascalCompiler*, TPSParametersDecl* decl, const std::string& orgName,
                          const std::string& importText) {
      auto reg = std::make_unique<TPSRegProc>();
      reg->DeclaredName = orgName;
      reg->Signature = *decl;
      // Makes both kinds of external procedure: one known by its name, with no declaration text,
      // and one without a name that is found through its import text. They become procedures 10
      // and 9 below.
      if (importText == "plain") {
        reg->Name = AsciiUpperCase(orgName);
        reg->NameHash = NameHash(reg->Name);
      } else {
        reg->Named = false;
        reg->ImportDecl = "dll:" + importText;
      }
      return reg;
    };
  };
  // Later takes its number, 5, at the forward declaration, although its body comes after Runner.
  // Numbers 0 to 4 belong to !MAIN and the host's procedures, and the master procedure comes last
  // as 12.
  const std::string source =
      "procedure Later(a: Byte); forward;\n"
      "function Twice(a: Byte; var s: String): Integer; begin end;\n"
      "event OnTick(const n: Integer); begin end;\n"
      "task Runner(x: Byte); begin end;\n"
      "procedure Later(a: Byte); var loc: String; begin end;\n"
      "procedure Lib(x: Integer); external 'lib.so';\n"
      "procedure Plain; external 'plain';\n"
      "[Tag(5)] procedure Tagged; begin end;\n"
      "begin end.";
  TImageRun run = CompileToImage(source, setup);
  ASSERT_TRUE(run.ok) << run.FirstMessage();
  TImageParts parts = CutImage(run.image);
  ASSERT_EQ(parts.procs.size(), 13u);
  EXPECT_EQ(parts.mainProc, 12);
  // The sources use only standard types, so no type record is added.
  EXPECT_EQ(parts.types.size(), kStandardTypes);

  // The zero bytes are appended with explicit lengths because a plain literal would end at the
  // first. The last three stand for no result, x by value and y by reference.
  std::string goDecl = "class:TTHING|GO|";
  goDecl += std::string("\0", 1) + std::string("\0\0\1", 3);
  const std::string sizeDecl = "class:TTHING|SIZE|" + IntToBytes(1);
  const std::string cut(300 % 256, 'L');
  struct Case {
    size_t no;
    std::string record;
    std::string code;  // script procedures
  };
  // A script procedure's declaration names its result type, or -1, then each parameter as @ or,
  // for var, ! with its type number. Twice returns Integer and takes a Byte and a var String: 11
  // @28 !18. External procedures use the byte form instead. The local string of Later shows up in
  // its code as a push of type 18.
  const Case cases[] = {
      {0, ScriptRecord(parts, 0, "!MAIN", "-1"), Return()},
      {1, TImageAsm().U8(3).U8(7).Raw("HOSTADD").Text(std::string("\1\0\0", 3)).bytes, ""},
      {2, TImageAsm().U8(3).U8(0).Text(goDecl).bytes, ""},
      {3, TImageAsm().U8(3).U8(0).Text(sizeDecl).bytes, ""},
      // A name past 255 bytes keeps its length modulo 256.
      {4, TImageAsm().U8(3).U8(300 % 256).Raw(cut).Text(std::string("\0", 1)).bytes, ""},
      {5, ScriptRecord(parts, 5, "LATER", "-1 @28"),
       TImageAsm().U8(OpPushType).S32(18).Raw(Return()).bytes},
      {6, ScriptRecord(parts, 6, "TWICE", "11 @28 !18"), Return()},
      {7, ScriptRecord(parts, 7, "ONTICK", "-1 @11"), Return()},
      {8, ScriptRecord(parts, 8, "RUNNER", "-1 @28"), Return()},
      {9, TImageAsm().U8(3).U8(0).Text("dll:lib.so").bytes, ""},
      {10, TImageAsm().U8(1).U8(5).Raw("PLAIN").bytes, ""},
      {11, ScriptRecord(parts, 11, "TAGGED", "-1", 6) +
               TImageAsm().U32(1).Text("TAG").U32(1).U32(11).S32(5).bytes,
       Return()},
      {12, ScriptRecord(parts, 12, "!MASTERPROC", "-1"), Call(0) + Return()},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(parts.procs[k.no], k.record) << "procedure " << k.no;
    if (!k.code.empty()) {
      EXPECT_EQ(Code(run.image, parts, k.no), k.code) << "procedure " << k.no;
    }
  }

  // Kind 0 of the debug output names every procedure; kind 1 the globals.
  std::string names(1, '\0');
  // The debug names keep the declared spelling, whereas the image has them in upper case. The
  // entry for !MAIN is empty, and the two class procedures are both listed as "a".
  for (const std::string& n : {std::string(), std::string("HostAdd"), std::string("a"),
                               std::string("a"), longName, std::string("Later"),
                               std::string("Twice"), std::string("OnTick"), std::string("Runner"),
                               std::string("Lib"), std::string("Plain"), std::string("Tagged"),
                               std::string("Master proc")})
    names += n + '\1';
  // The first zero closes the procedure names, the 1 opens the globals, and the last zero closes
  // them at once since the script has none.
  names += std::string("\0\1\0", 3);
  // Guards the subtraction below, which would wrap if the debug output were shorter than the
  // expected tail.
  ASSERT_GE(run.debug.size(), names.size());
  EXPECT_EQ(run.debug.substr(run.debug.size() - names.size()), names);

  TPSExec exec;
  // The long procedure must be registered under its shortened name of 44 letters, because that is
  // all the loader finds in the image.
  for (const std::string& n : {std::string("HOSTADD"), std::string("PLAIN"), cut})
    exec.AddNativeEntry(n, NativeStub, nullptr, nullptr);
  // The special imports are registered under the text before the colon in the declarations, here
  // class: and dll:.
  exec.AddSpecialImport("class", SpecialStub, nullptr);
  exec.AddSpecialImport("dll", SpecialStub, nullptr);
  ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
  EXPECT_EQ(exec.MainProcNo, 12);
  EXPECT_EQ(exec.FindProc("Twice"), 6);
  EXPECT_EQ(exec.FindProc("HostAdd"), 1);
  auto* twice = static_cast<TPSInternalProcRec*>(exec.GetProcedure(6));
  EXPECT_EQ(twice->ExportDecl, "11 @28 !18");
  auto* go = static_cast<TPSExternalProcRec*>(exec.GetProcedure(2));
  EXPECT_EQ(go->Name, "");
  EXPECT_EQ(go->Decl, goDecl);
  auto* later = static_cast<TPSInternalProcRec*>(exec.GetProcedure(5));
  EXPECT_EQ(later->Code, TImageAsm().U8(OpPushType).S32(18).Raw(Return()).bytes);
  TPSRuntimeAttribute* attr = exec.GetProcedure(11)->Attributes.FindAttribute("Tag");
  ASSERT_NE(attr, nullptr);
  ASSERT_EQ(attr->ValueCount(), 1);
  EXPECT_EQ(GetValueInt(attr->Value(0)->Data(), attr->Value(0)->FType), 5);
  // Without its native routine an image does not load.
  TPSExec bare;
  EXPECT_FALSE(bare.LoadData(run.image));
  // HostAdd is the first external procedure in the image, so it is the one the error names.
  EXPECT_EQ(LoadError(bare), "Cannot Import HOSTADD");
}

TEST(PSImageWriter, AttributesOfTypesAndTheirValueTypes) {
  auto setup = OnSystem([](TPSPascalCompiler* c) {
    auto note = std::make_unique<TPSAttributeType>();
    note->OrgName = "Note";
    note->Name = "NOTE";
    note->NameHash = NameHash(note->Name);
    note->Fields.push_back({"Text", c->FindType("String"), false});
    c->AttributeTypes.push_back(std::move(note));
    // The hidden field's value is of a type nothing else uses: it still
    // needs a number in the image.
    auto stamp = std::make_unique<TPSAttributeType>();
    stamp->OrgName = "Stamp";
    stamp->Name = "STAMP";
    stamp->NameHash = NameHash(stamp->Name);
    stamp->Fields.push_back({"Serial", c->AddType("TSerial", tcU16), true});
    // The order of the fields is the order of the stored values, so the hidden one comes first,
    // although the source gives only the second.
    stamp->Fields.push_back({"Value", c->FindType("Integer"), false});
    c->AttributeTypes.push_back(std::move(stamp));
  });
  const std::string source =
      "type [Note('abc')] TR = record a: Byte; end;\n"
      "var R: TR;\n"
      "[Stamp(-2)] procedure P; begin end;\n"
      "begin end.";
  TImageRun run = CompileToImage(source, setup);
  ASSERT_TRUE(run.ok) << run.FirstMessage();
  TImageParts parts = CutImage(run.image);
  // Two types are added: the record with its attribute, and TSerial, which only the hidden field
  // needs.
  ASSERT_EQ(parts.types.size(), 31u);
  // A string constant is of the first plain string type, AnsiString (19).
  EXPECT_EQ(parts.types[29],
            TImageAsm().U8(tcRecord).U32(1).U32(28).U32(1).Text("NOTE").U32(1).U32(19).Text("abc").bytes);
  EXPECT_EQ(parts.types[30], TImageAsm().U8(tcU16).U32(0).bytes);
  // The hidden value is stored as two zero bytes of type 30, the size of tcU16, and the -2 from
  // the source goes to the visible Integer field.
  EXPECT_EQ(parts.procs[1], ScriptRecord(parts, 1, "P", "-1", 6) +
                                TImageAsm().U32(1).Text("STAMP").U32(2).U32(30).Raw(std::string(2, '\0'))
                                    .U32(11).S32(-2).bytes);

  TPSExec exec;
  ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
  TPSRuntimeAttribute* note = exec.GetType(29)->Attributes.FindAttribute("NOTE");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(GetValueAnsiString(note->Value(0)->Data(), note->Value(0)->FType), "abc");
  TPSRuntimeAttribute* stamp = exec.GetProcedure(1)->Attributes.FindAttribute("STAMP");
  ASSERT_NE(stamp, nullptr);
  ASSERT_EQ(stamp->ValueCount(), 2);
  EXPECT_EQ(stamp->Value(0)->FType, exec.GetType(30));
  EXPECT_EQ(GetValueInt(stamp->Value(1)->Data(), stamp->Value(1)->FType), -2);
}

TEST(PSImageWriter, VariableRecordsAndExportedGlobals) {
  auto setup = OnSystem([](TPSPascalCompiler* c) {
    c->AddVariable("Score", "Integer");
    AddExportedVariable(c, "Lives", "Byte");
  });
  TImageRun run = CompileToImage("var Count, Total: Integer; Name: String;\nbegin end.", setup);
  ASSERT_TRUE(run.ok) << run.FirstMessage();
  TImageParts parts = CutImage(run.image);
  // The host's variables were declared while SYSTEM was being used, so they come before those of
  // the script. Only they have the flag and a name in the image, in upper case.
  const std::vector<std::string> want = {
      TImageAsm().U32(11).U8(1).Text("SCORE").bytes, TImageAsm().U32(28).U8(1).Text("LIVES").bytes,
      TImageAsm().U32(11).U8(0).bytes,  TImageAsm().U32(11).U8(0).bytes,
      TImageAsm().U32(18).U8(0).bytes};
  EXPECT_EQ(parts.vars, want);
  // The block of globals names all five variables in their declared spelling, including the three
  // that have no name in the image.
  const std::string names = std::string("\1Score\1Lives\1Count\1Total\1Name\1") + '\0';
  EXPECT_EQ(run.debug.substr(run.debug.size() - names.size()), names);

  TPSExec exec;
  ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
  ASSERT_EQ(exec.GetGlobalVariableCount(), 5);
  ASSERT_EQ(exec.ExportedVars.size(), 2u);
  EXPECT_EQ(exec.FindVariable("score"), 0);
  EXPECT_EQ(exec.FindVariable("LIVES"), 1);
  // Count is variable 2, but it has no name in the image, so a lookup cannot find it.
  EXPECT_EQ(exec.FindVariable("COUNT"), -1);
  EXPECT_EQ(exec.GetGlobalVariable(1)->FType, exec.GetType(28));
  EXPECT_EQ(exec.GetGlobalVariable(4)->FType, exec.GetType(18));
}

TEST(PSImageWriter, MasterProcedureRunsTheUnitsAroundTheMainBlock) {
  struct Case {
    const char* source;
    std::vector<int32_t> calls;       // in the master procedure's code
    std::vector<std::string> names;   // kind 0 of the debug output
    std::vector<std::string> exports; // procedure names in the image
  };
  // Initializations in the order compiled, then !MAIN, then the
  // finalizations in reverse.
  const Case cases[] = {
      {"program P; uses UA, UB, UC; begin end.",
       {1, 3, 0, 4, 2},
       {"", "Main Proc_UA", "!Finish_UA", "Main Proc_UB", "!Finish_UC", "Master proc"},
       {"!MAIN", "!MAIN_UA", "!FINISH_UA", "!MAIN_UB", "!FINISH_UC", "!MASTERPROC"}},
      {"program P; begin end.", {0}, {"", "Master proc"}, {"!MAIN", "!MASTERPROC"}},
  };
  for (const Case& k : cases) {
    TImageRun run = CompileToImage(k.source, [](TPSPascalCompiler& c) {
      // Each unit is compiled by a nested call on the same compiler, so its procedures end up in
      // the same image. Other names, such as SYSTEM, are accepted as they are.
      c.OnUses = [](TPSPascalCompiler* comp, const std::string& unit) {
        if (unit == "UA") return comp->Compile("unit UA; initialization finalization end.");
        if (unit == "UB") return comp->Compile("unit UB; begin end.");
        if (unit == "UC") return comp->Compile("unit UC; interface implementation finalization end.");
        return true;
      };
    });
    ASSERT_TRUE(run.ok) << k.source << " " << run.FirstMessage();
    TImageParts parts = CutImage(run.image);
    // The master procedure is always added last, so its number is the last index of the expected
    // names.
    const size_t master = k.exports.size() - 1;
    ASSERT_EQ(parts.procs.size(), k.exports.size());
    EXPECT_EQ(parts.mainProc, static_cast<int32_t>(master));
    std::string code;
    for (int32_t no : k.calls) code += Call(no);
    EXPECT_EQ(Code(run.image, parts, master), code + Return()) << k.source;
    for (size_t i = 0; i < k.exports.size(); ++i) {
      EXPECT_EQ(parts.procs[i], ScriptRecord(parts, i, k.exports[i], "-1")) << k.source << " " << i;
      // The blocks are all empty, so every procedure except the master consists of a single
      // return.
      if (i != master) {
        EXPECT_EQ(Code(run.image, parts, i), Return()) << k.source << " " << i;
      }
    }
    std::string names(1, '\0');
    for (const std::string& n : k.names) names += n + '\1';
    names += std::string("\0\1\0", 3);
    EXPECT_EQ(run.debug.substr(run.debug.size() - names.size()), names) << k.source;
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(run.image)) << LoadError(exec);
    EXPECT_EQ(exec.FindProc("!MASTERPROC"), exec.MainProcNo);
  }
}

}  // namespace quarn
