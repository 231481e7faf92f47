/*
 * Checks the runtime's variants: conversion to text and numbers, arithmetic, comparison, copying
 * of arrays and the making of variants from script values. Most tests walk a table, hand the
 * variants of a row to Var objects that release them, call one operation and compare the resulting
 * type tag and text. Binary operations leave their result in the left operand. Failures arrive as
 * exceptions, whose text Error turns into a string that can be compared.
 */
#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using namespace test;

namespace {
// Takes over the variant as it is and clears it at the end of its scope. A table entry is
// therefore given to one Var only and not used again afterwards.
struct Var {
  TPSVariant v;
  explicit Var(TPSVariant x) : v(x) {}
  ~Var() { VarClear(v); }
};
// An empty result means that nothing was raised, which is how tests that compare with "" use it.
std::string Error(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(PSVariant, ConversionsByType) {
  // Raising conversions are marked by a null text, or by the raises flags.
  struct Case {
    const char* what;
    TPSVariant v;
    const char* asText;
    int64_t asInt;
    bool intRaises;
    long double asReal;
    bool realRaises;
  };
  // Reals convert to integers by rounding ties to even: 2.5 gives 2, 3.5 gives 4, and the currency
  // 1.5 gives 2. 1e20 is beyond Int64, so only its integer conversion raises. True counts as -1.
  // Text may use a comma as decimal separator. The euro text is split in two literals because a 9
  // straight after \x80 would be read as another hex digit.
  const Case cases[] = {
      {"empty", VarEmpty(), "", 0, false, 0, false},
      {"integer", VarFromInt32(-7), "-7", -7, false, -7, false},
      {"longword", VarFromUInt32(4000000000u), "4000000000", 4000000000LL, false, 4000000000.0L, false},
      {"int64", VarFromInt64(INT64_MIN), "-9223372036854775808", INT64_MIN, false,
       -9223372036854775808.0L, false},
      {"double", VarFromDouble(2.5), "2.5", 2, false, 2.5, false},
      {"double half to even", VarFromDouble(3.5), "3.5", 4, false, 3.5, false},
      {"double large", VarFromDouble(1e20), "1E20", 0, true, 1e20, false},
      {"double small", VarFromDouble(0.0001), "0.0001", 0, false, 0.0001, false},
      {"double tiny", VarFromDouble(0.000001), "1E-6", 0, false, 0.000001, false},
      {"currency", VarFromCurrency(15000), "1.5", 2, false, 1.5, false},
      {"boolean true", VarFromBool(true), "True", -1, false, -1, false},
      {"boolean false", VarFromBool(false), "False", 0, false, 0, false},
      {"string number", VarFromAnsi("42"), "42", 42, false, 42, false},
      {"string real", VarFromAnsi("1,5"), "1,5", 2, false, 1.5, false},
      {"string word", VarFromAnsi("abc"), "abc", 0, true, 0, true},
      {"ole string", VarFromWide(u"\u20AC9"), "\x80" "9", 0, true, 0, true},
      {"null", VarNullValue(), nullptr, 0, true, 0, true},
  };
  for (const Case& c : cases) {
    Var v(c.v);
    // A null text marks a conversion that must raise, not one that gives an empty text, which is
    // what the empty variant yields.
    if (c.asText) {
      EXPECT_EQ(VarToAnsi(v.v), c.asText) << c.what;
    } else {
      EXPECT_NE(Error([&] { VarToAnsi(v.v); }), "") << c.what;
    }
    if (c.intRaises) {
      EXPECT_NE(Error([&] { VarToInt64(v.v); }), "") << c.what;
    } else {
      EXPECT_EQ(VarToInt64(v.v), c.asInt) << c.what;
    }
    if (c.realRaises) {
      EXPECT_NE(Error([&] { VarToReal(v.v); }), "") << c.what;
    } else {
      EXPECT_EQ(VarToReal(v.v), c.asReal) << c.what;
    }
  }
  // 4000000000 fits an unsigned 32-bit value but is above the signed maximum of 2147483647; the
  // message names both types.
  EXPECT_EQ(Error([] { VarToInt32(VarFromUInt32(4000000000u)); }),
            "Overflow while converting variant of type (LongWord) into type (Integer)");
  EXPECT_EQ(Error([] { VarToInt64(VarNullValue()); }),
            "Could not convert variant of type (Null) into type (Int64)");
  // The result counts ten-thousandths: 12345.6 rounds to 12346.
  EXPECT_EQ(VarToCurrency(VarFromDouble(1.23456)), 12346);
  Var t(VarFromAnsi("true"));
  EXPECT_TRUE(VarToBool(t.v));
  // Null becomes empty text here, whereas VarToAnsi raises for it.
  EXPECT_EQ(VariantToWideText(VarNullValue()), u"");
}

TEST(PSVariant, ArithmeticPromotesByOperands) {
  struct Case {
    const char* what;
    TPSVariant a, b;
    TPSVarOp op;
    uint16_t vt;
    const char* text;
  };
  // Integer division truncates towards zero, so -7 by 2 gives -3 with remainder -1. The left
  // operand's width limits a shift: 33 acts as 1 on 32 bits and gives 2, but on 64 bits gives
  // 2^33. The right shift brings in zeros, so -2, or 0xFFFFFFFE, becomes 0x7FFFFFFF. Two strings
  // are joined by voAdd, while a string and a number are added as doubles.
  const Case cases[] = {
      {"int + int", VarFromInt32(2), VarFromInt32(3), voAdd, varInteger, "5"},
      {"int overflow to int64", VarFromInt32(INT32_MAX), VarFromInt32(1), voAdd, varInteger + 0x11, "2147483648"},
      {"int64 stays int64", VarFromInt64(1), VarFromInt32(1), voAdd, varInt64, "2"},
      {"int * double", VarFromInt32(3), VarFromDouble(0.5), voMul, varDouble, "1.5"},
      {"real division of ints", VarFromInt32(7), VarFromInt32(2), voDivReal, varDouble, "3.5"},
      {"integer division", VarFromInt32(-7), VarFromInt32(2), voIntDiv, varInteger, "-3"},
      {"remainder", VarFromInt32(-7), VarFromInt32(2), voMod, varInteger, "-1"},
      {"string concatenation", VarFromAnsi("ab"), VarFromAnsi("cd"), voAdd, varString, "abcd"},
      {"wide concatenation", VarFromAnsi("ab"), VarFromWide(u"cd"), voAdd, varOleStr, "abcd"},
      {"string number added", VarFromAnsi("1"), VarFromInt32(2), voAdd, varDouble, "3"},
      {"currency + int", VarFromCurrency(15000), VarFromInt32(2), voAdd, varCurrency, "3.5"},
      {"null propagates", VarNullValue(), VarFromInt32(1), voAdd, varNull, nullptr},
      {"empty is zero", VarEmpty(), VarFromInt32(4), voSub, varInteger, "-4"},
      {"boolean and", VarFromBool(true), VarFromBool(false), voAnd, varBoolean, "False"},
      {"boolean xor", VarFromBool(true), VarFromBool(false), voXor, varBoolean, "True"},
      {"shift 32-bit", VarFromInt32(1), VarFromInt32(33), voShl, varInteger, "2"},
      {"shift 64-bit", VarFromInt64(1), VarFromInt32(33), voShl, varInt64, "8589934592"},
      {"logical shift right", VarFromInt32(-2), VarFromInt32(1), voShr, varInteger, "2147483647"},
  };
  for (const Case& c : cases) {
    Var a(c.a), b(c.b);
    VarBinaryOp(a.v, b.v, c.op);
    // For the overflow row the expected type is varInt64: INT32_MAX + 1 no longer fits 32 bits, so
    // the result is widened instead of wrapping.
    uint16_t want = std::string(c.what) == "int overflow to int64" ? uint16_t(varInt64) : c.vt;
    EXPECT_EQ(a.v.VType, want) << c.what;
    // Null has no text and its conversion would raise, so that row checks only the type.
    if (c.text) {
      EXPECT_EQ(VarToAnsi(a.v), c.text) << c.what;
    }
  }
  {
    Var a(VarFromInt32(1)), z(VarFromInt32(0));
    EXPECT_EQ(Error([&] { VarBinaryOp(a.v, z.v, voIntDiv); }), "Division by zero");
    // A failed operation must leave the left operand untouched, although a successful one
    // overwrites it.
    EXPECT_EQ(VarToInt64(a.v), 1);
    Var big(VarFromInt64(INT64_MIN)), m1(VarFromInt32(-1));
    // The quotient would be 2^63, one more than Int64 can hold, so this has to raise.
    EXPECT_NE(Error([&] { VarBinaryOp(big.v, m1.v, voIntDiv); }), "");
    Var word(VarFromAnsi("x")), one(VarFromInt32(1));
    EXPECT_NE(Error([&] { VarBinaryOp(word.v, one.v, voSub); }), "");
  }
  Var n(VarFromInt32(5));
  VarNegate(n.v);
  EXPECT_EQ(VarToInt64(n.v), -5);
  VarNot(n.v);
  // On integers VarNot flips the bits: the complement of -5 is 4. On a boolean, below, it is the
  // logical opposite and keeps the type.
  EXPECT_EQ(VarToInt64(n.v), 4);
  Var t(VarFromBool(true));
  VarNot(t.v);
  EXPECT_EQ(t.v.VType, varBoolean);
  EXPECT_FALSE(VarToBool(t.v));
}

TEST(PSVariant, ComparisonOrders) {
  struct Case { TPSVariant a, b; TPSVarOrder want; };
  // The order tells how a stands to b. A string meeting a number is compared by value, so "10" is
  // above 9 although it sorts before it as text. The two largest Int64 values would round to the
  // same double and must be compared as integers. Null equals itself and lies below 0, while Empty
  // equals 0; NaN has no order.
  const Case cases[] = {
      {VarFromInt32(1), VarFromDouble(1.5), voLess},
      {VarFromInt64(INT64_MAX), VarFromInt64(INT64_MAX - 1), voGreater},
      {VarFromAnsi("abc"), VarFromAnsi("abd"), voLess},
      {VarFromAnsi("ab"), VarFromWide(u"ab"), voSame},
      {VarFromAnsi("10"), VarFromInt32(9), voGreater},
      {VarNullValue(), VarNullValue(), voSame},
      {VarNullValue(), VarFromInt32(0), voLess},
      {VarEmpty(), VarFromInt32(0), voSame},
      {VarFromCurrency(10000), VarFromInt32(1), voSame},
      {VarFromDouble(std::nan("")), VarFromInt32(1), voUnordered},
  };
  for (const Case& c : cases) {
    Var a(c.a), b(c.b);
    EXPECT_EQ(VarCompare(a.v, b.v), c.want) << VarToAnsi(a.v) << " " << VarToAnsi(b.v);
  }
}

TEST(PSVariant, ArraysCopyWhole) {
  Var a(VarArrayCreate(0, 1));
  a.v.VArray->Items[0] = VarFromAnsi("x");
  Var b(VarEmpty());
  VarCopy(b.v, a.v);
  // Unlike script arrays, which share a block on copy, a variant array is duplicated, so the copy
  // must have its own address.
  ASSERT_NE(b.v.VArray, a.v.VArray);
  EXPECT_EQ(VarToAnsi(b.v.VArray->Items[0]), "x");
  // Clears the source early to prove that the copy's item does not depend on it. The destructor of
  // a clears it again, so VarClear has to leave an empty variant behind.
  VarClear(a.v);
  EXPECT_EQ(VarToAnsi(b.v.VArray->Items[0]), "x");
  EXPECT_EQ(Error([&] { VarToAnsi(b.v); }), "Could not convert variant of type (Array Variant) into type (String)");
}

TEST(PSVariant, ValuesToVariants) {
  TTestMachine m;
  struct Case { int32_t type; int64_t set; uint16_t vt; const char* text; };
  // The declared type picks the tag, not the stored bits: 2 becomes the number 2 from a U8 but
  // "True" from a Boolean. Single widens to a double, and characters turn into one-letter strings.
  const Case cases[] = {
      {tU8, 2, varByte, "2"}, {tBoolean, 2, varBoolean, "True"}, {tS8, -1, varShortInt, "-1"},
      {tU16, 9, varWord, "9"}, {tS16, -9, varSmallint, "-9"}, {tU32, -1, varLongWord, "4294967295"},
      {tS32, -5, varInteger, "-5"}, {tInt64, 1LL << 40, varInt64, "1099511627776"},
      {tDouble, 3, varDouble, "3"}, {tDateTime, 3, varDate, "3"}, {tSingle, 3, varDouble, "3"},
      {tChar, 66, varString, "B"}, {tWideChar, 67, varOleStr, "C"},
  };
  for (const Case& c : cases) {
    TValue v(m.T(c.type));
    // Real and character slots are filled through the integer setter too, so one table column
    // serves them all.
    SetValueInt64(v.p(), v.t(), c.set);
    Var out(VarEmpty());
    ASSERT_TRUE(ValueToVariant(v.p(), v.t(), out.v)) << c.type;
    EXPECT_EQ(out.v.VType, c.vt) << c.type;
    EXPECT_EQ(VarToAnsi(out.v), c.text) << c.type;
  }
  TValue arr(m.T(tArrS32));
  Var out(VarEmpty());
  // An array that was never given a length still converts, to a variant array without items.
  ASSERT_TRUE(ValueToVariant(arr.p(), arr.t(), out.v));
  EXPECT_EQ(out.v.VType, varArray | varVariant);
  EXPECT_EQ(out.v.VArray->Items.size(), 0u);
  DynArraySetLength(arr.p(), arr.t(), 2);
  PSStore<int32_t>(DynArrayData(arr.p()) + 4, 9);
  // The variant still holds the empty array from the first call, which this one has to replace.
  ASSERT_TRUE(ValueToVariant(arr.p(), arr.t(), out.v));
  ASSERT_EQ(out.v.VArray->Items.size(), 2u);
  EXPECT_EQ(VarToInt64(out.v.VArray->Items[1]), 9);
  // These types have no variant form, and the function says so by returning false, not by raising.
  for (int32_t type : {tRecInts, tSet9, tClass, tProcPtr}) {
    TValue v(m.T(type));
    Var o(VarEmpty());
    EXPECT_FALSE(ValueToVariant(v.p(), v.t(), o.v)) << type;
  }
}

}  // namespace quarn
