/*
 * Checks the script engine's helpers: when the pointer list grows, compacts and ignores an index,
 * how units find each other through their uses, and how names, words and numbers are converted.
 * The tests are independent and build their own objects.
 */
#include "scriptlang/ps_utils.h"

#include <gtest/gtest.h>

namespace quarn {

// The capacity starts at 16 and grows by 32 when full: items 17, 49 and 81 take it to 48, 80 and
// 112.
TEST(PSList, GrowsBy32AndCompactsAfter512Changes) {
  TPSList list;
  EXPECT_EQ(list.Capacity(), 16);
  std::vector<int32_t> seen;
  for (int i = 0; i < 100; ++i) {
    list.Add(&list);
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{16, 48, 80, 112}));
  // 100 additions so far; 413 more changes reach 513 and compact.
  for (int i = 0; i < 412; ++i) {
    // Each pass adds an item and removes it again, so the count stays at 100 while the changes
    // mount up.
    list.Add(&list);
    list.DeleteLast();
    if (list.Changes() == 0) break;
  }
  list.Add(&list);  // the 513th change at most
  while (list.Changes() != 0) list.DeleteLast();
  EXPECT_EQ(list.Capacity() % 32, 0);
  EXPECT_GE(list.Capacity(), 64);
  EXPECT_GE(list.Capacity(), list.Count());
}

// The expected capacity is the count rounded up to a multiple of 32, but at least 64: 100 gives
// 128, 10 gives 64 and 65 gives 96.
TEST(PSList, CompactionCapacityFromCount) {
  struct Case { int32_t count; int32_t want; };
  const Case cases[] = {{100, 128}, {10, 64}, {64, 64}, {65, 96}};
  for (const Case& c : cases) {
    TPSList list;
    // Deleting from a long list: the 513th change compacts at the count then.
    for (int32_t i = 0; i < 513; ++i) list.Add(nullptr);
    ASSERT_EQ(list.Changes(), 0);
    while (list.Count() > c.count + 1) list.DeleteLast();
    // Changes so far: 513 - 1 - count deletes; top up with deletes/adds at the target.
    while (list.Changes() != 0) {
      if (list.Count() > c.count) list.DeleteLast(); else list.Add(nullptr);
    }
    EXPECT_EQ(list.Capacity(), (list.Count() + 31) / 32 * 32 < 64 ? 64 : (list.Count() + 31) / 32 * 32);
    // The top-up swings between the target and one above it, so compaction can meet either. Target
    // 100 is met exactly, target 65 at 66; the formula above covers both.
    if (list.Count() == c.count) {
      EXPECT_EQ(list.Capacity(), c.want) << c.count;
    }
  }
  TPSList cleared;
  for (int32_t i = 0; i < 200; ++i) cleared.Add(nullptr);
  cleared.Clear();
  EXPECT_EQ(cleared.Capacity(), 64);
}

TEST(PSList, OutOfRangeIndicesChangeNothing) {
  TPSList list;
  int a = 0, b = 0;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  list.Delete(3);
  list.Delete(-1);
  list.SetItem(3, &b);
  list.SetItem(-1, &b);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(3), nullptr);
  // The pointer stands at 0 and 2. IndexOf reports the last place, while Remove takes out the
  // first, which leaves b before a.
  EXPECT_EQ(list.IndexOf(&a), 2);
  list.Remove(&a);
  EXPECT_EQ(list.GetItem(0), &b);
  EXPECT_EQ(list.GetItem(1), &a);
}

TEST(PSUnit, UsesGraph) {
  TPSUnitList units;
  // GetUnit makes a unit at its first mention and ignores case, so "system" and "SYSTEM" are one
  // unit. HasUses counts the unit itself and follows uses onward, but not backward.
  TPSUnit* main = units.GetUnit("main");
  main->AddUses("system");
  units.GetUnit("SYSTEM")->AddUses("ps_fixed");
  EXPECT_EQ(units.Count(), 3);
  EXPECT_TRUE(main->HasUses("Main"));
  EXPECT_TRUE(main->HasUses("ps_fixed"));
  EXPECT_FALSE(main->HasUses("ps_game"));
  EXPECT_FALSE(units.GetUnit("system")->HasUses("main"));
}

TEST(PSUtils, NameHashAndWords) {
  EXPECT_EQ(NameHash(""), 0u);
  EXPECT_EQ(NameHash("A"), 65u);
  // 65 * 128 + 66, so the order of the letters matters.
  EXPECT_EQ(NameHash("AB"), 8386u);
  EXPECT_EQ(AsciiUpperCase("ab\xe9z"), "AB\xe9Z");
  std::string text = "one two three";
  EXPECT_EQ(CutFirstWord(text), "one");
  EXPECT_EQ(text, "two three");
  EXPECT_EQ(CutLastWord(text), "three");
  EXPECT_EQ(text, "two");
  EXPECT_EQ(CutLastWord(text), "two");
  EXPECT_EQ(text, "");
}

TEST(PSUtils, NumberConversions) {
  EXPECT_EQ(ScriptStrToFloat("1,5"), 1.5L);
  EXPECT_EQ(ScriptStrToFloat("1.5e2"), 150.0L);
  EXPECT_THROW(ScriptStrToFloat("abc"), EPSConvertError);
  EXPECT_THROW(ScriptStrToFloat("inf"), EPSConvertError);
  // A comma or a point may mark the decimals, but not both in one number.
  EXPECT_THROW(ScriptStrToFloat("1,5.0"), EPSConvertError);
  EXPECT_EQ(ScriptFloatToStr(2.5L), "2.500000000000");
  EXPECT_EQ(ScriptIntToStr(INT64_MIN), "-9223372036854775808");
  struct Case { const char* text; int64_t want; };
  // Unreadable text gives -1, and so does a number one above the largest int64_t; a leading $
  // means hexadecimal.
  const Case cases[] = {{"12", 12}, {"-12", -12}, {"12x", -1}, {"$FF", 255},
                        {"", -1}, {"9223372036854775808", -1}};
  for (const Case& c : cases) EXPECT_EQ(ScriptStrToInt64(c.text), c.want) << c.text;
  EXPECT_EQ(ScriptStrToInt64Def("", 7), 7);
}

}  // namespace quarn
