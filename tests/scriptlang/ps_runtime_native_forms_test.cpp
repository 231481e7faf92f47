// CallNative describes each C signature once per machine and keeps the
// description: calls of routines of different signatures, taken in turn on
// one machine, each keep their own argument and result forms, and a routine
// of more values than the machine lays out in place still gets them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ps_runtime_fixture.h"
#include "scriptlang/ps_runtime.h"

extern "C" {
static int32_t f_add(int32_t a, int32_t b) { return a + b; }
static double f_half(double a, int32_t b) { return a / 2 + b; }
static double f_tenth(int32_t a, int32_t b) { return (a + b) / 10.0; }
static int32_t f_left(int32_t a, double b) { return a * 100 + static_cast<int32_t>(b); }
// Twenty values: each weighs in at its own place.
static int64_t f_twenty(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                        int32_t a8, int32_t a9, int32_t a10, int32_t a11, int32_t a12, int32_t a13, int32_t a14,
                        int32_t a15, int32_t a16, int32_t a17, int32_t a18, int32_t a19, int32_t a20) {
  const int32_t v[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20};
  int64_t sum = 0;
  for (int32_t i = 0; i < 20; ++i) sum = sum * 3 + v[i];
  return sum;
}
// Nine open arrays: eighteen values, each array its data and high bound.
static int32_t f_nine(const int32_t* d1, int32_t h1, const int32_t* d2, int32_t h2, const int32_t* d3, int32_t h3,
                      const int32_t* d4, int32_t h4, const int32_t* d5, int32_t h5, const int32_t* d6, int32_t h6,
                      const int32_t* d7, int32_t h7, const int32_t* d8, int32_t h8, const int32_t* d9, int32_t h9) {
  const int32_t* d[] = {d1, d2, d3, d4, d5, d6, d7, d8, d9};
  const int32_t h[] = {h1, h2, h3, h4, h5, h6, h7, h8, h9};
  int32_t sum = 0;
  for (int32_t i = 0; i < 9; ++i) sum += d[i][h[i]] * (i + 1);
  return sum;
}
}

namespace quarn::test {
namespace {

int64_t Twenty(const std::vector<int32_t>& v) {
  int64_t sum = 0;
  for (int32_t x : v) sum = sum * 3 + x;
  return sum;
}

TEST(PSCallNativeForms, SignaturesTakenInTurnKeepTheirOwnForms) {
  TTestMachine m;
  TValue i1(m.T(tS32)), i2(m.T(tS32)), d1(m.T(tDouble));
  TValue iresult(m.T(tS32)), dresult(m.T(tDouble));
  PSStore(i1.p(), int32_t(7));
  PSStore(i2.p(), int32_t(5));
  PSStore(d1.p(), 9.0);
  const TPSNativeArgument a{i1.p(), i1.t(), false}, b{i2.p(), i2.t(), false}, d{d1.p(), d1.t(), false};
  TPSNativeArgument ir{iresult.p(), iresult.t(), true}, dr{dresult.p(), dresult.t(), true};
  struct Case {
    const char* what;
    void* fn;
    std::vector<TPSNativeArgument> args;
    bool real;
    double want;
  };
  const Case cases[] = {
      {"integers to integer", reinterpret_cast<void*>(f_add), {a, b}, false, 12},
      {"double and integer to double", reinterpret_cast<void*>(f_half), {d, a}, true, 11.5},
      {"integers to double", reinterpret_cast<void*>(f_tenth), {a, b}, true, 1.2},
      {"integer and double to integer", reinterpret_cast<void*>(f_left), {a, d}, false, 709},
  };
  // Three rounds: the first prepares each form, the others take them again,
  // under each of the conventions that mean the C one.
  for (uint8_t convention = 0; convention < 3; ++convention) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(m.exec.CallNative(nullptr, c.fn, c.real ? &dr : &ir, c.args, convention));
      if (c.real) {
        EXPECT_DOUBLE_EQ(PSLoad<double>(dresult.p()), c.want);
      } else {
        EXPECT_EQ(PSLoad<int32_t>(iresult.p()), static_cast<int32_t>(c.want));
      }
    }
  }
  // Refused as before once its form is known: safecall.
  EXPECT_FALSE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(f_add), &ir, {a, b}, 4));
}

TEST(PSCallNativeForms, RoutinesOfManyValuesGetThemAll) {
  TTestMachine m;
  std::vector<std::unique_ptr<TValue>> cells;
  std::vector<TPSNativeArgument> args;
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < 20; ++i) {
    cells.push_back(std::make_unique<TValue>(m.T(tS32)));
    PSStore(cells.back()->p(), int32_t(i % 3 == 0 ? -i : i + 1));
    numbers.push_back(i % 3 == 0 ? -i : i + 1);
    args.push_back(TPSNativeArgument{cells.back()->p(), cells.back()->t(), false});
  }
  TValue wide(m.T(tInt64));
  TPSNativeArgument wr{wide.p(), wide.t(), true};
  for (int32_t round = 0; round < 2; ++round) {
    ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(f_twenty), &wr, args, 0));
    EXPECT_EQ(PSLoad<int64_t>(wide.p()), Twenty(numbers));
  }

  m.T(tArrS32)->SetExportName("!OPENARRAYOFS32");
  std::vector<std::unique_ptr<TValue>> arrays;
  std::vector<TPSNativeArgument> arrayargs;
  int32_t want = 0;
  for (int32_t i = 0; i < 9; ++i) {
    arrays.push_back(std::make_unique<TValue>(m.T(tArrS32)));
    const int32_t length = 1 + i % 4;
    DynArraySetLength(arrays.back()->p(), arrays.back()->t(), length);
    for (int32_t k = 0; k < length; ++k) PSStore(DynArrayData(arrays.back()->p()) + 4 * k, int32_t(10 * i + k));
    want += (10 * i + length - 1) * (i + 1);
    arrayargs.push_back(TPSNativeArgument{arrays.back()->p(), arrays.back()->t(), false});
  }
  TValue sum(m.T(tS32));
  TPSNativeArgument sr{sum.p(), sum.t(), true};
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(f_nine), &sr, arrayargs, 1));
  EXPECT_EQ(PSLoad<int32_t>(sum.p()), want);
}

}  // namespace
}  // namespace quarn::test
