/*
 * Exercises the free text and number functions of base/d_morvel.h: parsing integers and floats,
 * validating, trimming, splitting, range checks, shifts and sorting. Most tests walk a table of
 * inputs and expected results, and a failing row prints its text. The functions are called with
 * plain values and the tests share no state, so their order does not matter. Many rows pin down
 * what happens to bad input, which callers see as 0, a default or an empty text and not as an
 * error.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_morvel.h"

namespace quarn {

// Leading spaces are skipped, but a leading tab or a trailing space makes the text fail. Hex
// digits may fill all 32 bits, so $FFFFFFFF is -1, while a decimal must fit the signed range and
// 2147483648 fails.
TEST(TextToInt, ReadsEveryIntegerForm) {
  struct Case { const char* text; int32_t want; };
  const Case cases[] = {
      {"42", 42},          {" 42", 42},        {"+42", 42},       {"$1F", 31},
      {"0x1F", 31},        {"0X1f", 31},       {"x1F", 31},       {"X1F", 31},
      {"#31", 31},         {"#$1F", 31},       {"-0x10", -16},    {"-$10", -16},
      {"-42", -42},        {"$FFFFFFFF", -1},  {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // Failures give 0.
      {"42 ", 0},          {"", 0},            {"abc", 0},        {"4x", 0},
      {"2147483648", 0},   {"$100000000", 0},  {"-", 0},          {"$", 0},
      {"0x", 0},           {"#", 0},           {"1.5", 0},        {"\t42", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(TextToInt, DefaultsAndSixtyFourBitForms) {
  EXPECT_EQ(TextToIntDef("abc", -1), -1);
  EXPECT_EQ(TextToIntDef("", 7), 7);
  EXPECT_EQ(TextToIntDef("12", 7), 12);
  struct Case { const char* text; int32_t want; };
  // The text is read as 64 bits and the low 32 are kept: 4294967295 becomes -1 and $100000001
  // becomes 1. The 0 of 4294967296 is such a cut, whereas 9223372036854775808 does not fit 64 bits
  // and gives the 0 of a failure.
  const Case cases[] = {
      {"0xFFFFFFFF", -1},           {"4294967295", -1},        {"4294967296", 0},
      {"$100000001", 1},            {"9223372036854775807", -1},
      {"9223372036854775808", 0},   {"#12", 12},               {"zz", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt64(c.text), c.want) << c.text;
  EXPECT_EQ(TextToInt64Def("zz", 5), 5);
}

// A comma is read as the decimal point, not as a thousands separator, so "1,000.5" with both is
// refused. Words such as inf and nan, hex and an unfinished exponent fail too.
TEST(TextToFloat, TakesPointOrCommaNeverBoth) {
  struct Case { const char* text; long double want; };
  const Case cases[] = {
      {"2,5", 2.5L}, {"2.5", 2.5L}, {"1e3", 1000.0L}, {"-1.5E-2", -0.015L},
      {" 3", 3.0L},  {"1.", 1.0L},  {".5", 0.5L},     {"+7", 7.0L},
      {"1,000.5", 0}, {"abc", 0},   {"", 0},          {"inf", 0},
      {"nan", 0},    {"0x10", 0},   {"1e", 0},        {"3 ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToFloat(c.text), c.want) << c.text;
  EXPECT_EQ(TextToFloatDef("a", 1.5f), 1.5f);
  EXPECT_EQ(TextToFloatDef("0,25", 1.5f), 0.25f);
}

TEST(TextValidators, DigitsIntegersAndFloats) {
  struct Case { const char* text; bool digits, integer, floating; };
  // The float check is narrower than the parser: "1e5" is refused here although TextToFloat reads
  // "1e3". A comma passes in both.
  const Case cases[] = {
      {"123", true, true, true},     {"-123", false, true, true},  {"", false, false, false},
      {"-", false, false, false},    {"1.", false, false, true},   {".5", false, false, true},
      {"-.5", false, false, true},   {".", false, false, false},   {"1.2.3", false, false, false},
      {"1,5", false, false, true},   {"1e5", false, false, false}, {"--1", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDigitsText(c.text), c.digits) << c.text;
    EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
    EXPECT_EQ(IsFloatText(c.text), c.floating) << c.text;
  }
}

TEST(TextHandling, AsciiOnlyCaseAndTrim) {
  // Bytes above 127 stay as they are, whatever letter a code page gives them.
  EXPECT_EQ(UpperCaseAscii("abc\xe9xyz"), "ABC\xe9XYZ");
  EXPECT_EQ(LowerCaseAscii("ABC\xc9XYZ"), "abc\xc9xyz");
  EXPECT_EQ(TrimText("\t\r\n a\tb \r\n"), "a\tb");
  // Trimming takes control characters off the ends as well as blanks, here the bytes 1 and 31.
  EXPECT_EQ(TrimText(std::string("\x01x\x1f", 3)), "x");
  EXPECT_EQ(TrimText(" \t "), "");
  // Only spaces go, including inner ones; the tab stays.
  EXPECT_EQ(RemoveBlanks(" a b\tc "), "ab\tc");
  // The first letter and each letter after the separator become upper case and all others lower
  // case. The dash is not the separator here, so foo stays small.
  EXPECT_EQ(CapitalizeAfter("hELLO wORLD-foo", ' '), "Hello World-foo");
  EXPECT_EQ(CapitalizeAfter("a_b_c", '_'), "A_B_C");
  EXPECT_EQ(CapitalizeAfter("", ' '), "");
  // A character that is neither letter nor digit becomes its two-digit hex code: '.' is 2E, so the
  // name reads E1M1, 2E, WAD.
  EXPECT_EQ(HexEscapeName("e1m1.wad"), "E1M12EWAD");
  EXPECT_EQ(HexEscapeName("a-1"), "A2D1");
  EXPECT_EQ(RemoveQuotes("\"x\""), "x");
  EXPECT_EQ(RemoveQuotes("\""), "");
  EXPECT_EQ(RemoveQuotes("x\"y"), "x\"y");
}

TEST(TextHandling, Splits) {
  // The split is at the first separator and both sides are trimmed. Without a separator the left
  // side gets the text untouched, blanks included.
  struct Case { const char* text; char c; const char* left; const char* right; };
  const Case cases[] = {
      {"name = value", '=', "name", "value"},
      {" no separator ", '=', " no separator ", ""},
      {"a=b=c", '=', "a", "b=c"},
      {"=x", '=', "", "x"},
  };
  for (const Case& c : cases) {
    std::string left, right;
    SplitAtChar(c.text, left, right, c.c);
    EXPECT_EQ(left, c.left) << c.text;
    EXPECT_EQ(right, c.right) << c.text;
  }
  std::string left, right;
  SplitAtCharSet("key :  value", left, right, "=:");
  EXPECT_EQ(left, "key");
  EXPECT_EQ(right, "value");
  EXPECT_EQ(LeftOfString("a , b", ","), "a");
  EXPECT_EQ(RightOfString("a , b", ","), "b");
  EXPECT_EQ(LeftOfCharSet("abc", "x"), "abc");
  EXPECT_EQ(TextAfterLast("a\\b\\c.wad", "\\"), "c.wad");
  EXPECT_EQ(TextAfterLast("plain", "\\"), "plain");
  EXPECT_EQ(LeftText("abc", 2), "ab");
  EXPECT_EQ(LeftText("abc", 9), "abc");
  // A count beyond the length gives the whole text and a negative one gives nothing.
  EXPECT_EQ(LeftText("abc", -1), "");
  EXPECT_EQ(RightText("abc", 2), "bc");
  EXPECT_EQ(RightText("abc", 0), "");
  // Positions count from 1, which leaves 0 free for not found.
  EXPECT_EQ(CharPos('c', "abc"), 3);
  EXPECT_EQ(CharPos('z', "abc"), 0);
  char buf[8];
  // The limit counts characters without the closing zero, so a limit of 4 needs 5 bytes of the
  // buffer.
  EXPECT_STREQ(CopyPCharBounded(buf, "abcdefghij", 4), "abcd");
  EXPECT_STREQ(CopyPCharBounded(buf, "ab", 4), "ab");
}

TEST(NumberHelpers, RangesShiftsAndSort) {
  // The two bounds may come in either order.
  EXPECT_TRUE(IsIntegerInRange(5, 10, 1));
  EXPECT_TRUE(IsIntegerInRange(10, 1, 10));
  EXPECT_FALSE(IsIntegerInRange(11, 1, 10));
  // The comparison must be unsigned: as signed numbers this would ask whether -16 lies between -1
  // and 1.
  EXPECT_TRUE(IsLongWordInRange(0xFFFFFFF0u, 0xFFFFFFFFu, 1u));
  EXPECT_TRUE(IsSingleInRange(0.5f, 1.0f, 0.0f));
  // Only the low five bits of the shift count matter, so 33 shifts by 1.
  EXPECT_EQ(ShiftLeft(1, 33), 2);
  EXPECT_EQ(ShiftLeft(0x40000000, 1), INT32_MIN);
  EXPECT_EQ(ShiftRightArith(-8, 33), -4);
  EXPECT_EQ(ShiftRight14(-1), -1);
  EXPECT_EQ(SignInt(-7), -1);
  EXPECT_EQ(SafeTan(0.0f), 0.0f);
  EXPECT_NEAR(SafeTan(0.5f), 0.5463f, 1e-4);
  // The two extreme values are in the list because comparing by subtraction would overflow on
  // them.
  int32_t items[] = {5, -3, 9, 0, 5, INT32_MIN, INT32_MAX, 1};
  SortInts(items, 8);
  const int32_t sorted[] = {INT32_MIN, -3, 0, 1, 5, 5, 9, INT32_MAX};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[i], sorted[i]);
  int32_t one[] = {3};
  SortInts(one, 1);
  EXPECT_EQ(one[0], 3);
}

TEST(NumberHelpers, SortMatchesStandardSortOnManyShapes) {
  // The fixed seed makes each run sort the same numbers. It advances for every element, in the
  // ordered shapes too, so changing the sizes or shapes changes the random data that follows.
  uint32_t seed = 12345;
  for (int32_t n : {2, 3, 17, 100, 1000}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<int32_t> v(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        switch (shape) {
          case 0: v[i] = static_cast<int32_t>(seed); break;       // random
          case 1: v[i] = i; break;                                 // sorted
          case 2: v[i] = n - i; break;                             // reversed
          default: v[i] = static_cast<int32_t>(seed % 3); break;  // many equal
        }
      }
      // SortInts works in place, so the reference copy has to be taken before the call.
      std::vector<int32_t> want = v;
      std::sort(want.begin(), want.end());
      SortInts(v.data(), n);
      EXPECT_EQ(v, want) << n << " shape " << shape;
    }
  }
}

}  // namespace quarn
