/*
 * Exercises the script manager from adding a source to running it. Items are kept by upper-case
 * id, with item 0 collecting the global scripts; they are compiled together or when a map links
 * its script, and then run by index or through events. Events go only to the script linked last by
 * PS_LinkMapScript, and a link that fails leaves none bound. PS_CurrentActor is shared state that
 * runs and events set and must put back. The tests judge results mainly by the printed text, which
 * they clear before the step of interest.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "play/d_player.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "scripting/ps_events.h"
#include "scripting/ps_main.h"
#include "scripting/ps_proclist.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

std::string& Printed() { return test::TPrintedText::Text(); }

// The search goes on one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The text looked for must not be empty.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ScriptManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PS_Init();
  }
  test::TPrintedText printed_;
  void TearDown() override {
    PS_ShutDown();
    PAK_ShutDown();
  }
  TPSExecManager& M() { return *ps_scriptmanager; }
  // Each pair is an entry name and its content. Map scripts are found in the pak by map name, as
  // .vzscript for source or .vzout for compiled code. The file system must be set up before the
  // pak is added.
  void MountPak(const std::vector<std::pair<std::string, std::string>>& entries) {
    folder_.WriteFile("maps.pak", test::PackOfEntries(entries));
    PAK_InitFileSystem();
    ASSERT_TRUE(PAK_AddFile(folder_.Path() + "/maps.pak"));
  }
  test::TTempFolder folder_;
};

// Ids are compared without case. Adding a known id returns the index of the first item, prints a
// message and leaves the first source in place. Kind 0 makes an item of its own, kind 1 adds to
// item 0, and another kind gives -1.
TEST_F(ScriptManagerTest, ItemsByIdAndTheGlobalScriptSections) {
  EXPECT_EQ(M().Count(), 1);
  EXPECT_EQ(M().Item(0).id, "GLOBAL");
  EXPECT_EQ(M().AddSourceFile("Plain", "begin end.", 0), 1);
  EXPECT_EQ(M().AddSourceFile("plain", "begin Writeln('second'); end.", 0), 1);
  EXPECT_NE(Printed().find("TPSExecManager.AddNormalSourceFile(): Script id=\"PLAIN\" already exists.\r\n"),
            std::string::npos);
  EXPECT_EQ(M().Item(1).source, "begin end.");
  EXPECT_EQ(M().AddCompiledFile("PLAIN", "VZPS"), 1);
  EXPECT_NE(Printed().find("TPSExecManager.AddCompiledFile(): Script id=\"PLAIN\" already exists.\r\n"),
            std::string::npos);
  EXPECT_EQ(M().AddSourceFile("Odd", "", 7), -1);
  EXPECT_NE(Printed().find("Unidentified script type."), std::string::npos);

  // Without section words the whole text counts as interface. In the next script the words are
  // found in any case and with blanks around them, the line ends \n and \r both come out as \r\n,
  // and the closing End. is left out.
  EXPECT_EQ(M().AddSourceFile("NoSections", "var a: integer;", 1), 0);
  M().AddSourceFile("Sections",
                    "interface\r\nvar b: integer;\nIMPLEMENTATION\rprocedure P; begin b := 1; end;\r\n"
                    "  Initialization  \r\n  Writeln('init');\r\n  End.  \r\n",
                    1);
  EXPECT_EQ(M().InterfaceText(),
            "// --- \"NoSections\" Interface --- \r\nvar a: integer;\r\n"
            "// --- \"Sections\" Interface --- \r\nvar b: integer;\r\n");
  EXPECT_EQ(M().ImplementationText(),
            "// --- \"NoSections\" Implementation --- \r\n"
            "// --- \"Sections\" Implementation --- \r\nprocedure P; begin b := 1; end;\r\n");
  EXPECT_EQ(M().InitializationText(),
            "// --- \"NoSections\" Initialization --- \r\n"
            "// --- \"Sections\" Initialization --- \r\n  Writeln('init');\r\n");
}

// One bad script does not stop the rest: each item gets its own success or failed line, and the
// good ones can be run afterwards.
TEST_F(ScriptManagerTest, CompileAllScriptsReportsEachItem) {
  M().AddSourceFile("Shared", "var counter: integer;\r\ninitialization\r\ncounter := 2;\r\nend.\r\n", 1);
  M().AddSourceFile("Hello", "begin Writeln('hello'); end.", 0);
  M().AddSourceFile("Broken", "begin Writeln('no end') ", 0);
  M().AddSourceFile("BadEvent", "procedure OnTick; begin end;\r\nbegin end.", 0);
  Printed().clear();
  M().CompileAllScripts();
  const std::string& out = Printed();
  EXPECT_NE(out.find(" \"GLOBAL\"...success\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" \"HELLO\"...success\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TPSExecManager.Add(): Can not compile script:\r\n"), std::string::npos);
  // The failing source is printed with six-digit line numbers, so that the reported position can
  // be found in it.
  EXPECT_NE(out.find("000001: begin Writeln('no end') \r\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Pos: 0"), std::string::npos);
  EXPECT_NE(out.find(" \"BROKEN\"...failed\r\n"), std::string::npos);
  EXPECT_NE(out.find("Event parameters do not match template"), std::string::npos) << out;
  EXPECT_NE(out.find(" \"BADEVENT\"...failed\r\n"), std::string::npos);
  EXPECT_TRUE(M().Item(0).isGlobal);
  // The 11 characters are "uses all;" with CR and LF. The manager put them there; the script added
  // above has no such line.
  EXPECT_EQ(M().Item(0).source.substr(0, 11), "uses all;\r\n");

  Printed().clear();
  EXPECT_TRUE(PS_RunScriptOnActor(nullptr, PS_ScriptIndex("hello")));
  EXPECT_TRUE(PS_RunScriptOnActor(nullptr, PS_ScriptIndex("hello")));
  EXPECT_EQ(Printed(), "hello\r\nhello\r\n");
  struct row_t {
    int32_t index;
  };
  // Three indexes lie outside the list, below it, just past it and further on. The fourth is a
  // real item that did not compile. All must be refused without a crash.
  for (const row_t r : {row_t{-1}, row_t{M().Count()}, row_t{M().Count() + 5}, row_t{PS_ScriptIndex("BROKEN")}})
    EXPECT_FALSE(PS_RunScriptOnActor(nullptr, r.index)) << r.index;
}

// The array has no elements, so a[3] fails in the first run, when n is 1. The second run makes n
// 2, skips the assignment and prints 2, which shows that the value set before the error was kept.
TEST_F(ScriptManagerTest, ARunTimeErrorGivesOneLineAndTheScriptStaysUsable) {
  M().AddSourceFile("Faulty",
                    "var a: array of integer; n: integer;\r\n"
                    "begin n := n + 1; Writeln(IntToStr(n)); if n = 1 then a[3] := 1; end.",
                    0);
  M().CompileAllScripts();
  Printed().clear();
  const int32_t i = PS_ScriptIndex("FAULTY");
  EXPECT_FALSE(PS_RunScriptOnActor(nullptr, i));
  EXPECT_EQ(Occurrences(Printed(), "[Runtime Error] : "), 1u) << Printed();
  Printed().clear();
  // Globals are kept from run to run.
  EXPECT_TRUE(PS_RunScriptOnActor(nullptr, i));
  EXPECT_EQ(Printed(), "2\r\n");
}

// Both a script run and an event set the actor for their duration. A caller that is itself working
// on an actor must find its own one again afterwards.
TEST_F(ScriptManagerTest, TheCurrentActorIsRestoredAroundARun) {
  M().AddSourceFile("Run", "begin end.", 0);
  M().CompileAllScripts();
  mobj_t outer{};
  mobj_t inner{};
  PS_CurrentActor = &outer;
  EXPECT_TRUE(PS_RunScriptOnActor(&inner, PS_ScriptIndex("RUN")));
  EXPECT_EQ(PS_CurrentActor, &outer);
  PS_EventActorDied(&inner, nullptr);
  EXPECT_EQ(PS_CurrentActor, &outer);
  // outer is a local variable, so the global pointer must not keep its address past the test.
  PS_CurrentActor = nullptr;
}

// The refused rows each break one rule: a parameter is missing, has the type Integer in place of
// LongWord, is passed as var, or the event is a function. The last row shows what is free: the
// case of the event name and the names of the parameters.
TEST_F(ScriptManagerTest, EventTemplatesAreChecked) {
  struct row_t {
    const char* source;
    bool ok;
  };
  const row_t rows[] = {
      {"procedure OnTick; begin end; begin end.", false},
      {"procedure OnActorDied(a, b: Integer); begin end; begin end.", false},
      {"procedure OnTick(var t: Integer); begin end; begin end.", false},
      {"function OnMapStart: Integer; begin Result := 0; end; begin end.", false},
      {"procedure ONTICK(t: Integer); begin end;\r\nprocedure OnMapStart; begin end;\r\n"
       "procedure OnActorDied(a, k: LongWord); begin end;\r\n"
       "procedure OnUseLine(a: LongWord; l, s: Integer); begin end; begin end.",
       true},
  };
  for (const row_t& r : rows) {
    std::string container;
    EXPECT_EQ(M().Compiler().CompileScript(r.source, container), r.ok) << r.source;
    bool found = false;
    for (int32_t i = 0; i < M().Compiler().GetMessageCount(); ++i)
      found |= M().Compiler().GetMessage(i)->MessageText().find("Event parameters do not match template") !=
               std::string::npos;
    // The message must appear exactly when the compile fails, so a row refused for some other
    // reason would be noticed.
    EXPECT_EQ(found, !r.ok) << r.source;
  }
}

// OnShootLine is left out, and the test below raises that event to show that an undeclared one
// does nothing.
const char* const kEventScript =
    "uses all;\r\n"
    "procedure OnMapStart; begin Writeln('start'); end;\r\n"
    "procedure OnPlayerEnter(p: Integer); begin Writeln('enter ' + IntToStr(p)); end;\r\n"
    "procedure OnTick(t: Integer); begin Writeln('tick ' + IntToStr(t)); end;\r\n"
    "procedure OnTimerEverySecond(s: Integer); begin Writeln('second ' + IntToStr(s)); end;\r\n"
    "procedure OnTimerEveryMinute(m: Integer); begin Writeln('minute ' + IntToStr(m)); end;\r\n"
    "procedure OnPlayerDied(p: Integer; k: LongWord); begin Writeln('pdied ' + IntToStr(p) + ' ' + IntToStr(k)); end;\r\n"
    "procedure OnActorDied(a, k: LongWord); begin Writeln('adied ' + IntToStr(a) + ' ' + IntToStr(k)); end;\r\n"
    "procedure OnCrossLine(a: LongWord; l, s: Integer); begin Writeln('cross ' + IntToStr(l) + ' ' + IntToStr(s)); end;\r\n"
    "begin end.";

// Actors reach a script as their keys, 77 and 12 here, never as pointers. Where there is no
// killer, the script gets 2147483647, the largest Integer.
TEST_F(ScriptManagerTest, TheMapScriptsEventsRunWithTheirArguments) {
  MountPak({{"E1M2.vzscript", kEventScript}});
  PS_NewMap();
  PS_LinkMapScript("E1M2");
  mobj_t victim{};
  victim.key = 77;
  mobj_t killer{};
  killer.key = 12;
  Printed().clear();
  PS_EventMapStart();
  PS_EventPlayerEnter(0);
  PS_EventTick(0);
  PS_EventTimerEverySecond(0);
  PS_EventTimerEveryMinute(0);
  PS_EventPlayerDied(0, nullptr);
  PS_EventActorDied(&victim, &killer);
  PS_EventCrossLine(&victim, 5, 1);
  PS_EventShootLine(&victim, 5, 1);  // not declared: nothing
  EXPECT_EQ(Printed(),
            "start\r\nenter 0\r\ntick 0\r\nsecond 0\r\nminute 0\r\npdied 0 2147483647\r\nadied 77 12\r\n"
            "cross 5 1\r\n");
  EXPECT_EQ(PS_CurrentActor, nullptr);

  // A map without a script stops the previous map's events.
  PS_NewMap();
  // The pak has no entry for E1M9. Linking it must still drop the events of E1M2, or they would go
  // on running on the wrong map.
  PS_LinkMapScript("E1M9");
  Printed().clear();
  PS_EventTick(1);
  EXPECT_EQ(Printed(), "");
  // A map visited again finds its item.
  PS_LinkMapScript("e1m2");
  PS_EventTick(2);
  EXPECT_EQ(Printed(), "tick 2\r\n");
}

// The compiled form is made here by the compiler and stored as a pak entry, so loading takes the
// path that skips compiling.
TEST_F(ScriptManagerTest, ACompiledMapScriptLoadsAndAFailingOneBindsNothing) {
  std::string container;
  ASSERT_TRUE(M().Compiler().CompileScript("procedure OnTick(t: Integer); begin Writeln('compiled'); end; begin end.",
                                           container));
  // The last four fail in different ways: a source without its end, a container cut in half, a
  // source that includes itself, which must end in an error and not in endless nesting, and a
  // compiled file of only four bytes.
  MountPak({{"E1M3.vzout", container},
            {"E1M4.vzscript", "procedure OnTick(t: Integer); begin Writeln('x') end"},
            {"E1M6.vzout", container.substr(0, container.size() / 2)},
            {"E1M7.vzscript", "{$I E1M7.vzscript}\r\nprocedure OnTick(t: Integer); begin Writeln('x'); end; begin end."},
            {"E1M8.vzout", "VZPS"}});
  PS_LinkMapScript("E1M3");
  Printed().clear();
  PS_EventTick(0);
  EXPECT_EQ(Printed(), "compiled\r\n");
  // Each of these leaves the level without events, and the previous map's
  // events stop.
  for (const char* map : {"E1M4", "E1M6", "E1M7", "E1M8"}) {
    // E1M3 is linked anew in each round, so that there are live events which the failing map has
    // to stop.
    PS_LinkMapScript("E1M3");
    PS_LinkMapScript(map);
    Printed().clear();
    PS_EventTick(0);
    EXPECT_EQ(Printed(), "") << map;
  }
}

// The array is empty, so a[0] and a[1] both raise an exception. The second warning shows that the
// event stays bound after the first, and the two line ends show that each warning is a single
// line.
TEST_F(ScriptManagerTest, AnExceptionInAnEventIsOneWarningEachTime) {
  MountPak({{"E1M5.vzscript",
             "var a: array of integer;\r\nprocedure OnTick(t: Integer); begin a[t] := 1; end;\r\nbegin end."}});
  PS_LinkMapScript("E1M5");
  Printed().clear();
  PS_EventTick(0);
  PS_EventTick(1);
  EXPECT_EQ(Occurrences(Printed(), "TScriptEvents.RunProc():Exception in script: '"), 2u) << Printed();
  EXPECT_EQ(Occurrences(Printed(), "in procedure 'ONTICK'"), 2u) << Printed();
  EXPECT_EQ(Occurrences(Printed(), "\n"), 2u) << Printed();
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Variants, procedure variables and objects are refused as globals, also when they sit inside a
// record or an array. Integers, strings, reals and dynamic arrays of them are accepted. A refused
// script compiles but is not linked, so its OnTick stays silent.
TEST_F(ScriptManagerTest, MapScriptsWithGlobalsSavegamesCannotHoldAreRefused) {
  struct row_t {
    const char* globals;
    bool linked;
  };
  const row_t rows[] = {
      {"var v: Variant;", false},
      {"type TP = procedure; var p: TP;", false},
      {"type R = record a: integer; v: Variant; end; var r: R;", false},
      {"var a: array of Variant;", false},
      {"var o: TObject;", false},
      {"type R = record o: TObject; end; var r: R;", false},
      {"type R = record a: integer; s: string; end; var r: R; d: array of double; x: int64;", true},
  };
  int32_t map = 0;
  for (const row_t& r : rows) {
    // Each row gets a map name of its own, since adding an id a second time would keep the first
    // source.
    const std::string name = "MAPG" + std::to_string(map++);
    M().AddSourceFile(name, std::string(r.globals) + "\r\nprocedure OnTick(t: Integer); begin Writeln('t'); end;\r\nbegin end.", 0);
    Printed().clear();
    PS_LinkMapScript(name);
    // The warning must be there exactly when the row is refused, so the comparison covers both
    // directions.
    EXPECT_EQ(Printed().find("Unsupported global variable type") == std::string::npos, r.linked)
        << r.globals << Printed();
    Printed().clear();
    PS_EventTick(0);
    EXPECT_EQ(Printed(), r.linked ? "t\r\n" : "") << r.globals;
  }
}

// The loop has no end of its own, so Run returns only because the budget is used up, and it
// reports that as erCustomError. The budget must be set again before each run.
TEST_F(ScriptManagerTest, ARunPastItsInstructionBudgetEnds) {
  std::string container;
  ASSERT_TRUE(M().Compiler().CompileScript("var i: integer; begin while true do i := i + 1; end.", container));
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container));
  exec.ResetBudget(10000);
  EXPECT_FALSE(exec.Run());
  EXPECT_EQ(exec.ErrorCode, erCustomError);
  // The executor runs again with a new budget.
  exec.Stop();
  exec.ResetBudget(10000);
  EXPECT_FALSE(exec.Run());
}

TEST_F(ScriptManagerTest, TheCompileCommand) {
  test::TTempFolder folder;
  folder.WriteFile("a.txt", "uses all;\r\nbegin Writeln('x'); end.");
  folder.WriteFile("bad.txt", "begin x := ; end.");
  const std::string a = folder.Path() + "/a.txt";
  struct row_t {
    std::string source, output, message;
  };
  // The order of the rows matters: a.vzout is written before the last row asks for A.VZOUT, which
  // must then find and replace the existing file. A.TXT counts as the same file as a.txt, so a
  // source cannot be overwritten by its own output.
  const row_t rows[] = {
      {"", "", "Please specify the source file.\r\n"},
      {a, "", "Please specify the output file.\r\n"},
      {a, folder.Path() + "/A.TXT", "Source file and destination file can not be the same.\r\n"},
      {folder.Path() + "/none.txt", folder.Path() + "/o.vzout", "CmdCompileScript(): Source file"},
      {folder.Path() + "/bad.txt", folder.Path() + "/b.vzout", "pscomp: Can not compile script:\r\n"},
      {a, folder.Path() + "/nofolder/x/a.vzout", "Can not write file"},
      {a, folder.Path() + "/a.vzout", " \"" + a + "\"...success\r\n"},
      // Names typed in another case than on disk are found.
      {folder.Path() + "/A.TXT", folder.Path() + "/C.VZOUT", "...success\r\n"},
      {a, folder.Path() + "/A.VZOUT", "...success\r\n"},
  };
  for (const row_t& r : rows) {
    Printed().clear();
    CmdCompileScript(r.source, r.output);
    EXPECT_NE(Printed().find(r.message), std::string::npos) << r.message << "\n" << Printed();
  }
  // The failed compile wrote nothing to its output name.
  EXPECT_EQ(folder.ReadFile("b.vzout"), "");
  const std::string written = folder.ReadFile("a.vzout");
  ASSERT_GT(written.size(), 12u);
  // After 12 bytes come the names of the program and its units, each ended by CR and LF: 7 + 8 +
  // 10 + 9 + 12 + 5 = 51 characters.
  EXPECT_EQ(written.substr(12, 51), "Quarn\r\nSYSTEM\r\nPS_FIXED\r\nPS_GAME\r\nPS_OVERLAY\r\nALL\r\n");
  EXPECT_EQ(folder.ReadFile("C.VZOUT"), written);
  // The existing a.vzout was replaced, no second file of another case made.
  EXPECT_EQ(folder.ReadFile("A.VZOUT"), "");
  EXPECT_TRUE(C_CmdExists("pscomp"));
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The list runs in its own order: Two prints 2, Missing is passed over, one prints 1 and TWO
// prints 2 again, hence "212". Ids are matched without case.
TEST_F(ScriptManagerTest, RunScriptRunsTheNamedScriptsOnTheActor) {
  M().AddSourceFile("One", "begin Write('1'); end.", 0);
  M().AddSourceFile("Two", "begin Write('2'); end.", 0);
  M().CompileAllScripts();
  state_t state{};
  state.params = std::make_unique<TCustomParamList>("Two, Missing, one, TWO");
  mobj_t actor{};
  actor.state = &state;
  Printed().clear();
  A_RunScript(&actor);
  EXPECT_EQ(Printed(), "212");
  // The unknown id is cached as -1: an item added later is not found.
  EXPECT_TRUE(state.params->IsComputed(1));
  // The index is looked up once and stored in the parameter, so later runs do not search by name
  // again.
  EXPECT_EQ(state.params->IntVal(1), -1);
  actor.flags2_ex |= MF2_EX_DONTRUNSCRIPTS;
  Printed().clear();
  A_RunScript(&actor);
  EXPECT_EQ(Printed(), "");
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Two items declare OnTick, but only the linked one is called. Running Other in between does not
// move the events to it: the output is "map", then "run" without a line end, then "map".
TEST_F(ScriptManagerTest, OnlyTheMapScriptsEventsRun) {
  M().AddSourceFile("Other", "procedure OnTick(t: Integer); begin Writeln('other'); end;\r\nbegin Write('run'); end.", 0);
  M().AddSourceFile("E2M1", "procedure OnTick(t: Integer); begin Writeln('map'); end;\r\nbegin end.", 0);
  M().CompileAllScripts();
  PS_LinkMapScript("E2M1");
  Printed().clear();
  PS_EventTick(0);
  EXPECT_TRUE(PS_RunScriptOnActor(nullptr, PS_ScriptIndex("OTHER")));
  PS_EventTick(1);
  EXPECT_EQ(Printed(), "map\r\nrunmap\r\n");
}

TEST_F(ScriptManagerTest, APlayersDeathGivesBothEventsOneKillerKey) {
  MountPak({{"E2M2.vzscript", kEventScript}});
  PS_LinkMapScript("E2M2");
  mobj_t body{};
  body.key = 40;
  mobj_t killer{};
  killer.key = 9;
  // players is a global table, so the former pointer is kept and put back; body is gone when the
  // test ends.
  mobj_t* saved = players[1].mo;
  players[1].mo = &body;
  Printed().clear();
  // As the kill routine raises them for a player's map object.
  PS_EventPlayerDied(1, &killer);
  PS_EventActorDied(&body, &killer);
  PS_EventPlayerDied(1, nullptr);
  PS_EventActorDied(&body, nullptr);
  players[1].mo = saved;
  // Both events of one death must name the same killer, 9 in the first pair and 2147483647 in the
  // second, where there is none. The victim appears as player number 1 in one event and as key 40
  // in the other.
  EXPECT_EQ(Printed(), "pdied 1 9\r\nadied 40 9\r\npdied 1 2147483647\r\nadied 40 2147483647\r\n");
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// A native routine here receives only the executor, so the victim is passed to KillVictim through
// this variable. The test sets it before the run and clears it afterwards.
mobj_t* nestedVictim = nullptr;
uint32_t CurrentKey(TPSExec*) { return PS_KeyOfActor(PS_CurrentActor); }
void KillVictim(TPSExec*) { PS_EventActorDied(nestedVictim, nullptr); }

TEST_F(ScriptManagerTest, AnEventInsideARunGivesTheRunItsActorBack) {
  // Two routines of the game interface as the actor routines see it.
  TProcedureList* game = PS_FindUnit("PS_GAME");
  ASSERT_NE(game, nullptr);
  // Add takes the header that the compiler reads and a function that registers the native with an
  // executor. Both must be in the list before the scripts are compiled.
  game->Add("function CurrentKey: LongWord;",
            [](TPSExec& e, const std::string& n) { RegisterNativeFunction(e, n, &CurrentKey); });
  game->Add("procedure KillVictim;", [](TPSExec& e, const std::string& n) { RegisterNativeFunction(e, n, &KillVictim); });
  M().AddSourceFile("E2M3",
                    "uses ps_game;\r\n"
                    "procedure OnActorDied(a, k: LongWord); begin Write('died ' + IntToStr(CurrentKey) + ' '); end;\r\n"
                    "begin end.",
                    0);
  M().AddSourceFile("Outer",
                    "uses ps_game;\r\n"
                    "begin Write(IntToStr(CurrentKey) + ' '); KillVictim; Write(IntToStr(CurrentKey)); end.",
                    0);
  M().CompileAllScripts();
  PS_LinkMapScript("E2M3");
  mobj_t actor{};
  actor.key = 5;
  mobj_t victim{};
  victim.key = 6;
  nestedVictim = &victim;
  Printed().clear();
  // Outer prints 5, KillVictim raises the death event, whose script sees key 6, and back in Outer
  // the key must be 5 again. If the event did not restore the actor, the last number would be
  // wrong.
  EXPECT_TRUE(PS_RunScriptOnActor(&actor, PS_ScriptIndex("OUTER")));
  EXPECT_EQ(Printed(), "5 died 6 5");
  EXPECT_EQ(PS_CurrentActor, nullptr);
  nestedVictim = nullptr;
}

}  // namespace
}  // namespace quarn
