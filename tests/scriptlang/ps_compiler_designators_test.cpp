// Names inside bodies: WITH variables, Result, parameters, locals and
// globals; the debug records of statements; how deep things may nest.
#include <gtest/gtest.h>

#include "ps_compiler_support.h"

namespace quarn {

// Compares the listing of one procedure per case, because the operand chosen for a name shows
// which declaration it was resolved to.
TEST(PSCompilerDesignators, NamesResolveInTheirOrder) {
  struct Case {
    const char* what;
    const char* source;
    const char* proc;
    // In the listing G0 is the first global, S+1 the first local or temporary slot, and S-1 the
    // first slot of the result and parameters. A constant is written as type number and value, so
    // #11:1 holds 1.
    const char* listing;
  };
  // Put in front of every source, including those that use no record. It declares neither
  // variables nor routines, so the global and procedure numbers stay the same.
  const char* records = "type TA = record x: Integer; end; ";
  // A WITH variable becomes a pointer slot that is popped when the statement ends. With a outside
  // and b inside, a gets S+1 and b gets S+2, so x resolves to S+2[0]. In a function the result
  // takes S-1 and moves the parameters down, which puts a at S-2 and b at S-3.
  const Case cases[] = {
      {"the innermost WITH wins", "var a, b: TA; begin with a do with b do x := 1; end.", "!MAIN",
       "PushType 0\nSetPointer S+1 G0\nPushType 0\nSetPointer S+2 G1\n"
       "Assign S+2[0] #11:1\nPop\nPop\nReturn\n"},
      {"within one WITH the last variable wins", "var a, b: TA; begin with a, b do x := 1; end.",
       "!MAIN",
       "PushType 0\nSetPointer S+1 G0\nPushType 0\nSetPointer S+2 G1\n"
       "Assign S+2[0] #11:1\nPop\nPop\nReturn\n"},
      {"outside the WITH the global", "var a: TA; x: Integer; begin with a do x := 1; x := 2; end.",
       "!MAIN", "PushType 0\nSetPointer S+1 G0\nAssign S+1[0] #11:1\nPop\nAssign G1 #11:2\nReturn\n"},
      {"a name that is no field stays the global",
       "var a: TA; y: Integer; begin with a do y := 1; end.", "!MAIN",
       "PushType 0\nSetPointer S+1 G0\nAssign G1 #11:1\nPop\nReturn\n"},
      {"Result is slot 0", "function F: Integer; begin Result := 3; end; begin end.", "F",
       "Assign S-1 #11:3\nReturn\n"},
      {"a parameter hides a global",
       "var a: Integer; procedure P(a: Integer); begin a := 1; end; begin a := 2; end.", "P",
       "Assign S-1 #11:1\nReturn\n"},
      {"parameters of a function follow its result",
       "function F(a, b: Integer): Integer; begin b := a; end; begin end.", "F",
       "Assign S-3 S-2\nReturn\n"},
      {"a local hides a global",
       "var l: Integer; procedure P; var l: Byte; begin l := 1; end; begin l := 2; end.", "P",
       "PushType 28\nAssign S+1 #11:1\nReturn\n"},
      {"a var parameter is written through", "procedure P(var v: Integer); begin v := v + 1; end; begin end.",
       "P", "Calculate 0 S-1 #11:1\nReturn\n"},
  };
  for (const Case& k : cases) {
    test::TBuild b;
    test::Build(b, std::string(records) + k.source);
    // Stops the table at the first source that fails to load, since there would be no listing to
    // compare.
    ASSERT_TRUE(b.loaded) << k.what << ": " << b.FirstMessage() << b.loadError;
    EXPECT_EQ(b.List(k.proc), k.listing) << k.what;
  }
}

namespace {

// CutDebug fills this by position, so the fields must keep the order of the record: unit,
// procedure, code offset, source offset, row, column.
struct TPositionRecord {
  std::string unit;
  int32_t proc, code, pos, row, col;
};

// Reads four bytes, lowest first, so 05 01 00 00 gives 5 + 256 = 261. The cast to uint8_t keeps
// bytes above 127 from being sign-extended into the higher ones. The caller must make sure that
// four bytes are left at the position.
int32_t Word(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// The debug text cut into its records: kinds 2 and 3 as their texts, kind 4
// as positions.
void CutDebug(const std::string& d, std::vector<std::string>& names,
              std::vector<TPositionRecord>& positions) {
  size_t at = 0;
  while (at < d.size()) {
    const uint8_t kind = static_cast<uint8_t>(d[at++]);
    if (kind == 2 || kind == 3) {
      // The search for the closing zero starts behind the procedure number, because a small number
      // such as 1 contains zero bytes itself.
      const size_t end = d.find('\0', at + 4);
      names.push_back(std::to_string(kind) + ":" + std::to_string(Word(d, at)) + ":" +
                      d.substr(at + 4, end - at - 4));
      at = end + 1;
    } else if (kind == 4) {
      // The unit name may be empty and ends at the first byte 1. Five four-byte numbers follow, so
      // the next record begins 1 + 5 * 4 = 21 bytes after that mark.
      const size_t end = d.find('\1', at);
      TPositionRecord r{d.substr(at, end - at), Word(d, end + 1), Word(d, end + 5),
                        Word(d, end + 9), Word(d, end + 13), Word(d, end + 17)};
      positions.push_back(r);
      at = end + 21;
    } else {
      // Other kinds are passed over up to and including their closing zero byte.
      at = d.find('\0', at) + 1;
    }
  }
}

}  // namespace

// Checks which statements get a position record and how the two host callbacks change that.
TEST(PSCompilerDebugOutput, StatementRecords) {
  const std::string source =
      "procedure P;\n"
      "var x: Integer;\n"
      "begin\n"
      "  x := 1;\n"
      "  x := 2;\n"
      "end;\n"
      "begin end.";
  struct Case {
    const char* what;
    test::TSetup setup;
    std::vector<std::string> positions;  // unit row:col @code, of procedure 1
  };
  // The push for x takes code bytes 0 to 4, so the first assignment starts at 5. Each assignment
  // takes 15 bytes, which puts the second at 20 and the end of the block at 35. Unit names are
  // empty unless the host sets one, hence the leading colon.
  const Case cases[] = {
      {"every statement and the end", {}, {":4:3@5", ":5:3@20", ":6:1@35"}},
      {"the host refuses the second statement",
       [](TPSPascalCompiler& c) {
         c.OnStatementPosition = [](TPSPascalCompiler*, const std::string&, int32_t pos) {
           // Refusing a position drops only the debug record. The assignment is still compiled, as
           // the end of the block remains at code offset 35.
           return pos != 47;  // the offset of "x := 2"
         };
       },
       {":4:3@5", ":6:1@35"}},
      {"the host moves the first statement",
       [](TPSPascalCompiler& c) {
         c.OnMapPosition = [](TPSPascalCompiler*, int32_t& pos, int32_t& row, std::string& unit,
                              int32_t& col) {
           // The arguments are references, so the handler rewrites the record in place. The code
           // offset is not among them and stays 5. The new pos is not part of the compared text.
           if (row == 4) {
             row = 40;
             col = 7;
             unit = "INCLUDED";
             pos = 1000;
           }
         };
       },
       {"INCLUDED:40:7@5", ":5:3@20", ":6:1@35"}},
  };
  for (const Case& k : cases) {
    test::TBuild b;
    test::Build(b, source, k.setup);
    ASSERT_TRUE(b.loaded) << k.what << ": " << b.FirstMessage();
    std::vector<std::string> names;
    std::vector<TPositionRecord> positions;
    CutDebug(b.debug, names, positions);
    // P has no parameters, so its kind 2 record carries no names. The main procedure adds no name
    // records at all.
    EXPECT_EQ(names, (std::vector<std::string>{"2:1:", "3:1:x\1"})) << k.what;
    std::vector<std::string> got;
    // Position records of the main body are left out, as the expectations cover procedure 1 only.
    for (const TPositionRecord& r : positions)
      if (r.proc == 1)
        got.push_back(r.unit + ":" + std::to_string(r.row) + ":" + std::to_string(r.col) + "@" +
                      std::to_string(r.code));
    EXPECT_EQ(got, k.positions) << k.what;
  }
}

// Nesting must be cut off with an ordinary error at some depth between 1000 and 1100. Parentheses,
// blocks, statements, signs and constant expressions are each tried, so that none of them escapes
// the limit.
TEST(PSCompilerLimits, DeepNestingEndsWithAnError) {
  auto parens = [](int n) {
    return "var x: Integer; begin x := " + std::string(n, '(') + "1" + std::string(n, ')') + "; end.";
  };
  // The outer block comes on top of the n inner ones, so blocks(1000) really nests 1001 deep.
  auto blocks = [](int n) {
    std::string s = "begin ";
    for (int i = 0; i < n; ++i) s += "begin ";
    for (int i = 0; i < n; ++i) s += "end; ";
    return s + "end.";
  };
  auto ifs = [](int n) {
    std::string s = "var b: Boolean; begin ";
    for (int i = 0; i < n; ++i) s += "if b then ";
    return s + "b := True; end.";
  };
  auto minus = [](int n) { return "var x: Integer; begin x := " + std::string(n, '-') + "1; end."; };
  struct Case {
    std::string source;
    bool ok;
  };
  const Case cases[] = {
      {parens(1000), true},  {parens(1100), false}, {blocks(1000), true},  {blocks(1100), false},
      {ifs(1000), true},     {ifs(1100), false},    {minus(1000), true},   {minus(100000), false},
      {"const c = " + std::string(1100, '(') + "1" + std::string(1100, ')') + "; begin end.", false},
  };
  for (const Case& k : cases) {
    test::TBuild b;
    test::Build(b, k.source);
    EXPECT_EQ(b.ok, k.ok) << k.source.substr(0, 40) << " " << b.FirstMessage();
    if (!k.ok) {
      // The error must be the only message, so unwinding from the depth may not add others on the
      // way out.
      ASSERT_EQ(b.messages.size(), 1u) << k.source.substr(0, 40);
      EXPECT_NE(b.messages[0].find("Nesting too deep"), std::string::npos) << b.messages[0];
    } else {
      // Sources just within the limit must also produce code that loads.
      EXPECT_TRUE(b.loaded) << b.loadError;
    }
  }
}

}  // namespace quarn
