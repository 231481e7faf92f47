/*
 * Checks how the run-time compares two typed values: how mixed operand types are brought together,
 * which pairs or operators are refused and with what error text, and which types can take the
 * result. The tests fill TValue operands through the SetValue helpers or by raw stores. Most
 * comparisons then go through the fixture's Cmp, which reduces the outcome to 1, 0 or -1; result
 * types are tested by calling Compare directly. Both paths take the error from the machine after
 * each comparison, so that one failure does not colour the next.
 */
#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using namespace test;

// The test framework builds a new fixture for each test, so errors, object handles and the class
// resolver set on the machine do not carry over from one test to another.
class PSCompare : public ::testing::Test {
 protected:
  // left op right into a U8 result: 1, 0, or -1 with the error text.
  int Cmp(const TValue& l, const TValue& r, uint8_t op, std::string* err = nullptr) {
    TValue res(m.T(tU8));
    // 7 is neither 0 nor 1, so a failed comparison that touched its result would be noticed.
    PSStore<uint8_t>(res.p(), 7);
    bool ok = m.exec.Compare(l.p(), r.p(), res.p(), l.t(), r.t(), res.t(), op);
    std::string e = m.TakeError();
    if (err) *err = e;
    // The return value and the error text must agree: success leaves no error, and failure always
    // leaves one.
    EXPECT_EQ(ok, e.empty());
    if (!ok) {
      EXPECT_EQ(PSLoad<uint8_t>(res.p()), 7) << "a failed comparison wrote its result";
      return -1;
    }
    return PSLoad<uint8_t>(res.p());
  }
  void SetNum(TValue& v, int64_t x) {
    if (v.t()->BaseType == tcVariant) {
      // Variants are filled as 32-bit integers, so a variant row must use a value that fits.
      SetValueInt(v.p(), v.t(), static_cast<int32_t>(x));
    } else {
      ASSERT_TRUE(SetValueInt64(v.p(), v.t(), x)) << int(v.t()->BaseType);
    }
  }
  TTestMachine m;
};

TEST_F(PSCompare, NumbersByTheLeftOperand) {
  struct Case { int32_t lt; int64_t lv; uint8_t op; int32_t rt; int64_t rv; int want; };
  // The right value is read in the left type: against an S32 of -1, U32 4294967295 becomes -1 and
  // is equal, while a U8 of 200 sees S8 -1 as 255 and is not greater or equal. An Int64 on the
  // right is not cut down: 2^40 in 32 bits would be 0, and 3 < 0 would fail. The WideChar row
  // needs a code page conversion, as byte 0x80 is the euro sign U+20AC in Windows-1252.
  const Case cases[] = {
      {tS32, -1, ccEqual, tU32, 4294967295LL, 1},
      {tU32, 4294967295LL, ccGreater, tS32, -1, 0},
      {tU32, 4294967295LL, ccEqual, tS32, -1, 1},
      {tS8, -1, ccLess, tU8, 0, 1},
      {tU16, 65535, ccGreater, tS32, -1, 0},
      {tS16, -5, ccLessEqual, tS16, -5, 1},
      {tU8, 200, ccGreaterEqual, tS8, -1, 0},
      {tS32, 3, ccLess, tDouble, 3, 0},
      {tS32, 3, ccLess, tInt64, int64_t(1) << 40, 1},
      {tS32, -3, ccGreater, tInt64, -4, 1},
      {tS32, 2, ccEqual, tVariant, 2, 1},
      {tS32, 65, ccEqual, tChar, 'A', 1},
      {tInt64, int64_t(1) << 40, ccGreater, tU32, 4294967295LL, 1},
      {tInt64, -1, ccNotEqual, tS8, -1, 0},
      {tDouble, 1, ccLess, tU32, 4294967295LL, 1},
      {tChar, 'a', ccLess, tChar, 'b', 1},
      {tWideChar, 0x20AC, ccEqual, tChar, 0x80, 1},
      {tVariant, 5, ccGreater, tS32, 4, 1},
  };
  for (const Case& c : cases) {
    TValue l(m.T(c.lt)), r(m.T(c.rt));
    SetNum(l, c.lv);
    SetNum(r, c.rv);
    EXPECT_EQ(Cmp(l, r, c.op), c.want) << c.lt << " op " << int(c.op) << " " << c.rt;
  }
  // Reals and currency.
  TValue d(m.T(tDouble)), cur(m.T(tCurrency)), nan(m.T(tDouble));
  SetValueReal(d.p(), d.t(), 1.5L);
  // Currency is stored as an integer scaled by 10000, so 15000 is 1.5.
  PSStore<int64_t>(cur.p(), 15000);
  EXPECT_EQ(Cmp(cur, d, ccEqual), 1);
  EXPECT_EQ(Cmp(d, cur, ccGreaterEqual), 1);
  // A NaN is unequal even to itself, so of these operators only ccNotEqual holds.
  SetValueReal(nan.p(), nan.t(), std::nanl(""));
  EXPECT_EQ(Cmp(nan, nan, ccEqual), 0);
  EXPECT_EQ(Cmp(nan, nan, ccNotEqual), 1);
  EXPECT_EQ(Cmp(nan, d, ccLess), 0);
  // Pairs the rows refuse.
  TValue s(m.T(tString)), i(m.T(tS32));
  std::string err;
  // The text depends on the left operand: a number against a string reports the mismatch as an
  // exception, a pointer on the left reports the plain error.
  EXPECT_EQ(Cmp(i, s, ccEqual, &err), -1);
  EXPECT_EQ(err, "Exception: Type Mismatch");
  EXPECT_EQ(Cmp(d, s, ccEqual, &err), -1);
  EXPECT_EQ(err, "Exception: Type Mismatch");
  TValue ptr(m.T(tPointer));
  EXPECT_EQ(Cmp(ptr, i, ccEqual, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");
  // The types match here, so the error is about the operator code alone.
  EXPECT_EQ(Cmp(i, i, 8, &err), -1);
  EXPECT_EQ(err, "Invalid Opcode Parameter");
}

// Strings, characters and variants in mixed pairs compare by character code, and a text that is a
// prefix of another is the smaller one.
TEST_F(PSCompare, TextsAreOrdinal) {
  struct Case { int32_t lt; const char* lv; uint8_t op; int32_t rt; const char* rv; int want; };
  const Case cases[] = {
      {tString, "abc", ccLess, tString, "abd", 1},
      {tString, "ab", ccLess, tString, "abc", 1},
      {tString, "b", ccGreater, tString, "abc", 1},
      {tString, "a", ccLess, tString, "B", 0},  // no case folding
      {tString, "\xE9", ccGreater, tString, "z", 1},  // bytes, not a locale
      {tString, "x", ccEqual, tChar, "x", 1},
      {tString, "\x80", ccEqual, tWideString, "\x80", 1},
      {tPChar, "pc", ccEqual, tString, "pc", 1},
      {tChar, "a", ccEqual, tString, "a", 1},
      {tChar, "a", ccLess, tString, "ab", 1},
      {tWideString, "ab", ccLessEqual, tString, "ab", 1},
      {tUnicodeString, "b", ccGreater, tWideString, "a", 1},
      {tU8, "", ccEqual, tString, "A", 1},  // left U8 set below to 65
      {tU8, "", ccLess, tString, "B", 1},
      {tVariant, "abc", ccGreater, tString, "abb", 1},
  };
  for (const Case& c : cases) {
    TValue l(m.T(c.lt)), r(m.T(c.rt));
    // A U8 on the left of a string counts as a character: 65 is "A", equal to "A" and less than
    // "B".
    if (c.lt == tU8) {
      PSStore<uint8_t>(l.p(), 65);
    } else if (c.lt == tPChar) {
      PSSlotSetAnsi(l.p(), c.lv);
    } else {
      ASSERT_TRUE(SetValueAnsiString(l.p(), l.t(), c.lv));
    }
    ASSERT_TRUE(SetValueAnsiString(r.p(), r.t(), c.rv));
    EXPECT_EQ(Cmp(l, r, c.op), c.want) << c.lv << " op " << int(c.op) << " " << c.rv;
  }
}

TEST_F(PSCompare, SetsRecordsProcedurePointersAndObjects) {
  TValue a(m.T(tSet9)), b(m.T(tSet9)), other(m.T(tSet9b));
  // Member n is bit n % 8 of byte n / 8, so 0x06 is {1, 2} and 0x02 is {1}. Greater-or-equal then
  // means "contains" and less-or-equal "is contained in".
  a.p()[0] = 0x06;
  b.p()[0] = 0x02;
  EXPECT_EQ(Cmp(a, b, ccGreaterEqual), 1);  // a contains b
  EXPECT_EQ(Cmp(a, b, ccLessEqual), 0);
  EXPECT_EQ(Cmp(b, a, ccLessEqual), 1);
  EXPECT_EQ(Cmp(a, b, ccEqual), 0);
  EXPECT_EQ(Cmp(a, b, ccNotEqual), 1);
  std::string err;
  // Sets have no strict order, so ccGreater is refused even for two sets of one type.
  EXPECT_EQ(Cmp(a, b, ccGreater, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");
  // Another set type is refused even for equality.
  EXPECT_EQ(Cmp(a, other, ccEqual, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");

  // Records compare byte for byte, so texts compare by reference.
  const auto* rt = AsRecord(m.T(tRecStrVar));
  TValue r1(rt), r2(rt), r3(rt);
  PSSlotSetAnsi(r1.p(), "same");
  // The copy shares the string reference, so r1 and r2 hold equal bytes. r3 gets a string of its
  // own with the same text, and so differs from r1.
  ASSERT_TRUE(CopyValues(r2.p(), r1.p(), 1, rt));
  PSSlotSetAnsi(r3.p(), "same");
  EXPECT_EQ(Cmp(r1, r2, ccEqual), 1);
  EXPECT_EQ(Cmp(r1, r3, ccEqual), 0);
  EXPECT_EQ(Cmp(r1, r3, ccNotEqual), 1);
  EXPECT_EQ(Cmp(r1, r2, ccLess, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");
  TValue ri(m.T(tRecInts)), rib(m.T(tRecIntsB));
  EXPECT_EQ(Cmp(ri, rib, ccEqual, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");

  struct PCase { TPSProcPtrValue a, b; int equal; };
  int i1 = 0, i2 = 0, code = 0;
  // With 0 in the first field the last two decide, and both must match. With another number there,
  // that number alone decides: the third row is equal although its pointers differ.
  const PCase pcases[] = {
      {{0, 0, &i1, &code}, {0, 0, &i2, &code}, 0},
      {{0, 0, &i1, &code}, {0, 0, &i1, &code}, 1},
      {{3, 0, &i1, nullptr}, {3, 0, &i2, &code}, 1},
      {{3, 0, nullptr, nullptr}, {4, 0, nullptr, nullptr}, 0},
  };
  for (const PCase& c : pcases) {
    TValue x(m.T(tProcPtr)), y(m.T(tProcPtr));
    PSStore(x.p(), c.a);
    PSStore(y.p(), c.b);
    EXPECT_EQ(Cmp(x, y, ccEqual), c.equal);
    EXPECT_EQ(Cmp(x, y, ccNotEqual), 1 - c.equal);
  }
  TValue num(m.T(tS32)), pp(m.T(tProcPtr));
  SetValueInt(num.p(), num.t(), 3);
  PSStore(pp.p(), TPSProcPtrValue{3, 0, nullptr, nullptr});
  // An integer on the left is compared with the number in the first field, here 3 with 3; ordering
  // is refused.
  EXPECT_EQ(Cmp(num, pp, ccEqual), 1);
  EXPECT_EQ(Cmp(num, pp, ccLess, &err), -1);

  int o1 = 0, o2 = 0;
  TValue c1(m.T(tClass)), c2(m.T(tClass)), c3(m.T(tClass));
  // Asking twice for the handle of one object must give handles that compare equal.
  PSStore(c1.p(), m.exec.ObjectToHandle(&o1));
  PSStore(c2.p(), m.exec.ObjectToHandle(&o1));
  PSStore(c3.p(), m.exec.ObjectToHandle(&o2));
  EXPECT_EQ(Cmp(c1, c2, ccEqual), 1);
  EXPECT_EQ(Cmp(c1, c3, ccEqual), 0);
  EXPECT_EQ(Cmp(c1, num, ccEqual, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");
}

TEST_F(PSCompare, InSetsAndVariantArrays) {
  TValue set(m.T(tSet256)), i(m.T(tS32));
  set.p()[1] = 0x02;  // {9}
  SetValueInt(i.p(), i.t(), 9);
  EXPECT_EQ(Cmp(i, set, ccIn), 1);
  SetValueInt(i.p(), i.t(), 8);
  EXPECT_EQ(Cmp(i, set, ccIn), 0);
  // A value beyond the set's range is an error, not merely "not a member". The same holds for
  // tSet9 below, where 9 is already one too many.
  SetValueInt(i.p(), i.t(), 300);
  std::string err;
  EXPECT_EQ(Cmp(i, set, ccIn, &err), -1);
  EXPECT_EQ(err, "Out of Record Fields Range");
  TValue small(m.T(tSet9));
  SetValueInt(i.p(), i.t(), 9);
  EXPECT_EQ(Cmp(i, small, ccIn, &err), -1);
  EXPECT_EQ(err, "Out of Record Fields Range");

  TValue arr(m.T(tArrVariant));
  DynArraySetLength(arr.p(), arr.t(), 2);
  PSSlotTakeVariant(DynArrayData(arr.p()), VarFromAnsi("x"));
  // A variant takes 16 bytes, so this is the second element.
  PSSlotTakeVariant(DynArrayData(arr.p()) + 16, VarFromWide(u"z"));
  TValue five(m.T(tS32)), x(m.T(tString)), y(m.T(tString));
  SetValueInt(five.p(), five.t(), 5);
  SetValueAnsiString(x.p(), x.t(), "x");
  SetValueAnsiString(y.p(), y.t(), "y");
  // The value is compared with the elements in turn. "y" passes both without a match, while 5
  // raises at the first, since "x" is no number.
  EXPECT_EQ(Cmp(x, arr, ccIn), 1);
  EXPECT_EQ(Cmp(y, arr, ccIn), 0);
  // Variant equality of a number with a text that is no number raises.
  EXPECT_EQ(Cmp(five, arr, ccIn, &err), -1);
  EXPECT_EQ(err, "Exception: Could not convert variant of type (String) into type (Double)");
  PSSlotTakeVariant(DynArrayData(arr.p()), VarFromInt32(5));
  // The search stops at the first match; going on to "z" would raise the conversion error again.
  EXPECT_EQ(Cmp(five, arr, ccIn), 1);
  TValue ints(m.T(tArrS32));
  // Only an array of variants can be searched; an integer array is refused although the value has
  // the same type as its elements.
  EXPECT_EQ(Cmp(five, ints, ccIn, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");
}

TEST_F(PSCompare, ResultsAndClassTests) {
  TValue a(m.T(tS32)), b(m.T(tS32));
  struct Case { int32_t type; bool ok; };
  // Both operands are new and equal, so an accepted result must be true. Integer types and
  // variants can take it; strings and reals cannot.
  const Case cases[] = {{tU8, true}, {tS16, true}, {tU32, true}, {tVariant, true}, {tString, false},
                        {tDouble, false}};
  for (const Case& c : cases) {
    TValue res(m.T(c.type));
    EXPECT_EQ(m.exec.Compare(a.p(), b.p(), res.p(), a.t(), b.t(), res.t(), ccEqual), c.ok) << c.type;
    EXPECT_EQ(m.TakeError(), c.ok ? "" : "Type Mismatch") << c.type;
    if (c.type == tVariant) {
      // A variant receives a Boolean, not the number 1.
      TPSVariant v = PSSlotVariant(res.p());
      EXPECT_EQ(v.VType, varBoolean);
      EXPECT_TRUE(VarToBool(v));
    } else if (c.ok) {
      EXPECT_EQ(GetValueInt(res.p(), res.t()), 1);
    }
  }
  // "is" asks the class resolver through the class type's name.
  struct TResolver : TPSClassResolver {
    // Class names arrive in upper case. Each object counts as a TOBJECT, but only the one stored
    // in child is a TCHILD.
    bool IsInstanceOf(void* object, const std::string& name) override {
      return name == "TOBJECT" || (name == "TCHILD" && object == child);
    }
    TPSUnknown* QueryInterface(void*, const TPSGuid&) override { return nullptr; }
    void* child = nullptr;
  } resolver;
  int child = 0, plain = 0;
  resolver.child = &child;
  TValue oc(m.T(tClass)), op(m.T(tClass)), cls(m.T(tU32));
  PSStore(oc.p(), m.exec.ObjectToHandle(&child));
  PSStore(op.p(), m.exec.ObjectToHandle(&plain));
  // The right operand of "is" is the number of a type in the image, not an object.
  PSStore<uint32_t>(cls.p(), tChildClass);
  EXPECT_EQ(Cmp(oc, cls, ccIs), 0);  // no resolver: nothing is an instance
  m.exec.ClassResolver = &resolver;
  EXPECT_EQ(Cmp(oc, cls, ccIs), 1);
  EXPECT_EQ(Cmp(op, cls, ccIs), 0);
  // A type number that names no class is an error, unlike a class that does not match, which gives
  // 0.
  PSStore<uint32_t>(cls.p(), tS32);
  std::string err;
  EXPECT_EQ(Cmp(oc, cls, ccIs, &err), -1);
  EXPECT_EQ(err, "Type Mismatch");
}

}  // namespace quarn
