/*
 * Checks how the compiler computes, types and stores constants, from single literals up to whole
 * const declarations. In the folding table, Make turns a row into typed operands, the compiler
 * folds them, and Render turns the result into "TYPE:value" text, so one string comparison covers
 * both type and value. The immediate-form test compares hex bytes instead. Tests that call the
 * compiler directly run inside WithCompiler and must add their own types before Make looks them
 * up. The expression tests compile short scripts with CompileScript and look at the constant X or
 * the first message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ps_test_host.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

using test::CompileScript;
using test::WithCompiler;

namespace {

// "TYPE:value" for a constant, by its code.
std::string Render(const TPSConstValue& v) {
  // The value getters need this flag, but it is not examined here: a failed read shows up as text
  // that differs from the expected string.
  bool ok = true;
  // A constant with no type is shown as "?" instead of being read through a null FType.
  std::string out = (v.FType ? v.FType->Name : std::string("?")) + ":";
  uint8_t code = v.FType ? v.FType->TypeCode : 0;
  char buf[64];
  switch (code) {
    case tcSingle:
    case tcDouble:
    case tcExtended:
      std::snprintf(buf, sizeof buf, "%Lg", GetRealValue(v, ok));
      return out + buf;
    case tcCurrency:
      // Currency is shown as its stored integer, which counts ten-thousandths, so 4.5 prints as
      // 45000. The signed cast keeps a negative amount from printing as a huge unsigned number.
      return out + std::to_string(static_cast<int64_t>(v.Int));
    case tcString:
      return out + v.Str;
    case tcWideString:
    case tcUnicodeString:
      return out + GetStringValue(v, ok);
    case tcSet: {
      std::string bits;
      // Visits eight bits for each byte of the set, so elements come out in ascending order
      // whatever the order in which they were included.
      for (uint32_t i = 0; i < v.Str.size() * 8; ++i)
        if (SetHasElement(i, v.Str)) bits += (bits.empty() ? "" : ",") + std::to_string(i);
      return out + "[" + bits + "]";
    }
    default:
      return out + std::to_string(GetInt64Value(v, ok));
  }
}

// One operand of a table row, written as a brace list. The number is a long double so that, where
// that type has a 64-bit mantissa, 9223372036854775807 arrives exactly; a double would round it
// up.
struct TOperand {
  const char* type;
  long double number;  // integers, reals, characters by code
  const char* text = "";  // strings, or "1,2" for sets
};

// Builds a new constant of the named type and fills the one member that the type code uses: number
// feeds the numeric types and text feeds strings and sets. The caller owns the result, so a fold
// may overwrite it without touching the table.
std::unique_ptr<TPSConstValue> Make(TPSPascalCompiler& c, const TOperand& o) {
  TPSType* type = c.FindType(o.type);
  EXPECT_NE(type, nullptr) << o.type;
  auto v = NewConstValue(type);
  switch (type->TypeCode) {
    case tcSingle:
      v->Single = static_cast<float>(o.number);
      break;
    case tcDouble:
      v->Double = static_cast<double>(o.number);
      break;
    case tcExtended:
      v->Extended = o.number;
      break;
    case tcCurrency:
      // Scales to ten-thousandths: 1.5 becomes 15000. The cast goes through int64_t first because
      // converting a negative floating value straight to an unsigned type is undefined.
      v->Int = static_cast<uint64_t>(static_cast<int64_t>(o.number * 10000));
      break;
    case tcString:
      v->Str = o.text;
      break;
    case tcUnicodeString:
    case tcWideString:
      // Widens byte by byte. Without the unsigned char cast, a byte above 127 could be
      // sign-extended into a wrong wide character.
      for (const char* p = o.text; *p; ++p) v->WStr.push_back(static_cast<unsigned char>(*p));
      break;
    case tcSet: {
      std::string list = o.text;
      // Takes one number off the front per round: "1,2" includes 1 and leaves "2", then includes 2
      // and leaves "", which ends the loop. An empty text leaves the set with no elements.
      while (!list.empty()) {
        size_t comma = list.find(',');
        SetInclude(static_cast<uint32_t>(std::stoi(list.substr(0, comma))), v->Str);
        list = comma == std::string::npos ? "" : list.substr(comma + 1);
      }
      break;
    }
    default:
      SetConstInteger(*v, static_cast<int64_t>(o.number));
      break;
  }
  return v;
}

}  // namespace

TEST(PSCompilerConsts, FoldingTable) {
  struct Case {
    TOperand left;
    TPSBinaryOperator op;
    TOperand right;
    const char* want;  // Render of the result, or the message text on failure
  };
  // Results are rendered with the type's own name, so INTEGER rows expect LONGINT and CARDINAL
  // rows LONGWORD. Worked rows: BYTE 250 + 10 is 260, which wraps to 4. INTEGER 1 shl 33 uses 33
  // and 31 = 1, giving 2, while INT64 1 shl 64 gives 0. SHORTINT -128 shr 1 shifts $FFFFFF80 to
  // $7FFFFFC0, whose low byte is -64.
  const Case cases[] = {
      // Integers wrap at the left operand's width.
      {{"BYTE", 250}, boAdd, {"BYTE", 10}, "BYTE:4"},
      {{"INTEGER", 250}, boAdd, {"INTEGER", 10}, "LONGINT:260"},
      {{"INTEGER", 2147483647}, boAdd, {"INTEGER", 1}, "LONGINT:-2147483648"},
      {{"WORD", 0}, boSub, {"BYTE", 1}, "WORD:65535"},
      {{"SHORTINT", 100}, boMul, {"SHORTINT", 2}, "SHORTINT:-56"},
      {{"INT64", 9223372036854775807.0L}, boAdd, {"INT64", 1}, "INT64:-9223372036854775808"},
      {{"CARDINAL", 4294967295.0L}, boIntDiv, {"CARDINAL", 2}, "LONGWORD:2147483647"},
      {{"INTEGER", -7}, boIntDiv, {"INTEGER", 2}, "LONGINT:-3"},
      {{"INTEGER", -7}, boMod, {"INTEGER", 2}, "LONGINT:-1"},
      {{"INTEGER", 7}, boIntDiv, {"INTEGER", 0}, "Divide by Zero"},
      {{"INT64", 7}, boMod, {"INT64", 0}, "Divide by Zero"},
      // Reals: the integer left operand is converted first; "/" gives Extended.
      {{"BYTE", 3}, boAdd, {"SINGLE", 0.5}, "SINGLE:3.5"},
      {{"INTEGER", 7}, boDiv, {"INTEGER", 2}, "EXTENDED:3.5"},
      {{"EXTENDED", 1}, boDiv, {"EXTENDED", 0}, "EXTENDED:inf"},
      {{"DOUBLE", 1.5}, boMul, {"INTEGER", 4}, "DOUBLE:6"},
      {{"CURRENCY", 1.5}, boMul, {"INTEGER", 3}, "CURRENCY:45000"},
      {{"CURRENCY", 1.5}, boAdd, {"EXTENDED", 0.25}, "CURRENCY:17500"},
      {{"CURRENCY", 1}, boDiv, {"INTEGER", 0}, "Math Error"},
      // Shifts: count and 31; shr on the 32-bit form of sign-extended values.
      {{"SHORTINT", -128}, boShr, {"BYTE", 1}, "SHORTINT:-64"},
      {{"INTEGER", 1}, boShl, {"BYTE", 33}, "LONGINT:2"},
      {{"INTEGER", -8}, boShr, {"BYTE", 1}, "LONGINT:2147483644"},
      {{"BYTE", 200}, boShl, {"BYTE", 1}, "BYTE:144"},
      {{"INT64", 1}, boShl, {"INT64", 64}, "INT64:0"},
      {{"INT64", 1}, boShl, {"INT64", 40}, "INT64:1099511627776"},
      // Bitwise operators, also on Boolean constants.
      {{"WORD", 0xF0F0}, boXor, {"WORD", 0xFFFF}, "WORD:3855"},
      {{"BOOLEAN", 1}, boAnd, {"BOOLEAN", 0}, "BOOLEAN:0"},
      {{"BOOLEAN", 1}, boOr, {"BOOLEAN", 0}, "BOOLEAN:1"},
      // Comparisons give Boolean constants.
      {{"INTEGER", -1}, boLess, {"INTEGER", 1}, "BOOLEAN:1"},
      {{"CARDINAL", 4294967295.0L}, boGreater, {"CARDINAL", 1}, "BOOLEAN:1"},
      {{"EXTENDED", 2.5}, boGreaterEqual, {"INTEGER", 3}, "BOOLEAN:0"},
      {{"CURRENCY", 2}, boEqual, {"INTEGER", 2}, "BOOLEAN:1"},
      {{"STRING", 0, "ab"}, boEqual, {"STRING", 0, "ab"}, "BOOLEAN:1"},
      {{"STRING", 0, "ab"}, boNotEqual, {"CHAR", 'a'}, "BOOLEAN:1"},
      {{"CHAR", 'a'}, boEqual, {"STRING", 0, "a"}, "BOOLEAN:1"},
      {{"BOOLEAN", 1}, boEqual, {"BOOLEAN", 1}, "BOOLEAN:1"},
      {{"BOOLEAN", 1}, boLess, {"BOOLEAN", 0}, "Type mismatch"},
      // Texts.
      {{"CHAR", 'a'}, boAdd, {"CHAR", 'b'}, "ANSISTRING:ab"},
      {{"STRING", 0, "ab"}, boAdd, {"CHAR", 'c'}, "STRING:abc"},
      {{"WIDECHAR", 'w'}, boAdd, {"STRING", 0, "x"}, "UNICODESTRING:wx"},
      {{"UNICODESTRING", 0, "u"}, boAdd, {"STRING", 0, "v"}, "UNICODESTRING:uv"},
      {{"STRING", 0, "ab"}, boSub, {"STRING", 0, "b"}, "Type mismatch"},
      {{"STRING", 0, "ab"}, boAdd, {"INTEGER", 1}, "Type mismatch"},
      // Sets of one set type.
      {{"TBYTESET", 0, "1,2"}, boGreaterEqual, {"TBYTESET", 0, "1"}, "BOOLEAN:1"},
      {{"TBYTESET", 0, "1"}, boLessEqual, {"TBYTESET", 0, "1,2"}, "BOOLEAN:1"},
      {{"TBYTESET", 0, "1"}, boGreaterEqual, {"TBYTESET", 0, "1,2"}, "BOOLEAN:0"},
      {{"TBYTESET", 0, "1,2"}, boAdd, {"TBYTESET", 0, "7"}, "TBYTESET:[1,2,7]"},
      {{"TBYTESET", 0, "1,2"}, boSub, {"TBYTESET", 0, "2"}, "TBYTESET:[1]"},
      {{"TBYTESET", 0, "1,2"}, boMul, {"TBYTESET", 0, "2,3"}, "TBYTESET:[2]"},
      {{"TBYTESET", 0, "1,2"}, boEqual, {"TBYTESET", 0, "2,1"}, "BOOLEAN:1"},
      {{"TBYTESET", 0, "1"}, boAdd, {"TOTHERSET", 0, "1"}, "Type mismatch"},
      {{"TBYTESET", 0, "1"}, boGreater, {"TBYTESET", 0, "1"}, "Type mismatch"},
      {{"BYTE", 2}, boIn, {"TBYTESET", 0, "1,2"}, "BOOLEAN:1"},
      {{"BYTE", 3}, boIn, {"TBYTESET", 0, "1,2"}, "BOOLEAN:0"},
      {{"INTEGER", 2}, boIn, {"TBYTESET", 0, "1,2"}, "Type mismatch"},
      // Enumerations fold only "=" and "<>".
      {{"TCOLOR", 1}, boNotEqual, {"TCOLOR", 2}, "BOOLEAN:1"},
      {{"TCOLOR", 1}, boLess, {"TCOLOR", 2}, "Type mismatch"},
      {{"INTEGER", 1}, boAs, {"INTEGER", 2}, "Type mismatch"},
  };
  WithCompiler([&](TPSPascalCompiler& c) {
    // Two set types with the same element type, so that the row mixing them shows that matching
    // elements are not enough: both operands must have the same set type.
    c.AddTypeFromText("TByteSet", "set of Byte");
    c.AddTypeFromText("TOtherSet", "set of Byte");
    c.AddTypeFromText("TColor", "(red, green, blue)");
    for (const Case& k : cases) {
      // Operands are built anew for each row because the fold writes its result into the left one.
      auto left = Make(c, k.left);
      auto right = Make(c, k.right);
      int32_t before = c.GetMessageCount();
      // The right operand is passed before the left. Of the three position numbers, the middle one
      // must come back as the message's Row, which is why they all differ.
      bool ok = c.FoldBinaryConstant(true, k.op, *right, *left, 5, 6, 7);
      std::string got = ok ? Render(*left) : c.GetMessage(c.GetMessageCount() - 1)->MessageText();
      EXPECT_EQ(got, k.want) << k.left.type << " op " << int(k.op) << " " << k.right.type;
      // A successful fold adds no message and a failed one adds exactly one, so reading the last
      // message above gets the one from this row.
      EXPECT_EQ(c.GetMessageCount(), before + (ok ? 0 : 1)) << k.want;
      if (!ok && got == "Type mismatch") {
        // Placed at the operator's position.
        EXPECT_EQ(c.GetMessage(c.GetMessageCount() - 1)->Row, 6u);
      }
    }
  });
}

TEST(PSCompilerConsts, ImmediateFormOfEachType) {
  auto hex = [](const std::string& bytes) {
    std::string out;
    char buf[4];
    // Reading the bytes as unsigned keeps $FF from being sign-extended and printed as FFFFFFFF,
    // which would not fit the four-character buffer.
    for (unsigned char b : bytes) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      out += buf;
    }
    return out;
  };
  WithCompiler([&](TPSPascalCompiler& c) {
    // The three enumerations cover the three storage widths: 299 of TBig takes two bytes, 255 of
    // T256 still fits one although HighValue is 256, and 65537 of THuge takes four. The order of
    // the MarkTypeUsed calls matters, since the expected bytes contain the numbers 29, 30 and 31
    // as 1D, 1E and 1F.
    auto* big = static_cast<TPSEnumType*>(c.AddType("TBig", tcEnum));
    big->HighValue = 300;
    auto* b256 = static_cast<TPSEnumType*>(c.AddType("T256", tcEnum));
    b256->HighValue = 256;
    auto* huge = static_cast<TPSEnumType*>(c.AddType("THuge", tcEnum));
    huge->HighValue = 65537;
    c.MarkTypeUsed(big);    // 29
    c.MarkTypeUsed(b256);   // 30
    c.MarkTypeUsed(huge);   // 31
    c.AddTypeFromText("TSmall", "(s0, s1, s2)");
    TPSType* set = c.MarkTypeUsed(c.AddTypeFromText("TSmallSet", "set of TSmall"));
    struct Case {
      TOperand value;
      const char* want;
    };
    // The set's number is read back from the type, so this expectation does not depend on how many
    // types were numbered before it.
    const std::string setNo = hex(IntToBytes(set->TypeNumber));
    // Each form is the type number in four little-endian bytes, then the value. BYTE 200 is
    // 1C000000 and C8; CURRENCY 1 is stored as 10000, hence 1027 and zeros. Strings put a
    // four-byte length before the text, and for wide strings it counts characters, not bytes: "ab"
    // has length 2 and four bytes of text.
    const Case cases[] = {
        {{"BYTE", 200}, "1C000000C8"},
        {{"SHORTINT", -1}, "0E000000FF"},
        {{"CHAR", 'A'}, "1700000041"},
        {{"WORD", 0x1234}, "0D0000003412"},
        {{"WIDECHAR", 0x263A}, "160000003A26"},
        {{"INTEGER", -2}, "0B000000FEFFFFFF"},
        {{"CARDINAL", 0x01020304}, "0A00000004030201"},
        {{"SINGLE", 1.0}, "070000000000803F"},
        {{"DOUBLE", 1.0}, "06000000000000000000F03F"},
        {{"INT64", -1}, "08000000FFFFFFFFFFFFFFFF"},
        {{"CURRENCY", 1}, "040000001027000000000000"},
        {{"EXTENDED", 1.0}, "050000000000000000000080FF3F"},
        {{"STRING", 0, "abc"}, "1200000003000000616263"},
        {{"WIDESTRING", 0, "ab"}, "150000000200000061006200"},
        {{"BOOLEAN", 1}, "1B00000001"},
        {{"LONGBOOL", 1}, "1A00000001000000"},
        {{"TBIG", 299}, "1D0000002B01"},
        {{"T256", 255}, "1E000000FF"},
        {{"THUGE", 65537}, "1F00000001000100"},
    };
    for (const Case& k : cases) {
      std::string code;
      WriteConstantImmediate(code, *Make(c, k.value));
      EXPECT_EQ(hex(code), k.want) << k.value.type;
    }
    // A set of three values takes one byte, and element 1 is bit 1 of it, hence 02.
    auto s = NewConstValue(set);
    SetInclude(1, s->Str);
    std::string code;
    WriteConstantImmediate(code, *s);
    EXPECT_EQ(hex(code), setNo + "02");
    // A type used as a value carries the referenced type's number.
    TPSType typeValue(tcType);
    // 40 is 28 in hex and fills the first four bytes; the next four are the number of STRING, 12
    // in hex, as in the "abc" row.
    typeValue.TypeNumber = 40;
    TPSConstValue tv;
    tv.FType = &typeValue;
    tv.TypeValue = c.FindType("STRING");
    code.clear();
    WriteConstantImmediate(code, tv);
    EXPECT_EQ(hex(code), "2800000012000000");
  });
}

TEST(PSCompilerConsts, IntegerAndStringLiterals) {
  WithCompiler([](TPSPascalCompiler& c) {
    struct Case {
      const char* text;
      const char* want;
    };
    // Decimal literals take LONGINT up to 2147483647, LONGWORD up to 4294967295 and INT64 beyond
    // that. A decimal too large for 64 bits and a lone "$" both give LONGINT 0.
    const Case ints[] = {
        {"2147483647", "LONGINT:2147483647"},   {"2147483648", "LONGWORD:2147483648"},
        {"$FFFFFFFF", "LONGWORD:4294967295"},   {"4294967296", "INT64:4294967296"},
        {"99999999999999999999", "LONGINT:0"},  {"$", "LONGINT:0"},
        {"$8000000000000000", "LONGWORD:0"},    {"$FFFFFFFFFFFFFFFF", "LONGINT:-1"},
    };
    for (const Case& k : ints) EXPECT_EQ(Render(*c.ReadIntegerConstant(k.text)), k.want) << k.text;
    EXPECT_EQ(Render(*c.ReadRealLiteral("1.5e-3")), "EXTENDED:0.0015");
    // One character gives CHAR, or WIDECHAR when its code is as high as 300; several give
    // ANSISTRING, or UNICODESTRING once a wide one is among them. Empty quotes give an empty
    // ANSISTRING. Character 300 renders as "?" in the narrow output.
    const Case strings[] = {
        {"'It''s'", "ANSISTRING:It's"}, {"'a'#13#10'b'", "ANSISTRING:a\r\nb"}, {"'x'", "CHAR:120"},
        {"''", "ANSISTRING:"},         {"#$41#66", "ANSISTRING:AB"},          {"#300", "WIDECHAR:300"},
        {"'a'#300", "UNICODESTRING:a?"},
    };
    TPSPascalParser lexer(GameKeywords, GameKeywordCount);
    for (const Case& k : strings) {
      lexer.SetText(k.text);
      auto v = c.ReadStringConstant(&lexer);
      ASSERT_NE(v, nullptr) << k.text;
      EXPECT_EQ(Render(*v), k.want) << k.text;
      // The reader must consume all adjoining pieces, such as 'a'#13#10'b', and leave the lexer
      // past them.
      EXPECT_EQ(lexer.Token(), tokEndOfText) << k.text;
    }
  });
}

TEST(PSCompilerConsts, ConstantExpressions) {
  struct Case {
    const char* expr;
    const char* want;
  };
  // Precedence shows in the values: $10 shl 2 or 1 is 64 or 1 = 65, and 17 mod 5 + 17 div 5 is 2 +
  // 3 = 5.
  const Case cases[] = {
      {"-2*3", "LONGINT:-6"},
      {"1 + 2 * 3", "LONGINT:7"},
      {"(1 + 2) * 3", "LONGINT:9"},
      {"not 0", "LONGINT:-1"},
      {"not $FFFFFFFF", "LONGWORD:0"},
      {"-2.5", "EXTENDED:-2.5"},
      {"7 / 2", "EXTENDED:3.5"},
      {"$10 shl 2 or 1", "LONGINT:65"},
      {"17 mod 5 + 17 div 5", "LONGINT:5"},
      {"'A'", "CHAR:65"},
      {"'AB'", "ANSISTRING:AB"},
      {"'A' + 'B'", "ANSISTRING:AB"},
      {"10 > 3", "BOOLEAN:1"},
      {"1 = 1", "BOOLEAN:1"},
      {"Base + 1", "LONGINT:42"},
      {"varByRef or varArray", "WORD:24576"},
      {"True xor False", "BOOLEAN:1"},
      {"green", "TCOLOR:1"},
  };
  for (const Case& k : cases) {
    std::string got;
    // TColor and Base come before X because the rows "green" and "Base + 1" refer to them.
    std::string source = std::string("type TColor = (red, green);\nconst Base = 41;\n  X = ") +
                         k.expr + ";\nbegin end.";
    test::TCompileRun run = CompileScript(source, [&](TPSPascalCompiler& c) {
      // If X was not declared, got stays empty and the comparison below fails, with no null
      // pointer followed.
      if (TPSConstant* x = c.FindConstant("X")) got = Render(*x->Value);
    });
    EXPECT_TRUE(run.ok) << k.expr << ": " << run.FirstMessage();
    EXPECT_EQ(got, k.want) << k.expr;
  }
}

TEST(PSCompilerConsts, ConstantExpressionErrors) {
  struct Case {
    const char* expr;
    const char* want;
  };
  // "const X = " is ten characters, so each expression starts at column 11. Operand type errors
  // point at the operator: the plus in 1 + 'ab' is at column 13. The division by zero is reported
  // at column 18, the semicolon after the seven characters of 1 div 0.
  const Case cases[] = {
      {"not True", "[Error] (1:11): Type mismatch"},
      {"-'a'", "[Error] (1:11): Type mismatch"},
      {"(1 + 2", "[Error] (1:17): Closing parenthesis expected"},
      {")", "[Error] (1:11): Syntax error"},
      {"Nothing + 1", "[Error] (1:11): Unknown identifier 'Nothing'"},
      {"1 div 0", "[Error] (1:18): Divide by Zero"},
      {"'a' 'b'", "[Error] (1:15): Syntax error"},
      {"1 + 'ab'", "[Error] (1:13): Type mismatch"},
      {"2 2", "[Error] (1:13): Semicolon (';') expected"},
  };
  for (const Case& k : cases) {
    test::TCompileRun run = CompileScript(std::string("const X = ") + k.expr + ";\nbegin end.");
    EXPECT_FALSE(run.ok) << k.expr;
    EXPECT_EQ(run.FirstMessage(), k.want) << k.expr;
  }
}

}  // namespace quarn
