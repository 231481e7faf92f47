// The key list behind the actor collections.
#include <gtest/gtest.h>

#include <vector>

#include "play/p_tick.h"
#include "play/r_defs.h"
#include "scripting/psi_game.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

std::vector<uint32_t> Keys(const TActorKeyList& l) {
  std::vector<uint32_t> v;
  l.ToVector(v);
  return v;
}

TEST(ActorKeyListTest, CapacityGrowsBy4Then16Then128) {
  TActorKeyList l;
  l.SetAllowDuplicates(true);
  EXPECT_EQ(l.Capacity(), 0);
  struct row_t {
    int32_t count;     // keys held
    int32_t capacity;  // slots after them
  };
  const row_t rows[] = {{1, 4},     {4, 4},     {5, 8},     {16, 16},   {17, 32},  {128, 128},
                        {129, 256}, {256, 256}, {257, 384}, {385, 512}};
  int32_t added = 0;
  for (const row_t& r : rows) {
    while (added < r.count) l.Add(static_cast<uint32_t>(++added));
    EXPECT_EQ(l.Count(), r.count);
    EXPECT_EQ(l.Capacity(), r.capacity) << r.count;
  }
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 0);
}

TEST(ActorKeyListTest, ASearchMovesTheFoundKeyToTheFront) {
  TActorKeyList l;
  for (uint32_t k : {10u, 20u, 30u, 40u}) l.Add(k);
  EXPECT_TRUE(l.Contains(30));
  EXPECT_EQ(Keys(l), (std::vector<uint32_t>{30, 20, 10, 40}));
  EXPECT_TRUE(l.Contains(30));
  EXPECT_EQ(Keys(l), (std::vector<uint32_t>{30, 20, 10, 40}));
  EXPECT_FALSE(l.Contains(50));
  // A key already there is not added again, but is moved to the front.
  l.Add(40);
  EXPECT_EQ(Keys(l), (std::vector<uint32_t>{40, 20, 10, 30}));
}

TEST(ActorKeyListTest, SwitchingDuplicatesOffKeepsEachKeyOnce) {
  TActorKeyList l;
  EXPECT_FALSE(l.AllowDuplicates());
  l.SetAllowDuplicates(true);
  for (uint32_t k : {5u, 6u, 5u, 7u, 6u, 5u}) l.Add(k);
  EXPECT_EQ(l.Count(), 6);
  l.SetAllowDuplicates(false);
  // Each key once; a repeat that is dropped moves its key to the front.
  EXPECT_EQ(Keys(l), (std::vector<uint32_t>{5, 6, 7}));
  l.SetAllowDuplicates(false);
  EXPECT_EQ(Keys(l), (std::vector<uint32_t>{5, 6, 7}));
}

TEST(ActorKeyListTest, KeysOutsideTheListAreNeutral) {
  TActorKeyList l;
  l.Add(9);
  struct row_t {
    int32_t index;
    uint32_t key;
  };
  for (const row_t& r : {row_t{0, 9}, row_t{1, 2147483647u}, row_t{-1, 2147483647u}, row_t{2147483647, 2147483647u}})
    EXPECT_EQ(l.GetKey(r.index), r.key) << r.index;
  l.PutKey(1, 3);
  l.PutKey(-1, 3);
  l.PutKey(0, 4);
  EXPECT_EQ(Keys(l), (std::vector<uint32_t>{4}));
}

TEST(ActorKeyListTest, TheFillsOfAnEmptyLevelGiveNothing) {
  // No sectors and no thinkers, whatever an earlier test left.
  const TSavedValue<sector_t*> nosectors(sectors, nullptr);
  const TSavedValue<int32_t> nocount(numsectors, 0);
  const TSavedValue<thinker_t> nothinkers(thinkercap, thinker_t{&thinkercap, &thinkercap, nullptr});
  TActorKeyList l;
  l.AddAllActors();
  l.AddMonsters();
  l.AddSector(0);
  l.AddSectorTag(0);
  EXPECT_EQ(l.Count(), 0);
}

TEST(VectorLengthTest, SmallVectorsMatchTheFixedSquareRootAndLargeOnesDoNotWrap) {
  struct row_t {
    fixed_t x, y, z;
    fixed_t length;
  };
  const row_t rows[] = {
      {3 * FRACUNIT, 4 * FRACUNIT, 0, 5 * FRACUNIT},
      {0, 0, 0, 0},
      {-180 * FRACUNIT, 0, 0, 180 * FRACUNIT},
      // Past 181 units the 16.16 squares would wrap: 300 stays 300.
      {300 * FRACUNIT, 0, 0, 300 * FRACUNIT},
      {0, 3000 * FRACUNIT, 4000 * FRACUNIT, 5000 * FRACUNIT},
      // Past the 16.16 range the length saturates.
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {INT32_MIN, 0, 0, INT32_MAX},
  };
  for (const row_t& r : rows) EXPECT_EQ(PS_VectorLength(r.x, r.y, r.z), r.length) << r.x << " " << r.y << " " << r.z;
  // Below the wrap the result is the one of FixedSqrt over FixedMul squares.
  for (fixed_t x : {1, 77, 65535, 65536 * 100 + 12345, 170 * 65536})
    EXPECT_EQ(PS_VectorLength(x, x / 3, 0), FixedSqrt(FixedMul(x, x) + FixedMul(x / 3, x / 3))) << x;
}

}  // namespace
}  // namespace quarn
