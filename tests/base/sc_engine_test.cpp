/*
 * Feeds short texts to TScriptEngine and to the SC_ text helpers and compares tokens, line
 * numbers, bracket depths, numbers and printed warnings with tables of expected results. Output is
 * caught by pointing the global OutputHook at one shared string, which is emptied whenever a
 * capture object is made, so table loops make a new one for each case. The engine reports bad
 * input as a warning and reads on, which is why many cases check both the message and the state
 * left behind. The context listing that goes with such reports is tested by itself, including
 * listings in mixed order on one engine.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sc_engine.h"

namespace quarn {

namespace {

std::string printed;

// Catches what the engine prints for the life of the object.
class TCapture {
 public:
  // The earlier hook is kept and put back by the destructor, so a capture must not outlive the
  // test that made it. The caught text stays in printed after that, until the next capture clears
  // it.
  TCapture() : old_(OutputHook) {
    printed.clear();
    OutputHook = [](const std::string& text) { printed += text; };
  }
  ~TCapture() { OutputHook = old_; }

 private:
  TOutputHook old_;
};

// Every token as "text@line", with "+" when NewLine was set for it.
std::vector<std::string> Tokens(TScriptEngine& sc) {
  // Line and NewLine describe the token just read, so they are collected before the next
  // GetString. Running out of tokens must also have set AtEnd.
  std::vector<std::string> out;
  while (sc.GetString()) out.push_back(std::string(sc.Token) + "@" + std::to_string(sc.Line) + (sc.NewLine ? "+" : ""));
  EXPECT_TRUE(sc.AtEnd);
  return out;
}

int32_t Count(const std::string& text, const std::string& what) {
  int32_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using List = std::vector<std::string>;

}  // namespace

TEST(ScriptEngine, CutsTextIntoTokens) {
  struct Case {
    std::string text;
    List skipwords;
    List want;
    int32_t bracedepth;
    int32_t parendepth;
    const char* warning;  // a text every printed warning holds, or nullptr for none
  };
  const std::string longrun(1030, 'x');
  // Brackets and commas give no token; brackets only change the depths, and a closing one too many
  // warns and leaves the depth at 0. A slash at the start of a token is dropped, one inside is
  // kept. In the skip word case x has no "+", because the skipped word before it was the first on
  // that line. Tokens are cut at 1023 characters, so 1030 leave 7 for the next one. The literal
  // after \x01 is split, since the c would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"Actor Foo(bar, 3)", {}, {"Actor@1", "Foo@1", "bar@1", "3@1"}, 0, 0, nullptr},
      {"{", {}, {}, 1, 0, nullptr},
      {"a { b { c } d", {}, {"a@1", "b@1", "c@1", "d@1"}, 1, 0, nullptr},
      {"}", {}, {}, 0, 0, "Closing bracket \"}\" found at line 1 without opening bracket \"{\""},
      {"a\n)", {}, {"a@1"}, 0, 0, "Closing parenthesis \")\" found at line 2 without opening parenthesis \"(\""},
      {"a // comment\nb", {}, {"a@1", "b@2+"}, 0, 0, nullptr},
      {"a//x\r\n//y\r\n\r\nb//", {}, {"a@1", "b@4+"}, 0, 0, nullptr},
      {"\"two words\" \"\"", {}, {"two words@1", "@1"}, 0, 0, nullptr},
      {"\"a,b // c\nd\" e", {}, {"a,b // c\nd@1", "e@1"}, 0, 0, nullptr},
      {"\"open", {}, {"open@1"}, 0, 0, nullptr},
      {"x\"y\"z", {}, {"x\"y\"z@1"}, 0, 0, nullptr},
      {"a/b /b / c", {}, {"a/b@1", "b@1", "c@1"}, 0, 0, nullptr},
      {"a\tb\x01" "c\x7F\xE9t\xE9", {}, {"a@1", "b@1", "c\x7F\xE9t\xE9@1"}, 0, 0, nullptr},
      {"actor x", {"ACTOR"}, {"x@1"}, 0, 0, nullptr},
      {"a\nActor x\nACTOR\ny", {"actor"}, {"a@1", "x@2", "y@4+"}, 0, 0, nullptr},
      {longrun, {}, {std::string(1023, 'x') + "@1", "xxxxxxx@1"}, 0, 0, nullptr},
      // The character after an over-long quoted text starts the next token.
      {"\"" + longrun + "\" z", {}, {std::string(1023, 'x') + "@1", "xxxxxxx\"@1", "z@1"}, 0, 0, nullptr},
      {"\"" + std::string(1023, 'y') + "\" z", {}, {std::string(1023, 'y') + "@1", "z@1"}, 0, 0, nullptr},
      {"", {}, {}, 0, 0, nullptr},
      {" \r\n\t ", {}, {}, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    TCapture capture;
    TScriptEngine sc(c.text);
    for (const std::string& w : c.skipwords) sc.AddSkipWord(w);
    EXPECT_EQ(Tokens(sc), c.want) << c.text;
    EXPECT_EQ(sc.BraceDepth, c.bracedepth) << c.text;
    EXPECT_EQ(sc.ParenDepth, c.parendepth) << c.text;
    if (c.warning == nullptr) {
      EXPECT_EQ(printed, "") << c.text;
    } else {
      EXPECT_NE(printed.find(c.warning), std::string::npos) << printed;
      EXPECT_NE(printed.find(" *** "), std::string::npos) << printed;  // with the context listing
    }
  }
}

TEST(ScriptEngine, NumbersAndMustGetWarningsLetParsingGoOn) {
  struct Case { const char* token; bool ok; int32_t number; };
  // On a bad constant Number keeps what was read so far: "12ab" leaves 12, and "2147483648" leaves
  // 214748364 because the last digit would overflow. Hex may fill all 32 bits, so 0xFFFFFFFF is
  // -1. The smallest value is written as a subtraction because 2147483648 does not fit an int
  // literal.
  const Case ints[] = {
      {"12", true, 12},       {"-12", true, -12},    {"+7", true, 7},           {"$1F", true, 31},
      {"0x1F", true, 31},     {"x1f", true, 31},     {"-0x10", true, -16},      {"0xFFFFFFFF", true, -1},
      {"12ab", false, 12},    {"abc", false, 0},     {"\"\"", false, 0},        {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},        {"2147483648", false, 214748364},
      {"1.5", false, 1},
  };
  for (const Case& c : ints) {
    TCapture capture;
    TScriptEngine sc(c.token);
    // A value that no case expects, so a Number left untouched would be noticed.
    sc.Number = 99;
    EXPECT_EQ(sc.GetInteger(), c.ok) << c.token;
    EXPECT_EQ(sc.Number, c.number) << c.token;
    EXPECT_EQ(printed.find("TScriptEngine.GetInteger(): Bad numeric constant") != std::string::npos, !c.ok)
        << c.token;
  }

  struct FloatCase { const char* token; bool ok; float value; };
  // A comma separates tokens, so a comma inside a number comes quoted.
  const FloatCase floats[] = {{"1.5", true, 1.5f},  {"\"1,5\"", true, 1.5f}, {"-.5", true, -0.5f},
                              {"1e3", true, 1000},  {"2.", true, 2},           {"abc", false, 0},
                              {"1.5.2", false, 0},  {"\"1,5.2\"", false, 0}, {"1e", false, 0}};
  for (const FloatCase& c : floats) {
    TCapture capture;
    TScriptEngine sc(c.token);
    EXPECT_EQ(sc.GetFloat(), c.ok) << c.token;
    EXPECT_EQ(sc.Float, c.value) << c.token;
    EXPECT_EQ(printed.find("TScriptEngine.GetFloat(): Bad numeric constant") != std::string::npos, !c.ok)
        << c.token;
  }

  TCapture capture;
  TScriptEngine sc("12ab 7\nname x \"2,5\"");
  // Two warnings come from one bad token, the first from GetInteger and the second from the Must
  // call around it. The token is used up all the same, so the next call reads the 7.
  sc.MustGetInteger();
  EXPECT_EQ(sc.Number, 12);
  EXPECT_NE(printed.find("TScriptEngine.GetInteger(): Bad numeric constant \"12ab\" at Line 1"), std::string::npos);
  EXPECT_NE(printed.find("TScriptEngine.MustGetInteger(): Missing integer at Line 1"), std::string::npos);
  printed.clear();
  sc.MustGetInteger();
  EXPECT_EQ(sc.Number, 7);
  sc.MustGetStringName("NAME");
  EXPECT_EQ(printed, "");
  // Reads x, warns and moves past it, which leaves the quoted "2,5" for MustGetFloat.
  sc.MustGetStringName("y");
  EXPECT_NE(printed.find("TScriptEngine.MustGetStringName(): \"y\" expected at Line 2"), std::string::npos);
  printed.clear();
  sc.MustGetFloat();
  EXPECT_EQ(sc.Float, 2.5f);
  EXPECT_EQ(printed, "");
  // At the end: the warnings, and the values stay.
  sc.MustGetInteger();
  EXPECT_EQ(sc.Number, 7);
  EXPECT_NE(printed.find("TScriptEngine.MustGetInteger(): Missing integer at Line 2"), std::string::npos);
  sc.MustGetFloat();
  EXPECT_EQ(sc.Float, 2.5f);
  EXPECT_NE(printed.find("TScriptEngine.MustGetFloat(): Missing float at Line 2"), std::string::npos);
  sc.MustGetString();
  EXPECT_NE(printed.find("TScriptEngine.MustGetString(): Missing string at Line 2"), std::string::npos);
}

TEST(ScriptEngine, AliasesAndMatching) {
  TScriptEngine sc("a c");
  // The alias comes back trimmed and in upper case through TokenString, while Token keeps the text
  // as it was read. While the alias is in force the original word no longer matches.
  sc.AddAlias("A", "b ");
  ASSERT_TRUE(sc.GetString());
  EXPECT_TRUE(sc.MatchString("b"));
  EXPECT_TRUE(sc.Compare("B"));
  EXPECT_FALSE(sc.MatchString("a"));
  EXPECT_EQ(sc.TokenString(), "B");
  EXPECT_EQ(std::string(sc.Token), "a");
  TDStringList words;
  words.Add("x");
  words.Add("B");
  // The result is the position in the list counted from 0, or -1 when no entry fits.
  EXPECT_EQ(sc.MatchStrings(words), 1);
  ASSERT_TRUE(sc.GetString());
  EXPECT_EQ(sc.TokenString(), "c");
  EXPECT_TRUE(sc.MatchString("C"));
  EXPECT_EQ(sc.MatchStrings(words), -1);
  sc.ClearAliases();
  sc.SetText("a");
  ASSERT_TRUE(sc.GetString());
  EXPECT_TRUE(sc.MatchString("A"));
}

TEST(ScriptEngine, LineReaders) {
  {
    TScriptEngine sc("first a b c");
    ASSERT_TRUE(sc.GetString());
    EXPECT_EQ(sc.GetStringEOL(), "a b c");
    EXPECT_FALSE(sc.GetString());
  }
  {
    TScriptEngine sc("x\ny z\nw");
    ASSERT_TRUE(sc.GetString());
    // With nothing left on the line the reader returns an empty string and does not run on into
    // the next one, so y is still there and still marked as starting a line.
    EXPECT_EQ(sc.GetStringEOL(), "");
    ASSERT_TRUE(sc.GetString());
    EXPECT_EQ(std::string(sc.Token), "y");
    EXPECT_TRUE(sc.NewLine);
    // The quotes are added by the reader; z had none in the text.
    EXPECT_EQ(sc.GetStringEOLWithQuotes(), "\"z\"");
    std::unique_ptr<TDStringList> rest = sc.GetTokensEOL();
    EXPECT_EQ(rest->GetCount(), 0);
    ASSERT_TRUE(sc.GetString());
    EXPECT_EQ(std::string(sc.Token), "w");
  }
  {
    TScriptEngine sc("k \"a b\" c\nd");
    ASSERT_TRUE(sc.GetString());
    // A quoted text stays one entry and loses its quotes, so the line gives two tokens and not
    // three.
    std::unique_ptr<TDStringList> tokens = sc.GetTokensEOL();
    ASSERT_EQ(tokens->GetCount(), 2);
    EXPECT_EQ(tokens->Get(0), "a b");
    EXPECT_EQ(tokens->Get(1), "c");
    ASSERT_TRUE(sc.GetString());
    EXPECT_EQ(std::string(sc.Token), "d");
  }
  {
    // UnGet hands the same token back.
    TScriptEngine sc("p q");
    ASSERT_TRUE(sc.GetString());
    sc.UnGet();
    ASSERT_TRUE(sc.GetString());
    EXPECT_EQ(std::string(sc.Token), "p");
  }
  {
    TScriptEngine sc("key = rest, of line\r\nfull line\nz");
    ASSERT_TRUE(sc.GetString());
    // The raw reader keeps the commas and equals signs of the rest of the line, but drops the
    // blank in front and the line end. Called again, it takes the whole next line without a token
    // having been read.
    EXPECT_EQ(sc.GetRawLine(), "= rest, of line");
    EXPECT_EQ(sc.GetRawLine(), "full line");
    ASSERT_TRUE(sc.GetString());
    EXPECT_EQ(std::string(sc.Token), "z");
    EXPECT_EQ(sc.GetRawLine(), "");
    EXPECT_TRUE(sc.AtEnd);
  }
}

TEST(ScriptEngine, ContextListingShowsTheLinesAroundTheReport) {
  TCapture capture;
  TScriptEngine sc("l0\nl1\r\nl2\nl3\nl4\nl5\nl6");
  sc.PrintContext(5, 2);
  const std::string row = "I_Warning: " + std::string(74, '=') + "\r\n";
  EXPECT_EQ(printed, row +
                         "I_Warning: 00002     l2\r\n"
                         "I_Warning: 00003     l3\r\n"
                         "I_Warning: 00004 *** l4\r\n"
                         "I_Warning: 00005     l5\r\n"
                         "I_Warning: 00006     l6\r\n" +
                         row + "I_Warning: \r\n");
  printed.clear();
  sc.PrintContext(1, 2);
  // Three rows, the two rulers and the closing empty line make 6. The rows that would lie before
  // the start of the text are left out.
  EXPECT_EQ(Count(printed, "\r\n"), 6);
  EXPECT_NE(printed.find("00000 *** l0"), std::string::npos);
  EXPECT_NE(printed.find("00001     l1"), std::string::npos);
  EXPECT_EQ(printed.find("00003"), std::string::npos);
}

// What the listing prints for the given numbered rows.
std::string Listing(const List& rows) {
  const std::string row = "I_Warning: " + std::string(74, '=') + "\r\n";
  std::string out = row;
  for (const std::string& r : rows) out += "I_Warning: " + r + "\r\n";
  return out + row + "I_Warning: \r\n";
}

TEST(ScriptEngine, ContextListingCutsLinesAtEveryKindOfEnd) {
  const std::string longline(5000, 'x');
  struct Case { std::string text; int32_t line; int32_t radius; List rows; };
  const Case cases[] = {
      {"l0\nl1\nl2\nl3", 1, 2, {"00000 *** l0", "00001     l1", "00002     l2"}},
      {"l0\nl1\nl2\nl3\nl4", 3, 1, {"00001     l1", "00002 *** l2", "00003     l3"}},
      {"a\nb\nc", 3, 2, {"00000     a", "00001     b", "00002 *** c"}},
      {"a\r\nb\r\n\r\nc\r", 3, 2, {"00000     a", "00001     b", "00002 *** ", "00003     c"}},
      {"a\r\n\r\rb\n", 2, 1, {"00000     a", "00001 *** \r\rb"}},
      {"s\n" + longline + "\ne", 2, 2, {"00000     s", "00001 *** " + longline, "00002     e"}},
      {longline + "1", 1, 2, {"00000 *** " + longline + "1"}},
      {"a\n", 2, 2, {"00000     a"}},
      {"\n\n\n", 2, 1, {"00000     ", "00001 *** ", "00002     "}},
      {"a\nb\nc\nd", 0, 2, {"00000     a", "00001     b"}},
      {"a\nb", 10, 2, {}},
      {"", 1, 2, {}},
  };
  for (const Case& c : cases) {
    TCapture capture;
    TScriptEngine sc(c.text);
    sc.PrintContext(c.line, c.radius);
    EXPECT_EQ(printed, Listing(c.rows)) << c.text.substr(0, 40) << " line " << c.line;
  }
}

TEST(ScriptEngine, ContextListingDoesNotDependOnEarlierListings) {
  // Reports in any order, past the end and back, and after a new text,
  // list what a fresh engine lists for the same line.
  const std::string text = "zero\r\none\n\ntwo\r\nthree\nfour\n\n\nfive\r\nsix";
  // The text has ten lines, so 12 and 40 lie past its end and 0 before its start. The jumps back
  // and forth would expose a position remembered from an earlier listing.
  const int32_t order[] = {1, 5, 6, 9, 12, 40, 3, 2, 11, 1, 8, 7, 0, 10, 4};
  TScriptEngine walked("old\ntext\nthat\nis\nreplaced");
  {
    TCapture capture;
    // Lists from the first text before it is replaced, so that anything the engine kept about its
    // lines would show up after SetText.
    walked.PrintContext(4, 2);
  }
  walked.SetText(text);
  for (int32_t line : order) {
    for (int32_t radius : {0, 2, 5}) {
      TCapture capture;
      TScriptEngine fresh(text);
      fresh.PrintContext(line, radius);
      const std::string want = printed;
      // Both engines print into the same string, so it is emptied between the two listings.
      printed.clear();
      walked.PrintContext(line, radius);
      EXPECT_EQ(printed, want) << "line " << line << " radius " << radius;
    }
  }
  TCapture capture;
  walked.Clear();
  walked.PrintContext(1, 2);
  EXPECT_EQ(printed, Listing({}));
}

TEST(ScriptEngine, TextHelpers) {
  // A semicolon starts a comment just as // does. Lines left empty are dropped, leading blanks are
  // removed, and each line that stays ends in \r\n; the blank before a comment is kept.
  EXPECT_EQ(SC_RemoveComments("  a = 1 // c\n// only\n\n b;rest\r\n;x"), "a = 1 \r\nb\r\n");
  EXPECT_EQ(SC_RemoveLineComment("say \"a//b\" // c"), "say \"a//b\" ");
  EXPECT_EQ(SC_RemoveLineComment("no comment"), "no comment");
  // Missing closing parentheses are added at the end and missing opening ones at the front, so
  // "a)b)" gets two in front.
  EXPECT_EQ(SC_FixParenthesis("f(a(b)"), "f(a(b))");
  EXPECT_EQ(SC_FixParenthesis("a)b)"), "((a)b)");

  struct Case { const char* text; List want; };
  // Commas inside parentheses or quotes do not split, and empty parts are left out. The outer pair
  // is removed once and only if it encloses the whole text, so "(a)(b)" keeps its own. Surplus
  // closing parentheses do not hide the comma after them.
  const Case cases[] = {
      {" (a, b(1,2), \"c,d\") ", {"a", "b(1,2)", "\"c,d\""}},
      {"(a)(b), c", {"(a)(b)", "c"}},
      {"a,,b, ", {"a", "b"}},
      {"((x))", {"(x)"}},
      {"", {}},
      {"a)), b", {"a))", "b"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TDStringList> parts = SC_SplitParams(c.text);
    List got;
    for (int32_t i = 0; i < parts->GetCount(); ++i) got.push_back(parts->Get(i));
    EXPECT_EQ(got, c.want) << c.text;
  }

  struct Quoted { const char* text; bool want; };
  // Both ends need the same kind of quote, a single character cannot serve as both, and the same
  // quote may not occur in between.
  const Quoted quoted[] = {{"\"a\"", true}, {"'a'", true}, {"\"\"", true}, {"\"", false},
                           {"\"a'", false}, {"\"a\"b\"", false}, {"a", false}};
  for (const Quoted& q : quoted) EXPECT_EQ(SC_IsQuotedString(q.text), q.want) << q.text;
}

}  // namespace quarn
