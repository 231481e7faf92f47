/*
 * Exercises the stores for map and world script variables, from the hash-indexed string list,
 * through typed get and set calls, console commands and save blocks, to compiled scripts. PS_Init
 * gives a test two empty scopes and PS_ShutDown drops them again. Variable names are matched
 * without regard to case, and one name may live as an integer and as a float side by side. Several
 * tests lean on one loading rule: a block is checked whole before it replaces anything, so a
 * refused block leaves the old values standing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "scripting/ps_main.h"
#include "scripting/psi_globals.h"
#include "support/test_support.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

// Returns the capture's own buffer by reference, so calling clear() on the result discards what
// was printed so far.
std::string& Printed() { return test::TPrintedText::Text(); }

// The capture is a member, so it starts before SetUp and ends after TearDown. Text from start-up
// may already be in it, which is why tests clear it before they compare.
class GlobalVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PS_Init();
  }
  test::TPrintedText printed_;
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
  }
  // What a console line printed.
  static std::string Console(const std::string& line) {
    Printed().clear();
    // A command that prints only its usage text still counts as executed, so this holds for the
    // table rows without arguments too.
    EXPECT_TRUE(C_ExecuteCmd(line)) << line;
    return Printed();
  }
  // Returns the saved bytes of a scope. The buffer starts as 0xEE so that a byte SaveToBuffer left
  // unwritten cannot pass for a zero in the expected block; the 16 spare bytes are cut off before
  // the comparison.
  static std::vector<uint8_t> Block(const TGlobalVariablesList& scope) {
    std::vector<uint8_t> b(static_cast<size_t>(scope.DataSize()) + 16, 0xEE);
    EXPECT_EQ(scope.SaveToBuffer(b.data()), scope.DataSize());
    b.resize(static_cast<size_t>(scope.DataSize()));
    return b;
  }
};

// Little-endian block pieces written by hand.
void I32(std::vector<uint8_t>& b, int32_t v) {
  // The cast to unsigned comes before the shift, so a negative value gives its two's complement
  // bytes: -2 becomes FE FF FF FF.
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
// Overwrites four bytes in place and leaves the length alone, which lets a test damage one size or
// count inside an otherwise good block. The caller must keep at + 3 inside the vector.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}
// Strings are stored as a 32-bit length and then the characters, without a terminator: "ab" takes
// six bytes.
void Str(std::vector<uint8_t>& b, const std::string& s) {
  I32(b, static_cast<int32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// The key is a running product by 33 plus the next byte, reduced to 13 bits at the end. The empty
// string is a case of its own, since the start value 177573 masked with 8191 would give 5541 and
// not 0.
TEST(HashKeyTest, HandWorkedValues) {
  EXPECT_EQ(HashKey(""), 0);
  EXPECT_EQ(HashKey("A"), 5606);     // 177573 + 65 = 177638, and 8191
  EXPECT_EQ(HashKey("AB"), 4840);    // 177638 * 33 + 66 = 5862120, and 8191
  // 8192 divides 2^32, so dropping the high bits in the wrap leaves the low 13 bits, and with them
  // the key, unchanged.
  EXPECT_EQ(HashKey("LAPS"), 7029);  // the product wraps at 2^32 on the last byte
  // The byte counts as 255. Read as a signed char it would be -1 and give another key.
  EXPECT_EQ(HashKey("\xFF"), (177573 + 255) & 8191);
}

TEST(HashStringListTest, FindsExactlyAndPassesOverAStaleRecentHit) {
  THashStringList list;
  list.Add("A");
  list.Add("B");
  EXPECT_EQ(list.IndexOf("B"), 1);  // now a recent hit
  // This list compares case exactly; ignoring case is the work of the variable scopes built above
  // it.
  EXPECT_EQ(list.IndexOf("b"), -1);
  list.Insert(0, "C");  // C A B: the recent index 1 is now A
  EXPECT_EQ(list.IndexOf("B"), 2);
  EXPECT_EQ(list.IndexOf("C"), 0);
  EXPECT_EQ(list.IndexOf("A"), 1);
  // Five newer hits push the oldest out; every look-up still finds its item.
  for (int i = 0; i < 20; ++i) list.Add("N" + std::to_string(i));
  // C, A and B hold places 0 to 2, so "N0" sits at 3 and "N19" at 22. Going backwards asks for the
  // items in the opposite order to their adding.
  for (int i = 19; i >= 0; --i) EXPECT_EQ(list.IndexOf("N" + std::to_string(i)), 3 + i);
  list.Clear();
  EXPECT_EQ(list.IndexOf("A"), -1);
  list.Add("Z");
  // After Clear the first item gets index 0 again, so neither old hash entries nor old recent hits
  // may survive it.
  EXPECT_EQ(list.IndexOf("Z"), 0);
}

// A getter looks for its own kind first and falls back to the other number kind. Text is not
// parsed as a number: the string "1" reads as 0, and an integer read as a string is empty.
TEST_F(GlobalVariablesTest, ScopeKindsAndConversions) {
  TGlobalVariablesList& m = *ps_mapvariables;
  m.SetInteger("Laps", 3);
  EXPECT_EQ(m.GetFloat("LAPS"), 3.0f);
  EXPECT_EQ(m.GetInteger("laps"), 3);
  struct Round {
    float f;
    int32_t i;
  } rounds[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {1.4f, 1}, {1e20f, 2147483647}, {-1e20f, INT32_MIN}};
  // No integer X exists, so GetInteger converts the float. Halves go to the even neighbour, 2.5 to
  // 2 but 3.5 to 4, and values beyond the 32-bit range stop at its ends.
  for (const Round& r : rounds) {
    m.SetFloat("X", r.f);
    EXPECT_EQ(m.GetInteger("x"), r.i) << r.f;
  }
  m.SetString("S", "1");
  EXPECT_EQ(m.GetInteger("S"), 0);
  EXPECT_EQ(m.GetFloat("S"), 0.0f);
  m.SetInteger("N", 12);
  EXPECT_EQ(m.GetString("N"), "");
  m.SetInteger("A", 1);
  m.SetFloat("A", 7.0f);
  EXPECT_EQ(m.GetInteger("A"), 1);
  EXPECT_EQ(m.GetFloat("A"), 7.0f);
  EXPECT_EQ(m.GetInteger("missing"), 0);
  EXPECT_EQ(m.GetString("missing"), "");
  EXPECT_EQ(m.PutInteger("a", 2), 2);  // the existing A, third made
  // Laps, N and A. Reading "missing" did not create it, and PutInteger reused A instead of adding
  // a second one.
  EXPECT_EQ(m.Integers().GetCount(), 3);
  // The world scope is a scope of its own, also through the routines by name.
  SetWorldInteger("Laps", 9);
  EXPECT_EQ(GetMapInteger("LAPS"), 3);
  EXPECT_EQ(GetWorldInteger("laps"), 9);
  SetMapString("t", "map");
  SetWorldString("t", "world");
  EXPECT_EQ(GetMapString("T"), "map");
  EXPECT_EQ(GetWorldString("T"), "world");
  // A scope object made afterwards serves the same scope.
  TMapIntegers mi;
  // The object holds no values of its own: it sees what was set before it was made, and the write
  // below shows up in the scope.
  EXPECT_EQ(mi.Get("laps"), 3);
  mi.Set("laps", 4);
  EXPECT_EQ(m.GetInteger("LAPS"), 4);
}

TEST_F(GlobalVariablesTest, NewMapAndNewWorldClearTheirScopes) {
  SetMapInteger("A", 1);
  SetWorldInteger("B", 2);
  PS_NewMap();
  EXPECT_EQ(GetMapInteger("A"), 0);
  EXPECT_EQ(GetWorldInteger("B"), 2);
  // Set again because PS_NewMap has just cleared it; otherwise the check after PS_NewWorld would
  // prove nothing about the map scope.
  SetMapInteger("A", 1);
  PS_NewWorld();
  EXPECT_EQ(GetMapInteger("A"), 0);
  EXPECT_EQ(GetWorldInteger("B"), 0);
}

// The rows share their scopes and run in order. A new variable takes its kind from the text: 5 and
// -3 make integers, 1.5 a float printed with three decimals, anything else a string. Score is
// already an integer when it is given abc, so it becomes 0.
TEST_F(GlobalVariablesTest, ConsoleCommands) {
  struct Line {
    const char* line;
    const char* printed;
  } lines[] = {
      {"setmapvar score 5", ""},
      {"getmapvar score", "[SCORE]=5\r\n"},
      {"setmapvar score abc", ""},  // the existing kind wins
      {"getmapvar score", "[SCORE]=0\r\n"},
      {"setmapvar title two words", ""},
      {"getmapvar title", "[TITLE]=two words\r\n"},
      {"setmapvar x 1.5", ""},
      {"setmapvar b -3", ""},
      {"setmapvar a", ""},  // no value: an empty string
      {"getmapvar x b a", "[X]=1.500\r\n[B]=-3\r\n[A]=\r\n"},
      {"getmapvar b  nothere", "[B]=-3\r\n[NOTHERE] - (undeclared map variable)\r\n"},
      {"getworldvar score", "[SCORE] - (undeclared world variable)\r\n"},
      {"getmapvar", "Please specify the names of the map variables to display.\r\n"},
      {"setworldvar", "Please specify the names of the world variable to set.\r\n"},
      {"setworldvar w 2", ""},
      {"getworldvar w", "[W]=2\r\n"},
  };
  for (const Line& l : lines) EXPECT_EQ(Console(l.line), l.printed) << l.line;
  // Names are upper-cased on the way in, but the value keeps its case and the blank between its
  // words.
  EXPECT_EQ(ps_mapvariables->GetString("TITLE"), "two words");
  EXPECT_EQ(ps_mapvariables->GetFloat("X"), 1.5f);
}

// A block is three runs, strings, integers and floats, with a count before each. An empty scope is
// therefore twelve zero bytes.
TEST_F(GlobalVariablesTest, SaveBlocksByteForByte) {
  TGlobalVariablesList& m = *ps_mapvariables;
  EXPECT_EQ(Block(m), std::vector<uint8_t>(12, 0));
  m.SetString("t", "ab");
  m.SetInteger("Laps", -2);
  m.SetFloat("x", 1.5f);
  std::vector<uint8_t> hand;
  I32(hand, 1);
  Str(hand, "T");
  Str(hand, "ab");
  I32(hand, 1);
  Str(hand, "LAPS");
  I32(hand, -2);
  I32(hand, 1);
  Str(hand, "X");
  I32(hand, 0x3FC00000);  // 1.5 as IEEE single
  // This gives 44 bytes: three counts, then 11 for the string with its two lengths, 12 for the
  // integer LAPS and 9 for the float X.
  EXPECT_EQ(m.DataSize(), 12 + (8 + 1 + 2) + (8 + 4) + (8 + 1));
  EXPECT_EQ(Block(m), hand);

  TGlobalVariablesList copy;
  // OLD is there to vanish: loading replaces the contents and does not merge them.
  copy.SetInteger("OLD", 1);
  EXPECT_EQ(copy.LoadFromBuffer(hand.data(), static_cast<int32_t>(hand.size())), static_cast<int32_t>(hand.size()));
  EXPECT_EQ(copy.GetInteger("OLD"), 0);
  EXPECT_EQ(copy.GetString("T"), "ab");
  EXPECT_EQ(copy.GetInteger("laps"), -2);
  EXPECT_EQ(copy.GetFloat("X"), 1.5f);
  EXPECT_EQ(Block(copy), hand);
}

TEST_F(GlobalVariablesTest, BadBlocksAreRefusedAndChangeNothing) {
  auto counts = [](int32_t s, int32_t i, int32_t f) {
    std::vector<uint8_t> b;
    I32(b, s);
    I32(b, i);
    I32(b, f);
    return b;
  };
  // One integer is announced with a name of 1000 characters, while only 12 bytes follow the
  // length.
  std::vector<uint8_t> nameTooLong;
  I32(nameTooLong, 0);
  I32(nameTooLong, 1);
  I32(nameTooLong, 1000);
  nameTooLong.resize(24, 'A');
  std::vector<uint8_t> negativeValue;
  I32(negativeValue, 1);
  Str(negativeValue, "N");
  I32(negativeValue, -1);
  I32(negativeValue, 0);
  I32(negativeValue, 0);
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"huge string count", counts(2147483647, 0, 0)},
      {"huge integer count", counts(0, 2147483647, 0)},
      {"negative float count", counts(0, 0, -1)},
      {"name past the block", nameTooLong},
      {"negative value length", negativeValue},
      {"cut short", std::vector<uint8_t>(11, 0)},
      {"empty", {}},
  };
  TGlobalVariablesList& m = *ps_mapvariables;
  // A marker that must survive each refused load, including blocks whose first part could have
  // been read.
  m.SetInteger("KEEP", 7);
  for (const Bad& b : bad) {
    std::string error;
    // The empty row may pass a null pointer, with size 0, so the size has to be checked before the
    // first read.
    EXPECT_EQ(m.LoadFromBuffer(b.bytes.data(), static_cast<int32_t>(b.bytes.size()), &error), -1) << b.what;
    EXPECT_FALSE(error.empty()) << b.what;
    EXPECT_EQ(m.GetInteger("KEEP"), 7) << b.what;
  }
  // A block shorter than its room reads only its own bytes.
  std::vector<uint8_t> roomy = counts(0, 0, 0);
  roomy.resize(20, 0xAA);
  EXPECT_EQ(m.LoadFromBuffer(roomy.data(), static_cast<int32_t>(roomy.size())), 12);
}

// The section is the map block and then the world block, each after its own 32-bit size. Here that
// is 4 + 24 + 4 + 25 = 57 bytes.
TEST_F(GlobalVariablesTest, TheSavegameSectionHoldsBothScopesAndIsCheckedWhole) {
  SetMapInteger("LAPS", 3);
  SetWorldString("WHO", "me");
  TDMemoryStream m;
  ASSERT_TRUE(PS_SaveGlobalVariables(m));
  std::vector<uint8_t> section(static_cast<size_t>(m.Size()));
  // Writing left the position at the end, so the stream is rewound before it is read back.
  m.Seek(0, 0);
  m.Read(section.data(), m.Size());
  ASSERT_EQ(section.size(), 4u + (12 + 8 + 4) + 4u + (12 + 8 + 3 + 2));
  auto load = [](const std::vector<uint8_t>& bytes) {
    TDMemoryStream in;
    in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    in.Seek(0, 0);
    return PS_LoadGlobalVariables(in);
  };
  // Clears both scopes, so the values checked after the load can only come from the section. OTHER
  // must be gone then.
  PS_NewWorld();
  SetMapInteger("OTHER", 1);
  ASSERT_TRUE(load(section));
  EXPECT_EQ(GetMapInteger("LAPS"), 3);
  EXPECT_EQ(GetMapInteger("OTHER"), 0);
  EXPECT_EQ(GetWorldString("WHO"), "me");

  // A bad world block keeps the map scope too; each warning names its block.
  auto with = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = section;
    Put32(b, at, v);
    return b;
  };
  // Offset 28 holds the world block's size, and the four bytes after it are its string count.
  const size_t world = 4 + 24;
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;
  } bad[] = {
      {"map size past the section", with(0, 1000), "map variables"},
      {"map size smaller than its block", with(0, 20), "map variables"},
      {"map size larger than its block", with(0, 28), "map variables"},
      {"world size past the section", with(world, 26), "world variables"},
      {"world string count", with(world + 4, 2147483647), "world variables"},
      {"cut short", std::vector<uint8_t>(section.begin(), section.end() - 1), "world variables"},
  };
  // KEEP is not in the section. If a good map block were applied before the world block was found
  // bad, KEEP would be lost.
  SetMapInteger("KEEP", 5);
  for (const Bad& b : bad) {
    Printed().clear();
    EXPECT_FALSE(load(b.bytes)) << b.what;
    EXPECT_NE(Printed().find(b.warning), std::string::npos) << b.what << ": " << Printed();
    EXPECT_EQ(GetMapInteger("KEEP"), 5) << b.what;
    EXPECT_EQ(GetWorldString("WHO"), "me") << b.what;
  }
}

TEST_F(GlobalVariablesTest, ScriptsReadAndWriteBothScopesThroughSystem) {
  SetMapInteger("LAPS", 3);
  std::string container;
  ASSERT_TRUE(ps_scriptmanager->Compiler().CompileScript(
      "begin SetMapInteger('laps', GetMapInteger('LAPS') + 1); SetWorldString('who', 'me');\r\n"
      "  SetWorldFloat('f', 2.5); Writeln(IntToStr(GetWorldInteger('f')) + GetMapString('who')); end.",
      container));
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container));
  Printed().clear();
  ASSERT_TRUE(exec.Run());
  // The float 2.5 read as an integer gives 2, and 'who' exists only in the world scope, so the map
  // string adds nothing.
  EXPECT_EQ(Printed(), "2\r\n");
  EXPECT_EQ(GetMapInteger("LAPS"), 4);
  EXPECT_EQ(GetWorldString("WHO"), "me");
  EXPECT_EQ(GetMapString("WHO"), "");
}

TEST_F(GlobalVariablesTest, ScriptsUseTheScopeObjectsAsDefaultArrays) {
  SetMapInteger("LAPS", 3);
  SetWorldFloat("RATIO", 0.5f);
  std::string container;
  ASSERT_TRUE(ps_scriptmanager->Compiler().CompileScript(
      "var m: TMapIntegers; begin MapIntegers['laps'] := MapIntegers['LAPS'] * 2;\r\n"
      "  MapStrings['who'] := 'me'; WorldFloats['ratio'] := WorldFloats['RATIO'] + 1;\r\n"
      "  m := TMapIntegers.Create; m['made'] := 7; m.Free;\r\n"
      "  Writeln(IntToStr(MapIntegers['made']) + MapStrings['WHO'] + WorldStrings['who']); end.",
      container))
      << ps_scriptmanager->Compiler().GetMessageCount();
  // Freeing m must not take back what it wrote: 'made' still reads 7 through MapIntegers. The
  // printed line joins that 7, the map's 'me' and an empty world string.
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container)) << Printed() << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  Printed().clear();
  ASSERT_TRUE(exec.Run()) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  EXPECT_EQ(Printed(), "7me\r\n");
  EXPECT_EQ(GetMapInteger("LAPS"), 6);
  EXPECT_EQ(GetWorldFloat("RATIO"), 1.5f);
  EXPECT_EQ(GetMapInteger("MADE"), 7);
  // The shared object outlives the script's Free.
  ASSERT_NE(ps_mapintegers, nullptr);
  EXPECT_EQ(ps_mapintegers->Get("laps"), 6);
}

}  // namespace
}  // namespace quarn
