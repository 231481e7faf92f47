/*
 * Exercises the console's command table from registration through look-up to execution. C_AddCmd
 * files names with a handler, C_ExecuteCmd splits a line into a command word and two parameters,
 * and the handlers defined here append what they receive to one shared list that the tests read
 * back. That list is not emptied between tests by itself, so a test that counts runs clears it
 * first. Where printed text matters, a capture object is made before the command runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "console_fixture.h"

namespace quarn {

namespace {

// One handler run. Probe stores both parameters as received, while Other and Writer put a fixed
// tag in p1, so an entry also tells which handler ran.
struct call_t {
  std::string p1, p2;
};
std::vector<call_t> calls;

void Probe(const std::string& p1, const std::string& p2) { calls.push_back({p1, p2}); }
void Other(const std::string&, const std::string&) { calls.push_back({"other", ""}); }
// Moves its first parameter into p2 because the tag takes p1; a file name given to the command is
// therefore found in p2.
void Writer(const std::string& p1, const std::string&) { calls.push_back({"writer", p1}); }

}  // namespace

// One call registers each name of a comma-separated list, without the blanks around it. Look-up
// ignores case but wants the whole name, so neither "cls," nor the prefix "tes" is found.
TEST(CommandRegistry, AliasListsRegisterEveryNameUpperCase) {
  C_AddCmd("cls, clearscreen", Probe);
  C_AddCmd("testmap,test", Other);
  C_AddCmd("", Probe);
  for (const char* name : {"cls", "CLEARSCREEN", "ClearScreen", "testmap", "TEST"}) EXPECT_TRUE(C_CmdExists(name)) << name;
  EXPECT_FALSE(C_CmdExists("cls,"));
  EXPECT_FALSE(C_CmdExists("tes"));
  cmd_t entry;
  ASSERT_TRUE(C_FindCmd("test", entry));
  // The entry carries the single alias in upper case, not the list it was registered with.
  EXPECT_EQ(entry.name, "TEST");
  EXPECT_EQ(entry.handler, &Other);
  EXPECT_FALSE(C_FindCmd("nothing", entry));
}

TEST(CommandRegistry, LookUpFindsEveryNameAfterUnorderedRegistrations) {
  // Prefixes and bytes above 127 exercise the byte order of the search.
  const std::vector<std::string> names = {"zz", "a", "ab", "abc", "b", "\xE9t\xE9", "m_1", "m", "_x", "abd", "aa"};
  for (const std::string& n : names) C_AddCmd("reg" + n, Probe);
  for (const std::string& n : names) EXPECT_TRUE(C_CmdExists("REG" + n)) << n;
  // A miss between neighbours: in byte order REGA_ falls after REGABD and before REGB, so a search
  // that stops at the nearest entry would wrongly succeed.
  EXPECT_FALSE(C_CmdExists("rega_"));
  // A registration after a look-up is found too: the table sorts again.
  C_AddCmd("reg0", Other);
  EXPECT_TRUE(C_CmdExists("reg0"));
  EXPECT_TRUE(C_CmdExists("regzz"));
}

TEST(CommandRegistry, AnOwnersCommandTakesOverASettingsStandInWhenEverItIsRegistered) {
  // The stand-in first (looked up, so the table is sorted), then the owner;
  // an owner registered first keeps its name from a later stand-in.
  C_AddCmd("ownedlater", Probe, CMD_SETTING);
  C_AddCmd("zzother", Probe, CMD_SETTING);
  EXPECT_TRUE(C_CmdExists("ownedlater"));
  EXPECT_FALSE(C_OwnCmdExists("ownedlater"));
  const int32_t before = numcmds;
  C_AddCmd("owned, ownedlater", Other);
  EXPECT_EQ(numcmds, before + 1);
  EXPECT_TRUE(C_OwnCmdExists("ownedlater"));
  EXPECT_FALSE(C_OwnCmdExists("zzother"));
  calls.clear();
  C_ExecuteCmd("ownedlater 300");
  C_ExecuteCmd("zzother 1");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].p1, "other");
  EXPECT_EQ(calls[1].p1, "1");
  // A stand-in never shadows a taken name.
  C_AddCmd("ownedlater, owned", Probe, CMD_SETTING);
  EXPECT_EQ(numcmds, before + 1);
  calls.clear();
  C_ExecuteCmd("owned");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].p1, "other");
}

TEST(CommandRegistry, HandlersGetTheFirstWordAndTheTrimmedRest) {
  C_AddCmd("probe", Probe);
  struct Case {
    const char* line;
    const char* p1;
    const char* p2;
  };
  // Blanks before each parameter and at the end of the line go, but those inside the rest stay: "a
  // b  c " gives "a" and "b  c".
  const Case cases[] = {
      {"probe", "", ""},
      {"probe one", "one", ""},
      {"probe   word  second", "word", "second"},
      {"PROBE a b  c ", "a", "b  c"},
  };
  for (const Case& c : cases) {
    calls.clear();
    EXPECT_TRUE(C_ExecuteCmd(c.line)) << c.line;
    ASSERT_EQ(calls.size(), 1u) << c.line;
    EXPECT_EQ(calls[0].p1, c.p1) << c.line;
    EXPECT_EQ(calls[0].p2, c.p2) << c.line;
  }
}

TEST(CommandRegistry, UnknownWordsFallBackToTheSettings) {
  // The fallback works through the "get" and "set" commands, so they have to be registered before
  // the first unknown word.
  M_LoadDefaults();
  M_RegisterSettingsCmds();
  test::TPrintedText capture;
  // The result tells whether a handler ran, not whether it succeeded: an unknown setting still
  // gives true. A leading blank makes the command word empty, so " word" becomes "set" with an
  // empty name and one value.
  struct Case {
    const char* line;
    bool result;
    const char* printed;
  };
  const Case cases[] = {
      {"nosuchthing", true, "Unknown command\r\n"},          // "get"
      {"nosuchthing 3", true, "Unknown command\r\n"},        // "set"
      {"nosuchthing 3 4", false, ""},                        // two values
      {" word", true, "Usage is:\r\nset [name] [value]\r\n"},  // "set" with no name
      {" two words", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(C_ExecuteCmd(c.line), c.result) << c.line;
    EXPECT_EQ(capture.Take().substr(0, std::string(c.printed).size()), c.printed) << c.line;
  }
}

// Depends on "get" and "set" being absent from the table, the opposite of the test above; naming
// "get" directly fails for the same reason.
TEST(CommandRegistry, WithoutGetAndSetAnUnknownWordRunsNothing) {
  EXPECT_FALSE(C_ExecuteCmd("nosuchthing"));
  EXPECT_FALSE(C_ExecuteCmd("nosuchthing 3"));
  EXPECT_FALSE(C_ExecuteCmdParams("get", "x", ""));
}

TEST(CommandRegistry, CallCmdRefusesMissingHandlers) {
  calls.clear();
  EXPECT_FALSE(C_CallCmd(nullptr, "a", "b"));
  // A default cmd_t has no handler, so a named entry alone is not enough for a call.
  cmd_t empty;
  empty.name = "EMPTY";
  EXPECT_FALSE(C_CallCmd(&empty, "a", "b"));
  cmd_t probe{"PROBE", Probe, 0};
  EXPECT_TRUE(C_CallCmd(&probe, "a", "b"));
  ASSERT_EQ(calls.size(), 1u);
}

TEST(CommandRegistry, BoolEvalTakesTheEngineWordsOnly) {
  struct Case {
    const char* word;
    bool def;
    bool want;
  };
  // Case is ignored but blanks are not trimmed. A word outside the list returns the default, which
  // is why "2" appears with both defaults.
  const Case cases[] = {
      {"on", false, true},   {"Yes", false, true}, {"TRUE", false, true}, {"1", false, true},
      {"off", true, false},  {"no", true, false},  {"False", true, false}, {"0", true, false},
      {"2", true, true},     {"2", false, false},  {" on", false, false},  {"", true, true},
      {"onn", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(C_BoolEval(c.word, c.def), c.want) << '"' << c.word << '"';
}

TEST(CommandRegistry, WildcardPatterns) {
  TDStringList list;
  for (const char* t : {"MAP01", "mapx", "XMAP", "M1", "M", "xmapmap", "abab", "ab"}) list.Add(t);
  struct Case {
    const char* pattern;
    std::vector<std::string> want;
  };
  // A pattern is tied to the start of the text unless it begins with a star, and it is open at the
  // end: "map" takes "mapx" but not "XMAP". Doubled stars count as one.
  const Case cases[] = {
      {"map", {"MAP01", "mapx"}},
      {"*map", {"mapx", "XMAP", "MAP01", "xmapmap"}},
      {"*", {"MAP01", "mapx", "XMAP", "M1", "M", "xmapmap", "abab", "ab"}},
      {"", {"MAP01", "mapx", "XMAP", "M1", "M", "xmapmap", "abab", "ab"}},
      {"m*1", {"MAP01", "M1"}},
      {"M**1", {"MAP01", "M1"}},
      // Each part is searched from the start of the text, so a repeated part
      // needs its first occurrence to end after the previous one.
      {"ab*ab", {}},
      {"*x*", {"mapx", "XMAP", "xmapmap"}},
  };
  for (const Case& c : cases) {
    const auto result = C_GetWildcardMatches(list, c.pattern);
    std::vector<std::string> got;
    for (int32_t i = 0; i < result->GetCount(); ++i) got.push_back(result->Get(i));
    std::vector<std::string> want = c.want;
    // The result keeps list order.
    std::vector<std::string> ordered;
    // Puts the wanted names into list order, so a row of the table may name them in another order,
    // as the "*map" row does.
    for (int32_t i = 0; i < list.GetCount(); ++i)
      for (const std::string& w : want)
        if (w == list.Get(i)) ordered.push_back(w);
    EXPECT_EQ(got, ordered) << c.pattern;
  }
}

TEST(CommandRegistry, CmdListPrintsSortedNamesAndTheirCount) {
  C_AddCmd("zeta, alpha", Probe);
  C_AddCmd("cmdlist, list, listcmds", C_CmdList);
  test::TPrintedText capture;
  EXPECT_TRUE(C_ExecuteCmd("cmdlist"));
  const std::string all = capture.Take();
  const std::string expected_start = "ALPHA\r\nCMDLIST\r\nLIST\r\nLISTCMDS\r\nZETA\r\n";
  EXPECT_EQ(all.substr(0, expected_start.size()), expected_start) << all;
  EXPECT_NE(all.find(FormatText("%d total commands.\r\n", numcmds)), std::string::npos);
  // With a pattern the count covers the names shown, here 2, not the whole table.
  EXPECT_TRUE(C_ExecuteCmd("list l*"));
  EXPECT_EQ(capture.Take(), "LIST\r\nLISTCMDS\r\n2 total commands.\r\n");
}

// Filling stops with one slot free, and each filler name is unique because it is built from the
// current count. "lastone" takes the last slot before "toomany" fails, so the first alias stays
// registered despite the exception.
TEST(CommandRegistry, TheNameBeyondTheLimitIsFatalEvenAsASecondAlias) {
  while (numcmds < MAXCMDS - 1) C_AddCmd("filler" + IntToText(numcmds), Probe);
  test::TPrintedText capture;
  try {
    C_AddCmd("lastone, toomany", Probe);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), FormatText("C_AddCmd(): Can't add toomany, commands limit (%d) exceeded\r\n", MAXCMDS));
  }
  EXPECT_TRUE(C_CmdExists("lastone"));
  EXPECT_FALSE(C_CmdExists("toomany"));
  EXPECT_EQ(numcmds, MAXCMDS);
}

TEST(CommandRegistry, LinesFromGameDataMayNotWriteFilesOrOpenAddresses) {
  C_AddCmd("writeit", Writer, CMD_WRITESFILES);
  C_AddCmd("openit", Writer, CMD_OPENSADDRESS);
  C_AddCmd("probe", Probe);
  test::TPrintedText capture;
  calls.clear();
  {
    TCmdOriginScope data(CO_DATA);
    {
      // A user scope inside stays a data scope.
      TCmdOriginScope user(CO_USER);
      // An inner scope cannot loosen the origin set by an outer one; when the outer scope ends,
      // the user origin is back.
      EXPECT_EQ(cmdorigin, CO_DATA);
      C_ExecuteCmd("writeit out.txt");
    }
    C_ExecuteCmd("openit page");
    C_ExecuteCmd("probe fine");
  }
  EXPECT_EQ(cmdorigin, CO_USER);
  // Both flagged commands were refused before their handlers ran, so only "probe" left an entry.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].p1, "fine");
  const std::string printed = capture.Take();
  EXPECT_NE(printed.find("writeit refused"), std::string::npos) << printed;
  EXPECT_NE(printed.find("openit refused"), std::string::npos) << printed;
  // Typed, the same lines run.
  C_ExecuteCmd("writeit out.txt");
  C_ExecuteCmd("openit page");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].p2, "out.txt");
}

TEST(CommandRegistry, FileNamesStayInsideTheProgramFolders) {
  struct Case {
    const char* name;
    bool inside;
  };
  // Only a whole ".." path component is refused, so "a..b" passes. Both slash kinds separate
  // components, and a leading slash, a drive letter or an empty name is refused.
  const Case cases[] = {
      {"out.lmp", true},        {"DATA\\out.lmp", true},    {"DATA/sub/out", true},
      {"a..b", true},           {"..", false},              {"..\\x", false},
      {"DATA\\..\\..\\x", false}, {"DATA/../x", false},     {"\\etc\\passwd", false},
      {"/etc/passwd", false},   {"c:\\quarn\\x", false},    {"c:x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(C_IsProgramFileName(c.name), c.inside) << c.name;
  test::TPrintedText capture;
  EXPECT_FALSE(C_CheckFileName("savelumptodisk", "/tmp/x"));
  EXPECT_EQ(capture.Take(),
            "I_Warning: savelumptodisk: the file name /tmp/x must stay inside the program's folders\r\n");
}

}  // namespace quarn
