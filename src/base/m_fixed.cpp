#include "base/m_fixed.h"

#include <cmath>

namespace quarn {

namespace {

// Rounds halves to even into 64 bits. Out of range (or NaN) gives the
// integer-indefinite value -2^63, as the processor's own conversion does,
// instead of undefined behaviour.
int64_t RoundToInt64(long double x) {
  const long double r = std::nearbyint(x);
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return INT64_MIN;
  return static_cast<int64_t>(r);
}

}  // namespace

fixed_t FixedDiv(fixed_t a, fixed_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  // The quotient is formed in extended precision and stored as a double
  // before the range test and the rounding.
  const double x = static_cast<double>(static_cast<long double>(a) / b * 65536.0L);
  if (x < -2147483647.0) return INT32_MIN;
  if (x > 2147483646.0) return INT32_MAX;
  return static_cast<fixed_t>(std::nearbyint(x));
}

fixed_t FixedSqrt(fixed_t a) {
  if (a < 0) return 0;
  // sqrt(a / 65536) x 65536 = sqrt(a x 65536): the integer square root and
  // its remainder round exactly (a square root of an integer is never
  // exactly halfway between two integers).
  const int64_t n = static_cast<int64_t>(a) << FRACBITS;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  if (n - r * r > r) ++r;
  return static_cast<fixed_t>(r);
}

fixed_t FloatToFixed(float value) {
  return static_cast<fixed_t>(RoundToInt64(static_cast<long double>(value) * 65536.0L));
}

fixed_t DoubleToFixed(double value) {
  return static_cast<fixed_t>(RoundToInt64(static_cast<long double>(value) * 65536.0L));
}

fixed_t ExtendedToFixed(long double value) {
  return static_cast<fixed_t>(RoundToInt64(value * 65536.0L));
}

float FixedToFloat(fixed_t a) { return static_cast<float>(static_cast<double>(a) / 65536.0); }

double FixedToDouble(fixed_t a) { return static_cast<double>(a) / 65536.0; }

long double FixedToExtended(fixed_t a) { return static_cast<long double>(a) / 65536.0L; }

int32_t Int64ToFixed(int64_t value) {
  // Toward zero, as negating, shifting and negating back does; INT64_MIN
  // divides without overflow here.
  return static_cast<int32_t>(value / 65536);
}

int64_t FixedMul64(int64_t a, int64_t b) {
  return RoundToInt64(static_cast<long double>(b) / 65536.0L * static_cast<long double>(a));
}

}  // namespace quarn
