/*
 * Exercises the string list of base/d_morvel.h: splitting and joining text, streams, editing with
 * attached objects, growth, name=value lookups and SplitByChars. The tests mostly flatten a list
 * into a vector and compare it with the expected items, so count, order and text are checked
 * together. Object pointers and capacity are not part of that vector and are checked on their own.
 * Each test builds its own lists. TrackedMemory is a global counter, so it is compared with a
 * value taken before the list existed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_morvel.h"

namespace quarn {

namespace {

std::vector<std::string> ItemsOf(const TDStrings& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

using Items = std::vector<std::string>;

}  // namespace

// CR LF counts as one line end and a lone CR or LF as one each, so "x\n\ry" has an empty item in
// the middle. A line end closes an item and does not open a new one: "a\n" gives one item, "a\n\n"
// gives two. A zero byte ends the text, even when the given length goes on past it.
TEST(StringList, SplitsTextAtEveryKindOfLineEnd) {
  struct Case { std::string text; Items want; };
  const Case cases[] = {
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"abc\r", {"abc"}},
      {"\r\n", {""}},
      {"", {}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"x\n\ry", {"x", "", "y"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
      {" keep blanks \t", {" keep blanks \t"}},
  };
  // One list serves all cases and starts with an item, so a load that appended instead of
  // replacing would show up.
  TDStringList list;
  list.Add("old");
  for (const Case& c : cases) {
    list.SetTextStr(c.text);
    EXPECT_EQ(ItemsOf(list), c.want) << c.text;
    list.SetTextBuf(c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(ItemsOf(list), c.want) << c.text;
  }
  // SetTextBuf takes only the given length.
  list.SetTextBuf("ab\ncd", 4);
  // The first four bytes are "ab\nc", so the d is cut off.
  EXPECT_EQ(ItemsOf(list), (Items{"ab", "c"}));
}

TEST(StringList, JoinsAndSavesWithCRLF) {
  TDStringList list;
  EXPECT_EQ(list.GetTextStr(), "");
  list.Add("x");
  list.Add("");
  list.Add("y");
  EXPECT_EQ(list.GetTextStr(), "x\r\n\r\ny\r\n");

  TDMemoryStream stream;
  // The stream already holds two bytes, so the save has to write on from the current position: 2
  // bytes plus 8 of text make 10.
  stream.Write("AB", 2);
  EXPECT_TRUE(list.SaveToStream(stream));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.Memory()), stream.Size()), "ABx\r\n\r\ny\r\n");
  TDStringList empty;
  // An empty list reports false and writes nothing, which leaves the size at 10.
  EXPECT_FALSE(empty.SaveToStream(stream));
  EXPECT_EQ(stream.Size(), 10);
}

TEST(StringList, LoadsStreamsAndReducesUTF16) {
  struct Case { std::string bytes; Items want; };
  // The explicit lengths keep the zero bytes inside the strings. The literals are split after a
  // mark because a following A would be read as one more hex digit of the escape. An odd last byte
  // of UTF-16 is dropped, and a UTF-8 mark stays in the first item.
  const Case cases[] = {
      {std::string("\xFF\xFE" "A\0B\0\r\0\n\0C\0", 12), {"AB", "C"}},
      {std::string("\xFF\xFE" "A\0B", 5), {"A"}},
      {"\xFF\xFE", {}},
      {"\xFF", {"\xFF"}},
      {"\xFE\xFF" "A", {"\xFE\xFF" "A"}},
      {"\xEF\xBB\xBF" "A\r\nB", {"\xEF\xBB\xBF" "A", "B"}},
      {"one\ntwo\r\n", {"one", "two"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TDMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    TDStringList list;
    list.Add("old");
    // There is no seek between the write and the load, yet the whole content is expected. An empty
    // stream also counts as success and clears the list.
    EXPECT_TRUE(list.LoadFromStream(stream));
    EXPECT_EQ(ItemsOf(list), c.want) << c.bytes;
  }
}

TEST(StringList, EditingKeepsItemsAndObjectsInPlace) {
  int a = 1, b = 2, c = 3;
  TDStringList list;
  list.AddObject("a", &a);
  EXPECT_EQ(list.GetCapacity(), 4);
  list.Put(0, "A");
  // With one item, indexes 5 and 2 are out of range and change nothing. Index 1, equal to the
  // count, is still valid for an insert and appends.
  list.Put(5, "nothing");
  list.Insert(2, "nothing");
  EXPECT_EQ(ItemsOf(list), (Items{"A"}));
  EXPECT_EQ(list.GetObject(0), &a);
  list.Insert(1, "c");
  list.InsertObject(1, "b", &b);
  list.PutObject(2, &c);
  list.PutObject(9, &c);
  EXPECT_EQ(ItemsOf(list), (Items{"A", "b", "c"}));
  EXPECT_EQ(list.GetObject(1), &b);
  EXPECT_EQ(list.GetObject(2), &c);
  EXPECT_EQ(list.GetObject(3), nullptr);

  // Move takes the item out first and then puts it at the target index, so A, b, c becomes b, c,
  // A, with the object following its text.
  list.Move(0, 2);
  EXPECT_EQ(ItemsOf(list), (Items{"b", "c", "A"}));
  EXPECT_EQ(list.GetObject(2), &a);
  list.Exchange(0, 2);
  EXPECT_EQ(ItemsOf(list), (Items{"A", "c", "b"}));
  EXPECT_EQ(list.GetObject(0), &a);
  EXPECT_EQ(list.GetObject(2), &b);
  list.Exchange(0, 3);
  EXPECT_EQ(list.Get(0), "A");

  // The search ignores case.
  EXPECT_EQ(list.IndexOf("C"), 1);
  EXPECT_EQ(list.IndexOf("a"), 0);
  EXPECT_EQ(list.IndexOf("d"), -1);

  // Texts that come from the list itself survive the moves of an insert.
  list.Insert(0, list.Get(2));
  // The list goes from A, c, b to b, A, c, b by the insert, and this Put then replaces the A.
  list.Put(1, list.Get(0));
  EXPECT_EQ(ItemsOf(list), (Items{"b", "b", "c", "b"}));

  // The list never frees the objects: they are on the stack here.
  list.Delete(0);
  list.Delete(-1);
  list.Delete(3);
  EXPECT_EQ(list.GetCount(), 3);
  TDStringList copy;
  copy.AddStrings(list);
  EXPECT_EQ(copy.GetObject(2), &b);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 0);
}

// Capacity grows by 4 up to 8, by 16 up to 64, and by a quarter above that: 76 + 19 = 95, then 95
// + 23 = 118. The 96th item is needed to force the last step.
TEST(StringList, GrowsInTheKnownSteps) {
  const int64_t before = TrackedMemory;
  std::vector<int32_t> capacities;
  {
    TDStringList list;
    for (int32_t i = 0; i < 96; ++i) {
      list.Add(std::string(40, 'x'));  // texts too long to live inside the item
      if (capacities.empty() || capacities.back() != list.GetCapacity()) capacities.push_back(list.GetCapacity());
    }
    // Only the item array is counted. The separately allocated texts do not show in TrackedMemory.
    EXPECT_EQ(TrackedMemory - before, int64_t{list.GetCapacity()} * static_cast<int64_t>(sizeof(TStringItem)));
    EXPECT_EQ(list.Get(95), std::string(40, 'x'));
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  EXPECT_EQ(TrackedMemory, before);
}

TEST(StringList, NameValueHelpers) {
  TDStringList list;
  list.Add("plain");
  list.Add("key=  v ");
  list.Add("Other=x=y");
  list.Add("=empty");
  EXPECT_EQ(list.Names(0), "");
  EXPECT_EQ(list.Names(1), "key");
  EXPECT_EQ(list.Names(2), "Other");
  EXPECT_EQ(list.IndexOfName("KEY"), 1);
  EXPECT_EQ(list.IndexOfName("key "), -1);
  EXPECT_EQ(list.IndexOfName("plain"), -1);
  // Item 3 has an empty name in front of its '='. Item 0 has no '=' at all, so it is not a match
  // although Names(0) is empty too.
  EXPECT_EQ(list.IndexOfName(""), 3);
  EXPECT_EQ(list.Values("KEY"), "  v ");
  EXPECT_EQ(list.Values("other"), "x=y");
  EXPECT_EQ(list.Values("none"), "");
  // ValueFromIndex trims the value, while Values returns it with its blanks.
  EXPECT_EQ(list.ValueFromIndex(1), "v");
  EXPECT_EQ(list.ValueFromIndex(2), "x=y");
  EXPECT_EQ(list.ValueFromIndex(0), "");
  EXPECT_EQ(list.ValueFromIndex(7), "");
}

// Every character of the set is a separator by itself, so "; " splits at semicolons and at spaces.
TEST(SplitByChars, TrimmedPiecesWithoutEmptyOnes) {
  struct Case { const char* text; const char* set; Items want; };
  const Case cases[] = {
      {"a, b,,c ", ",", {"a", "b", "c"}},
      {"one;two three", "; ", {"one", "two", "three"}},
      {"", ",", {}},
      {" , ,", ",", {}},
      {"whole", ",", {"whole"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemsOf(*SplitByChars(c.text, c.set)), c.want) << c.text;
}

}  // namespace quarn
