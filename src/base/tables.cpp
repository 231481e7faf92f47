#include "base/tables.h"

#include <cmath>
#include <numbers>

namespace quarn {

fixed_t FineSineTable[FINESINECOUNT];
fixed_t* const FineCosineTable = FineSineTable + FINEANGLES / 4;
fixed_t FineTangentTable[FINETANGENTCOUNT];
angle_t SlopeToAngle[SLOPERANGE + 1];
angle_t SlopeToAngleFine[SLOPERANGEFINE + 1];

namespace {

bool tablesready = false;

constexpr long double kPi = std::numbers::pi_v<long double>;
// Radians of one fine angle, and binary angle units per radian.
constexpr long double kFineRadians = 2.0L * kPi / FINEANGLES;
constexpr long double kAnglePerRadian = 2147483648.0L / kPi;

// Every entry is rounded once from its value in extended precision. The
// exact values lie far enough from halfway between two integers that any
// faithful math library gives the same entries. Rounding goes through
// lrint, which rounds as nearbyint does in the one rounding mode the program
// runs in, without saving and restoring the floating-point environment for
// every entry.
int64_t Round(long double v) { return std::lrint(v); }

// The arc tangent in double precision is within a few units in the last
// place of the extended one, far closer than any entry's exact value lies
// to a halfway point; an entry that comes near one anyway is made in
// extended precision.
angle_t SlopeAngle(int32_t i, int32_t range) {
  const double a = std::atan(static_cast<double>(i) / range) * static_cast<double>(kAnglePerRadian);
  const double f = a - std::floor(a);
  if (std::fabs(f - 0.5) > 1e-6) return static_cast<angle_t>(std::lrint(a));
  return static_cast<angle_t>(Round(std::atan(static_cast<long double>(i) / range) * kAnglePerRadian));
}

void MakeSlopeTable(angle_t* table, int32_t range) {
  for (int32_t i = 0; i <= range; ++i) table[i] = SlopeAngle(i, range);
}

}  // namespace

void M_InitTables() {
  if (tablesready) return;
  // The first quarter turn is computed; the rest of the circle mirrors it
  // (sin(pi - x), sin(x + pi)), as the rounded entries do: no entry lies
  // near enough to a halfway point for the mirrored angle to round apart.
  constexpr int32_t quarter = FINEANGLES / 4;
  for (int32_t i = 0; i < quarter; ++i) {
    long double v = static_cast<long double>(Round(std::sin((i + 0.5L) * kFineRadians) * 65536.0L));
    // The few entries next to a quarter turn round to 1.0; the table stays
    // below it, so a product with a sine never returns its other factor.
    if (v > 65535.0L) v = 65535.0L;
    FineSineTable[i] = static_cast<fixed_t>(v);
    FineSineTable[2 * quarter - 1 - i] = FineSineTable[i];
  }
  for (int32_t i = 0; i < 2 * quarter; ++i) FineSineTable[i + 2 * quarter] = -FineSineTable[i];
  for (int32_t i = 0; i < quarter; ++i) FineSineTable[4 * quarter + i] = FineSineTable[i];
  // The tangent is odd about the middle of its table.
  for (int32_t i = FINETANGENTCOUNT / 2; i < FINETANGENTCOUNT; ++i) {
    const long double v = std::tan((i - FINETANGENTCOUNT / 2 + 0.5L) * kFineRadians) * 65536.0L;
    FineTangentTable[i] = static_cast<fixed_t>(Round(v));
    FineTangentTable[FINETANGENTCOUNT - 1 - i] = -FineTangentTable[i];
  }
  MakeSlopeTable(SlopeToAngleFine, SLOPERANGEFINE);
  // The coarse table is every 32nd entry of the fine one (the same slopes).
  for (int32_t i = 0; i <= SLOPERANGE; ++i) SlopeToAngle[i] = SlopeToAngleFine[i * (SLOPERANGEFINE / SLOPERANGE)];
  tablesready = true;
}

int32_t SlopeIndexFloat(int32_t num, int32_t den) {
  if (den < 32) return SLOPERANGEFINE;
  const long double r =
      std::nearbyint(static_cast<long double>(num) / (static_cast<long double>(den) / 65536.0L));
  // Negative quotients count as not below the range, as in an unsigned test.
  if (!(r >= 0.0L && r < static_cast<long double>(SLOPERANGEFINE))) return SLOPERANGEFINE;
  return static_cast<int32_t>(r);
}

}  // namespace quarn
