/*
 * Checks the growable lists, the pointer list and the integer stack for growth, order, searching
 * and behaviour at the edges. Capacities are compared as exact numbers, and TrackedMemory is
 * compared with a value read beforehand, because it is one running total shared by the lists.
 * Searching and sorting are checked against std::vector copies of the same values, drawn from
 * fixed random seeds. The last test also covers the global stack, whose answer to an empty pop
 * depends on devparm.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_smartpointerlist.h"
#include "base/m_stack.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn {

TEST(Lists, CapacityStepsAndTrackedBytes) {
  // Capacity after n adds to an empty list.
  struct Case { int32_t adds; int32_t numbers; int32_t pairs; };
  const Case cases[] = {{1, 8, 4}, {4, 8, 4}, {5, 8, 8}, {8, 8, 8}, {9, 32, 32},
                        {33, 64, 64}, {128, 128, 128}, {129, 192, 192}, {193, 256, 256}};
  for (const Case& c : cases) {
    const int64_t before = TrackedMemory;
    TDNumberList numbers;
    TDByteList bytes;
    TDPointerList pointers;
    T2DNumberList pairs;
    TDLimitNumberList limited;
    for (int32_t i = 0; i < c.adds; ++i) {
      numbers.Add(i);
      bytes.Add(static_cast<uint8_t>(i));
      pointers.Add(&numbers);
      pairs.Add(i, -i);
      limited.Add(i);
    }
    EXPECT_EQ(numbers.Capacity, c.numbers) << c.adds;
    EXPECT_EQ(bytes.Capacity, c.numbers) << c.adds;
    EXPECT_EQ(pointers.Capacity, c.numbers) << c.adds;
    EXPECT_EQ(limited.Capacity, c.numbers) << c.adds;
    EXPECT_EQ(pairs.Capacity, c.pairs) << c.adds;
    // The whole capacity is charged, not just the used slots. With 9 adds and 8-byte pointers that
    // is 32 * (4 + 1 + 8 + 4) + 32 * 8 = 800 bytes.
    EXPECT_EQ(TrackedMemory - before,
              int64_t{c.numbers} * (4 + 1 + static_cast<int64_t>(sizeof(void*)) + 4) + int64_t{c.pairs} * 8);
    // Clear gives the block back, while FastClear only sets the count to 0 and keeps the block for
    // reuse.
    numbers.Clear();
    EXPECT_EQ(numbers.Items, nullptr);
    EXPECT_EQ(numbers.Capacity, 0);
    bytes.FastClear();
    EXPECT_EQ(bytes.Count, 0);
    EXPECT_EQ(bytes.Capacity, c.numbers);
  }
}

TEST(Lists, ReadsOutsideTheRangeGiveTheNeutralValue) {
  TDNumberList numbers;
  TDByteList bytes;
  TDPointerList pointers;
  T2DNumberList pairs;
  TDTextList texts;
  // Empty lists first, then lists of one item.
  for (int round = 0; round < 2; ++round) {
    // numbers.Count is the first index past the end: 0 in the first round, 1 in the second. The
    // two extremes catch a bound check that does arithmetic on the index first.
    for (int32_t i : {-1, numbers.Count, 2147483647, -2147483647 - 1}) {
      EXPECT_EQ(numbers.Get(i), 0) << i;
      EXPECT_EQ(bytes.Get(i), 0) << i;
      EXPECT_EQ(pointers.Get(i), nullptr) << i;
      EXPECT_EQ(pairs.Get(i).x, 0) << i;
      EXPECT_EQ(pairs.Get(i).y, 0) << i;
      EXPECT_EQ(texts.Get(i), "") << i;
    }
    numbers.Add(7);
    bytes.Add(7);
    pointers.Add(&numbers);
    pairs.Add(7, 8);
    texts.Add("seven");
  }
  // Writes outside the reserved block are ignored.
  numbers.Put(-1, 5);
  numbers.Put(numbers.Capacity, 5);
  texts.Put(1, "x");
  EXPECT_EQ(numbers.Count, 2);
  EXPECT_EQ(texts.Count, 2);
  EXPECT_EQ(pairs.IndexOf({7, 8}), 0);
  EXPECT_EQ(pairs.IndexOf({7, 9}), -1);
  EXPECT_EQ(pointers.IndexOf(&bytes), -1);
}

TEST(Lists, DeleteMovesLaterItemsDown) {
  TDNumberList numbers;
  T2DNumberList pairs;
  for (int32_t i = 0; i < 5; ++i) {
    numbers.Add(i * 10);
    pairs.Add(i, i * 10);
  }
  EXPECT_FALSE(numbers.Delete(-1));
  EXPECT_FALSE(numbers.Delete(5));
  EXPECT_TRUE(numbers.Delete(1));
  EXPECT_TRUE(pairs.Delete(1));
  // The first deletion left 0, 20, 30, 40, so index 3 is now the 40.
  EXPECT_TRUE(numbers.Delete(3));
  const std::vector<int32_t> want = {0, 20, 30};
  EXPECT_EQ(std::vector<int32_t>(numbers.Items, numbers.Items + numbers.Count), want);
  EXPECT_EQ(pairs.Count, 4);
  EXPECT_EQ(pairs.Get(1).x, 2);
  EXPECT_EQ(pairs.Get(3).y, 40);

  // AddList appends through the virtual slots; a list added to itself doubles.
  numbers.AddList(numbers);
  EXPECT_EQ(numbers.Count, 6);
  EXPECT_EQ(numbers.Get(5), 30);
}

TEST(Lists, SortMatchesAnOrderedCopy) {
  std::mt19937 rnd(7);
  for (int32_t n : {0, 1, 2, 3, 17, 500}) {
    TDNumberList list;
    std::vector<int32_t> want;
    for (int32_t i = 0; i < n; ++i) {
      int32_t v = static_cast<int32_t>(rnd() % 40) - 20;  // many duplicates
      // Every 50th value is an extreme: the smallest at 0, 100, 200 and so on, the largest at 50,
      // 150 and so on. Comparing by subtraction would overflow on these.
      if (i % 50 == 0) v = i % 100 == 0 ? -2147483647 - 1 : 2147483647;
      list.Add(v);
      want.push_back(v);
    }
    std::sort(want.begin(), want.end());
    list.Sort();
    EXPECT_EQ(std::vector<int32_t>(list.Items, list.Items + list.Count), want) << n;
  }
}

TEST(LimitNumberList, KeepsTheNewestNumbers) {
  TDLimitNumberList list(5);
  std::vector<int32_t> results;
  // Add returns the new number's index. From the sixth number on the oldest one makes way, so the
  // index stays at 4.
  for (int32_t v = 1; v <= 7; ++v) results.push_back(list.Add(v));
  EXPECT_EQ(results, (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 4}));
  EXPECT_EQ(std::vector<int32_t>(list.Items, list.Items + list.Count), (std::vector<int32_t>{3, 4, 5, 6, 7}));
  TDLimitNumberList one(0);  // a limit below 1 keeps one number
  one.Add(1);
  one.Add(2);
  EXPECT_EQ(one.Count, 1);
  EXPECT_EQ(one.Get(0), 2);
}

TEST(HashNumberList, FindsEveryItemSortedOrNot) {
  TDHashNumberList list;
  list.Add(5);
  list.Add(3);
  EXPECT_FALSE(list.Sorted);
  EXPECT_EQ(list.IndexOf(3), 1);
  list.Sort();
  EXPECT_TRUE(list.Sorted);
  EXPECT_EQ(list.Get(0), 3);
  EXPECT_EQ(list.IndexOf(5), 1);
  EXPECT_EQ(list.IndexOf(4), -1);

  // 1 and 2049 share a cache slot.
  TDHashNumberList shared;
  shared.Add(1);
  shared.Add(2049);
  EXPECT_EQ(shared.IndexOf(1), 0);
  EXPECT_EQ(shared.IndexOf(2049), 1);
  // 1 is asked for again after 2049 has used the same slot, so an entry left by the other value
  // must not decide the answer.
  EXPECT_EQ(shared.IndexOf(1), 0);

  // A value put in the middle that breaks the order on its right side.
  TDHashNumberList middle;
  for (int32_t v : {10, 20, 30, 40}) middle.Add(v);
  EXPECT_TRUE(middle.Sorted);
  middle.Put(0, 35);
  EXPECT_EQ(middle.IndexOf(20), 1);
  // The list is now 35, 20, 30, 40. A halving search that still trusted the order would compare 35
  // with 20, go right and miss it.
  EXPECT_EQ(middle.IndexOf(35), 0);
  EXPECT_EQ(middle.IndexOf(10), -1);

  // Against a plain search, over colliding values, in both states, and
  // after deletions that leave stale cache entries.
  std::mt19937 rnd(11);
  for (bool ascending : {true, false}) {
    TDHashNumberList big;
    std::vector<int32_t> values;
    int32_t v = -5000;
    for (int32_t i = 0; i < 3000; ++i) {
      // Steps of 0, 2048 or 4096 plus 0 or 1 keep the values in order while many of them share a
      // cache slot, as 1 and 2049 do.
      v = ascending ? v + static_cast<int32_t>(rnd() % 3) * 2048 + static_cast<int32_t>(rnd() % 2)
                    : static_cast<int32_t>(rnd() % 20000) - 10000;
      big.Add(v);
      values.push_back(v);
    }
    EXPECT_EQ(big.Sorted, ascending);
    // Items after 100 move down by one, so an index remembered for them would be one too high.
    big.Delete(100);
    values.erase(values.begin() + 100);
    for (int32_t probe = -12000; probe < 12000; probe += 7) {
      auto it = std::find(values.begin(), values.end(), probe);
      int32_t got = big.IndexOf(probe);
      if (it == values.end()) {
        ASSERT_EQ(got, -1) << probe;
      } else {
        // With duplicates IndexOf may settle on another copy than std::find, so only the value at
        // the index is compared. The sign is checked first because the index becomes a size_t.
        ASSERT_GE(got, 0) << probe;
        ASSERT_EQ(values[static_cast<size_t>(got)], probe);
      }
    }
  }
}

TEST(TextList, KeepsAtMost255CharactersPerText) {
  const int64_t before = TrackedMemory;
  TDTextList list;
  list.Add(std::string(300, 'a'));
  list.Add("Beta");
  list.Add("");
  // Each text takes a fixed 256 bytes, the empty one too.
  EXPECT_EQ(TrackedMemory - before, 3 * 256);
  EXPECT_EQ(list.Get(0), std::string(255, 'a'));
  EXPECT_EQ(list.IndexOf("Beta"), 1);
  EXPECT_EQ(list.IndexOf("BETA"), -1);
  EXPECT_EQ(list.IndexOf(""), 2);
  list.Put(1, "Gamma");
  EXPECT_EQ(list.Get(1), "Gamma");
  TDTextList copy;
  copy.AddList(list);
  EXPECT_EQ(copy.Count, 3);
  EXPECT_EQ(copy.Get(1), "Gamma");
  list.Clear();
  copy.Clear();
  EXPECT_EQ(TrackedMemory, before);
}

TEST(SmartPointerList, RemoveSwapsInTheLastItemAndGrowsInSteps) {
  int a = 0, b = 0, c = 0;
  TSmartPointerList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  // The last item, c, fills the gap at 0, so the list becomes c, b and the order of adding is
  // lost.
  EXPECT_TRUE(list.Remove(&a));
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.Items[0], &c);
  EXPECT_EQ(list.Items[1], &b);
  EXPECT_FALSE(list.Remove(&a));
  list.Promote(1);
  EXPECT_EQ(list.Items[0], &b);
  list.Promote(2);  // outside: nothing
  list.Promote(0);
  EXPECT_EQ(list.Items[0], &b);

  struct Case { int32_t adds; int32_t capacity; };
  const Case cases[] = {{1, 4}, {16, 16}, {17, 32}, {128, 128}, {129, 256}, {1024, 1024}, {1025, 1280}, {1300, 1536}};
  // Past 1024 the capacity grows by 256: 1025 items need 1280 and 1300 need 1536.
  for (const Case& k : cases) {
    const int64_t before = TrackedMemory;
    TSmartPointerList grown;
    for (int32_t i = 0; i < k.adds; ++i) grown.Add(&a);
    EXPECT_EQ(grown.Capacity, k.capacity) << k.adds;
    grown.Clear();
    EXPECT_EQ(TrackedMemory, before);
  }
}

TEST(IntegerStack, PopsInReverseOrderAndReportsAnEmptyStack) {
  TIntegerStack stack;
  int32_t v = 42;
  EXPECT_FALSE(stack.Pop(v));
  EXPECT_EQ(v, 42);
  stack.Push(1);
  stack.Push(2);
  EXPECT_TRUE(stack.Pop(v));
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(stack.Pop(v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(stack.Pop(v));

  test::TTempFolder folder;  // a fatal error writes its files here
  M_PushValue(5);
  M_PushValue(6);
  EXPECT_EQ(M_PopValue(), 6);
  EXPECT_EQ(M_PopValue(), 5);
  std::string printed;
  static std::string* sink;
  sink = &printed;
  TSavedValue<TOutputHook> old(OutputHook);
  OutputHook = [](const std::string& text) { *sink += text; };
  // With devparm set, popping the empty global stack warns and yields 0; without it the same call
  // throws.
  devparm = true;
  EXPECT_EQ(M_PopValue(), 0);
  EXPECT_EQ(printed, "I_Warning: M_PopValue(): Global Stack is empty!\r\n");
  devparm = false;
  EXPECT_THROW(M_PopValue(), TFatalError);
  M_ShutDownStack();
}

}  // namespace quarn
