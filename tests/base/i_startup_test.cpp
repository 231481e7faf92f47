// The start-up window on the terminal: what reaches standard output and the
// output cache, the second progress bar, the network wait.
#include "base/i_startup.h"

#include <gtest/gtest.h>

#include <string>

#include "base/d_morvel.h"
#include "base/i_io.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

// Routes printed text through the start-up console. TearDown switches the output on again in case
// a test left it off, then drops the cache and sets cachenewline, so the next test's first text
// starts a line of its own.
class StartupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    I_OpenStartupConsole();
    OutputHook = I_StartupConsoleOutput;
  }
  TSavedValue<TOutputHook> output_{OutputHook};
  void TearDown() override {
    I_StartupEnableOutput();
    I_CloseStartupConsole();
    FreeObjectRef(outputcache);
    cachenewline = true;
  }
  static std::string Cache() { return outputcache != nullptr ? outputcache->GetTextStr() : std::string(); }
};

TEST_F(StartupWindow, PrintedTextIsCachedAndShownWithWholeLineEnds) {
  ::testing::internal::CaptureStdout();
  PrintText("abc");
  PrintText("def\r\n");
  // The hex escape stops at the t, which is no hex digit, so this is one backspace followed by
  // "three". With the LF and the backspace gone, "two" and "three" join into one line.
  PrintText("one\rtwo\n\x08three\r");
  const std::string shown = ::testing::internal::GetCapturedStdout();
  // Line feeds and backspaces are taken out before caching; each CR then
  // ends a line on the terminal.
  EXPECT_EQ(Cache(), "abcdef\r\none\r\ntwothree\r\n");
  EXPECT_EQ(shown, "abcdef\r\none\r\ntwothree\r\n");
}

TEST_F(StartupWindow, TextPrintedWhileOutputIsOffShowsAtTheNextPrint) {
  ::testing::internal::CaptureStdout();
  PrintText("before\r");
  I_StartupDisableOutput();
  PrintText("quiet one\r");
  PrintText("quiet two\r");
  // Ends the capture, so a new one has to start before the output is switched on again.
  const std::string quiet = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "before\r\n");
  // The cache takes the text even while the terminal is quiet, which is what makes it possible to
  // show it later.
  EXPECT_EQ(Cache(), "before\r\nquiet one\r\nquiet two\r\n");
  ::testing::internal::CaptureStdout();
  I_StartupEnableOutput();
  PrintText("after\r");
  // The held lines come out in their order and before the new one, and "before" is not shown
  // twice.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quiet one\r\nquiet two\r\nafter\r\n");
}

TEST_F(StartupWindow, TheSecondBarCountsItsItemsAndStopsAtItsEnd) {
  struct Case {
    int32_t count, done, position;
  };
  // The position is done * 100 / count, rounded to the nearest: 1 of 3 gives 33 and 2 of 3 gives
  // 67. Going past the end, as with 25 of 10, stops at 100.
  for (const Case c : {Case{10, 7, 70}, Case{3, 1, 33}, Case{3, 2, 67}, Case{10, 25, 100}, Case{8, 0, 0}}) {
    I_StartupProgress2Begin(c.count);
    I_StartupProgress2(c.done);
    EXPECT_EQ(startupprogress2, c.position) << c.count << " " << c.done;
    I_StartupProgress2End();
  }
  // Without a count the bar does not move.
  I_StartupProgress2Begin(0);
  // With a count of 0 there is nothing to divide by, so the position stays 0.
  I_StartupProgress2(5);
  EXPECT_EQ(progress2count, 0);
  EXPECT_EQ(startupprogress2, 0);
  // The first bar takes its position directly instead of counting items, and is also held at 100.
  I_StartupProgress(140);
  EXPECT_EQ(startupprogress, 100);
}

TEST_F(StartupWindow, TheNetworkWaitPrintsItsMessageAndShowsUntilHidden) {
  ::testing::internal::CaptureStdout();
  I_StartupShowNetMessage("listening for network start info...");
  EXPECT_TRUE(netpanelshown);
  I_StartupHideNetPanel();
  EXPECT_FALSE(netpanelshown);
  // The message is passed without a line end and gets one when shown. Hiding the panel prints
  // nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "listening for network start info...\r\n");
}

}  // namespace
}  // namespace quarn
