// The event dispatch of the main loop: typed keys reach the console before
// the menus and the game, and nothing is dispatched once the program quits.
#include <gtest/gtest.h>

#include <string>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_event.h"
#include "base/i_system.h"
#include "glquarn/d_main.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::string printed;
void Capture(const std::string& text) {
  C_Print(text);
  printed += text;
}

void Key(int32_t key) {
  event_t down;
  down.type = ev_keydown;
  down.data1 = key;
  D_QueueEvent(down);
  event_t up = down;
  up.type = ev_keyup;
  D_QueueEvent(up);
}

void Type(const std::string& text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
}

// Every line the console holds, oldest first.
std::string History() {
  std::string text;
  for (int32_t i = 0; i < C_HistoryCount(); ++i) text += C_HistoryLine(i) + "\n";
  return text;
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    D_WireServices();
    C_Init();
    OutputHook = Capture;
    C_AddCmd("ver, version", D_CmdVersion);
    printed.clear();
    eventhead = eventtail = 0;
  }
  void TearDown() override {
    C_ShutDown();
    OutputHook = nullptr;
  }
  test::TTempFolder folder_;
};

TEST_F(Events, TypedKeysReachTheConsoleTheCommandRunsAndTheHistoryRecallsIt) {
  Key(126);  // the console key opens it
  Type("ver");
  D_DispatchEvents();
  EXPECT_EQ(eventtail, eventhead);
  // The first event ran the autoexec file before the keys were handled.
  EXPECT_EQ(printed.rfind("C_RunAutoExec()\r\n", 0), 0u) << printed;
  EXPECT_EQ(C_InputLine(), "]VER");

  Key(13);
  D_DispatchEvents();
  EXPECT_NE(History().find("]VER\nQuarn version 2.05, built " QUARN_FILEVERSION "\n"), std::string::npos) << History();
  EXPECT_EQ(C_InputLine(), "]");

  Type("x");
  Key(13);
  Key(173);  // up: the newest command first, then the one before
  D_DispatchEvents();
  EXPECT_EQ(C_InputLine(), "]X");
  Key(173);
  D_DispatchEvents();
  EXPECT_EQ(C_InputLine(), "]VER");
  EXPECT_NE(History().find("]X\nUnknown command\n"), std::string::npos) << History();
}

TEST_F(Events, NothingIsDispatchedWhileTheProgramQuits) {
  Key(126);
  quitting = true;
  D_DispatchEvents();
  quitting = false;
  EXPECT_NE(eventtail, eventhead);
  EXPECT_EQ(printed, "");
  D_DispatchEvents();
  EXPECT_EQ(eventtail, eventhead);
  EXPECT_TRUE(C_IsConsoleActive());
}

}  // namespace
}  // namespace quarn
