/*
 * Checks how the script runtime computes with typed values and assigns them across types. Most
 * tests are tables: a row names the destination type, its start value, the operation and the
 * source, Put loads the literals, and Calc or Assign runs the operation in place and returns the
 * error text. The result is then read back from the destination, so a value changed by one call is
 * the input of the next where a test reuses it. Fake objects, a fake interface and a resolver
 * stand behind the class tests and count references.
 */
#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using namespace test;

namespace {

// A literal for the tables: a whole number, a real or a text.
struct Lit {
  enum Kind { kInt, kReal, kText } kind;
  int64_t i = 0;
  long double r = 0;
  std::string s;
};
Lit I(int64_t v) { return Lit{Lit::kInt, v, 0, ""}; }
Lit R(long double v) { return Lit{Lit::kReal, 0, v, ""}; }
Lit S(std::string v) { return Lit{Lit::kText, 0, 0, std::move(v)}; }

// Expects a fresh value: an integer zero returns without writing, so it would not reset a used
// one. That early return also lets I(0) stand for types that have no integer setter, such as sets.
// A failed ASSERT leaves only Put, and the caller goes on.
void Put(TValue& v, const Lit& l) {
  if (l.kind == Lit::kInt && l.i == 0) return;  // every value starts as zero
  // An integer that fits 32 bits enters a Variant through the 32-bit setter; a wider one takes the
  // 64-bit setter below.
  if (v.t()->BaseType == tcVariant && l.kind == Lit::kInt && l.i >= INT32_MIN && l.i <= INT32_MAX) {
    ASSERT_TRUE(SetValueInt(v.p(), v.t(), static_cast<int32_t>(l.i)));
    return;
  }
  // The tPChar branch writes the slot directly and uses the comma operator to yield true, since no
  // setter result is used there.
  bool ok = l.kind == Lit::kInt    ? SetValueInt64(v.p(), v.t(), l.i)
            : l.kind == Lit::kReal ? SetValueReal(v.p(), v.t(), l.r)
                                   : (v.t()->BaseType == tcPChar
                                          ? (PSSlotSetAnsi(v.p(), l.s), true)
                                          : SetValueAnsiString(v.p(), v.t(), l.s));
  // Replaces whatever the setter stored. Currency is kept as the value times 10000, so I(15000)
  // means 1.5, while R(1.5) goes through SetValueReal and gives the same amount.
  if (v.t()->BaseType == tcCurrency && l.kind == Lit::kInt) {
    PSStore<int64_t>(v.p(), l.i);  // currency literals give the stored integer
    ok = true;
  }
  ASSERT_TRUE(ok) << "cannot set type " << int(v.t()->BaseType);
}

}  // namespace

class PSCalc : public ::testing::Test {
 protected:
  // Runs dst := dst op src and gives the error text ("" on success).
  std::string Calc(TValue& dst, int32_t srcType, const Lit& src, uint8_t op) {
    TValue s(m.T(srcType));
    Put(s, src);
    bool ok = m.exec.Calculate(dst.p(), s.p(), dst.t(), s.t(), op);
    std::string err = m.TakeError();
    // Calculate must return false exactly when it leaves an error text; a failure without a
    // message, or a message after success, fails here.
    EXPECT_EQ(ok, err.empty());
    return err;
  }
  // gtest builds a new fixture for each test, so errors and settings such as ClassResolver do not
  // carry over from one test to the next.
  TTestMachine m;
};

// The destination type sets the width and the sign of the operation, and the source is brought to
// it. 250 + 10 in a tU8 is 260, of which the low byte 4 remains. In a tU32 the divisor -1 becomes
// 4294967295, so 100 div -1 is 0 and 100 mod -1 is 100.
TEST_F(PSCalc, IntegersWrapAtTheirWidth) {
  struct Case { int32_t dt; int64_t dv; uint8_t op; int32_t st; int64_t sv; int64_t want; };
  // Shift counts wrap at 32 for the narrower types, so 33 shifts by 1. For tInt64 they wrap at
  // 128: 64 and 100 give 0, but 129 shifts by 1 again. ocShr fills with zeros at the working
  // width, so a tS32 of -1 shifted by 28 is 15, while a tS8 of -2 is widened first and its low
  // byte still reads -1.
  const Case cases[] = {
      {tU8, 250, ocAdd, tS32, 10, 4},
      {tS8, 127, ocAdd, tS8, 1, -128},
      {tU16, 65535, ocAdd, tU8, 1, 0},
      {tS16, -32768, ocSub, tS32, 1, 32767},
      {tU32, 0, ocSub, tU8, 1, 4294967295LL},
      {tS32, INT32_MAX, ocAdd, tS32, 1, INT32_MIN},
      {tS32, INT32_MAX, ocAdd, tU8, 1, INT32_MIN},
      {tS32, 65536, ocMul, tS32, 65536, 0},
      {tInt64, INT64_MAX, ocAdd, tS32, 1, INT64_MIN},
      {tS32, 100, ocMul, tInt64, (int64_t(1) << 32) + 3, 300},
      {tU32, 100, ocDiv, tS8, -1, 0},
      {tS32, 100, ocDiv, tS8, -1, -100},
      {tU32, 100, ocMod, tS8, -1, 100},
      {tS32, -7, ocDiv, tS32, 2, -3},
      {tS32, -7, ocMod, tS32, 2, -1},
      {tU8, 200, ocDiv, tU8, 7, 28},
      {tS8, -128, ocDiv, tS32, -1, -128},
      {tS16, -32768, ocMod, tS32, 7, -1},
      {tS32, -100, ocDiv, tInt64, 7, -14},
      {tU32, 4294967295LL, ocDiv, tInt64, -1, 1},
      {tInt64, -7, ocMod, tS32, 2, -1},
      {tInt64, INT64_MIN, ocDiv, tS32, 2, INT64_MIN / 2},
      {tS8, -2, ocShr, tS32, 1, -1},
      {tS16, -2, ocShr, tS32, 1, -1},
      {tU32, 1, ocShl, tS32, 33, 2},
      {tS32, -1, ocShr, tS32, 28, 15},
      {tU8, 1, ocShl, tS32, 8, 0},
      {tInt64, 1, ocShl, tS32, 64, 0},
      {tInt64, 1, ocShl, tS32, 63, INT64_MIN},
      {tInt64, 1, ocShl, tS32, 100, 0},
      {tInt64, 1, ocShl, tS32, 128, 1},
      {tInt64, 1, ocShl, tS32, 129, 2},
      {tInt64, -1, ocShr, tS32, 60, 15},
      {tU16, 0xF0F0, ocAnd, tU8, 0xFF, 0xF0},
      {tS32, 5, ocXor, tS32, 3, 6},
      {tInt64, int64_t(1) << 40, ocOr, tS32, 1, (int64_t(1) << 40) + 1},
      {tS32, 6, ocAnd, tInt64, (int64_t(1) << 40) + 3, 2},
      {tChar, 'a', ocAdd, tS32, 1, 'b'},
      {tWideChar, 0x41, ocSub, tU8, 1, 0x40},
      {tS32, 1, ocAdd, tChar, 'A', 66},
  };
  for (const Case& c : cases) {
    TValue d(m.T(c.dt));
    Put(d, I(c.dv));
    EXPECT_EQ(Calc(d, c.st, I(c.sv), c.op), "") << c.dt << " op " << int(c.op);
    // The value is widened by its own type, so a full tU32 reads as 4294967295 and not as -1.
    EXPECT_EQ(GetValueInt64(d.p(), d.t()), c.want) << c.dt << " op " << int(c.op) << " " << c.sv;
  }
}

TEST_F(PSCalc, FailuresRaiseTheirErrorAndKeepTheDestination) {
  struct Case { int32_t dt; Lit dv; uint8_t op; int32_t st; Lit sv; const char* error; };
  // The lowest tS32 or tInt64 divided by -1 has no result in its width and is reported like a zero
  // divisor, for ocMod too; the tS8 case in the table above wraps instead. In these rows an
  // operation that the destination type lacks gives the bare mismatch text, and a source that
  // cannot be converted gives the text with the Exception prefix.
  const Case cases[] = {
      {tS32, I(5), ocDiv, tS32, I(0), "divide by Zero"},
      {tS32, I(5), ocMod, tU8, I(0), "divide by Zero"},
      {tU8, I(5), ocDiv, tU8, I(0), "divide by Zero"},
      {tU32, I(5), ocDiv, tInt64, I(0), "divide by Zero"},
      {tInt64, I(5), ocMod, tS32, I(0), "divide by Zero"},
      {tS32, I(INT32_MIN), ocDiv, tS32, I(-1), "divide by Zero"},
      {tS32, I(INT32_MIN), ocMod, tS8, I(-1), "divide by Zero"},
      {tInt64, I(INT64_MIN), ocDiv, tS32, I(-1), "divide by Zero"},
      {tInt64, I(INT64_MIN), ocMod, tInt64, I(-1), "divide by Zero"},
      {tVariant, I(5), ocDiv, tS32, I(0), "divide by Zero"},
      {tSingle, R(1), ocMod, tS32, I(1), "Type Mismatch"},
      {tDouble, R(1), ocShl, tS32, I(1), "Type Mismatch"},
      {tChar, I(65), ocMul, tS32, I(1), "Type Mismatch"},
      {tString, S("a"), ocSub, tString, S("a"), "Type Mismatch"},
      {tString, S("a"), ocAdd, tS32, I(1), "Exception: Type Mismatch"},
      {tS32, I(1), ocAdd, tString, S("1"), "Exception: Type Mismatch"},
      {tDouble, R(1), ocAdd, tChar, I(65), "Exception: Type Mismatch"},
      {tCurrency, I(10000), ocAdd, tString, S("1"), "Exception: Type Mismatch"},
      {tS32, I(1), ocAdd, tS32, I(1), ""},
      {tPointer, I(0), ocAdd, tS32, I(1), "Type Mismatch"},
  };
  for (const Case& c : cases) {
    TValue d(m.T(c.dt));
    if (c.dt != tPointer) Put(d, c.dv);
    TValue before(m.T(c.dt));
    ASSERT_TRUE(CopyValues(before.p(), d.p(), 1, d.t()));
    EXPECT_EQ(Calc(d, c.st, c.sv, c.op), c.error) << c.dt << " op " << int(c.op);
    // Compares the raw slot bytes, not converted values. The row that succeeds is skipped because
    // it changes its destination, and Variant destinations are left out of this guarantee.
    if (*c.error && c.dt != tVariant) {
      EXPECT_EQ(std::memcmp(before.p(), d.p(), static_cast<size_t>(d.t()->RealSize)), 0) << c.dt;
    }
  }
  TValue a(m.T(tS32));
  EXPECT_EQ(Calc(a, tS32, I(1), 11), "Invalid Opcode Parameter");
  // Both are sets, but of different type records, and that alone is enough to refuse the
  // operation.
  TValue s1(m.T(tSet9));
  EXPECT_EQ(Calc(s1, tSet9b, I(0), ocAdd), "Type Mismatch");
  TValue r(m.T(tRecInts));
  TValue r2(m.T(tRecInts));
  EXPECT_FALSE(m.exec.Calculate(r.p(), r2.p(), r.t(), r2.t(), ocAdd));
  EXPECT_EQ(m.TakeError(), "Type Mismatch");
}

TEST_F(PSCalc, RealsAndCurrency) {
  const long double inf = std::numeric_limits<long double>::infinity();
  struct Case { int32_t dt; Lit dv; uint8_t op; int32_t st; Lit sv; long double want; };
  // Dividing a real by zero gives infinity and no error. Currency results are rounded to four
  // decimals, so 2 / 3 is stored as 6667, and 1 / 0 leaves the lowest int64. The tSingle row adds
  // 0.1f and the double 0.2 in long double and rounds once at the end; its expected value is built
  // the same way because the comparison is exact.
  const Case cases[] = {
      {tDouble, R(1), ocDiv, tS32, I(0), inf},
      {tDouble, R(7), ocDiv, tS32, I(2), 3.5},
      {tSingle, R(0.1L), ocAdd, tDouble, R(0.2L),
       static_cast<float>(static_cast<long double>(0.1f) + static_cast<long double>(0.2))},
      {tExtended, R(1), ocAdd, tInt64, I(int64_t(1) << 62), 4611686018427387905.0L},
      {tDouble, R(0), ocSub, tU32, I(4294967295LL), -4294967295.0L},
      {tDouble, R(3), ocMul, tCurrency, I(15000), 4.5},
      {tDouble, R(3), ocDiv, tCurrency, I(15000), 2},
      {tDouble, R(3), ocAdd, tCurrency, I(15000), 4.5},
      {tDouble, R(2), ocAdd, tVariant, I(3), 5},
      {tDouble, R(1), ocDiv, tVariant, I(4), 0.25},
      {tCurrency, R(1.5), ocAdd, tU32, I(2), 3.5},
      {tCurrency, R(1.5), ocAdd, tInt64, I(2), 3.5},
      {tCurrency, R(1.5), ocMul, tCurrency, I(20000), 3},
      {tCurrency, R(1), ocDiv, tS32, I(3), 0.3333L},
      {tCurrency, R(2), ocDiv, tCurrency, I(30000), 0.6667L},
      {tCurrency, R(2.5), ocMul, tDouble, R(0.5), 1.25},
      {tCurrency, R(0.00005L), ocMul, tS32, I(1), 0.0000L},
      {tCurrency, R(1), ocDiv, tS32, I(0), static_cast<long double>(INT64_MIN) / 10000},
      {tCurrency, R(1), ocAdd, tVariant, I(2), 3},
  };
  for (const Case& c : cases) {
    TValue d(m.T(c.dt));
    Put(d, c.dv);
    EXPECT_EQ(Calc(d, c.st, c.sv, c.op), "") << c.dt << " op " << int(c.op);
    long double got = GetValueReal(d.p(), d.t());
    if (c.dt == tCurrency) {
      // Compares the stored integers: 0.3333 has no exact binary form, but times 10000 it rounds
      // to 3333.
      EXPECT_EQ(PSLoad<int64_t>(d.p()), PSRoundToInt64(c.want * 10000)) << int(c.op) << " " << double(c.want);
    } else {
      EXPECT_EQ(got, c.want) << c.dt << " op " << int(c.op);
    }
  }
}

TEST_F(PSCalc, TextsSetsAndVariants) {
  TValue s(m.T(tString));
  Put(s, S("ab"));
  EXPECT_EQ(Calc(s, tChar, I('c'), ocAdd), "");
  EXPECT_EQ(Calc(s, tString, S("de"), ocAdd), "");
  EXPECT_EQ(Calc(s, tWideString, S("\x80"), ocAdd), "");
  // A tU8 source is appended as the character with that code, here A, while a tS32 source is
  // refused in the failure table.
  EXPECT_EQ(Calc(s, tU8, I(65), ocAdd), "");
  // The literal is split because the hex escape would otherwise take the A as another digit.
  EXPECT_EQ(PSSlotAnsi(s.p()), "abcde\x80" "A");
  TValue w(m.T(tWideString));
  Put(w, S("x"));
  // Byte 0x80 becomes U+20AC when it goes into a wide text, and the append to s above shows the
  // way back.
  EXPECT_EQ(Calc(w, tChar, I(0x80), ocAdd), "");
  EXPECT_EQ(Calc(w, tWideChar, I(0x3A9), ocAdd), "");
  EXPECT_EQ(std::u16string(PSSlotWide(w.p())), u"x\u20AC\u03A9");
  TValue u(m.T(tUnicodeString));
  EXPECT_EQ(Calc(u, tString, S("q"), ocAdd), "");
  EXPECT_EQ(std::u16string(PSSlotWide(u.p())), u"q");
  TValue pc(m.T(tPChar));
  Put(pc, S("p"));
  EXPECT_EQ(Calc(pc, tString, S("q"), ocAdd), "");
  EXPECT_EQ(GetValueAnsiString(pc.p(), pc.t()), "pq");

  // Sets: union, difference, intersection over the same set type.
  TValue a(m.T(tSet9)), b(m.T(tSet9));
  // Member n is bit n % 8 of byte n / 8, so {1, 2} is 2 + 4 = 6 and member 8 is the lowest bit of
  // the second byte.
  a.p()[0] = 0x06;  // {1, 2}
  b.p()[0] = 0x0C;  // {2, 3}
  b.p()[1] = 0x01;  // {8}
  ASSERT_TRUE(m.exec.Calculate(a.p(), b.p(), a.t(), b.t(), ocAdd));
  EXPECT_EQ(a.p()[0], 0x0E);
  EXPECT_EQ(a.p()[1], 0x01);
  // Starts from the union {1, 2, 3, 8} left in a; taking away {2, 3, 8} leaves {1}.
  ASSERT_TRUE(m.exec.Calculate(a.p(), b.p(), a.t(), b.t(), ocSub));
  EXPECT_EQ(a.p()[0], 0x02);
  EXPECT_EQ(a.p()[1], 0x00);
  a.p()[0] = 0x06;
  ASSERT_TRUE(m.exec.Calculate(a.p(), b.p(), a.t(), b.t(), ocMul));
  EXPECT_EQ(a.p()[0], 0x04);

  struct VCase { Lit dv; uint8_t op; int32_t st; Lit sv; uint16_t vt; const char* text; };
  // The result kind follows the operands: 7 div 2 with two integers stays an integer and drops the
  // fraction, while a real 1 divided by 2 gives the double 0.5.
  const VCase vcases[] = {
      {I(2), ocAdd, tS32, I(3), varInteger, "5"},
      {R(1), ocDiv, tS32, I(2), varDouble, "0.5"},
      {I(7), ocDiv, tS32, I(2), varInteger, "3"},
      {I(7), ocMod, tU8, I(4), varInteger, "3"},
      {S("ab"), ocAdd, tString, S("c"), varString, "abc"},
      {I(1), ocShl, tS32, I(4), varInteger, "16"},
  };
  for (const VCase& c : vcases) {
    TValue v(m.T(tVariant));
    Put(v, c.dv);
    EXPECT_EQ(Calc(v, c.st, c.sv, c.op), "");
    TPSVariant got = PSSlotVariant(v.p());
    EXPECT_EQ(got.VType, c.vt) << c.text;
    EXPECT_EQ(VarToAnsi(got), c.text);
  }
  TValue v(m.T(tVariant));
  TValue rec(m.T(tRecInts));
  EXPECT_FALSE(m.exec.Calculate(v.p(), rec.p(), v.t(), rec.t(), ocAdd));
  EXPECT_EQ(m.TakeError(), "Type Mismatch");
  // Integer destinations with a Variant source.
  TValue i(m.T(tS32));
  Put(i, I(7));
  EXPECT_EQ(Calc(i, tVariant, I(2), ocDiv), "");
  EXPECT_EQ(GetValueInt(i.p(), i.t()), 3);
  TValue big(m.T(tS32));
  Put(big, I(INT32_MAX));
  // Unlike tS32 with tS32, this does not wrap. The sum is formed as a Variant, where it grows to
  // the Int64 value 2147483648, and converting that back to the destination fails.
  EXPECT_EQ(Calc(big, tVariant, I(1), ocAdd),
            "Exception: Overflow while converting variant of type (Int64) into type (Integer)");
}

namespace {

struct TFakeObject {
  std::vector<std::string> classes;  // its class and the classes above it
};

// Release only counts down and deletes nothing, so the object can live as a member of the
// resolver. The count starts at 1 for that owner, and a balanced test ends at 1 again.
class TFakeInterface : public TPSUnknown {
 public:
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  TPSUnknown* QueryInterface(const TPSGuid&) override { return nullptr; }
  int refs = 1;
};

class TFakeResolver : public TPSClassResolver {
 public:
  bool IsInstanceOf(void* object, const std::string& name) override {
    for (const std::string& c : static_cast<TFakeObject*>(object)->classes)
      if (c == name) return true;
    return false;
  }
  // The reference is added before the pointer is returned, so the receiver owns it and has to
  // release it. One intf serves all objects, so refs is the total over them.
  TPSUnknown* QueryInterface(void* object, const TPSGuid& iid) override {
    if (iid == kFooGuid && !static_cast<TFakeObject*>(object)->classes.empty()) {
      intf.AddRef();
      return &intf;
    }
    return nullptr;
  }
  TFakeInterface intf;
};

}  // namespace

TEST_F(PSCalc, AsChecksTheClassAndLeavesTheValue) {
  TFakeResolver resolver;
  m.exec.ClassResolver = &resolver;
  TFakeObject child{{"TCHILD", "TOBJECT"}};
  TValue obj(m.T(tClass));
  // The slot holds a 32-bit handle, not the pointer, so objects pass through ObjectToHandle and
  // HandleToObject.
  PSStore(obj.p(), m.exec.ObjectToHandle(&child));
  uint32_t handle = PSLoad<uint32_t>(obj.p());
  // The source of ocAs is a type number in a tU32. The same number in a tS32 is refused below, and
  // so is the number of a type that is not a class.
  EXPECT_EQ(Calc(obj, tU32, I(tClass), ocAs), "");
  EXPECT_EQ(Calc(obj, tU32, I(tChildClass), ocAs), "");
  EXPECT_EQ(PSLoad<uint32_t>(obj.p()), handle);
  EXPECT_EQ(Calc(obj, tU32, I(tS32), ocAs), "Type Mismatch");
  EXPECT_EQ(Calc(obj, tS32, I(tClass), ocAs), "Type Mismatch");
  TFakeObject base{{"TOBJECT"}};
  PSStore(obj.p(), m.exec.ObjectToHandle(&base));
  EXPECT_EQ(Calc(obj, tU32, I(tChildClass), ocAs), "Type Mismatch");
  // Handle 0 stands for no object, and the cast fails for it even with the base class.
  PSStore<uint32_t>(obj.p(), 0);
  EXPECT_EQ(Calc(obj, tU32, I(tClass), ocAs), "Type Mismatch");
}

class PSAssign : public PSCalc {
 protected:
  std::string Assign(TValue& dst, const TValue& src) {
    bool ok = m.exec.AssignValue(dst.p(), src.p(), dst.t(), src.t());
    std::string err = m.TakeError();
    EXPECT_EQ(ok, err.empty());
    return err;
  }
};

TEST_F(PSAssign, ConvertsByDestination) {
  struct Case { int32_t dt; int32_t st; Lit sv; const char* error; Lit want; };
  // Integers keep their low bits, so 300 in a tU8 is 300 - 256 = 44. Variants are checked more
  // strictly: 4000000000 does not fit a tS32 and raises an overflow. A tSingle has 24 significant
  // bits, so 4294967295 rounds up to 4294967296.
  const Case cases[] = {
      {tU8, tS32, I(300), "", I(44)},
      {tS8, tU32, I(255), "", I(-1)},
      {tU16, tS32, I(-1), "", I(65535)},
      {tU32, tS8, I(-1), "", I(4294967295LL)},
      {tS32, tInt64, I((int64_t(1) << 32) + 5), "", I(5)},
      {tU32, tVariant, I(-1), "", I(4294967295LL)},
      {tInt64, tU32, I(4294967295LL), "", I(4294967295LL)},
      {tChar, tVariant, S("Q"), "", I('Q')},
      {tChar, tString, S("Q"), "Exception: Type Mismatch", I(0)},
      {tS32, tDouble, R(1.5), "Exception: Type Mismatch", I(0)},
      {tS32, tVariant, I(4000000000LL),
       "Exception: Overflow while converting variant of type (LongWord) into type (Integer)", I(0)},
      {tDouble, tCurrency, I(12345), "", R(1.2345)},
      {tSingle, tU32, I(4294967295LL), "", R(4294967296.0L)},
      {tDouble, tChar, I(65), "Exception: Type Mismatch", R(0)},
      {tCurrency, tDouble, R(1.23456), "", I(12346)},
      {tString, tWideString, S("\x80z"), "", S("\x80z")},
      {tString, tS32, I(1), "Exception: Type Mismatch", S("")},
      {tWideString, tChar, I(0x80), "", S("\x80")},
      {tPChar, tString, S("pc"), "", S("pc")},
      {tPChar, tChar, I('c'), "", S("c")},
      {tProcPtr, tU32, I(5), "", I(5)},
      {tProcPtr, tS32, I(5), "Exception: Type Mismatch", I(0)},
      {tPointer, tS32, I(1), "Type Mismatch", I(0)},
  };
  for (const Case& c : cases) {
    TValue d(m.T(c.dt)), s(m.T(c.st));
    Put(s, c.sv);
    // Put would store this number as a 64-bit integer; it is replaced by an unsigned 32-bit one so
    // that the error names LongWord as the source type.
    if (c.st == tVariant && c.sv.kind == Lit::kInt && c.sv.i > INT32_MAX)
      PSSlotTakeVariant(s.p(), VarFromUInt32(static_cast<uint32_t>(c.sv.i)));
    EXPECT_EQ(Assign(d, s), c.error) << c.dt << " from " << c.st;
    // In rows with an error the wanted value is only a filler and is not compared.
    if (*c.error) continue;
    if (c.want.kind == Lit::kInt) {
      int64_t got = c.dt == tCurrency ? PSLoad<int64_t>(d.p())
                    : c.dt == tProcPtr ? int64_t(PSLoad<TPSProcPtrValue>(d.p()).ProcNo)
                                       : GetValueInt64(d.p(), d.t());
      EXPECT_EQ(got, c.want.i) << c.dt << " from " << c.st;
    } else if (c.want.kind == Lit::kReal) {
      EXPECT_EQ(GetValueReal(d.p(), d.t()), c.want.r) << c.dt << " from " << c.st;
    } else {
      EXPECT_EQ(GetValueAnsiString(d.p(), d.t()), c.want.s) << c.dt << " from " << c.st;
    }
  }
}

TEST_F(PSAssign, StructuredValues) {
  // Records and sets only from the very same type record.
  TValue r1(m.T(tRecInts)), r2(m.T(tRecIntsB)), r3(m.T(tRecInts));
  PSStore<int32_t>(r3.p() + 4, 9);
  EXPECT_EQ(Assign(r1, r2), "Type Mismatch");
  EXPECT_EQ(Assign(r1, r3), "");
  EXPECT_EQ(PSLoad<int32_t>(r1.p() + 4), 9);
  TValue s1(m.T(tSet9)), s2(m.T(tSet9b));
  EXPECT_EQ(Assign(s1, s2), "Type Mismatch");
  // A static array of 3 into a dynamic array of the same element type.
  TValue st(m.T(tStatic3S32)), dyn(m.T(tArrS32));
  for (int i = 0; i < 3; ++i) PSStore<int32_t>(st.p() + 4 * i, 10 + i);
  EXPECT_EQ(Assign(dyn, st), "");
  ASSERT_EQ(DynArrayLength(dyn.p(), dyn.t()), 3);
  // Elements are 4 bytes wide, so byte 8 is the third one, 10 + 2.
  EXPECT_EQ(PSLoad<int32_t>(DynArrayData(dyn.p()) + 8), 12);
  // A dynamic array of another type record with the same element type is shared.
  TValue dyn2(m.T(tArrS32b));
  EXPECT_EQ(Assign(dyn2, dyn), "");
  // Equal data pointers show that the block is shared and not copied.
  EXPECT_EQ(DynArrayData(dyn2.p()), DynArrayData(dyn.p()));
  TValue strs(m.T(tArrString));
  EXPECT_EQ(Assign(strs, dyn), "Type Mismatch");
  // A Variant array into a dynamic array, element by element.
  TValue va(m.T(tVariant));
  TPSVariant arr = VarArrayCreate(0, 1);
  // The bounds 0 and 1 are inclusive, giving two items. Each is converted on its own, so a text
  // and a double both land in integers, though a plain tDouble is refused for a tS32.
  arr.VArray->Items[0] = VarFromAnsi("41");
  arr.VArray->Items[1] = VarFromDouble(2);
  PSSlotTakeVariant(va.p(), arr);
  EXPECT_EQ(Assign(dyn, va), "");
  ASSERT_EQ(DynArrayLength(dyn.p(), dyn.t()), 2);
  EXPECT_EQ(PSLoad<int32_t>(DynArrayData(dyn.p())), 41);
  EXPECT_EQ(PSLoad<int32_t>(DynArrayData(dyn.p()) + 4), 2);
  EXPECT_EQ(DynArrayLength(dyn2.p(), dyn2.t()), 3);  // the shared block was left alone
  TValue notArray(m.T(tVariant));
  EXPECT_EQ(Assign(dyn, notArray), "Type Mismatch");
  // Values into Variants.
  TValue v(m.T(tVariant)), i(m.T(tS32));
  Put(i, I(-3));
  EXPECT_EQ(Assign(v, i), "");
  EXPECT_EQ(PSSlotVariant(v.p()).VType, varInteger);
  EXPECT_EQ(Assign(v, r1), "Type Mismatch");
  EXPECT_EQ(Assign(i, v), "");
  EXPECT_EQ(GetValueInt(i.p(), i.t()), -3);
}

TEST_F(PSAssign, ClassesAndInterfaces) {
  TFakeResolver resolver;
  TFakeObject obj{{"TOBJECT"}};
  TValue c(m.T(tClass)), n(m.T(tS32));
  PSStore(c.p(), m.exec.ObjectToHandle(&obj));
  EXPECT_EQ(Assign(n, c), "");
  // An integer takes the handle unchanged, so assigning it back finds the same object.
  EXPECT_EQ(PSLoad<uint32_t>(n.p()), PSLoad<uint32_t>(c.p()));
  TValue c2(m.T(tClass));
  EXPECT_EQ(Assign(c2, n), "");
  EXPECT_EQ(m.exec.HandleToObject(PSLoad<uint32_t>(c2.p())), &obj);
  TValue d(m.T(tDouble));
  EXPECT_EQ(Assign(c2, d), "Type Mismatch");

  // An interface from an object: without a resolver no object has one.
  TValue foo(m.T(tIntfFoo));
  // This has to run before ClassResolver is set below, as it needs the state without one.
  EXPECT_EQ(Assign(foo, c), "Interface not supported");
  m.exec.ClassResolver = &resolver;
  EXPECT_EQ(Assign(foo, c), "");
  EXPECT_EQ(PSLoad<TPSUnknown*>(foo.p()), &resolver.intf);
  EXPECT_EQ(resolver.intf.refs, 2);
  TValue nilObj(m.T(tClass));
  // The failed assignment still drops the interface that foo held, so the count falls from 2 to 1.
  EXPECT_EQ(Assign(foo, nilObj), "Interface not supported");
  EXPECT_EQ(resolver.intf.refs, 1);
  // IDispatch through Variants.
  TValue disp(m.T(tDispatch)), v(m.T(tVariant));
  PSStore<TPSUnknown*>(disp.p(), &resolver.intf);
  // PSStore writes the bare pointer without counting it, so the reference that disp gives back in
  // FinalizeValue is added by hand.
  resolver.intf.AddRef();
  EXPECT_EQ(Assign(v, disp), "");
  EXPECT_EQ(PSSlotVariant(v.p()).VType, varDispatch);
  EXPECT_EQ(resolver.intf.refs, 3);
  TValue disp2(m.T(tDispatch));
  EXPECT_EQ(Assign(disp2, v), "");
  EXPECT_EQ(resolver.intf.refs, 4);
  EXPECT_EQ(Assign(foo, v), "Type Mismatch");
  // The count stands at 4: the resolver's own, disp, v and disp2. The three values are finalized
  // by hand so that the check can run before they go out of scope; the refused assignment to foo
  // must not have added one.
  FinalizeValue(disp2.p(), disp2.t());
  FinalizeValue(disp.p(), disp.t());
  FinalizeValue(v.p(), v.t());
  EXPECT_EQ(resolver.intf.refs, 1);
}

}  // namespace quarn
