/*
 * Checks the table-driven random numbers and the seeded byte generator. P_Random, P_ExtRandom,
 * M_NonPlayRandom and M_RandomIndexed walk the 256 entries of rndtable, each with an index of its
 * own, while M_SysRandom strides through the larger sysrndtable by sysrndstep + 1. An index moves
 * first and is read afterwards, so a sequence begins at entry 1 after M_ResetRandom. The indexes
 * are globals, and the fixture resets them around each test.
 */
#include "base/m_rnd.h"
#include "base/d_services.h"
#include "support/service_scope.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarn {

namespace {

// The generator the stored tables were made with (see m_rnd.cpp).
struct TXorShift32 {
  // The whole state. It must not start at 0, because shifts and xors of 0 give 0 for ever.
  uint32_t x;
  uint32_t Next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
};

// Global because the error hook is a plain function and has no object to store messages in.
std::vector<std::string> errors;
void CollectError(const char* message) { errors.emplace_back(message); }

class Random : public ::testing::Test {
 protected:
  // M_ResetRandom leaves sysrndstep alone, so the step is cleared separately; otherwise a step set
  // by an earlier test would carry over.
  void SetUp() override {
    M_ResetRandom();
    sysrndstep = 0;
    errors.clear();
    D_Program.M_RandomError = CollectError;
  }
  // Members are built before SetUp runs, so this scope already exists when the hook in D_Program
  // is replaced.
  TServiceScope<d_programservices_t> d_program_{D_Program};
  void TearDown() override {
    M_ResetRandom();
  }
};

}  // namespace

TEST_F(Random, StoredTablesAreTheGeneratedBytes) {
  TXorShift32 g{0x51A7B055u};
  uint8_t small[RNDTABLESIZE];
  for (int32_t i = 0; i < RNDTABLESIZE; ++i) small[i] = static_cast<uint8_t>(i);
  // A shuffle from the top down: entry i is swapped with one of the entries 0 to i. It only
  // exchanges values, so the table stays a permutation of 0 to 255. The order of draws matters,
  // since another direction would give another table.
  for (int32_t i = RNDTABLESIZE - 1; i > 0; --i) std::swap(small[i], small[g.Next() % (i + 1)]);
  EXPECT_TRUE(std::equal(small, small + RNDTABLESIZE, rndtable));

  TXorShift32 big{0x9E3779B9u};
  // Each entry is the top byte of one draw. ASSERT stops at the first difference instead of
  // reporting thousands.
  for (int32_t i = 0; i < SYSRNDTABLESIZE; ++i)
    ASSERT_EQ(sysrndtable[i], big.Next() >> 24) << "sysrndtable entry " << i;

  // Every byte value appears once in the small table.
  std::vector<uint8_t> sorted(rndtable, rndtable + RNDTABLESIZE);
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < RNDTABLESIZE; ++i) ASSERT_EQ(sorted[i], i);
}

TEST_F(Random, PlaySequenceStartsAtEntryOneAfterAReset) {
  // Pinned: demos and network games depend on these numbers.
  const int32_t first[] = {43, 71, 158, 103, 236, 60, 220, 199, 0, 37};
  for (const int32_t want : first) EXPECT_EQ(P_Random(), want);
  M_ResetRandom();
  // These 254 calls leave the index at 254, one short of the last entry.
  for (int32_t call = 1; call <= 254; ++call) P_Random();
  EXPECT_EQ(P_Random(), rndtable[255]);  // the 255th call
  EXPECT_EQ(P_Random(), 182);            // the 256th wraps to entry 0
  EXPECT_EQ(P_Random(), 43);
  EXPECT_EQ(sysrndtable[0], 81);
  EXPECT_EQ(sysrndtable[1], 224);
  EXPECT_EQ(sysrndtable[10006], sysrndtable[SYSRNDTABLESIZE - 1]);
}

TEST_F(Random, EachIndexWalksTheTableOnItsOwn) {
  int32_t own = 0;
  int32_t nonplay = 0;
  // Two full rounds of 256, so the indexes checked after the loop must be back at 0.
  for (int32_t i = 1; i <= 2 * RNDTABLESIZE; ++i) {
    const int32_t want = rndtable[i & 255];
    ASSERT_EQ(P_Random(), want) << i;
    ASSERT_EQ(P_ExtRandom(), want) << i;
    ASSERT_EQ(M_RandomIndexed(own), want) << i;
    // Sound draws in between never move the play numbers.
    for (int32_t k = 0; k < i % 5; ++k) {
      nonplay = (nonplay + 1) & 255;
      ASSERT_EQ(M_NonPlayRandom(), rndtable[nonplay]);
    }
  }
  EXPECT_EQ(own, 0);
  EXPECT_EQ(prndindex, 0);
  EXPECT_EQ(rndindex, nonplay);
  // A caller's index outside 0..255 still reads inside the table.
  int32_t bad = -7;
  // The index is moved and then masked: -7 + 1 = -6, and -6 & 255 = 250.
  EXPECT_EQ(M_RandomIndexed(bad), rndtable[250]);
  EXPECT_EQ(bad, 250);
}

TEST_F(Random, SaveAndRestoreThePlayIndex) {
  P_Random();
  // Saves index 1. The next draw reads entry 2, so after the restore the same number has to come
  // again.
  P_SaveRandom();
  const int32_t a = P_Random();
  P_Random();
  P_Random();
  P_RestoreRandom();
  EXPECT_EQ(P_Random(), a);

  // Nested pairs restore in reverse order.
  P_SaveRandom();              // index 2
  P_Random();
  P_SaveRandom();              // index 3
  P_Random();
  P_Random();
  P_RestoreRandom();
  EXPECT_EQ(prndindex, 3);
  P_RestoreRandom();
  EXPECT_EQ(prndindex, 2);
  EXPECT_TRUE(errors.empty());
}

// The failure is reported through the D_Program hook and the call returns, with the play index
// unmoved.
TEST_F(Random, RestoringFromAnEmptyStackIsAnErrorAndKeepsTheIndex) {
  P_Random();
  P_Random();
  P_RestoreRandom();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "P_RestoreRandom(): Stack is empty!\r\n");
  EXPECT_EQ(prndindex, 2);

  // A reset empties the stack.
  P_SaveRandom();
  M_ResetRandom();
  P_RestoreRandom();
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(prndindex, 0);
}

TEST_F(Random, SysRandomStepsThroughTheLargeTable) {
  struct Case { int32_t step; int32_t calls; };
  const Case cases[] = {{0, 20000}, {1, 20000}, {255, 20000}, {128, 500}};
  for (const Case& c : cases) {
    M_ResetRandom();
    sysrndstep = c.step;
    int32_t index = 0;
    for (int32_t i = 0; i < c.calls; ++i) {
      // The reference index for the stride. Step 0 with 20000 calls passes the table end once, and
      // the larger steps pass it more often.
      index = (index + c.step + 1) % SYSRNDTABLESIZE;
      ASSERT_EQ(M_SysRandom(), sysrndtable[index]) << "step " << c.step << " call " << i;
      ASSERT_EQ(sysrndindex, index);
    }
  }
  // Step 0: entries 1, 2, 3; step 255 moves by 256 and wraps at 10007.
  M_ResetRandom();
  sysrndstep = 0;
  EXPECT_EQ(M_SysRandom(), sysrndtable[1]);
  EXPECT_EQ(M_SysRandom(), sysrndtable[2]);
  EXPECT_EQ(M_SysRandom(), sysrndtable[3]);
  M_ResetRandom();
  sysrndstep = 255;
  for (int32_t i = 0; i < 39; ++i) M_SysRandom();
  // 39 moves of 256 reach 9984, still below 10007. The next one makes 10240, which wraps to 233.
  EXPECT_EQ(sysrndindex, 39 * 256);
  M_SysRandom();
  EXPECT_EQ(sysrndindex, 40 * 256 - SYSRNDTABLESIZE);
}

TEST_F(Random, ResetKeepsTheStepAndAStrayStepStaysInTheTable) {
  sysrndstep = 17;
  P_Random();
  P_ExtRandom();
  M_NonPlayRandom();
  M_SysRandom();
  M_ResetRandom();
  EXPECT_EQ(rndindex, 0);
  EXPECT_EQ(prndindex, 0);
  EXPECT_EQ(extrndindex, 0);
  EXPECT_EQ(sysrndindex, 0);
  EXPECT_EQ(sysrndstep, 17);
  // From index 0 the move is 17 + 1, so entry 18 is read.
  EXPECT_EQ(M_SysRandom(), sysrndtable[18]);

  // Negative steps could give a negative remainder, and INT32_MAX + 1 does not fit in 32 bits. The
  // index must end up inside the table in both cases.
  for (const int32_t step : {50000, -3, -50000, INT32_MAX}) {
    sysrndstep = step;
    for (int32_t i = 0; i < 5; ++i) {
      M_SysRandom();
      ASSERT_GE(sysrndindex, 0) << step;
      ASSERT_LT(sysrndindex, SYSRNDTABLESIZE) << step;
    }
  }
}

// The same seed gives the same 64 bytes, and the neighbouring seed 12346 gives a different run.
TEST_F(Random, SystemRandomByteRepeatsForASeed) {
  std::vector<int32_t> first;
  M_SeedSystemRandom(12345);
  for (int32_t i = 0; i < 64; ++i) first.push_back(M_SystemRandomByte());
  M_SeedSystemRandom(12345);
  for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(M_SystemRandomByte(), first[i]);
  for (const int32_t v : first) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 255);
  }
  M_SeedSystemRandom(12346);
  std::vector<int32_t> other;
  for (int32_t i = 0; i < 64; ++i) other.push_back(M_SystemRandomByte());
  EXPECT_NE(first, other);
  // Drawing it moves no table index.
  EXPECT_EQ(prndindex + rndindex + extrndindex + sysrndindex, 0);
}

}  // namespace quarn
