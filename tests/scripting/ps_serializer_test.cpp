/*
 * Checks how the globals of a compiled script are saved to a block of bytes and read back. A test
 * compiles source to a container, loads it into an executor, saves that, and compares the bytes or
 * feeds them, whole or damaged, to another executor. The block is a 32-bit size that leaves itself
 * out, the count of globals, then their values in order of declaration. Compiling goes through the
 * script manager, so the fixture starts the script system before a test and shuts it down after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "scripting/ps_main.h"
#include "scripting/ps_serializer.h"
#include "support/test_support.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

std::string& Printed() { return test::TPrintedText::Text(); }

class ScriptStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PS_Init();
  }
  test::TPrintedText printed_;
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
  }
  // A failed compile is reported with its source and messages but does not stop the test; the
  // caller still gets the container as the compiler left it.
  static std::string Compile(const std::string& source) {
    std::string container;
    TZethCompiler& c = ps_scriptmanager->Compiler();
    const bool ok = c.CompileScript(source, container);
    std::string messages;
    for (int32_t i = 0; i < c.GetMessageCount(); ++i) messages += c.GetMessage(i)->MessageText() + "\n";
    EXPECT_TRUE(ok) << source << "\n" << messages;
    return container;
  }
  // An executor with the program loaded; run when asked (the main block
  // gives the globals their values).
  static std::unique_ptr<TZethExec> Load(const std::string& container, bool run) {
    auto exec = std::make_unique<TZethExec>();
    EXPECT_TRUE(exec->LoadData(container));
    // Without the run the globals keep their values from loading, which makes a later restore
    // visible.
    if (run) {
      EXPECT_TRUE(exec->Run()) << RuntimeErrorToText(exec->ErrorCode, exec->ErrorParam);
    }
    return exec;
  }
  static std::vector<uint8_t> Save(TPSExec* exec) {
    TDMemoryStream m;
    EXPECT_TRUE(TScriptSerializer(exec).SaveToStream(m));
    std::vector<uint8_t> b(static_cast<size_t>(m.Size()));
    m.Seek(0, 0);
    m.Read(b.data(), static_cast<int32_t>(b.size()));
    return b;
  }
  static bool LoadBytes(TPSExec* exec, const std::vector<uint8_t>& b) {
    TDMemoryStream m;
    m.Write(b.data(), static_cast<int32_t>(b.size()));
    m.Seek(0, 0);
    return TScriptSerializer(exec).LoadFromStream(m);
  }
};

// Appends v low byte first: 26 becomes 26, 0, 0, 0. The cast to unsigned makes the shifts work on
// the bit pattern, so -1 gives four bytes of 255.
void I32(std::vector<uint8_t>& b, int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// The damage test relies on the offsets in this program's block: size at 0, count at 4, length of
// s at 8, its characters at 12, length of a at 14, its elements at 18 and 22, x at 26.
const char* const kSmall =
    "var s: string; a: array of integer; x: integer;\r\n"
    "begin s := 'ab'; SetLength(a, 2); a[0] := 1; a[1] := 2; x := 7; end.";

TEST_F(ScriptStateTest, BlocksByteForByte) {
  // No script: size 4 and count 0.
  TZethExec empty;
  std::vector<uint8_t> none;
  I32(none, 4);
  I32(none, 0);
  EXPECT_EQ(Save(&empty), none);
  EXPECT_EQ(TScriptSerializer(&empty).DataSize(), 8);

  auto exec = Load(Compile(kSmall), true);
  const int32_t count = exec->GetGlobalVariableCount();  // the predeclared objects count, and write nothing
  std::vector<uint8_t> hand;
  // 4 for the count, 4 + 2 for s, 4 + 8 for a and 4 for x.
  I32(hand, 26);
  I32(hand, count);
  I32(hand, 2);
  hand.push_back('a');
  hand.push_back('b');
  I32(hand, 2);
  I32(hand, 1);
  I32(hand, 2);
  I32(hand, 7);
  EXPECT_EQ(Save(exec.get()), hand);

  // Three globals of 4, 6 and 8 bytes give size 22; an empty array is its length.
  auto three = Load(Compile("var i: integer; s: string; d: double; e: array of byte;\r\n"
                            "begin i := -1; s := 'xy'; d := 1.5; end."),
                    true);
  const std::vector<uint8_t> b = Save(three.get());
  ASSERT_EQ(b.size(), 30u);
  EXPECT_EQ(b[0], 26);  // 4 count + 4 + 6 + 8 + 4 for the empty array
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(ScriptStateTest, EverySavableTypeRoundTrips) {
  const std::string container = Compile(
      "type R = record b: byte; s: string; w: array of word; end;\r\n"
      "  TE = (one, two, three, four, five, six, seven, eight, nine); TS = set of TE;\r\n"
      "var u8: byte; s8: shortint; u16: word; s16: smallint; u32: cardinal; s32: integer;\r\n"
      "  f: single; d: double; e: extended; s: string; r: R; a: array of integer; i64: int64;\r\n"
      "  c: char; ws: widestring; wc: widechar; sa: array[1..3] of string; st: TS; cu: currency;\r\n"
      "  us: unicodestring;\r\n"
      "begin u8 := 200; s8 := -5; u16 := 60000; s16 := -300; u32 := 4000000000; s32 := -7;\r\n"
      "  f := 0.25; d := 1e100; e := 1.5e300; s := 'text'; r.b := 9; r.s := 'in'; SetLength(r.w, 2);\r\n"
      "  r.w[1] := 65535; SetLength(a, 3); a[2] := 42; i64 := -5000000000; c := 'Z'; ws := 'wide';\r\n"
      "  wc := 'q'; sa[2] := 'mid'; st := [two, nine]; cu := 12.5; us := 'uni'; end.");
  auto saved = Load(container, true);
  const std::vector<uint8_t> block = Save(saved.get());
  auto fresh = Load(container, false);
  const std::vector<uint8_t> before = Save(fresh.get());
  // The two must differ before the load, or their equality after it would prove nothing.
  EXPECT_NE(before, block);
  ASSERT_TRUE(LoadBytes(fresh.get(), block)) << Printed();
  EXPECT_EQ(Save(fresh.get()), block);
  EXPECT_EQ(Printed(), "");
}

TEST_F(ScriptStateTest, BadBlocksWarnAndChangeNoGlobal) {
  const std::string container = Compile(kSmall);
  auto exec = Load(container, true);
  const std::vector<uint8_t> good = Save(exec.get());
  ASSERT_EQ(good.size(), 30u);
  auto with = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    Put32(b, at, v);
    return b;
  };
  // The size agrees with the stream again, 27 + 4 = 31 bytes, so what must be noticed is the byte
  // left after x.
  std::vector<uint8_t> longer = with(0, 27);
  longer.push_back(0);
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;
  } bad[] = {
      {"count mismatch", with(4, exec->GetGlobalVariableCount() + 1), "does not match saved variables count"},
      {"string past the block", with(8, 1000), "runs past"},
      {"array of 2^31-1", with(14, 2147483647), "runs past"},
      {"negative array", with(14, INT32_MIN), "runs past"},
      {"size smaller", with(0, 25), "Invalid stream size"},
      {"size larger, a byte left over", longer, "Invalid stream size"},
      {"size past the stream", with(0, 1000), "Invalid stream size"},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 3), "Invalid stream size"},
  };
  // One target serves all the rows: a refused load changes nothing, so it is still fresh for the
  // next.
  auto target = Load(container, false);
  const std::vector<uint8_t> fresh = Save(target.get());
  for (const Bad& b : bad) {
    // A warning left by an earlier row would otherwise satisfy the search.
    Printed().clear();
    EXPECT_FALSE(LoadBytes(target.get(), b.bytes)) << b.what;
    EXPECT_NE(Printed().find(b.warning), std::string::npos) << b.what << ": " << Printed();
    // In the array rows s can be read before the damage is met, so 'ab' turning up here would mean
    // that values are stored before the whole block has been accepted.
    EXPECT_EQ(Save(target.get()), fresh) << b.what;
  }
  // A record that gained a field is refused; the globals keep their values.
  const std::string one = Compile("type R = record a: integer; end; var s: string; r: R;\r\n"
                                  "begin s := 'old'; r.a := 1; end.");
  const std::string two = Compile("type R = record a: integer; b: integer; end; var s: string; r: R;\r\n"
                                  "begin end.");
  auto older = Load(one, true);
  auto newer = Load(two, false);
  const std::vector<uint8_t> newerFresh = Save(newer.get());
  Printed().clear();
  // Both programs have the same number of globals, so the count check passes and the mismatch lies
  // inside r. The string s comes before it in the block and must still not become 'old'.
  EXPECT_FALSE(LoadBytes(newer.get(), Save(older.get())));
  EXPECT_NE(Printed().find("element count does not match saved count"), std::string::npos) << Printed();
  EXPECT_EQ(Save(newer.get()), newerFresh);
}

}  // namespace
}  // namespace quarn
