/*
 * Checks the script compiler and the executor from end to end. A Pascal source goes through the
 * compiler held by ps_scriptmanager into a container, a new TZethExec loads and runs that
 * container, and the text it printed is compared with the expected text. The fixture starts the
 * script system before a test and shuts it down after it, while the printed text and game globals
 * such as windowxpos, leveltime and argtable live outside the fixture's reach. Most cases are rows
 * of a table, so a new case is usually a new row and not a new test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "play/p_tick.h"
#include "base/w_pak.h"
#include "base/m_argv.h"
#include "definitions/info.h"
#include "definitions/info_names.h"
#include "definitions/sc_states.h"
#include "scripting/ps_events.h"
#include "scripting/ps_import.h"
#include "scripting/ps_main.h"
#include "scripting/ps_proclist.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "support/saved_value.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

std::string& Printed() { return test::TPrintedText::Text(); }

class GameScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PS_Init();
  }
  // As a member this is built before SetUp and destroyed after TearDown, so it is in place while
  // the script system starts and stops.
  test::TPrintedText printed_;
  // Runs after failed tests too, and closes the pak file system even when the test never opened
  // one. The scripts go first, in the reverse order of use, since includes are read from the paks.
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
  }
  // A wrong outcome is recorded but does not stop the test, so the container is returned even
  // after a failed compile, and the caller goes on with whatever is in it. With expectOk false, a
  // compile that succeeds is the failure.
  static std::string Compile(const std::string& source, bool expectOk = true) {
    std::string container;
    const bool ok = ps_scriptmanager->Compiler().CompileScript(source, container);
    EXPECT_EQ(ok, expectOk) << source << "\n" << Messages();
    return container;
  }
  // Joins the messages of the shared compiler's latest compile, so it has to be called before the
  // next one.
  static std::string Messages() {
    std::string all;
    TZethCompiler& c = ps_scriptmanager->Compiler();
    for (int32_t i = 0; i < c.GetMessageCount(); ++i) all += c.GetMessage(i)->MessageText() + "\n";
    return all;
  }
  // Compiles and runs a program in an executor of its own; what it printed.
  static std::string Run(const std::string& source) {
    const std::string container = Compile(source);
    TZethExec exec;
    EXPECT_TRUE(exec.LoadData(container)) << source;
    // Drops what compiling and loading printed, so that the result holds only the output of the
    // run itself.
    Printed().clear();
    EXPECT_TRUE(exec.Run()) << source << " " << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
    return Printed();
  }
};

// Splits a container and returns its unit names, checking on the way that the image behind the
// list starts with IFPS. An empty image gives an empty substr, which fails the comparison without
// throwing.
std::vector<std::string> UnitsOf(const std::string& container) {
  std::vector<std::string> units;
  std::string_view image;
  EXPECT_TRUE(PS_SplitContainer(container, units, image));
  EXPECT_EQ(image.substr(0, 4), "IFPS");
  return units;
}

// The layout checked here is four bytes VZPS, the version at 4, the byte length of the list at 8,
// the list from 12 and the image right after it. For Quarn and SYSTEM the list takes 7 + 8 = 15
// bytes, line ends included, so the image starts at byte 27.
TEST_F(GameScriptsTest, TheContainerListsTheUnitsTheUsesClauseAccepted) {
  struct row_t {
    const char* source;
    std::vector<std::string> units;
  };
  const row_t rows[] = {
      {"begin Writeln('a'); end.", {"Quarn", "SYSTEM"}},
      {"uses ps_fixed; begin Writeln(IntToStr(FixedMul(131072, 196608))); end.", {"Quarn", "SYSTEM", "PS_FIXED"}},
      {"uses ps_game; begin end.", {"Quarn", "SYSTEM", "PS_GAME"}},
      {"uses all; begin end.", {"Quarn", "SYSTEM", "PS_FIXED", "PS_GAME", "PS_OVERLAY", "ALL"}},
  };
  for (const row_t& r : rows) {
    const std::string c = Compile(r.source);
    // Must stop the test on failure, because the copies below read up to byte 11 without a check
    // of their own.
    ASSERT_GE(c.size(), 12u);
    EXPECT_EQ(c.substr(0, 4), "VZPS");
    int32_t version, n;
    std::memcpy(&version, c.data() + 4, 4);
    std::memcpy(&n, c.data() + 8, 4);
    EXPECT_EQ(version, 103);
    std::string list;
    for (const std::string& u : r.units) list += u + "\r\n";
    EXPECT_EQ(c.substr(12, static_cast<size_t>(n)), list) << r.source;
    EXPECT_EQ(UnitsOf(c), r.units);
    TZethExec exec;
    EXPECT_TRUE(exec.LoadData(c)) << r.source;
  }
  // Fixed point numbers have 16 fraction bits: 131072 is 2.0 and 196608 is 3.0, so the product is
  // 6.0, which is 6 * 65536 = 393216.
  EXPECT_EQ(Run("uses ps_fixed; begin Writeln(IntToStr(FixedMul(131072, 196608))); end."), "393216\r\n");
}

TEST_F(GameScriptsTest, AnUnknownUnitFailsTheCompile) {
  Compile("uses nothere; begin end.", false);
  EXPECT_NE(Messages().find("Unit 'nothere' not found or contains errors"), std::string::npos) << Messages();
}

TEST_F(GameScriptsTest, AContainerLoadedAfterAnotherCompileImportsItsUnits) {
  // The routines of PS_FIXED come from the list, not from the latest compile.
  const std::string fixed = Compile("uses ps_fixed; begin Writeln(IntToStr(FixedSqrt(262144))); end.");
  // This program has no uses clause. If loading took the units from the compiler's latest state,
  // FixedSqrt would now have nothing to bind to.
  Compile("begin end.");
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(fixed));
  Printed().clear();
  ASSERT_TRUE(exec.Run());
  // 262144 is 4.0 in fixed point, and its root 2.0 is 131072.
  EXPECT_EQ(Printed(), "131072\r\n");
}

TEST_F(GameScriptsTest, BrokenContainersAreRefused) {
  const std::string good = Compile("begin Writeln('x'); end.");
  std::string image;
  // Asks the compiler for the bare image of its latest compile, so no other compile may come
  // between this call and the one above.
  ASSERT_TRUE(ps_scriptmanager->Compiler().GetOutput(image));
  // Overwrites four bytes in a copy and leaves the good container as it was. Offset 4 changes the
  // version, offset 8 the length of the list.
  auto with = [&](size_t at, int32_t v) {
    std::string c = good;
    std::memcpy(c.data() + at, &v, 4);
    return c;
  };
  // Builds a container whose length field fits its list, so that a refusal comes from the version,
  // the names or the image and not from a wrong length.
  auto header = [](int32_t version, const std::string& list, const std::string& rest) {
    std::string c = "VZPS";
    int32_t n = static_cast<int32_t>(list.size());
    c.append(reinterpret_cast<const char*>(&version), 4);
    c.append(reinterpret_cast<const char*>(&n), 4);
    return c + list + rest;
  };
  struct row_t {
    const char* what;
    std::string data;
    bool loads;
  };
  // A bare image without a header loads as well. The cut to 15 bytes leaves 3 of the 15 list
  // bytes, and a list length equal to the whole size is 12 more than what follows the header. An
  // unknown unit behind Quarn and SYSTEM does not stop the load, while a list without SYSTEM or
  // with another game's name does, even with a good image.
  const row_t rows[] = {
      {"the compiled container", good, true},
      {"a plain image", image, true},
      {"three bytes", "VZP", false},
      {"cut to the header", good.substr(0, 15), false},
      {"version 102", with(4, 102), false},
      {"a negative n", with(8, -1), false},
      {"n past the end", with(8, static_cast<int32_t>(good.size())), false},
      {"only Quarn", header(103, "Quarn\r\n", image), false},
      {"another game", header(103, "Other\r\nSYSTEM\r\n", image), false},
      {"garbage after the list", header(103, "Quarn\r\nSYSTEM\r\n", "garbage"), false},
      {"an unknown unit in the list", header(103, "Quarn\r\nSYSTEM\r\nNOSUCH\r\n", image), true},
  };
  for (const row_t& r : rows) {
    Printed().clear();
    TZethExec exec;
    EXPECT_EQ(exec.LoadData(r.data), r.loads) << r.what;
  }
  // Cut anywhere, in the header, the list or the image.
  for (size_t n = 0; n < good.size(); ++n) {
    // n stops one short of the full size, so the proper prefixes are tried from the empty string
    // upwards. A missing last byte of the image must be noticed just as a broken header is.
    TZethExec exec;
    EXPECT_FALSE(exec.LoadData(good.substr(0, n))) << n;
  }
  Printed().clear();
  TZethExec exec;
  EXPECT_FALSE(exec.LoadData(header(103, "Other\r\nSYSTEM\r\n", image)));
  EXPECT_NE(Printed().find("Can not load \"Other\" compiled script while playing \"Quarn\""), std::string::npos);
  // The empty image makes this load fail, yet the unknown unit must still be reported. The table
  // above shows that the unknown name alone is no reason for a refusal.
  EXPECT_FALSE(exec.LoadData(header(103, "Quarn\r\nNOSUCH\r\n", "")));
  EXPECT_NE(Printed().find("RegisterRTLUnit(): Unknown RTL unit NOSUCH"), std::string::npos);
}

TEST_F(GameScriptsTest, SystemRoutinesAndConstants) {
  struct row_t {
    const char* expr;  // a boolean the script prints as 1 or 0
    bool value;
  };
  // The range functions take their bounds in either order and count both as inside. 25 and 49 are
  // squares of primes, which a divisor loop ending just below the root would let through. Angles
  // divide a full turn of 2^32: ANG60 is 715827882.67, rounded to 715827883.
  const row_t rows[] = {
      {"IsIntegerInRange(5, 10, 1)", true},       {"IsIntegerInRange(10, 1, 10)", true},
      {"IsIntegerInRange(11, 10, 1)", false},     {"IsLongWordInRange(4000000000, 1, 4000000001)", true},
      {"IsDoubleInRange(0.5, 1.0, 0.0)", true},   {"IsPrime(1)", false},
      {"IsPrime(2)", true},                       {"IsPrime(25)", false},
      {"IsPrime(49)", false},                     {"IsPrime(97)", true},
      {"IsPrime(-7)", false},                     {"IsPrime(1000000007)", true},
      {"Odd(-3)", true},                          {"Even(-3)", false},
      {"IFI(true, 5, 6) = 5", true},              {"IFS(false, 'a', 'b') = 'b'", true},
      {"IFF(false, 1.5, 2.5) = 2.5", true},       {"ANG355 = 4235314963", true},
      {"ANG240 = 2863311531", true},              {"ANG60 = 715827883", true},
      {"ANG120 = 1431655765", true},              {"ANGLE_MAX = 4294967295", true},
      {"Abs(D_PI - 3.141592657) < 0.0000000001", true},
      {"(ONFLOORZ = -2147483648) and (TICRATE = 35) and (FRACUNIT = 65536)", true},
      {"Abs(Sin360(90) - 1) < 0.000001", true},   {"Abs(Tan360(45) - 1) < 0.000001", true},
  };
  // The expressions never use these variables. Declaring them checks that the script knows the
  // four type names.
  std::string source = "var f: fixed_t; a: angle_t; r: real; x: float;\r\nbegin\r\n";
  std::string expected;
  // The rows become one program that prints one digit for each of them, so the position of a wrong
  // digit in the output is the index of the failing row.
  for (const row_t& r : rows) {
    source += std::string("  if ") + r.expr + " then Write('1') else Write('0');\r\n";
    expected += r.value ? '1' : '0';
  }
  source += "  Writeln('');\r\nend.";
  EXPECT_EQ(Run(source), expected + "\r\n");
  EXPECT_EQ(Run("begin Write('a'); Writeln('b'); Writeln(''); end."), "ab\r\n\r\n");
  // The root class: made, freed, and nil after it.
  EXPECT_EQ(Run("var o: TObject; begin if o = nil then Write('nil '); o := TObject.Create;\r\n"
                "  if o <> nil then Write('made '); o.Free; o := nil; o.Free; Write('freed'); end."),
            "nil made freed");
  Run("begin BreakPoint('here'); end.");
  // Read after the executor inside Run is gone, so the text has to be kept outside it.
  EXPECT_EQ(ps_breakpoint, "here");
}

TEST_F(GameScriptsTest, RandomRangeDrawsOnePlayRandomAndStaysInRange) {
  struct row_t {
    int32_t x1, x2;
  };
  // The second pair has its bounds reversed. The last one is 4294967294 wide, which does not fit a
  // signed 32 bit integer, so a plain subtraction of the bounds would overflow.
  const row_t rows[] = {{10, 20}, {20, 10}, {-5, 5}, {100000000, 200000000}, {-2147483647, 2147483647}};
  for (const row_t& r : rows) {
    // Puts the random index back to the same start for every row, so that the check for exactly
    // one draw does not depend on earlier rows.
    M_ResetRandom();
    const int32_t before = prndindex;
    const std::string out = Run("begin Writeln(IntToStr(RandomRange(" + std::to_string(r.x1) + ", " +
                                std::to_string(r.x2) + "))); end.");
    EXPECT_EQ(prndindex, before + 1) << r.x1;
    const int64_t v = std::stoll(out);
    EXPECT_GE(v, std::min(r.x1, r.x2)) << r.x1;
    EXPECT_LE(v, std::max(r.x1, r.x2)) << r.x1;
  }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST_F(GameScriptsTest, ThePreprocessorTakesTheGamesDefinesAndPakIncludes) {
  test::TTempFolder folder;
  // self.inc includes itself, and loopa.inc and loopb.inc include each other. deep0.inc to
  // deep29.inc form a chain of 30 files whose last one prints. deep30.inc is not its end but a new
  // head in front of deep0.inc, which makes the same chain 31 files deep.
  folder.WriteFile("inc.pak", test::PackOfEntries({{"lib.inc", "procedure Lib; begin Write('lib'); end;\r\n"},
                                                   {"self.inc", "{$I self.inc}"},
                                                   {"bad.inc", "// a library\r\nprocedure Bad; begin y := 2; end;\r\n"},
                                                   {"loopa.inc", "{$I loopb.inc}"},
                                                   {"loopb.inc", "{$I loopa.inc}"},
                                                   {"deep0.inc", "{$I deep1.inc}"}, {"deep1.inc", "{$I deep2.inc}"},
                                                   {"deep2.inc", "{$I deep3.inc}"}, {"deep3.inc", "{$I deep4.inc}"},
                                                   {"deep4.inc", "{$I deep5.inc}"}, {"deep5.inc", "{$I deep6.inc}"},
                                                   {"deep6.inc", "{$I deep7.inc}"}, {"deep7.inc", "{$I deep8.inc}"},
                                                   {"deep8.inc", "{$I deep9.inc}"}, {"deep9.inc", "{$I deep10.inc}"},
                                                   {"deep10.inc", "{$I deep11.inc}"}, {"deep11.inc", "{$I deep12.inc}"},
                                                   {"deep12.inc", "{$I deep13.inc}"}, {"deep13.inc", "{$I deep14.inc}"},
                                                   {"deep14.inc", "{$I deep15.inc}"}, {"deep15.inc", "{$I deep16.inc}"},
                                                   {"deep16.inc", "{$I deep17.inc}"}, {"deep17.inc", "{$I deep18.inc}"},
                                                   {"deep18.inc", "{$I deep19.inc}"}, {"deep19.inc", "{$I deep20.inc}"},
                                                   {"deep20.inc", "{$I deep21.inc}"}, {"deep21.inc", "{$I deep22.inc}"},
                                                   {"deep22.inc", "{$I deep23.inc}"}, {"deep23.inc", "{$I deep24.inc}"},
                                                   {"deep24.inc", "{$I deep25.inc}"}, {"deep25.inc", "{$I deep26.inc}"},
                                                   {"deep26.inc", "{$I deep27.inc}"}, {"deep27.inc", "{$I deep28.inc}"},
                                                   {"deep28.inc", "{$I deep29.inc}"}, {"deep29.inc", "Write('30');"},
                                                   {"deep30.inc", "{$I deep0.inc}"}}));
  // Has to come before the pak is added. The include directives below find their entries through
  // this file system.
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile(folder.Path() + "/inc.pak"));
  struct row_t {
    const char* source;
    const char* printed;  // nullptr: the compile fails
  };
  // Names of defines ignore case. Inside a skipped branch nothing is acted on: LATER stays
  // undefined and the missing include is no error. Unknown directives are passed over, and a
  // directive within a string literal stays text. An IFDEF left open and an ENDIF without a start
  // both fail the compile.
  const row_t rows[] = {
      {"begin {$IFDEF QUARN}Write('q');{$ELSE}Write('x');{$ENDIF} end.", "q"},
      {"begin {$IFNDEF OPENGL}Write('x');{$ELSE}Write('gl');{$ENDIF} end.", "gl"},
      {"begin {$IFDEF DEVPARM}Write('dev');{$ENDIF}Write('.'); end.", "."},
      {"{$DEFINE MINE}begin {$IFDEF mine}Write('m');{$ENDIF}{$UNDEF MINE}{$IFDEF MINE}Write('u');{$ENDIF} end.", "m"},
      {"begin {$IFDEF NONE}{$DEFINE LATER}{$I missing.inc}{$ENDIF}{$IFDEF LATER}Write('l');{$ENDIF} end.", ""},
      {"{$I lib.inc}begin Lib; {$UNKNOWN} end.", "lib"},
      {"{$INCLUDE 'lib.inc'}begin Lib; Write('''{$IFDEF'); end.", "lib'{$IFDEF"},
      {"{$I missing.inc}begin end.", nullptr},
      {"{$I self.inc}begin end.", nullptr},
      {"{$I loopa.inc}begin end.", nullptr},
      {"begin {$I deep0.inc} end.", "30"},     // 30 files deep
      {"begin {$I deep30.inc} end.", nullptr},  // 31 deep
      {"{$IFDEF QUARN}begin end.", nullptr},
      {"begin end.{$ENDIF}", nullptr},
  };
  for (const row_t& r : rows) {
    if (r.printed == nullptr) {
      Compile(r.source, false);
      EXPECT_GT(ps_scriptmanager->Compiler().GetMessageCount(), 0) << r.source;
    } else {
      EXPECT_EQ(Run(r.source), r.printed) << r.source;
    }
  }
  // Messages keep the rows of the text as written.
  Compile("begin\r\n{$IFDEF NONE}\r\nskipped\r\n{$ENDIF}\r\n  x := 1;\r\nend.", false);
  // x is undeclared and stands in row 5 of the source. The three rows from IFDEF to ENDIF must
  // still be counted, or the message would point too high.
  ASSERT_GT(ps_scriptmanager->Compiler().GetMessageCount(), 0);
  EXPECT_EQ(ps_scriptmanager->Compiler().GetMessage(0)->Row, 5u);
  // After an include, and inside one: the file, row and column as written.
  struct posrow_t {
    const char* source;
    const char* module;
    uint32_t row, column;
    int32_t position;
  };
  const posrow_t positions[] = {
      {"{$I lib.inc}\r\nbegin\r\n  x := 1;\r\nend.", "", 3, 3, 23},
      {"\r\n{$I bad.inc}\r\nbegin end.", "bad.inc", 2, 22, 35},
  };
  for (const posrow_t& p : positions) {
    Compile(p.source, false);
    ASSERT_GT(ps_scriptmanager->Compiler().GetMessageCount(), 0) << p.source;
    const TPSPascalCompilerMessage* m = ps_scriptmanager->Compiler().GetMessage(0);
    EXPECT_EQ(m->Row, p.row) << p.source << " " << m->MessageText();
    EXPECT_EQ(m->Column, p.column) << p.source;
    EXPECT_EQ(m->Position, p.position) << p.source;
    // An error in the main text is expected to have no module name, and in that case the name is
    // not compared.
    if (*p.module != 0) {
      EXPECT_EQ(m->ModuleName, p.module) << p.source;
    }
  }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST_F(GameScriptsTest, SettingsLevelTimeAndFineTables) {
  M_InitTables();
  // The settings are program globals, so they are kept here and put back at the end. The checks in
  // between do not leave the test on failure, which lets the restoring lines run after a mismatch
  // too.
  const int32_t savedWidth = windowxpos;
  const bool savedFullscreen = gl_fullscreen;
  const std::string savedFilter = gl_tex_filter, savedAspect = forcedaspect;
  windowxpos = 2;
  gl_fullscreen = false;
  gl_tex_filter = "";
  forcedaspect = "12abc";
  leveltime = 70;
  struct row_t {
    const char* expr;
    const char* printed;
  };
  // Setting names ignore case. An integer other than 0 reads as true, an empty text as false, and
  // '12abc' as 0 and not 12. An unknown name gives an empty text and 0, hence the single '0'. Fine
  // sine indices wrap at 8192, so 8192 + 2048 is a quarter turn, equal to the cosine of 0. Tangent
  // indices wrap at 4096, so $FFFFFFFF becomes 4095.
  const row_t rows[] = {
      {"GetConsoleStr('WindowXPos')", "2"},
      {"IntToStr(GetConsoleInt('windowxpos'))", "2"},
      {"IFS(GetConsoleBool('windowxpos'), 'T', 'F')", "T"},
      {"GetConsoleStr('gl_fullscreen')", "false"},
      {"IntToStr(GetConsoleInt('gl_fullscreen'))", "0"},
      {"IFS(GetConsoleBool('gl_tex_filter'), 'T', 'F')", "F"},
      {"IntToStr(GetConsoleInt('forcedaspect'))", "0"},
      {"GetConsoleStr('forcedaspect')", "12abc"},
      {"GetConsoleStr('nosuchsetting') + IntToStr(GetConsoleInt('nosuchsetting'))", "0"},
      {"IntToStr(LevelTime)", "70"},
      {"IntToStr(FineSine(8192 + 2048) - FineCosine(0))", "0"},
      {"IntToStr(FineTangent(4096 + 2048) - FineTangent(2048))", "0"},
      {"IntToStr(FineTangent($FFFFFFFF) - FineTangent(4095))", "0"},
  };
  for (const row_t& r : rows)
    EXPECT_EQ(Run(std::string("begin Write(") + r.expr + "); end."), r.printed) << r.expr;
  windowxpos = savedWidth;
  gl_fullscreen = savedFullscreen;
  gl_tex_filter = savedFilter;
  forcedaspect = savedAspect;
  leveltime = 0;
}

TEST_F(GameScriptsTest, AQueuedConsoleCommandRunsAfterTheScript) {
  windowxpos = 1;
  // The command is only queued: the script still reads the old value in its next statement, and
  // the setting is still 1 once Run has returned.
  EXPECT_EQ(Run("begin ConsoleCommand('windowxpos 5'); Write(GetConsoleStr('windowxpos')); end."), "1");
  EXPECT_EQ(windowxpos, 1);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST_F(GameScriptsTest, FormatAndItsPrintingForms) {
  struct row_t {
    const char* call;
    const char* printed;
    bool warns;
  };
  // When the arguments do not fit, the result is the format text unchanged, together with a
  // warning, and the script goes on. Too few arguments, an integer for %f and an unknown letter
  // such as %q all count as a misfit. %1:s picks an argument by its index, %*d takes the width
  // from the arguments, and the debug output routines print nothing here.
  const row_t rows[] = {
      {"Write(Format('%d', ['x']))", "%d", true},
      {"Write(Format('%d and %s', [42, 'text']))", "42 and text", false},
      {"Write(Format('%5.1f|%-4d|%x|%u', [2.34, 7, 255, 3000000000]))", "  2.3|7   |FF|3000000000", false},
      {"Write(Format('%s%s', ['a']))", "%s%s", true},
      {"Write(Format('%1:s %0:s', ['a', 'b']))", "b a", false},
      {"Write(Format('%f', [3]))", "%f", true},
      {"Write(Format('100%% %s', [#65]))", "100% A", false},
      {"Write(Format('%*d', [4, 9]))", "   9", false},
      {"Write(Format('%q', [1]))", "%q", true},
      {"Write(Format('%d', [Int64(5000000000)]))", "5000000000", false},
      {"Write(Format('', []))", "", false},
      {"WriteFmt('%d-', [1]); WritelnFmt('%d', [2])", "1-2\r\n", false},
      {"WritelnFmt('%d', ['x'])", "%d\r\n", true},
      {"OutputDebugStringFmt('%d', [1]); OutputDebugString('x')", "", false},
  };
  for (const row_t& r : rows) {
    const std::string out = Run(std::string("var s: string; begin ") + r.call + "; end.");
    const std::string warning = "I_Warning: Script Runtime Error: Invalid Format Parameters (";
    const size_t at = out.find(warning);
    EXPECT_EQ(at != std::string::npos, r.warns) << r.call << "\n" << out;
    std::string printed = out;
    if (at != std::string::npos) {
      const size_t end = out.find("\r\n", at);
      // Cuts the warning out together with its own line end of two characters. In the WritelnFmt
      // row the script's own line end comes later and stays, which leaves "%d\r\n".
      printed.erase(at, end + 2 - at);
      EXPECT_EQ(out.find(warning, at + 1), std::string::npos) << "one warning: " << out;
    }
    EXPECT_EQ(printed, r.printed) << r.call;
  }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST_F(GameScriptsTest, ArrayMergesDatesAndTheVariableRoutines) {
  struct row_t {
    const char* program;
    const char* printed;
  };
  // Merging appends the second array to the first, and the target may be one of the sources: a
  // merged with itself has length 4 and a[3] = 2, printed as "42". An array never given a length
  // counts as empty. The values 5000000000 and 4000000000 would be damaged by a signed 32 bit
  // step. Day numbers start with Sunday as 1, so Thursday 2024-02-29 is 5, and date 0 is
  // 1899-12-30.
  const row_t rows[] = {
      {"var a, b, c, e: TIntegerArray; i: integer;\r\n"
       "begin SetArrayLength(a, 2); a[0] := 1; a[1] := 2; SetArrayLength(b, 1); b[0] := 3;\r\n"
       "  c := MergeIntegerArrays(a, b); for i := 0 to GetArrayLength(c) - 1 do Write(IntToStr(c[i]));\r\n"
       "  a := MergeIntegerArrays(a, a); Write(' ' + IntToStr(GetArrayLength(a)) + IntToStr(a[3]));\r\n"
       "  c := MergeIntegerArrays(b, e); Write(' ' + IntToStr(GetArrayLength(c))); end.",
       "123 42 1"},
      {"var a, c: TExtendedArray; d, e: TDoubleArray; x: TInt64Array; w: TLongWordArray; s: TSingleArray;\r\n"
       "begin SetArrayLength(a, 1); a[0] := 1.5; c := MergeExtendedArrays(a, a);\r\n"
       "  SetArrayLength(x, 1); x[0] := 5000000000; x := MergeInt64Arrays(x, x);\r\n"
       "  SetArrayLength(w, 1); w[0] := 4000000000; w := MergeLongWordArrays(w, w);\r\n"
       "  SetArrayLength(s, 1); s[0] := 0.5; s := MergeFloatArrays(s, MergeSingleArrays(s, s));\r\n"
       "  SetArrayLength(d, 1); d[0] := 2.5; d := MergeDoubleArrays(e, d);\r\n"
       "  Write(FloatToStr(c[1]) + ' ' + IntToStr(x[1]) + ' ' + IntToStr(w[1]) + ' ' + IntToStr(GetArrayLength(s))\r\n"
       "    + ' ' + FloatToStr(d[0])); end.",
       "1.500000000000 5000000000 4000000000 3 2.500000000000"},
      {"var d: TDateTime; y, m, dd, h, n, s, ms: Word;\r\n"
       "begin d := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 250); DecodeDate(d, y, m, dd);\r\n"
       "  DecodeTime(d, h, n, s, ms);\r\n"
       "  Write(IntToStr(y) + IntToStr(m) + IntToStr(dd) + ' ' + IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s)\r\n"
       "    + '.' + IntToStr(ms) + ' ' + IntToStr(DayOfWeek(d)) + ' ' + DateToStr(d) + ' '\r\n"
       "    + FormatDateTime('dd/mm/yy hh:nn:ss.zzz ''at''', d)); end.",
       "2024229 13:5:9.250 5 2024-02-29 29/02/24 13:05:09.250 at"},
      {"var d: TDateTime;\r\n"
       "begin Write(IntToStr(Round(EncodeDate(1899, 12, 30))) + ' ' + IntToStr(DateTimeToUnix(EncodeDate(1970, 1, 2)))\r\n"
       "  + ' ' + DateToStr(UnixToDateTime(86400 * 365)) + ' ' + DateToStr(StrToDate('2001-09-09')) + ' ');\r\n"
       "  if TryEncodeDate(2023, 2, 29, d) then Write('leap') else Write('no');\r\n"
       "  if TryEncodeTime(23, 59, 59, 999, d) then Write(' ok'); end.",
       "0 86400 1971-01-01 2001-09-09 no ok"},
      {"var d: TDateTime; begin d := Now; if (d > EncodeDate(2000, 1, 1)) and (Date <= d) and (Time < 1) then\r\n"
       "  Write('now'); end.",
       "now"},
      {"begin SetMapInteger('a', 5); SetWorldString('b', 'x'); SetMapFloat('c', 1.5); SetMapString('d', 'y');\r\n"
       "  SetWorldInteger('e', 1); SetWorldFloat('f', 2);\r\n"
       "  Write(IntToStr(GetMapInteger('a')) + '[' + GetWorldString('b') + GetMapString('d') + ']'\r\n"
       "    + IntToStr(Round(GetMapFloat('c'))) + IntToStr(GetWorldInteger('e')) + IntToStr(Round(GetWorldFloat('f')))); end.",
       "5[xy]212"},
  };
  for (const row_t& r : rows) EXPECT_EQ(Run(r.program), r.printed) << r.program;

  // Invalid dates are run-time errors of the script.
  const std::string bad[] = {"EncodeDate(2023, 2, 29)", "EncodeTime(24, 0, 0, 0)", "StrToDate('2001-13-01')",
                             "StrToDate('yesterday')"};
  // These sources compile, and the error comes only when they run, unlike TryEncodeDate, which
  // answers false and lets the script go on. Run of the fixture cannot be used, as it expects
  // success.
  for (const std::string& b : bad) {
    const std::string container = Compile("var d: TDateTime; begin d := " + b + "; end.");
    TZethExec exec;
    ASSERT_TRUE(exec.LoadData(container));
    EXPECT_FALSE(exec.Run()) << b;
  }
}

TEST_F(GameScriptsTest, TheDefinitionsNamesAndTheFloatConstants) {
  // Fills the state names before the first compile. The S_ constants and the expected value taken
  // from statenames below both depend on them.
  SC_InitStateNames();
  auto indexIn = [](const char* const* names, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; ++i)
      if (std::string(names[i]) == name) return i;
    return -1;
  };
  const int32_t dontrun = indexIn(mobjflag2exnames, mobjflag2exnames_count, "MF2_EX_DONTRUNSCRIPTS");
  ASSERT_GE(dontrun, 0);
  struct row_t {
    std::string expr;
    std::string printed;
  };
  // The flag constants are bit numbers, not masks, and run on from group to group: MF_ starts at
  // 0, MF_EX_TRANSPARENT is 64, and the later groups start at 96, 128 and 160. Entry 1 of the last
  // two is therefore 129 and 161. Expected values that depend on a table are computed from it, so
  // that they follow when entries are added.
  const row_t rows[] = {
      {"IntToStr(MF_SPECIAL) + ' ' + IntToStr(MF_SOLID) + ' ' + IntToStr(MF_TRANSLUCENT)", "0 1 31"},
      {"IntToStr(MF_EX_TRANSPARENT) + ' ' + IntToStr(MF2_EX_DONTRUNSCRIPTS)", "64 " + std::to_string(96 + dontrun)},
      {"IntToStr(" + std::string(mobjflag3exnames[1]) + ") + ' ' + IntToStr(" + mobjflag4exnames[1] + ")", "129 161"},
      {"IntToStr(S_NULL) + ' ' + IntToStr(S_PLAY)", "0 " + std::to_string(statenames->IndexOfToken("S_PLAY"))},
      {"IntToStr(MT_PLAYER) + ' ' + IntToStr(" + std::string(builtinmobjtypenames[NUMMOBJTYPES - 1]) + ")",
       "0 " + std::to_string(NUMMOBJTYPES - 1)},
      {"FloatToStr(NaN) + ' ' + FloatToStr(Infinity) + ' ' + FloatToStr(NegInfinity)", "NAN INF -INF"},
  };
  for (const row_t& r : rows) EXPECT_EQ(Run("begin Write(" + r.expr + "); end."), r.printed) << r.expr;
  // Each constant row of the unit.
  struct constrow_t {
    const char* name;
    const char* value;
  };
  // Some rows hang together: 8192 fine angles of 524288 (1 shifted by 19) and 256 directions of
  // 16777216 (1 shifted by 24) both make the full turn of 2^32. Angles from ANG180 upwards exceed
  // the signed 32 bit range and must still print as positive numbers.
  const constrow_t consts[] = {
      {"MAXINT", "2147483647"}, {"alCenter", "2"}, {"sk_nightmare", "4"}, {"NUMCARDS", "6"}, {"wp_supershotgun", "8"},
      {"NUMWEAPONS", "9"}, {"mrs_subtract", "3"}, {"NUMAMMO", "4"}, {"pw_infrared", "5"}, {"NUMPOWERS", "6"},
      {"FLOORZ", "-2147483648"}, {"CEILINGZ", "2147483647"}, {"ONFLOATZ", "2147483646"}, {"FLOATZ", "2147483646"},
      {"ACTOR_INVALID", "2147483647"}, {"EDITORNUMBER_UNKNOWN", "-1"}, {"LIGHTLEVEL_INVALID", "2147483647"},
      {"ANGLETOFINESHIFT", "19"}, {"ANGLETOFINEUNIT", "524288"}, {"FINEANGLES", "8192"}, {"FINEMASK", "8191"},
      {"DIR256ANGLES", "256"}, {"DIR256TOANGLEUNIT", "16777216"}, {"DIR256TOANGLESHIFT", "24"}, {"ANG1", "11930464"},
      {"ANG5", "59652323"}, {"ANG30", "357913941"}, {"ANG45", "536870912"}, {"ANG90", "1073741824"},
      {"ANG180", "2147483648"}, {"ANG270", "3221225472"}, {"ANG300", "3579139414"}, {"ANG315", "3758096384"},
      {"ANG355", "4235314963"}, {"SLOPEBITS", "11"}, {"SLOPERANGE", "2048"}, {"DBITS", "5"}, {"DRANGE", "32"},
  };
  std::string source = "begin\r\n", expected;
  for (const constrow_t& c : consts) {
    // The blank after each number keeps neighbours from running together, and the expected text
    // ends with the same blank.
    source += std::string("  Write(IntToStr(") + c.name + ") + ' ');\r\n";
    expected += std::string(c.value) + " ";
  }
  EXPECT_EQ(Run(source + "end."), expected);
  // 2147483648 is half a turn, so times the radian factor it must give D_PI as the script defines
  // it, within 1e-12.
  EXPECT_EQ(Run("begin Write(FloatToStr(D_PI) + ' ' + IFS(Abs(ANGLE_T_TO_RAD * 2147483648 - D_PI) < 1e-12, 'ok', '?')); end."),
            "3.141592657000 ok");
  SC_ShutDownStateNames();
}

TEST_F(GameScriptsTest, DevparmIsDefinedOnlyUnderTheSwitch) {
  const std::string source = "begin {$IFDEF DEVPARM}Write('dev');{$ELSE}Write('plain');{$ENDIF} end.";
  EXPECT_EQ(Run(source), "plain");
  // Puts argcount back when the test ends. The changed slot of argtable is restored by hand right
  // after the run, before any check.
  TSavedValue<int32_t> savedCount(argcount);
  const std::string savedArg = argtable[1];
  argtable[1] = "-DEVPARM";
  // Slot 0 is the program itself, so the count must be 2 for slot 1 to be seen as an argument.
  argcount = 2;
  const std::string out = Run(source);
  argtable[1] = savedArg;
  // Under -devparm the compiled text is listed too.
  EXPECT_NE(out.find("dev"), std::string::npos) << out;
  // The source itself holds the word in the branch that is skipped, so a listing of the raw source
  // in this output would fail here.
  EXPECT_EQ(out.find("plain"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarn
