#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_event.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "console_fixture.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;
using test::CountOf;

// Collects text since the last Take. The echo of a typed command is not in it, because that goes
// into the console without passing the hook.
std::string printed;

// Everything printed reaches the console and the test.
void Tee(const std::string& text) {
  printed += text;
  C_Print(text);
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    M_LoadDefaults();
    C_Init();
    // Has to follow C_Init, which sets the hook to C_Print. Tee calls C_Print itself, so the
    // console still receives every print.
    OutputHook = Tee;
    printed.clear();
    // The autoexec run has tests of its own.
    autoexecpending = false;
  }
  void TearDown() override {
    C_ShutDown();
    OutputHook = nullptr;
  }

  // Returns whether the console took the event; false means that it is left for the game.
  static bool Key(int32_t key, uint8_t type = ev_keydown) {
    event_t e;
    e.type = type;
    e.data1 = key;
    return C_HandleEvent(e);
  }
  static void Type(const std::string& text) {
    // The cast keeps characters above 127 from turning into negative key numbers where char is
    // signed.
    for (char c : text) Key(static_cast<uint8_t>(c));
  }
  // The console key only starts the slide, so tics must follow until it is open; the default size
  // needs 11. The bound of 20 ends the loop if the state never arrives.
  static void Open() {
    Key(126);
    for (int32_t i = 0; i < 20 && consolestate != CON_OPEN; ++i) C_Ticker();
    ASSERT_EQ(consolestate, CON_OPEN);
  }
  // The swap hands over the text and empties the string in one step, so each check sees only what
  // was printed since the one before.
  static std::string Take() {
    std::string t;
    t.swap(printed);
    return t;
  }
  // Runs from the oldest line to the newest, the reverse of C_RingLine, where 0 is the newest.
  static std::vector<std::string> History() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < C_HistoryCount(); ++i) out.push_back(C_HistoryLine(i));
    return out;
  }

  // Relative file names used by the console resolve inside this folder, so command files written
  // here are found and the log ends up here. As a member it outlives TearDown.
  test::TTempFolder folder_;
};

}  // namespace

TEST_F(Console, PrintedTextBecomesLinesAtEachCarriageReturn) {
  struct Case {
    std::vector<std::string> prints;
    std::vector<std::string> lines;
  };
  // A carriage return completes a line, while a line feed throws away what is pending. That is why
  // "abc\n" leaves nothing and "\r\n" leaves no remainder. A backspace on an empty line does
  // nothing.
  const Case cases[] = {
      {{"abc\n"}, {}},
      {{"a", "\r\n"}, {"a"}},
      {{"one\r\ntwo\r\n"}, {"one", "two"}},
      {{"ab\bc\r\n"}, {"ac"}},
      {{"\b\bx\r\n"}, {"x"}},
      {{"lost\nkept\r\n"}, {"kept"}},
      {{"\r\n", "a\b\r\n"}, {" ", " "}},  // an empty line shows as a blank
      {{"open"}, {}},
  };
  for (const Case& c : cases) {
    // Starting again empties the history, so each row is compared with its own lines alone.
    C_Init();
    OutputHook = Tee;
    for (const std::string& p : c.prints) PrintText(p);
    EXPECT_EQ(History(), c.lines) << c.prints[0];
  }
}

TEST_F(Console, TheRingShowsTheNewestLinesAndPagingBringsBackOlderOnes) {
  for (int32_t i = 0; i < 300; ++i) PrintFormatted("line %d\r\n", i);
  EXPECT_EQ(C_RingLine(0), "line 299");
  // The ring reaches back 255 lines, indices 0 to 254: 299 - 254 = 45.
  EXPECT_EQ(C_RingLine(254), "line 45");
  EXPECT_EQ(C_RingLine(255), "");  // the walk ends here

  Open();
  const int32_t n = consolevisiblelines;
  ASSERT_EQ(n, 26);
  const int32_t count = C_HistoryCount();
  EXPECT_TRUE(Key(198));  // page up
  // Pages do not overlap. With 300 lines and 26 rows, the first page up shows index 300 - 52 + 25
  // = 273 at the bottom and 248 at the top; the next one ends at 247.
  EXPECT_EQ(C_RingLine(0), C_HistoryLine(count - 2 * n + n - 1));
  EXPECT_EQ(C_RingLine(n - 1), C_HistoryLine(count - 2 * n));
  Key(198);
  EXPECT_EQ(C_RingLine(0), C_HistoryLine(count - 3 * n + n - 1));
  Key(197);  // page down
  EXPECT_EQ(C_RingLine(0), C_HistoryLine(count - 2 * n + n - 1));
  Key(197);
  EXPECT_EQ(C_RingLine(0), "line 299");
  // Paging back to the top stops at the first line.
  for (int32_t i = 0; i < 20; ++i) Key(198);
  // Twenty pages of 26 would go back 520 lines, more than the 300 held, so the view stops with the
  // oldest line in the top row.
  EXPECT_EQ(C_RingLine(n - 1), "line 0");
  // A new line returns the view to the bottom.
  PrintText("newest\r\n");
  EXPECT_EQ(C_RingLine(0), "newest");
  EXPECT_EQ(C_RingLine(1), "line 299");
}

TEST_F(Console, TheLineHistoryIsTrimmedPastItsLimit) {
  for (int32_t i = 0; i <= CONSOLEHISTORYMAX; ++i) C_AddLine("l" + IntToText(i), -1);
  EXPECT_EQ(C_HistoryCount(), CONSOLEHISTORYMAX + 1 - CONSOLEHISTORYTRIM);
  // Passing the limit drops a whole block from the old end. Numbering starts at l0, so the first
  // line left carries the size of that block as its number.
  EXPECT_EQ(C_HistoryLine(0), "l164");
  C_AddLine("counted", 3);
  // The second argument limits the characters taken; -1 above takes the whole text.
  EXPECT_EQ(C_RingLine(0), "cou");
}

TEST_F(Console, TypedKeysReachTheInputLineAndEnterRunsTheCommand) {
  TServiceScope<d_programservices_t> d_program_scope(D_Program);
  EXPECT_FALSE(Key('a'));  // closed: the game gets it
  Open();
  Type("abc");
  // The line starts with the prompt character, and typed letters are stored in upper case.
  EXPECT_EQ(C_InputLine(), "]ABC");
  EXPECT_TRUE(Key(127));
  EXPECT_EQ(C_InputLine(), "]AB");
  EXPECT_TRUE(Key(200));  // no character: taken, ignored
  EXPECT_FALSE(Key('x', ev_keyup));
  EXPECT_EQ(C_InputLine(), "]AB");
  Key(27);
  // Escape with text present only clears the line; the console closes on a second Escape, as the
  // end of this test shows.
  EXPECT_EQ(C_InputLine(), "]");
  EXPECT_EQ(consolestate, CON_OPEN);

  D_Program.HU_ShiftTable = [](uint8_t c) -> uint8_t { return c == '1' ? '!' : c; };
  // Shift acts from its key-down to its key-up, so the same key gives "!" while it is held and "1"
  // afterwards.
  Key(182);
  Type("1");
  Key(182, ev_keyup);
  Type("1");
  EXPECT_EQ(C_InputLine(), "]!1");
  Key(27);

  Type("printf hello world");
  Take();
  EXPECT_TRUE(Key(13));
  // The echo goes straight into the console, the command's text through the hook.
  EXPECT_EQ(Take(), "HELLO WORLD\r\n");
  // The echo is the second newest line because the command's own output follows it.
  EXPECT_EQ(C_HistoryLine(C_HistoryCount() - 2), "]PRINTF HELLO WORLD");
  EXPECT_EQ(C_InputLine(), "]");
  EXPECT_EQ(C_CommandHistoryLine(0), "]PRINTF HELLO WORLD");
  Type("qqq 1 2");
  Key(13);
  EXPECT_EQ(Take(), "Unknown command\r\n");
  // An empty input line enters nothing.
  Key(13);
  EXPECT_EQ(Take(), "");

  Key(173);  // up: the last command
  EXPECT_EQ(C_InputLine(), "]QQQ 1 2");
  Key(173);
  EXPECT_EQ(C_InputLine(), "]PRINTF HELLO WORLD");
  Key(173);  // slot 63 is empty: nothing changes
  EXPECT_EQ(C_InputLine(), "]PRINTF HELLO WORLD");
  Key(175);
  EXPECT_EQ(C_InputLine(), "]QQQ 1 2");
  Key(13);
  EXPECT_EQ(Take(), "Unknown command\r\n");
  EXPECT_EQ(C_HistoryLine(C_HistoryCount() - 2), "]QQQ 1 2");
  // Slot 0 holds the PRINTF line and slot 1 the first QQQ. The recalled command is stored again in
  // slot 2, which also shows that Enter on an empty line used no slot.
  EXPECT_EQ(C_CommandHistoryLine(2), "]QQQ 1 2");

  // Escape on an empty line, or the console key, closes.
  Key(27);
  EXPECT_EQ(consolestate, CON_CLOSING);
  Key(126);
  // The console key reverses a slide halfway, without waiting for it to end.
  EXPECT_EQ(consolestate, CON_OPENING);
  Key(126);
  EXPECT_EQ(consolestate, CON_CLOSING);
}

TEST_F(Console, ScreenShotKeysWorkWhileTheConsoleIsClosed) {
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  // Static, so the lambda can count without a capture.
  static int32_t shots = 0;
  D_Game.G_RequestScreenShot = []() { ++shots; };
  EXPECT_TRUE(Key(217));
  EXPECT_FALSE(Key(187));
  // Key 187 takes a screenshot only in this mode, while 217 does so regardless. The flag is
  // global, so it is set back by hand.
  devparm = true;
  EXPECT_TRUE(Key(187));
  devparm = false;
  EXPECT_FALSE(Key(217, ev_keyup));
  EXPECT_EQ(shots, 2);
  C_ExecuteCmd("screenshot");
  EXPECT_EQ(shots, 3);
}

TEST_F(Console, SlidesOpenAndClosedOncePerTic) {
  TServiceScope<d_videoservices_t> d_video_scope(D_Video);
  // No 2D layer and no display size yet: 640 x 480.
  EXPECT_EQ(consoleslidestep, 24);
  EXPECT_EQ(consolefullheight, 264);
  EXPECT_EQ(consolecharsperline, 69);
  Key(126);
  for (int32_t i = 1; i <= 10; ++i) {
    C_Ticker();
    EXPECT_EQ(consoleheight, 24 * i);
    EXPECT_EQ(consolevisiblelines, 24 * i / 9);
  }
  C_Ticker();
  EXPECT_EQ(consolestate, CON_OPEN);
  // The eleventh step would reach 264; once open, the height settles at 243, which is 27 whole
  // rows of 9 pixels.
  EXPECT_EQ(consoleheight, 243);
  EXPECT_EQ(consolefullheight, 243);
  EXPECT_TRUE(C_IsConsoleActive());

  C_ExecuteCmd("closeconsole 3");
  C_Ticker();
  C_Ticker();
  EXPECT_EQ(consolestate, CON_OPEN);
  C_Ticker();
  EXPECT_EQ(consolestate, CON_CLOSING);
  // The third tic both ends the countdown and makes the first closing step of 2 * 24, leaving 195.
  EXPECT_EQ(C_ConsoleHeight(), 243 - 48);
  std::vector<int32_t> heights;
  // From 51, just above a fifth of 243, a double step still applies and leaves 3; the last step
  // stops at 0 instead of going negative.
  while (consolestate == CON_CLOSING) {
    C_Ticker();
    heights.push_back(consoleheight);
  }
  // Two steps a tic, one below a fifth of the height.
  EXPECT_EQ(heights, (std::vector<int32_t>{147, 99, 51, 3, 0}));
  EXPECT_FALSE(C_IsConsoleActive());
  EXPECT_EQ(consolevisiblelines, 0);

  C_ExecuteCmd("openconsole 2");
  C_Ticker();
  EXPECT_EQ(consolestate, CON_CLOSED);
  C_Ticker();
  EXPECT_EQ(consolestate, CON_OPENING);
  C_ExecuteCmd("closeconsole");
  EXPECT_EQ(consolestate, CON_CLOSING);
  // A parameter that is not a number counts as no delay, so the slide starts at once.
  C_ExecuteCmd("openconsole x");
  EXPECT_EQ(consolestate, CON_OPENING);

  D_Video.V_GetScreenWidth = [](int32_t) { return 1280; };
  D_Video.V_GetScreenHeight = [](int32_t) { return 800; };
  // Takes over the new screen size; the three figures checked next come from the functions
  // installed above.
  C_AdjustToScreenSize();
  EXPECT_EQ(consoleslidestep, 40);
  EXPECT_EQ(consolefullheight, 440);
  EXPECT_EQ(consolecharsperline, 140);
}

// A console shut down holds nothing: its commands stay registered and may
// still be run (a suicide closes the console), but with no ticks left a
// state between open and closed would hold the game for good.
TEST_F(Console, AShutDownConsoleIsClosedWhateverItIsAsked) {
  Open();
  // Leaves a countdown of five tics pending, so the shut-down has something to discard.
  C_ExecuteCmd("closeconsole 5");
  C_ShutDown();
  EXPECT_FALSE(C_IsConsoleActive());
  EXPECT_EQ(consolestate, CON_CLOSED);
  EXPECT_EQ(C_ConsoleHeight(), 0);
  for (const char* line : {"closeconsole", "openconsole", "closeconsole 2", "openconsole 2"}) {
    SCOPED_TRACE(line);
    C_ExecuteCmd(line);
    C_Ticker();
    EXPECT_FALSE(C_IsConsoleActive());
  }
  // Up again, it starts closed, with no countdown left from before.
  C_Init();
  EXPECT_FALSE(C_IsConsoleActive());
  // Six tics outlast the old countdown of five, so a leftover one would show here or after the
  // reopening below.
  for (int32_t i = 0; i < 6; ++i) C_Ticker();
  EXPECT_EQ(consolestate, CON_CLOSED);
  Open();
  for (int32_t i = 0; i < 6; ++i) C_Ticker();
  EXPECT_EQ(consolestate, CON_OPEN);
}

TEST_F(Console, SmallCommands) {
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  struct Case {
    const char* line;
    const char* printed;
  };
  // The order of the rows matters: the colormap starts at 16, refused values leave it alone, 7 is
  // then reported by the row with -1, and "x" sets the 0 checked after the loop.
  const Case cases[] = {
      {"printf one", "one\r\n"},
      {"write one two  three", "one two  three\r\n"},
      {"consolecolormap", "Please specify a parameter in range [0..31]\r\nCurrent console colormap: 16\r\n"},
      {"consolecolormap 32", "Please specify a parameter in range [0..31]\r\nCurrent console colormap: 16\r\n"},
      {"consolecolormap 7", ""},
      {"consolecolormap -1", "Please specify a parameter in range [0..31]\r\nCurrent console colormap: 7\r\n"},
      {"consolecolormap x", ""},  // a non-number counts as 0
      {"use zzz", "zzz mnemonic not found!\r\n"},
      {"freeze", ""},  // no game yet
  };
  for (const Case& c : cases) {
    Take();
    C_ExecuteCmd(c.line);
    EXPECT_EQ(Take(), c.printed) << c.line;
  }
  EXPECT_EQ(console_colormap, 0);

  static std::string used;
  // "use" joins itself to its first word to form the command name: "use key red card" runs USEKEY
  // with "red" and "card". Without a word it lists the commands that begin with USE.
  C_AddCmd("usekey", [](const std::string& p1, const std::string& p2) { used = p1 + "|" + p2; });
  C_ExecuteCmd("use key red card");
  EXPECT_EQ(used, "red|card");
  Take();
  C_ExecuteCmd("use");
  const std::string uses = Take();
  EXPECT_NE(uses.find("\r\nUSEKEY\r\n"), std::string::npos) << uses;
  EXPECT_EQ(uses.find("PRINTF"), std::string::npos);

  static int32_t frozen = 0;
  // Each result selects a message: 1 for frozen, 0 for running, and -1 for a refusal, which is
  // reached here by starting from 5.
  D_Game.P_ToggleFreeze = []() -> int32_t { return frozen = frozen == 0 ? 1 : (frozen == 1 ? 0 : -1); };
  C_ExecuteCmd("freeze");
  C_ExecuteCmd("freeze");
  frozen = 5;
  C_ExecuteCmd("freeze");
  EXPECT_EQ(Take(), "Game is freezed\r\nGame is not freezed\r\nCan not freeze game while demo playback/recording\r\n");

  // cls empties what is on show; the history keeps it for paging.
  PrintText("before\r\n");
  Open();
  Type("x");
  C_ExecuteCmd("cls");
  EXPECT_EQ(C_RingLine(0), "");
  // The typed "x" is gone as well, because clearing also resets the input line.
  EXPECT_EQ(C_InputLine(), "]");
  EXPECT_EQ(C_HistoryLine(C_HistoryCount() - 1), "before");
}

TEST_F(Console, PausedOutputIsHeldUntilAKey) {
  Open();
  C_ExecuteCmd("pause_console");
  PrintText("held one\r\nheld two\r\n");
  EXPECT_NE(C_RingLine(0), "held two");
  // Taken after the prints, so the two lines added by the key prove that held text had not entered
  // the history either.
  const int32_t count = C_HistoryCount();
  EXPECT_TRUE(Key('q'));
  EXPECT_EQ(C_InputLine(), "]");  // the key only resumes
  EXPECT_EQ(C_HistoryCount(), count + 2);
  EXPECT_EQ(C_RingLine(0), "held two");
}

TEST_F(Console, CommandFilesRunTheirLinesAndRefuseToRunThemselves) {
  folder_.WriteFile("self.con",
                    "// a comment\r\n\r\n   printf first\r\nexec self.con\r\nprintf after\r\n");
  const std::string full = UpperCaseAscii(FullPathOf("self.con"));
  C_ExecuteCmd("exec self.con");
  const std::string out = Take();
  // Blank lines, comments and leading blanks are skipped. The refused inner call does not end the
  // outer file, so "after" is still printed.
  EXPECT_EQ(out, " Running command file: " + full + "\r\nfirst\r\n"
                 "I_Warning:  Recursive calls of con files are not allowed(self.con)\r\nafter\r\n");
  EXPECT_EQ(CountOf(out, " Running command file:"), 1);

  // The same file can run again once it has ended; ".CON" is added.
  C_ExecuteCmd("execcommandfile self");
  EXPECT_EQ(CountOf(Take(), " Running command file: " + full), 1);

  // Files that run each other.
  folder_.WriteFile("a.con", "exec b.con\r\nprintf a done\r\n");
  folder_.WriteFile("b.con", "exec a.con\r\nprintf b done\r\n");
  C_ExecuteCmd("exec a.con");
  const std::string ab = Take();
  // The refusal comes from b.con, whose remaining line runs before control returns to a.con. A
  // nested file therefore runs to its end before the caller's next line.
  EXPECT_NE(ab.find("not allowed(a.con)\r\nb done\r\na done\r\n"), std::string::npos) << ab;

  C_ExecuteCmd("exec nothere.con");
  EXPECT_EQ(Take(), " Command file not found: nothere.con\r\n");
  C_ExecuteCmd("exec");
  EXPECT_EQ(Take(), "Usage:\r\n exec [command file(*.con)]\r\n");
  // Text follows the same line rules as a file but prints no "Running" line, and the last line
  // runs without a line ending.
  C_ExecuteText("  printf x\r\n// printf y\r\n\r\nprintf z");
  EXPECT_EQ(Take(), "x\r\nz\r\n");
}

TEST_F(Console, TheFirstEventRunsTheAutoexecSourcesBeforeTheKey) {
  test::TFakeArgs args({"-con", "extra.con"});
  // Lumps are matched by name in either case, and each match runs, in list order; "OTHER" must
  // stay silent.
  test::TFakeLumps lumps({{"AUTOEXEC", "printf lump one"}, {"OTHER", "printf never"}, {"autoexec", "printf lump two"}});
  folder_.WriteFile("extra.con", "printf from -con\r\n");
  // SetUp switched the run off, so it is armed again here.
  autoexecpending = true;
  EXPECT_TRUE(Key(126));
  const std::string full = UpperCaseAscii(FullPathOf("Quarn.con"));
  // The order is the user's file, then the lumps, then the file named by -con. Quarn.con does not
  // exist yet, so it is created with two comment lines and prints nothing of its own.
  EXPECT_EQ(Take(), "C_RunAutoExec()\r\n Running command file: " + full + "\r\nlump one\r\nlump two\r\n"
                    " Running command file: " + UpperCaseAscii(FullPathOf("extra.con")) + "\r\nfrom -con\r\n");
  EXPECT_EQ(consolestate, CON_OPENING);
  EXPECT_EQ(folder_.ReadFile("Quarn.con"),
            "// Add autoexec console commands in this file.\r\n"
            "// These console commands will be executed everytime you start Quarn\r\n");
  Key(27);
  EXPECT_EQ(Take(), "");  // once only

  // The user's own file runs as it is.
  folder_.WriteFile("Quarn.con", "printf mine\r\n");
  autoexecpending = true;
  // A mouse event triggers the run as well, and the existing file is executed without being
  // overwritten.
  Key(0, ev_mouse);
  EXPECT_NE(Take().find("\r\nmine\r\n"), std::string::npos);
}

TEST_F(Console, QueuedCommandsRunBeforeTheNextEvent) {
  C_QueueCommand("printf queued", CO_USER);
  EXPECT_EQ(Take(), "");
  // A joystick event empties the queue without typing anything; the second one shows that a queued
  // line runs once.
  Key(0, ev_joystick);
  EXPECT_EQ(Take(), "queued\r\n");
  Key(0, ev_joystick);
  EXPECT_EQ(Take(), "");
  // A queued line from game data keeps its origin.
  C_QueueCommand("exec /etc/passwd", CO_DATA);
  Key(0, ev_joystick);
  EXPECT_EQ(Take(), "I_Warning: exec: the file name /etc/passwd must stay inside the program's folders\r\n");
  C_ShutDown();
  // Queued while the console is down, this line is discarded and must not turn up after the next
  // start.
  C_QueueCommand("printf dropped", CO_USER);
  C_Init();
  OutputHook = Tee;
  autoexecpending = false;
  Key(0, ev_joystick);
  EXPECT_EQ(Take().find("dropped"), std::string::npos);
}

TEST_F(Console, InitShowsTheStartUpTextAndMirrorsToTheLog) {
  // Undoes the fixture's start, so that C_Init can be watched taking over text cached before the
  // console existed.
  C_ShutDown();
  OutputHook = nullptr;
  I_InitializeIO();
  I_CacheOutput("start one\r");
  I_CacheOutput("start two\r");
  C_Init();
  EXPECT_EQ(OutputHook, &C_Print);
  const std::vector<std::string> lines = History();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "start one");
  EXPECT_EQ(lines[lines.size() - 1], "start two");
  PrintText("mirrored\r\n");
  // Switches off the log copy only.
  mirror_stdout = false;
  PrintText("not mirrored\r\n");
  mirror_stdout = true;
  C_ShutDown();
  EXPECT_EQ(OutputHook, nullptr);
  I_ShutDownIO();
  const std::string log = folder_.ReadFile("DATA/LOGS/GLQuarn32_stdout.txt");
  EXPECT_NE(log.find("start one\r\nstart two\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("mirrored\r\n"), std::string::npos);
  // Needed beside the check above, since "not mirrored" would satisfy the search for "mirrored" on
  // its own.
  EXPECT_EQ(log.find("not mirrored"), std::string::npos);
}

TEST_F(Console, EveryCommandOfTheEngineCoreFitsTheTable) {
  Z_Init();
  EXPECT_LE(numcmds, MAXCMDS);
  for (const char* name : {"closeconsole", "openconsole", "consolecolormap", "cls", "clearscreen", "cmdlist", "list",
                           "listcmds", "screenshot", "playdemo", "start", "playgame", "engage", "visit", "testmap",
                           "test", "load", "loadgame", "save", "savegame", "exec", "execcommandfile", "printf", "write",
                           "writeln", "pause_console", "pauseconsole", "commandlineparams", "cmdline", "use", "freeze",
                           "dir", "ls", "cd", "pwd", "type", "cat", "gotowebpage", "homepage", "help", "documentation",
                           "getlatestversion", "downloadlatestversion", "lumpsize", "lumplength", "lumplen", "lumpnum",
                           "checknumforname", "numlumps", "savelumptodisk", "mem", "zonemem", "zonedump",
                           "zonefiledump", "set", "get", "typeof", "defaults", "setdefaults", "default", "setdefault",
                           "gl_screenwidth", "chatmacro9", "quarn_voz_file"})
    EXPECT_TRUE(C_CmdExists(name)) << name;
  // A second start of the console and the zone adds nothing.
  const int32_t count = numcmds;
  Z_ShutDown();
  Z_Init();
  C_Init();
  EXPECT_EQ(numcmds, count);
  OutputHook = Tee;

  Take();
  C_ExecuteCmd("zonemem");
  EXPECT_NE(Take().find("KB memory allocated for zone."), std::string::npos);
  C_ExecuteCmd("mem");
  EXPECT_NE(Take().find("I_Warning: Z_CmdMem(): Old zone code is obsolete.\r\n"), std::string::npos);
  C_ExecuteCmd("zonefiledump ../zone.txt");
  EXPECT_EQ(Take(), "I_Warning: zonefiledump: the file name ../zone.txt must stay inside the program's folders\r\n");
  C_ExecuteCmd("zonefiledump zone.txt");
  EXPECT_NE(folder_.ReadFile("zone.txt").find("zone size:"), std::string::npos);
  Z_ShutDown();
}

}  // namespace quarn

namespace quarn {

namespace {

struct glyph_t {
  int32_t x, y, c;
  // Lets whole vectors of glyphs be compared, so position, character and drawing order are checked
  // together.
  bool operator==(const glyph_t& o) const { return x == o.x && y == o.y && c == o.c; }
};
std::vector<glyph_t> glyphs;
std::vector<std::string> layercalls;

// A 640 x 480 screen 2 with glyphs 7 wide for letters, 5 for digits, 3 else.
class ConsoleDrawing : public Console {
 protected:
  void SetUp() override {
    D_Video.V_GetScreenWidth = [](int32_t) { return 640; };
    D_Video.V_GetScreenHeight = [](int32_t) { return 480; };
    D_Video.HU_ConsoleGlyphWidth = [](int32_t c) { return c >= 'A' && c <= 'Z' ? 7 : (c >= '0' && c <= '9' ? 5 : 3); };
    D_Video.HU_DrawConsoleGlyph = [](int32_t x, int32_t y, int32_t c) { glyphs.push_back({x, y, c}); };
    D_Video.V_DrawFullScreenPatchByName = [](const std::string& name) { layercalls.push_back("picture " + name); };
    D_Renderer.R_RemapScreenArea = [](int32_t offset, int32_t count, int32_t screen, int32_t level) {
      layercalls.push_back(FormatText("remap %d %d %d %d", offset, count, screen, level));
    };
    D_Video.V_CopyScreenRect = [](int32_t sx, int32_t sy, int32_t s, int32_t w, int32_t h, int32_t dx, int32_t dy,
                              int32_t d, bool scale) {
      layercalls.push_back(FormatText("copy %d %d %d %d %d %d %d %d %d", sx, sy, s, w, h, dx, dy, d, BoolToInt(scale)));
    };
    D_Video.V_BlendScreenRect = [](int32_t sx, int32_t sy, int32_t s, int32_t w, int32_t h, int32_t dx, int32_t dy,
                               int32_t d, bool scale, int32_t weight) {
      layercalls.push_back(FormatText("blend %d %d %d %d %d %d %d %d %d %d", sx, sy, s, w, h, dx, dy, d,
                                      BoolToInt(scale), weight));
    };
    Console::SetUp();
    glyphs.clear();
    layercalls.clear();
  }
  // Constructed before SetUp and destroyed after TearDown, so these two span every change SetUp
  // makes to the service tables.
  TServiceScope<d_videoservices_t> d_video_{D_Video};
  TServiceScope<d_rendererservices_t> d_renderer_{D_Renderer};
  void TearDown() override {
    Console::TearDown();
  }
  // Picks one text row by its exact y and keeps the drawing order.
  static std::vector<glyph_t> GlyphsAt(int32_t y) {
    std::vector<glyph_t> out;
    for (const glyph_t& g : glyphs)
      if (g.y == y) out.push_back(g);
    return out;
  }
};

}  // namespace

// A figure starts at cell start + 9 - width - 1, and the minus sign counts as a figure. Cells
// start at 9, 18 and 27, so "1-2" with widths 5, 3 and 5 lands at 12, 23 and 30.
TEST_F(ConsoleDrawing, LinesStandAboveTheInputLineAndFiguresInFixedCells) {
  C_DrawConsole();
  EXPECT_TRUE(glyphs.empty());  // closed: nothing
  EXPECT_TRUE(layercalls.empty());
  PrintText("AB\r\n1-2\r\n");
  Open();
  Type("x");
  glyphs.clear();
  C_DrawConsole();
  // The picture is prepared on screen 3, darkened over 320 * 200 = 64000 pixels and copied to
  // screen 2. The blend then takes the lowest 243 rows, from 480 - 243 = 237.
  EXPECT_EQ(layercalls, (std::vector<std::string>{"picture MBG_PRIN", "remap 0 64000 3 16",
                                                  "copy 0 0 3 320 200 0 0 2 1",
                                                  "blend 0 237 2 640 243 0 0 0 0 0"}));
  // The newest line ends just above the input line; figures stand right in a
  // 9-pixel cell, letters take their width and a pixel.
  EXPECT_EQ(GlyphsAt(462), (std::vector<glyph_t>{{12, 462, '1'}, {23, 462, '-'}, {30, 462, '2'}}));
  EXPECT_EQ(GlyphsAt(453), (std::vector<glyph_t>{{9, 453, 'A'}, {17, 453, 'B'}}));
  EXPECT_EQ(GlyphsAt(471), (std::vector<glyph_t>{{9, 471, ']'}, {13, 471, 'X'}}));

  // Nothing changed: only the blend.
  glyphs.clear();
  layercalls.clear();
  C_DrawConsole();
  EXPECT_TRUE(glyphs.empty());
  EXPECT_EQ(layercalls, std::vector<std::string>{"blend 0 237 2 640 243 0 0 0 0 0"});

  // The cursor turns visible: only it is drawn, after the input line.
  while (glyphs.empty()) {
    C_Ticker();
    C_DrawConsole();
  }
  // The cursor stands where the next letter would go: X starts at 13 and takes 7 pixels plus 1,
  // giving 21.
  EXPECT_EQ(glyphs, (std::vector<glyph_t>{{21, 471, '_'}}));

  // Closing: the visible part grows more transparent.
  C_ExecuteCmd("closeconsole");
  C_Ticker();
  layercalls.clear();
  C_DrawConsole();
  ASSERT_FALSE(layercalls.empty());
  // The weight is the hidden share of the height in 1/65536 units. With 48 of 243 rows gone it is
  // (48 << 16) / 243 = 12945.
  EXPECT_EQ(layercalls.back(), FormatText("blend 0 %d 2 640 %d 0 0 0 0 %d", 480 - consoleheight, consoleheight,
                                          ((243 - consoleheight) << 16) / 243));
}

TEST_F(ConsoleDrawing, LongLinesWrapAtTheBottomAndAreCutWhenPaging) {
  for (int32_t i = 0; i < 60; ++i) PrintText("older\r\n");
  PrintText(std::string(100, 'w') + "\r\n");
  Open();
  glyphs.clear();
  C_DrawConsole();
  // 69 characters a row: two rows; the row limit 630 is passed after 78
  // glyphs 8 pixels apart.
  EXPECT_EQ(GlyphsAt(453).size(), 78u);
  // Glyph 78 starts at 9 + 77 * 8 = 625, still within 630, and the next would start at 633. The
  // other 22 go to the row below.
  EXPECT_EQ(GlyphsAt(462).size(), 22u);
  EXPECT_EQ(GlyphsAt(462).front().x, 9);
  // Older lines fill the rows up to the top and no further.
  int32_t top = 480;
  for (const glyph_t& g : glyphs) top = std::min(top, g.y);
  EXPECT_EQ(top, 480 - 27 * 9);

  // Paged up, every line takes one row and a long one is cut.
  for (int32_t i = 0; i < 30; ++i) PrintText("newer\r\n");
  Key(198);
  glyphs.clear();
  C_DrawConsole();
  // Of 91 lines, the long one has index 60. Paged up by 26 rows, the bottom row at 462 shows index
  // 91 - 52 + 25 = 64, so the long line stands four rows higher, at 426, with its last 22
  // characters cut.
  EXPECT_EQ(GlyphsAt(426).size(), 78u);
  EXPECT_EQ(GlyphsAt(417).size(), 5u);
  EXPECT_EQ(GlyphsAt(435).size(), 5u);
}

}  // namespace quarn
