#include "base/tables.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "base/m_crc32.h"

namespace quarn {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

long double ExactSine(int32_t i) { return std::sin((i + 0.5L) * 2.0L * kPi / 8192.0L) * 65536.0L; }
long double ExactTangent(int32_t i) {
  return std::tan((i - 2048 + 0.5L) * 2.0L * kPi / 8192.0L) * 65536.0L;
}
long double ExactSlopeAngle(int32_t i, int32_t range) {
  return std::atan(static_cast<long double>(i) / range) / (2.0L * kPi) * 4294967296.0L;
}

// Distance of the exact value from the nearest point halfway between two
// integers, which is where two math libraries could round differently.
long double DistanceFromHalfway(long double exact) {
  const long double f = exact - std::floor(exact);
  return std::fabs(f - 0.5L);
}

template <typename T, size_t N>
std::string TableCRC(const T (&table)[N]) {
  std::string bytes;
  for (const T v : table)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
  return M_BufferCRC32(bytes.data(), static_cast<int32_t>(bytes.size()));
}

class Tables : public ::testing::Test {
 protected:
  void SetUp() override { M_InitTables(); }
};

}  // namespace

TEST_F(Tables, SineIsRoundedAndStaysBelowOne) {
  int32_t largest = 0;
  for (int32_t i = 0; i < FINESINECOUNT; ++i) {
    const long double exact = ExactSine(i);
    const fixed_t v = FineSineTable[i];
    ASSERT_NE(v, 0) << i;
    if (std::fabs(exact) < 65535.5L) {
      ASSERT_LE(std::fabs(v - exact), 0.5L) << i;
    } else {
      ASSERT_EQ(v, exact > 0 ? 65535 : -65535) << i;  // at most 1 away
    }
    largest = std::max(largest, v);
  }
  EXPECT_EQ(largest, 65535);
  EXPECT_EQ(*std::min_element(FineSineTable, FineSineTable + FINESINECOUNT), -65535);
}

TEST_F(Tables, SineHasTheSymmetriesOfTheCircle) {
  for (int32_t i = 0; i < FINEANGLES / 2; ++i) {
    ASSERT_EQ(FineSineTable[i], FineSineTable[FINEANGLES / 2 - 1 - i]) << i;  // sin(pi - x)
    ASSERT_EQ(FineSineTable[i + FINEANGLES / 2], -FineSineTable[i]) << i;     // sin(x + pi)
  }
  // The fifth quarter repeats the first, so the cosine view stays inside.
  for (int32_t i = 0; i < FINEANGLES / 4; ++i) ASSERT_EQ(FineSineTable[FINEANGLES + i], FineSineTable[i]);
  EXPECT_EQ(FineCosineTable, FineSineTable + 2048);
  EXPECT_EQ(FineCosineTable[0], 65535);
  EXPECT_EQ(FineCosineTable[ANG90 >> ANGLETOFINESHIFT], -FineSineTable[0]);  // just past 90 degrees
  EXPECT_EQ(FineCosineTable[ANG180 >> ANGLETOFINESHIFT], -65535);
  EXPECT_EQ(FineSineTable[(ANG90 - 1) >> ANGLETOFINESHIFT], 65535);
}

TEST_F(Tables, TangentIsRoundedAndOddAboutTheMiddle) {
  for (int32_t i = 0; i < FINETANGENTCOUNT; ++i) {
    ASSERT_LE(std::fabs(FineTangentTable[i] - ExactTangent(i)), 0.5L) << i;
    ASSERT_EQ(FineTangentTable[i], -FineTangentTable[FINETANGENTCOUNT - 1 - i]) << i;
    if (i > 0) {
      ASSERT_GT(FineTangentTable[i], FineTangentTable[i - 1]) << i;
    }
  }
  EXPECT_EQ(FineTangentTable[0], -170891311);
  EXPECT_EQ(FineTangentTable[4095], 170891311);
  EXPECT_EQ(FineTangentTable[2047], -25);
  EXPECT_EQ(FineTangentTable[2048], 25);
}

TEST_F(Tables, SlopeToAngleTablesAreRoundedArcTangents) {
  struct Case { const angle_t* table; int32_t range; };
  const Case cases[] = {{SlopeToAngle, SLOPERANGE}, {SlopeToAngleFine, SLOPERANGEFINE}};
  for (const Case& c : cases) {
    for (int32_t i = 0; i <= c.range; ++i) {
      ASSERT_LE(std::fabs(c.table[i] - ExactSlopeAngle(i, c.range)), 0.5L) << c.range << " " << i;
      if (i > 0) {
        ASSERT_GT(c.table[i], c.table[i - 1]) << c.range << " " << i;
      }
    }
    EXPECT_EQ(c.table[0], 0u);
    EXPECT_EQ(c.table[c.range], ANG45);
  }
  // The same slope read through either table gives the same angle.
  for (int32_t i = 0; i <= SLOPERANGE; ++i) ASSERT_EQ(SlopeToAngleFine[i * 32], SlopeToAngle[i]) << i;
}

TEST_F(Tables, EntriesDoNotDependOnTheMathLibrary) {
  // The entries are made in extended precision. A library whose results
  // are off by many units in the last place still rounds every entry the
  // same way when no exact value lies that close to a halfway point; the
  // margin grows with the size of the value.
  auto check = [](const char* name, int32_t count, auto exact) {
    for (int32_t i = 0; i < count; ++i) {
      const long double x = exact(i);
      ASSERT_GT(DistanceFromHalfway(x), 1e-14L * std::fabs(x) + 1e-9L) << name << " " << i;
    }
  };
  check("sine", FINESINECOUNT, ExactSine);
  check("tangent", FINETANGENTCOUNT, ExactTangent);
  check("slope", SLOPERANGE + 1, [](int32_t i) { return ExactSlopeAngle(i, SLOPERANGE); });
  check("fine slope", SLOPERANGEFINE + 1, [](int32_t i) { return ExactSlopeAngle(i, SLOPERANGEFINE); });
}

TEST_F(Tables, StayTheSameFromBuildToBuild) {
  // Demos and network games rely on every node holding these entries.
  EXPECT_EQ(TableCRC(FineSineTable), "6829ebec");
  EXPECT_EQ(TableCRC(FineTangentTable), "4be04927");
  EXPECT_EQ(TableCRC(SlopeToAngle), "b282be52");
  EXPECT_EQ(TableCRC(SlopeToAngleFine), "ac3f755a");
}

TEST(SlopeIndex, ClampsToTheTable) {
  struct Case { int32_t num, den, want; };
  const Case cases[] = {
      {1, 511, 2048},  {512, 512, 2048}, {256, 512, 1024}, {-1, 1024, 2048},
      {0, 512, 0},     {1023, 1024, 2046}, {100, 100000, 2}, {0, -5, 2048},
      {INT32_MAX, INT32_MAX, 2048},
      {1 << 29, 1 << 30, 1024},           // far apart: no wrap in num shl 3
      {(1 << 30) - 1, INT32_MAX, 1024},
  };
  for (const Case& c : cases) EXPECT_EQ(SlopeIndex(c.num, c.den), c.want) << c.num << "/" << c.den;
}

TEST(SlopeIndexFloat, RoundsAndClampsToTheFineTable) {
  struct Case { int32_t num, den, want; };
  const Case cases[] = {
      {1, 31, 65536},   {32, 32, 65536},   {16, 32, 32768}, {-1, 1024, 65536},
      {1, 196608, 0},   {2, 131072, 1},    {1, 131072, 0},  // 0.5 -> 0
      {3, 131072, 2},   // 1.5 -> 2
      {INT32_MAX - 1, INT32_MAX, 65536},  // rounds up to the end
      {1000, 7, 65536}, {0, -100, 65536},
  };
  for (const Case& c : cases) EXPECT_EQ(SlopeIndexFloat(c.num, c.den), c.want) << c.num << "/" << c.den;
}

}  // namespace quarn
