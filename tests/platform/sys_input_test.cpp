/*
 * Drives the input layer with posted key, motion and button events and reads back the state they
 * leave. A check posts, runs Sys_InputPump, then reads, because the pump is what takes events off
 * the queue. Key state is a 256-byte table indexed by virtual key code, 0x80 for held and 0 for
 * released, and the right mouse button appears there too.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sys_input.h"

namespace quarn {
namespace {

// A failed init is fatal in SetUp, so gtest skips the test body but still runs TearDown.
class SysInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Sys_InputInit()); }
  void TearDown() override { Sys_InputShutDown(); }
};

TEST_F(SysInput, KeysLandOnTheirVirtualKeyCodes) {
  // alsovk is the side-neutral code that must be held together with vk, or 0 when there is none.
  struct Case { const char* name; uint8_t vk, alsovk; };
  const Case cases[] = {
      {"A", 'A', 0},           {"Z", 'Z', 0},              {"1", '1', 0},
      {"0", '0', 0},           {"F1", VK_F1, 0},           {"F12", VK_F12, 0},
      {"Return", VK_RETURN, 0}, {"Keypad Enter", VK_RETURN, 0}, {"Escape", VK_ESCAPE, 0},
      {"Backspace", VK_BACK, 0}, {"Tab", VK_TAB, 0},       {"Space", VK_SPACE, 0},
      {"Pause", VK_PAUSE, 0},  {"PageUp", VK_PRIOR, 0},    {"PageDown", VK_NEXT, 0},
      {"Home", VK_HOME, 0},    {"End", VK_END, 0},         {"Insert", VK_INSERT, 0},
      {"Delete", VK_DELETE, 0}, {"Left", VK_LEFT, 0},      {"Right", VK_RIGHT, 0},
      {"Up", VK_UP, 0},        {"Down", VK_DOWN, 0},       {"PrintScreen", VK_SNAPSHOT, 0},
      {"Keypad 0", VK_NUMPAD0, 0}, {"Keypad 5", VK_NUMPAD5, 0}, {"Keypad 9", VK_NUMPAD9, 0},
      {"Keypad *", VK_MULTIPLY, 0}, {"Keypad +", VK_ADD, 0}, {"Keypad -", VK_SUBTRACT, 0},
      {"Keypad .", VK_DECIMAL, 0}, {"Keypad /", VK_DIVIDE, 0},
      {"Left Shift", VK_LSHIFT, VK_SHIFT}, {"Right Shift", VK_RSHIFT, VK_SHIFT},
      {"Left Ctrl", VK_LCONTROL, VK_CONTROL}, {"Right Ctrl", VK_RCONTROL, VK_CONTROL},
      {"Left Alt", VK_LMENU, VK_MENU}, {"Right Alt", VK_RMENU, VK_MENU},
      {"-", VK_OEM_MINUS, 0},  {"=", VK_OEM_PLUS, 0},      {",", VK_OEM_COMMA, 0},
      {".", VK_OEM_PERIOD, 0}, {"/", VK_OEM_2, 0},         {"`", VK_OEM_3, 0},
      {"\\", VK_OEM_5, 0},     {";", VK_OEM_1, 0},         {"'", VK_OEM_7, 0},
      {"[", VK_OEM_4, 0},      {"]", VK_OEM_6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Sys_InputPostKey(c.name, true));
    Sys_InputPump();
    uint8_t state[256];
    Sys_GetKeyState(state);
    // Counting the whole table catches stray codes as well as missing ones: "Left Shift" must give
    // exactly 2 (VK_LSHIFT and VK_SHIFT), "A" exactly 1.
    int32_t held = 0;
    for (int32_t vk = 0; vk < 256; vk++)
      if (state[vk] == 0x80) held++;
    EXPECT_EQ(state[c.vk], 0x80);
    if (c.alsovk != 0) {
      EXPECT_EQ(state[c.alsovk], 0x80);
    }
    EXPECT_EQ(held, c.alsovk != 0 ? 2 : 1);
    // The release has to be pumped before the next case, since all cases share one initialised
    // layer and a key still down would raise the next count.
    Sys_InputPostKey(c.name, false);
    Sys_InputPump();
    Sys_GetKeyState(state);
    EXPECT_EQ(state[c.vk], 0);
  }
}

// Right after a window pump took the system's events the input pump reads
// the queue without asking again: what is queued meanwhile is still taken,
// and the pumps after it ask the system as before.
TEST_F(SysInput, AfterAWindowPumpTheQueuedEventsAreStillTaken) {
  uint8_t state[256];
  for (bool held : {true, false, true}) {
    Sys_InputEventsFetched();
    ASSERT_TRUE(Sys_InputPostKey("B", held));
    Sys_InputPump();
    Sys_GetKeyState(state);
    EXPECT_EQ(state['B'], held ? 0x80 : 0) << held;
  }
  // B is still held from the last round, and this pump has no Sys_InputEventsFetched before it, so
  // it takes the ordinary path.
  ASSERT_TRUE(Sys_InputPostKey("B", false));
  Sys_InputPump();
  Sys_GetKeyState(state);
  EXPECT_EQ(state['B'], 0);
}

TEST_F(SysInput, MouseMotionAddsUpUntilTheMouseIsCentred) {
  Sys_InputPostMouseMotion(3, -2);
  Sys_InputPostMouseMotion(4, 1);
  Sys_InputPostMouseButton(SYS_MOUSE_RIGHT, true);
  Sys_InputPump();
  int32_t dx = 0, dy = 0;
  Sys_GetMouseMotion(dx, dy);
  // Both motions are summed per axis: 3 + 4 = 7 and -2 + 1 = -1.
  EXPECT_EQ(dx, 7);
  EXPECT_EQ(dy, -1);
  EXPECT_EQ(Sys_GetMouseButtons(), SYS_MOUSE_RIGHT);
  uint8_t state[256];
  Sys_GetKeyState(state);
  EXPECT_EQ(state[VK_RBUTTON], 0x80);
  Sys_CentreMouse();
  Sys_GetMouseMotion(dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  // Headless: there is no window on a display.
  EXPECT_EQ(Sys_InputWindowState(), 0);
  EXPECT_FALSE(Sys_JoystickOpen());
}

}  // namespace
}  // namespace quarn
