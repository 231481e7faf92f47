/*
 * Drives the overlay drawer through console commands, state actions, script routines and script
 * objects, then reads the stored items back with Count and Item; no canvas is looked at. Level
 * time stands at 10, so an item's expiretic is 10 plus its ticks. For shapes the console takes
 * coordinates before colours while actions and scripts take colours first, yet the stored item has
 * one layout. The last two tests are about ownership: the game's drawer outlives a script's Free,
 * and overlays a script makes belong to its executor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "definitions/info.h"
#include "definitions/info_names.h"
#include "definitions/sc_params.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "scripting/ps_main.h"
#include "scripting/psi_overlay.h"
#include "support/test_support.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

std::string& Printed() { return test::TPrintedText::Text(); }

// Finds an action's row by name, ignoring case. The search starts at 1, so row 0 is not a possible
// result, and -1 means not found; callers that assert a row above 0 catch a misspelt name before
// it is run.
int32_t ActionRow(const std::string& name) {
  for (int32_t i = 1; i < NUMDEHACTIONS; ++i)
    if (UpperCaseAscii(dehactionnames[i]) == UpperCaseAscii(name)) return i;
  return -1;
}

// PS_InitOverlay comes after PS_Init and provides the overlaydrawer the tests read. The level
// state is needed as well, because outside a level the console commands refuse to draw.
class OverlayFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PS_Init();
    PS_InitOverlay();
    gamestate = GS_LEVEL;
    leveltime = 10;
  }
  test::TPrintedText printed_;
  void TearDown() override {
    PS_ShutDown();
    gamestate = 0;
    leveltime = 0;
  }
  // The text field begins with a length byte and the characters follow it, so the string is built
  // from that count and needs no terminator.
  static std::string ItemText(const overlayitem_t& it) {
    return std::string(reinterpret_cast<const char*>(it.text + 1), it.text[0]);
  }
};

// One console line with its outcome. When kind is -1 the loop stops after checking that no item
// was added, so fields and text are left empty in those rows.
struct consolecase_t {
  std::string line;
  std::string printed;  // a part of what the command printed; empty for nothing
  int32_t kind;         // of the item added; -1 for none
  std::vector<int32_t> fields;  // expiretic, x, y, param, green, blue, x2, y2
  std::string text;
};

// In the stored item, param holds the alignment for text (0 left, 1 right, 2 centre) and the red
// value for shapes. Input is judged unevenly: a coordinate that is no number becomes -1 in a text
// command, a missing or bad colour becomes 0 for a pixel, but a rectangle or line then prints its
// usage. In the last row 10 + 2147483647 stops at 2147483647 and does not wrap to a negative tic.
TEST_F(OverlayFrontTest, ConsoleCommands) {
  const std::vector<consolecase_t> cases = {
      {"overlaydrawtextleft 35 10 20 two words", "", OVK_TEXT, {45, 10, 20, 0, 0, 0, 0, 0}, "TWO WORDS"},
      {"overlaydrawtextright 5 1 2 x", "", OVK_TEXT, {15, 1, 2, 1, 0, 0, 0, 0}, "X"},
      {"overlaydrawtextcenter 5 1 2 x", "", OVK_TEXT, {15, 1, 2, 2, 0, 0, 0, 0}, "X"},
      {"overlaydrawtextleft abc 10 20 hello", "Ticks must be a positive number\r\n", -1, {}, ""},
      {"overlaydrawtextleft", "overlaydrawtextleft [ticks] [x] [y] [message]\r\n", -1, {}, ""},
      {"overlaydrawtextleft 5 a", "", OVK_TEXT, {15, -1, -1, 0, 0, 0, 0, 0}, ""},
      {"overlayputpixel 5 3 4", "", OVK_PIXEL, {15, 3, 4, 0, 0, 0, 0, 0}, ""},
      {"overlaydrawpixel 5 3 4 1 2 x", "", OVK_PIXEL, {15, 3, 4, 1, 2, 0, 0, 0}, ""},
      {"overlaydrawpixel -3 3 4", "Ticks must be a positive number\r\n", -1, {}, ""},
      {"overlaydrawrect 5", "overlaydrawrect [ticks] [x1] [y1] [x2] [y2] [red] [green] [blue]\r\n", -1, {}, ""},
      {"overlaydrawrect 5 1 2 3 4 100 110 120", "", OVK_RECT, {15, 1, 2, 100, 110, 120, 3, 4}, ""},
      {"overlaydrawrect 5 1 2 3", "overlaydrawrect [ticks]", -1, {}, ""},
      {"overlaydrawline 5 1 2 3 4 100 110 120", "", OVK_LINE, {15, 1, 2, 100, 110, 120, 3, 4}, ""},
      {"overlaydrawline 5 1 2 3 4 x 110 120", "overlaydrawline [ticks]", -1, {}, ""},
      {"overlaydrawpatch 5", "overlaydrawpatch [ticks] [x] [y] [patch]\r\n", -1, {}, ""},
      {"overlaydrawpatch 5 1 2 NOSUCH", "Invalid patch \"NOSUCH\"", -1, {}, ""},
      {"overlaydrawpatchstretched 5 1 2", "overlaydrawpatchstretched [ticks] [x1] [y1] [x2] [y2] [patch]\r\n", -1, {},
       ""},
      {"overlaydrawpatchstretched 5 1 2 3 4 NOSUCH", "Invalid patch \"NOSUCH\"", -1, {}, ""},
      {"overlaydrawrect 2147483647 -2147483648 0 2147483647 0 1 1 1", "", OVK_RECT,
       {2147483647, -2147483647 - 1, 0, 1, 1, 1, 2147483647, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Emptied for each line, so the one item found afterwards must come from that line.
    PS_OverlayClear();
    Printed().clear();
    C_ExecuteCmd(c.line);
    if (c.printed.empty()) {
      EXPECT_EQ(Printed(), "");
    } else {
      // A part is enough here, since some rows give only the start of a usage text. Rows that
      // expect silence are compared exactly above.
      EXPECT_NE(Printed().find(c.printed), std::string::npos) << Printed();
    }
    if (c.kind < 0) {
      // A refused command must leave no half-filled item behind.
      EXPECT_EQ(overlaydrawer->Count(), 0);
      continue;
    }
    ASSERT_EQ(overlaydrawer->Count(), 1);
    const overlayitem_t& it = overlaydrawer->Item(0);
    EXPECT_EQ(it.kind, c.kind);
    EXPECT_EQ((std::vector<int32_t>{it.expiretic, it.x, it.y, it.param, it.green, it.blue, it.x2, it.y2}), c.fields);
    EXPECT_EQ(ItemText(it), c.text);
  }
  // Outside a level nothing is added.
  gamestate = 0;
  // Clearing works outside a level too; it is the drawing command below that is turned away.
  PS_OverlayClear();
  Printed().clear();
  C_ExecuteCmd("overlaydrawrect 5 1 2 3 4 100 110 120");
  EXPECT_EQ(Printed(), "Overlay drawer is available only when playing the game\r\n");
  EXPECT_EQ(overlaydrawer->Count(), 0);
}

// Runs actions by table row on a bare actor, without a map. P_InitActions comes first and the
// overlay's actions are bound after it.
TEST_F(OverlayFrontTest, StateActionsAddTheirItems) {
  P_InitActions();
  PS_BindOverlayActions();
  struct actioncase_t {
    const char* action;
    const char* params;
    int32_t kind;
    std::vector<int32_t> fields;
    std::string text;
  };
  // The parameters are ticks, red, green, blue and then coordinates. Colours are cut to a byte, so
  // the 257 in the first row is stored as 1. The centre variant gives the same item as
  // OverlayDrawText with alignment 2.
  const std::vector<actioncase_t> cases = {
      {"OverlayDrawPixel", "5, 257, 2, 3, 4, 5", OVK_PIXEL, {15, 4, 5, 1, 2, 3, 0, 0}, ""},
      {"OverlayDrawRect", "5, 1, 2, 3, 4, 5, 6, 7", OVK_RECT, {15, 4, 5, 1, 2, 3, 6, 7}, ""},
      {"OverlayDrawLine", "5, 1, 2, 3, 4, 5, 6, 7", OVK_LINE, {15, 4, 5, 1, 2, 3, 6, 7}, ""},
      {"OverlayDrawText", "5, abc, 2, 4, 5", OVK_TEXT, {15, 4, 5, 2, 0, 0, 0, 0}, "ABC"},
      {"OverlayDrawLeftText", "5, abc, 4, 5", OVK_TEXT, {15, 4, 5, 0, 0, 0, 0, 0}, "ABC"},
      {"OverlayDrawRightText", "5, abc, 4, 5", OVK_TEXT, {15, 4, 5, 1, 0, 0, 0, 0}, "ABC"},
      {"OverlayDrawCenterText", "5, abc, 4, 5", OVK_TEXT, {15, 4, 5, 2, 0, 0, 0, 0}, "ABC"},
      {"OverlayDrawPatch", "5, NOSUCH, 1, 2", -1, {}, ""},
      {"OverlayDrawPatchStretched", "5, NOSUCH, 1, 2, 3, 4", -1, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    PS_OverlayClear();
    state_t state{};
    // The state owns its parameter list, and the actor only points to the state, so both must live
    // until the action has run.
    state.params = std::make_unique<TCustomParamList>(c.params);
    mobj_t actor{};
    actor.state = &state;
    const int32_t row = ActionRow(c.action);
    ASSERT_GT(row, 0);
    // The action gets its parameters through actor.state; the other fields of the actor stay zero.
    P_RunAction(row, &actor);
    if (c.kind < 0) {
      EXPECT_EQ(overlaydrawer->Count(), 0);
      continue;
    }
    ASSERT_EQ(overlaydrawer->Count(), 1);
    const overlayitem_t& it = overlaydrawer->Item(0);
    EXPECT_EQ(it.kind, c.kind);
    EXPECT_EQ((std::vector<int32_t>{it.expiretic, it.x, it.y, it.param, it.green, it.blue, it.x2, it.y2}), c.fields);
    EXPECT_EQ(ItemText(it), c.text);
  }
  // Three parameters for OverlayDrawPatch: one warning, nothing drawn.
  state_t state{};
  state.params = std::make_unique<TCustomParamList>("5, RLOAD00, 1");
  mobj_t actor{};
  actor.state = &state;
  Printed().clear();
  // Run three times on the same state, because the warning must be given once for the state and
  // not at each call.
  for (int32_t i = 0; i < 3; ++i) P_RunAction(ActionRow("OverlayDrawPatch"), &actor);
  size_t warnings = 0;
  // Each search resumes one character past the last hit, so the count is of separate occurrences.
  for (size_t at = Printed().find("P_CheckStateParams"); at != std::string::npos;
       at = Printed().find("P_CheckStateParams", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(overlaydrawer->Count(), 0);
  // OverlayClear takes no parameters.
  overlaydrawer->AddPixel(5, 1, 1, 1, 0, 0);
  // This state has a null parameter list, so the action must not touch it.
  state_t bare{};
  actor.state = &bare;
  P_RunAction(ActionRow("OverlayClear"), &actor);
  EXPECT_EQ(overlaydrawer->Count(), 0);
}

TEST_F(OverlayFrontTest, ScriptRoutinesOfTheUnit) {
  // The first pixel is there for OverlayClear to remove. Of the later calls, the two with an
  // unknown patch and the one with negative ticks add nothing, which leaves seven items. Their
  // ticks run from 5 to 11, so the expiretic alone tells which call made an item.
  const std::string source =
      "uses ps_overlay;\r\n"
      "begin\r\n"
      "  OverlayDrawPixel(0, 9, 8, 7, 1, 2);\r\n"
      "  OverlayClear;\r\n"
      "  OverlayDrawRect(5, 1, 2, 3, 4, 5, 6, 7);\r\n"
      "  OverlayDrawLine(6, 1, 2, 3, 4, 5, 6, 7);\r\n"
      "  OverlayDrawPixel(7, 1, 2, 3, 4, 5);\r\n"
      "  OverlayDrawText(8, 'abc', 2, 4, 5);\r\n"
      "  OverlayDrawLeftText(9, 'l', 4, 5);\r\n"
      "  OverlayDrawRightText(10, 'r', 4, 5);\r\n"
      "  OverlayDrawCenterText(11, 'c', 4, 5);\r\n"
      "  OverlayDrawPatch(12, 'NOSUCH', 4, 5);\r\n"
      "  OverlayDrawPatchStretched(13, 'NOSUCH', 4, 5, 6, 7);\r\n"
      "  OverlayDrawPixel(-1, 1, 2, 3, 4, 5);\r\n"
      "end.";
  std::string container;
  ASSERT_TRUE(ps_scriptmanager->Compiler().CompileScript(source, container));
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container));
  // Run still succeeds: an unknown patch name prints a warning and does not stop the script.
  ASSERT_TRUE(exec.Run());
  ASSERT_EQ(overlaydrawer->Count(), 7);
  const std::vector<std::vector<int32_t>> want = {
      {OVK_RECT, 15, 4, 5, 1, 2, 3, 6, 7},  {OVK_LINE, 16, 4, 5, 1, 2, 3, 6, 7}, {OVK_PIXEL, 17, 4, 5, 1, 2, 3, 0, 0},
      {OVK_TEXT, 18, 4, 5, 2, 0, 0, 0, 0},  {OVK_TEXT, 19, 4, 5, 0, 0, 0, 0, 0}, {OVK_TEXT, 20, 4, 5, 1, 0, 0, 0, 0},
      {OVK_TEXT, 21, 4, 5, 2, 0, 0, 0, 0}};
  // The first value is the kind and the rest follows the item's layout: x, y, red or alignment,
  // green, blue, x2, y2. Order matters too, as items are kept in the order they were added.
  for (int32_t i = 0; i < 7; ++i) {
    const overlayitem_t& it = overlaydrawer->Item(i);
    EXPECT_EQ((std::vector<int32_t>{it.kind, it.expiretic, it.x, it.y, it.param, it.green, it.blue, it.x2, it.y2}),
              want[static_cast<size_t>(i)])
        << i;
  }
  EXPECT_EQ(ItemText(overlaydrawer->Item(3)), "ABC");
  EXPECT_NE(Printed().find("Invalid patch \"NOSUCH\""), std::string::npos);
}


TEST_F(OverlayFrontTest, TheOverlayObjectAndScriptMadeOverlays) {
  // The predeclared Overlay draws with the game's drawer; an overlay the
  // script makes keeps its own items, which never reach the game's.
  const std::string source =
      "uses ps_overlay;\r\n"
      "var mine: TOverlay; kept: TOverlay;\r\n"
      "begin\r\n"
      "  Overlay.DrawPixel(0, 9, 8, 7, 1, 2);\r\n"
      "  Overlay.Clear;\r\n"
      "  Overlay.DrawRect(5, 1, 2, 3, 4, 5, 6, 7);\r\n"
      "  Overlay.DrawLine(6, 1, 2, 3, 4, 5, 6, 7);\r\n"
      "  Overlay.DrawPixel(7, 1, 2, 3, 4, 5);\r\n"
      "  Overlay.DrawText(8, 'abc', 2, 4, 5);\r\n"
      "  Overlay.DrawLeftText(9, 'l', 4, 5);\r\n"
      "  Overlay.DrawRightText(10, 'r', 4, 5);\r\n"
      "  Overlay.DrawCenterText(11, 'c', 4, 5);\r\n"
      "  Overlay.DrawPatch(12, 'NOSUCH', 4, 5);\r\n"
      "  Overlay.DrawPatchStretched(13, 'NOSUCH', 4, 5, 6, 7);\r\n"
      "  Overlay.Free;\r\n"
      "  mine := TOverlay.Create;\r\n"
      "  mine.DrawRect(50, 1, 1, 1, 0, 0, 9, 9);\r\n"
      "  mine.Clear;\r\n"
      "  mine.DrawText(50, 'x', 0, 0, 0);\r\n"
      "  mine.Free;\r\n"
      "  kept := TOverlay.Create;\r\n"
      "  kept.DrawPixel(50, 1, 1, 1, 3, 3);\r\n"
      "end.";
  std::string container;
  ASSERT_TRUE(ps_scriptmanager->Compiler().CompileScript(source, container));
  // Held by pointer so that the executor can be destroyed inside the test while the game's drawer
  // is still there to be checked.
  auto exec = std::make_unique<TZethExec>();
  ASSERT_TRUE(exec->LoadData(container));
  // Taken after loading and before running, so the later difference counts just what the run
  // itself left behind.
  const size_t resources = exec->Resources.size();
  ASSERT_TRUE(exec->Run()) << RuntimeErrorToText(exec->ErrorCode, exec->ErrorParam);
  // Free of the game's object leaves it; the seven good items are the game's.
  ASSERT_EQ(overlaydrawer->Count(), 7);
  const std::vector<std::vector<int32_t>> want = {
      {OVK_RECT, 15, 4, 5, 1, 2, 3, 6, 7},  {OVK_LINE, 16, 4, 5, 1, 2, 3, 6, 7}, {OVK_PIXEL, 17, 4, 5, 1, 2, 3, 0, 0},
      {OVK_TEXT, 18, 4, 5, 2, 0, 0, 0, 0},  {OVK_TEXT, 19, 4, 5, 0, 0, 0, 0, 0}, {OVK_TEXT, 20, 4, 5, 1, 0, 0, 0, 0},
      {OVK_TEXT, 21, 4, 5, 2, 0, 0, 0, 0}};
  for (int32_t i = 0; i < 7; ++i) {
    const overlayitem_t& it = overlaydrawer->Item(i);
    EXPECT_EQ((std::vector<int32_t>{it.kind, it.expiretic, it.x, it.y, it.param, it.green, it.blue, it.x2, it.y2}),
              want[static_cast<size_t>(i)])
        << i;
  }
  EXPECT_EQ(ItemText(overlaydrawer->Item(3)), "ABC");
  // The freed overlay is gone; the kept one is the executor's until it is
  // freed (AddressSanitizer reports a leak otherwise).
  EXPECT_EQ(exec->Resources.size(), resources + 1);
  exec.reset();
  // Destroying the executor frees kept but leaves the game's drawer and its items untouched.
  EXPECT_EQ(overlaydrawer->Count(), 7);
}

// A script that makes an overlay in every run does not pile them up: each
// goes with the executor's next clear.
TEST_F(OverlayFrontTest, ScriptMadeOverlaysGoWithTheirExecutor) {
  std::string container;
  ASSERT_TRUE(ps_scriptmanager->Compiler().CompileScript(
      "uses ps_overlay;\r\nvar o: TOverlay;\r\nbegin o := TOverlay.Create; o.DrawPixel(5, 1, 1, 1, 0, 0); end.",
      container));
  TZethExec exec;
  for (int32_t run = 0; run < 3; ++run) {
    ASSERT_TRUE(exec.LoadData(container));
    // The base is read anew after each load, so the check below measures one run's overlay and not
    // a running total.
    const size_t loaded = exec.Resources.size();
    ASSERT_TRUE(exec.Run());
    EXPECT_EQ(exec.Resources.size(), loaded + 1);
  }
  // Clear releases the overlay of the last run, which the script itself did not free.
  exec.Clear();
  EXPECT_TRUE(exec.Resources.empty());
  // The pixels went to the script's own overlays, so the game's drawer stayed empty through the
  // three runs.
  EXPECT_EQ(overlaydrawer->Count(), 0);
}

}  // namespace
}  // namespace quarn
