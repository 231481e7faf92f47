/*
 * Checks 16.16 fixed-point arithmetic, in which 65536 stands for 1.0, by tables of edge cases and
 * by comparison with floating-point references over a shared set of sample values. The routines
 * differ in two ways that callers depend on: how they round, and what they do with a result that
 * does not fit. Some floor, some truncate toward zero and some round halves to even; some saturate
 * while others keep the low 32 bits. Each table pins down one such pair of choices.
 */
#include "base/m_fixed.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quarn {

namespace {

// A spread of 16.16 values: small, around 1.0, large and the extremes.
std::vector<fixed_t> SampleValues() {
  std::vector<fixed_t> v = {0,          1,         -1,        2,          32767,     32768,
                            32769,      65535,     65536,     -65536,     65537,     98304,
                            -98304,     1 << 20,   -(1 << 20), 1 << 30,   -(1 << 30), INT32_MAX,
                            INT32_MIN,  INT32_MAX - 1, INT32_MIN + 1, 123456789, -987654321};
  // The xorshift steps below need a nonzero start, since zero would stay zero. The fixed seed
  // keeps the samples the same from run to run.
  uint32_t x = 0x2468ACE1u;
  for (int i = 0; i < 200; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Every magnitude: shift a random word down by 0..31 bits.
    v.push_back(static_cast<fixed_t>(static_cast<int32_t>(x) >> (i % 32)));
  }
  return v;
}

}  // namespace

TEST(FixedMulInt, ExactProductTruncatedTowardMinusInfinity) {
  struct Case { fixed_t a, b, want; };
  // The product is shifted down by 16, which floors. For INT32_MAX squared, 2^62 - 2^32 + 1
  // shifted down gives 2^46 - 2^16, whose low 32 bits read as -65536: overflow wraps here and does
  // not saturate.
  const Case cases[] = {
      {65536, 65536, 65536},
      {-1, 1, -1},                        // -1/65536 floors to -1
      {1, 1, 0},
      {3 << 16, -(2 << 16), -(6 << 16)},
      {0x18000, 0x28000, 0x3C000},        // 1.5 x 2.5 = 3.75
      {INT32_MAX, INT32_MAX, -65536},     // low 32 bits of 2^46 - 2^16
      {INT32_MIN, INT32_MIN, 0},          // 2^46: low 32 bits are 0
      {INT32_MIN, 65536, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedMulInt(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(FixedMul, RoundsTheProductHalvesToEven) {
  struct Case { fixed_t a, b, want; };
  // The same -1 x 1 that FixedMulInt floors to -1 gives 0 here, so the two routines are not
  // interchangeable. Overflow still wraps, as the last case shows.
  const Case cases[] = {
      {-1, 1, 0},          // -1/65536 rounds to 0
      {1, 32768, 0},       // 0.5 -> 0
      {3, 32768, 2},       // 1.5 -> 2
      {5, 32768, 2},       // 2.5 -> 2
      {-3, 32768, -2},     // -1.5 -> -2
      {1, 32769, 1},       // just above one half
      {65536, 65536, 65536},
      {INT32_MAX, INT32_MAX, -65536},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedMul(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(FixedMul, MatchesTheExtendedPrecisionForm) {
  // a / 65536 x b in 64-bit precision, rounded to 64 bits, low 32 bits kept.
  const std::vector<fixed_t> values = SampleValues();
  for (const fixed_t a : values)
    for (const fixed_t b : values) {
      // Dividing by 65536 changes only the exponent, and the product of two 32-bit values fits a
      // 64-bit significand. The reference is therefore exact until nearbyint rounds it, halves to
      // even in the default mode.
      const long double x = static_cast<long double>(a) / 65536.0L * b;
      // The result can reach 2^46, which a direct conversion to 32 bits could not represent, so it
      // goes through 64 bits before the low half is kept.
      const fixed_t want = static_cast<fixed_t>(static_cast<int64_t>(std::nearbyint(x)));
      ASSERT_EQ(FixedMul(a, b), want) << a << " * " << b;
    }
}

TEST(FixedMulPre, KeepTheScaleAndDropLowBitsFirst) {
  struct Case { fixed_t (*mul)(fixed_t, fixed_t); const char* name; fixed_t a, b, want; };
  // The variants differ in which operand loses bits before the multiplication. For 2.0 x 1.5,
  // Pre16A cuts the first operand and still gives 3.0, while Pre16B cuts the second to 1 and gives
  // 2.0.
  const Case cases[] = {
      {FixedMulPre8, "Pre8", 65536, 65536, 65536},
      {FixedMulPre8, "Pre8", 0x18000, 0x28000, 0x3C000},
      {FixedMulPre8, "Pre8", 255, 65536, 0},            // a loses its low byte
      {FixedMulPre8, "Pre8", -1, 65536, -256},          // arithmetic shift: -1 stays -1
      {FixedMulPre8A, "Pre8A", 65536, 65536, 65536},
      {FixedMulPre8A, "Pre8A", 0x18000, 0x28000, 0x3C000},
      {FixedMulPre8A, "Pre8A", 65536, 255, 255},        // b keeps every bit
      {FixedMulPre8A, "Pre8A", 255, 65536, 0},
      {FixedMulPre16A, "Pre16A", 65536, 65536, 65536},
      {FixedMulPre16A, "Pre16A", 0x18000, 0x20000, 0x20000},  // 1.5 -> 1 before the product
      {FixedMulPre16A, "Pre16A", 0x20000, 0x18000, 0x30000},
      {FixedMulPre16B, "Pre16B", 0x20000, 0x18000, 0x20000},
      {FixedMulPre16B, "Pre16B", -0x8000, 0x30000, -0x18000},  // -0.5 x 3 = -1.5
  };
  for (const Case& c : cases) EXPECT_EQ(c.mul(c.a, c.b), c.want) << c.name << " " << c.a << " " << c.b;
}

TEST(FixedDivInt, SaturatesWhenTheQuotientIsOutOfRange) {
  struct Case { fixed_t a, b, want; };
  // Saturation starts when abs(a) shifted down by 14 reaches abs(b), which is earlier than 32 bits
  // require: 2^30 / 65536 would give 2^30, yet it saturates. One step further, with 65537, the
  // division is done. The signs of the operands choose the limit, and 0 / 0 counts as positive.
  const Case cases[] = {
      {65536, 0, INT32_MAX},
      {-65536, 0, INT32_MIN},
      {0, 0, INT32_MAX},
      {1 << 30, 65536, INT32_MAX},           // (1 shl 30) shr 14 = 65536 >= 65536
      {-(1 << 30), 65536, INT32_MIN},
      {1 << 30, -65536, INT32_MIN},
      {-(1 << 30), -65536, INT32_MAX},
      {1 << 30, 65537, 1073725440},          // just inside: divided
      {INT32_MIN, 131072, INT32_MIN},
      {INT32_MIN, 131073, -1073733632},      // toward zero
      {98304, 131072, 49152},                // 1.5 / 2 = 0.75
      {-65536, 3 << 16, -21845},             // -1/3 toward zero
      {7, -2 << 16, -3},
      // A divisor of -32768.0 divides like any other.
      {1, INT32_MIN, 0},
      {0, INT32_MIN, 0},
      {INT32_MIN, INT32_MIN, 65536},
      {1 << 30, INT32_MIN, -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedDivInt(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(FixedDivUnchecked, DividesWithoutTheRangeTest) {
  struct Case { fixed_t a, b, want; };
  // An overflowing quotient comes back as its low 32 bits, so 2^30 / 1 yields 0 and not a limit. A
  // caller has to know that the quotient fits; a zero divisor is the one case still answered with
  // a limit.
  const Case cases[] = {
      {1 << 30, 65536, 1 << 30},    // FixedDivInt saturates here
      {1 << 30, 1, 0},              // 2^46: low 32 bits
      {-65536, 3 << 16, -21845},
      {INT32_MIN, -1, 0},           // 2^47: low 32 bits, no trap
      {65536, 0, INT32_MAX},        // nothing to divide by: saturated
      {-65536, 0, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedDivUnchecked(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(FixedDiv, SaturatesAndRoundsInFloatingPoint) {
  struct Case { fixed_t a, b, want; };
  // The scaled quotient x is tested against the limits before it is rounded. 65536 / 2 gives x =
  // 2^31 and saturates, while 2^30 / 65536 passes through, although FixedDivInt saturates on it.
  const Case cases[] = {
      {0, 0, INT32_MAX},
      {-1, 0, INT32_MIN},
      {1, 0, INT32_MAX},
      {65536, 2, INT32_MAX},                   // x = 2147483648
      {2147483646, 65536, 2147483646},         // x = 2147483646 is still in range
      {2147483647, 65536, INT32_MAX},
      {-2147483647, 65536, -2147483647},       // x = -2147483647 is still in range
      {INT32_MIN, 65536, INT32_MIN},
      {65536, 65536, 65536},
      {1, 3, 21845},                           // 21845.33
      {2, 3, 43691},                           // 43690.67
      {-2, 3, -43691},
      {1, 131072, 0},                          // 0.5 -> 0
      {3, 131072, 2},                          // 1.5 -> 2
      {1 << 30, 65536, 1 << 30},               // no integer-style early saturation
  };
  for (const Case& c : cases) EXPECT_EQ(FixedDiv(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(FixedDiv, MatchesTheDoubleForm) {
  const std::vector<fixed_t> values = SampleValues();
  for (const fixed_t a : values)
    for (const fixed_t b : values) {
      // The reference below cannot divide by zero; the table above covers those results.
      if (b == 0) continue;
      const double x = static_cast<double>(static_cast<long double>(a) / b * 65536.0L);
      // The limits apply to the unrounded value: x = 2147483646.4 already becomes INT32_MAX,
      // though rounding alone would give 2147483646.
      fixed_t want;
      if (x < -2147483647.0)
        want = INT32_MIN;
      else if (x > 2147483646.0)
        want = INT32_MAX;
      else
        want = static_cast<fixed_t>(std::nearbyint(x));
      ASSERT_EQ(FixedDiv(a, b), want) << a << " / " << b;
    }
}

TEST(FixedSqrt, RoundsTheSquareRoot) {
  struct Case { fixed_t a, want; };
  // In this scale the root of a is sqrt(a) x 256, so 1 gives 256 and 2 gives 362.04, rounded to
  // 362. Negative input gives 0 and raises no error.
  const Case cases[] = {
      {4 * 65536, 131072}, {-1, 0},          {INT32_MIN, 0},  {0, 0},
      {65536, 65536},      {2 * 65536, 92682}, {1, 256},      {2, 362},
      {INT32_MAX, 11863283},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedSqrt(c.a), c.want) << c.a;
  for (const fixed_t a : SampleValues()) {
    // The reference would be NaN for a negative value.
    if (a < 0) continue;
    const long double want = std::nearbyint(std::sqrt(static_cast<long double>(a) / 65536.0L) * 65536.0L);
    ASSERT_EQ(FixedSqrt(a), static_cast<fixed_t>(want)) << a;
  }
}

TEST(FixedConversions, RoundToNearestEvenAndKeepTheLow32Bits) {
  EXPECT_EQ(FloatToFixed(1.5f), 98304);
  EXPECT_EQ(FloatToFixed(-0.75f), -49152);
  EXPECT_EQ(FloatToFixed(1.5f / 65536.0f), 2);
  EXPECT_EQ(FloatToFixed(2.5f / 65536.0f), 2);
  EXPECT_EQ(DoubleToFixed(-2.5 / 65536.0), -2);
  // 40000 x 65536 = 2621440000 lies above INT32_MAX, and taking 2^32 away gives the expected
  // negative number. Conversion wraps and does not saturate.
  EXPECT_EQ(DoubleToFixed(40000.0), -1673527296);  // 2621440000, low 32 bits
  EXPECT_EQ(DoubleToFixed(1e30), 0);                // beyond 64 bits
  EXPECT_EQ(DoubleToFixed(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(FloatToFixed(std::numeric_limits<float>::infinity()), 0);
  EXPECT_EQ(ExtendedToFixed(3.5L / 65536.0L), 4);
  EXPECT_EQ(ExtendedToFixed(-32768.0L), INT32_MIN);

  EXPECT_EQ(FixedToFloat(98304), 1.5f);
  EXPECT_EQ(FixedToDouble(-1), -1.0 / 65536.0);
  EXPECT_EQ(FixedToExtended(INT32_MIN), -32768.0L);
  EXPECT_EQ(FixedToExtended(INT32_MAX), 2147483647.0L / 65536.0L);
  // Every fixed value survives a trip through double and extended.
  for (const fixed_t a : SampleValues()) {
    // A double has 53 significant bits and so holds any 32-bit value exactly. A float has 24,
    // which is why it has no round trip here.
    ASSERT_EQ(DoubleToFixed(FixedToDouble(a)), a);
    ASSERT_EQ(ExtendedToFixed(FixedToExtended(a)), a);
  }
}

TEST(FixedToInt, RoundsTowardMinusInfinity) {
  struct Case { fixed_t a; int32_t want; };
  // -65537 is just below -1.0 and so floors to -2. Int64ToFixed, tested next, turns the same value
  // into -1.
  const Case cases[] = {{65535, 0}, {65536, 1}, {-1, -1}, {-65536, -1}, {-65537, -2}, {INT32_MIN, -32768}};
  for (const Case& c : cases) EXPECT_EQ(FixedToInt(c.a), c.want) << c.a;
}

TEST(Int64ToFixed, DividesTowardZero) {
  struct Case { int64_t v; int32_t want; };
  // The division comes first and the cut to 32 bits second: 2^47 + 3 x 65536 divides to 2^31 + 3,
  // whose low 32 bits read as INT32_MIN + 3.
  const Case cases[] = {
      {5 * 65536, 5},
      {-1, 0},  // a shift would give -1
      {-65537, -1},
      {INT64_MIN, 0},
      {int64_t{1} << 50, 0},
      {(int64_t{1} << 47) + (3 << 16), INT32_MIN + 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Int64ToFixed(c.v), c.want) << c.v;
}

TEST(FixedMul64, RoundsTheProductInto64Bits) {
  struct Case { int64_t a, b, want; };
  // Halves go to even as in FixedMul, but a result beyond 64 bits becomes INT64_MIN instead of
  // wrapping.
  const Case cases[] = {
      {3, 2 * 65536, 6},
      {1, 32768, 0},
      {3, 32768, 2},
      {-5, 98304, -8},  // -7.5 -> -8
      {int64_t{1} << 40, int64_t{1} << 30, int64_t{1} << 54},
      {int64_t{1} << 40, int64_t{1} << 40, INT64_MIN},  // 2^64 is out of range
  };
  for (const Case& c : cases) EXPECT_EQ(FixedMul64(c.a, c.b), c.want) << c.a << " * " << c.b;
}

}  // namespace quarn
