#pragma once
// 16.16 fixed-point arithmetic on int32. Play code uses the exact integer
// forms (FixedMulInt, FixedDivInt); the floating-point forms (FixedMul,
// FixedDiv, FixedSqrt and the conversions) are the ones bound for scripts.
#include <cstdint>

namespace quarn {

// Signed 16.16 fixed-point number: value x 65536 in an int32.
using fixed_t = int32_t;

constexpr int32_t FRACBITS = 16;
constexpr fixed_t FRACUNIT = 1 << FRACBITS;

// Exact 64-bit product shifted right by 16 (toward minus infinity), low 32
// bits kept; no saturation. The engine's multiply.
constexpr fixed_t FixedMulInt(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>((static_cast<int64_t>(a) * b) >> FRACBITS);
}

// Products with precision dropped first (arithmetic shifts), for ranges
// where the full product is not needed. Each keeps the 16.16 scale:
// FixedMulPre8(1.0, 1.0) is 1.0.
constexpr fixed_t FixedMulPre8(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<int64_t>(a >> 8) * (b >> 8));
}
constexpr fixed_t FixedMulPre8A(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>((static_cast<int64_t>(a >> 8) * b) >> 8);
}
constexpr fixed_t FixedMulPre16A(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<int64_t>(a >> 16) * b);
}
constexpr fixed_t FixedMulPre16B(fixed_t a, fixed_t b) {
  return static_cast<fixed_t>(static_cast<int64_t>(a) * (b >> 16));
}

// The engine's divide: when (abs(a) shr 14) >= abs(b) the quotient is
// taken as out of range and saturates to -2147483648 (signs differ) or
// 2147483647; otherwise (a shl 16) div b in 64 bits, toward zero.
constexpr fixed_t FixedDivInt(fixed_t a, fixed_t b) {
  // Magnitudes in 64 bits, so that b = -2147483648 (-32768.0) divides
  // like any other divisor instead of saturating every quotient.
  const int64_t absa = a < 0 ? -static_cast<int64_t>(a) : a;
  const int64_t absb = b < 0 ? -static_cast<int64_t>(b) : b;
  if ((absa >> 14) >= absb) return (a ^ b) < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<fixed_t>((static_cast<int64_t>(a) * FRACUNIT) / b);
}

// (a shl 16) div b in 64 bits, low 32 bits, without the range test. A zero
// divisor cannot be divided by: it gives the saturated value of FixedDivInt.
constexpr fixed_t FixedDivUnchecked(fixed_t a, fixed_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<fixed_t>((static_cast<int64_t>(a) * FRACUNIT) / b);
}

// Integer part toward minus infinity.
constexpr int32_t FixedToInt(fixed_t a) { return a >> FRACBITS; }

// a / 65536 x b in floating point, rounded (halves to even), low 32 bits.
// a / 65536 x b is exact in 64-bit precision, so rounding the exact product
// in integers gives the same result without touching the FPU (and without
// a branch: the play tic multiplies a great deal).
constexpr fixed_t FixedMul(fixed_t a, fixed_t b) {
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t q = p >> FRACBITS;
  const int64_t rest = p & (FRACUNIT - 1);
  const int64_t up = static_cast<int64_t>(rest > FRACUNIT / 2) | (static_cast<int64_t>(rest == FRACUNIT / 2) & q & 1);
  return static_cast<fixed_t>(q + up);
}

// Floating-point quotient: b = 0 gives -2147483648 for a < 0, else
// 2147483647; otherwise a / b x 65536 held as a double, below -2147483647
// gives -2147483648, above 2147483646 gives 2147483647, else rounded.
fixed_t FixedDiv(fixed_t a, fixed_t b);

// sqrt(a / 65536) x 65536 rounded; a negative argument gives 0.
fixed_t FixedSqrt(fixed_t a);

// value x 65536 rounded (halves to even), low 32 bits; a value beyond the
// 64-bit range (or NaN) gives 0.
fixed_t FloatToFixed(float value);
fixed_t DoubleToFixed(double value);
fixed_t ExtendedToFixed(long double value);

// a / 65536.
float FixedToFloat(fixed_t a);
double FixedToDouble(fixed_t a);
long double FixedToExtended(fixed_t a);

// The value divided by 65536 toward zero, low 32 bits.
int32_t Int64ToFixed(int64_t value);

// b / 65536 x a in floating point, rounded; -9223372036854775808 when the
// result is beyond the 64-bit range.
int64_t FixedMul64(int64_t a, int64_t b);

}  // namespace quarn
