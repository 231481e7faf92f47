// The input devices: key-state changes, the mouse and the joystick become
// events, fed through the system's event queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/d_morvel.h"
#include "base/i_input.h"
#include "platform/sys_input.h"
#include "base/d_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

TEST(TranslateKey, VirtualKeysBecomeEngineKeys) {
  // key is the code posted for the virtual key and modifier a second code posted along with it; 0
  // means none. Several virtual keys may share one code: VK_PRIOR and VK_NUMPAD9 both give 198.
  struct Case { int32_t vk, key, modifier; };
  const Case cases[] = {
      {VK_BACK, 127, 0},     {VK_TAB, 9, 0},         {VK_RETURN, 13, 0},     {VK_PAUSE, 255, 0},
      {VK_ESCAPE, 27, 0},    {VK_PRIOR, 198, 0},     {VK_NUMPAD9, 198, 0},   {VK_NEXT, 197, 0},
      {VK_NUMPAD3, 197, 0},  {VK_END, 201, 0},       {VK_NUMPAD1, 201, 0},   {VK_HOME, 200, 0},
      {VK_NUMPAD7, 200, 0},  {VK_LEFT, 172, 0},      {VK_NUMPAD4, 172, 0},   {VK_UP, 173, 0},
      {VK_NUMPAD8, 173, 0},  {VK_RIGHT, 174, 0},     {VK_NUMPAD6, 174, 0},   {VK_DOWN, 175, 0},
      {VK_NUMPAD2, 175, 0},  {VK_SNAPSHOT, 217, 0},  {VK_INSERT, 199, 0},    {VK_NUMPAD0, 199, 0},
      {VK_DELETE, 202, 0},   {'A', 'a', 0},          {'Z', 'z', 0},          {VK_MULTIPLY, 42, 0},
      {VK_ADD, 43, 0},       {VK_SUBTRACT, 45, 0},   {VK_OEM_MINUS, 45, 0},  {VK_DECIMAL, 46, 0},
      {VK_OEM_PERIOD, 46, 0}, {VK_DIVIDE, 47, 0},    {VK_OEM_2, 47, 0},      {VK_F1, 187, 0},
      {VK_F10, 196, 0},      {VK_F11, 215, 0},       {VK_F12, 216, 0},       {VK_OEM_PLUS, 61, 0},
      {VK_OEM_COMMA, 44, 0}, {VK_OEM_3, 126, 0},     {VK_OEM_5, 92, 0},      {'0', '0', 0},
      {'9', '9', 0},         {VK_SPACE, 32, 0},      {VK_LBUTTON, 1, 0},     {VK_RBUTTON, 2, 0},
      {VK_MBUTTON, 4, 0},    {VK_SHIFT, 16, 182},    {VK_CONTROL, 17, 157},  {VK_MENU, 18, 184},
      {VK_NUMPAD5, VK_NUMPAD5, 0}, {VK_SEPARATOR, VK_SEPARATOR, 0},
      {VK_NUMLOCK, 0, 0},    {VK_LSHIFT, 0, 0},      {VK_OEM_1, 0, 0},       {VK_OEM_7, 0, 0},
      {255, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(I_TranslateKey(c.vk), c.key) << "vk " << c.vk;
    EXPECT_EQ(I_TranslateModifier(c.vk), c.modifier) << "vk " << c.vk;
  }
}

// A plain copy of the event fields under test, which can be built from braces, compared as a
// vector and printed when a comparison fails.
struct Ev {
  uint8_t type;
  int32_t data1, data2, data3;
  bool operator==(const Ev& o) const {
    return type == o.type && data1 == o.data1 && data2 == o.data2 && data3 == o.data3;
  }
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
  // The type is an 8-bit integer and would print as a character without the cast.
  return os << "{" << int(e.type) << "," << e.data1 << "," << e.data2 << "," << e.data3 << "}";
}

// The events posted since the last call.
std::vector<Ev> Take() {
  std::vector<Ev> out;
  // Reads the ring from tail to head and moves the tail along, so a second call without a poll in
  // between returns nothing.
  while (eventtail != eventhead) {
    const event_t& e = events[eventtail];
    out.push_back({e.type, e.data1, e.data2, e.data3});
    // The mask wraps the index back to 0 after the last slot; this works only while MAXEVENTS is a
    // power of two.
    eventtail = (eventtail + 1) & (MAXEVENTS - 1);
  }
  return out;
}

std::string printed;
void Keep(const std::string& text) { printed += text; }
bool quitting = false;
bool Quitting() { return quitting; }

// Gives each test its own output capture and quit flag. TearDown runs before the members are
// destroyed, so the hooks set in SetUp are still in place while I_ShutDownInput() works.
class InputDevices : public ::testing::Test {
 protected:
  TSavedValue<TOutputHook> output_{OutputHook};
  void SetUp() override {
    OutputHook = Keep;
    printed.clear();
    quitting = false;
    D_System.I_IsQuitting = Quitting;
  }
  TServiceScope<d_systemservices_t> d_system_{D_System};
  void TearDown() override {
    I_ShutDownInput();
  }
  // Starts the devices headless and lets the grace polls of the focus pass.
  void Start() {
    I_InitInput();
    for (int32_t i = 0; i < 15; i++) I_ProcessInput();
    // Drops whatever the start-up queued, so a test sees only the events of its own polls.
    Take();
  }
};

// data1 is the mask of held buttons, data2 and data3 are the motion on x and y.
constexpr Ev Mouse(int32_t buttons, int32_t dx, int32_t dy) { return {ev_mouse, buttons, dx, dy}; }
constexpr Ev Down(int32_t key) { return {ev_keydown, key, 0, 0}; }
constexpr Ev Up(int32_t key) { return {ev_keyup, key, 0, 0}; }

TEST_F(InputDevices, KeyStateChangesPostTheirEvents) {
  Start();
  EXPECT_EQ(printed, " Keyboard initialized\r\n Mouse initialized\r\n Joystick not found\r\n");
  struct Step {
    const char* name;
    void (*input)();
    std::vector<Ev> want;
  };
  // The steps build on each other: a key or button stays down until a later step releases it, so
  // they can't be reordered or removed one at a time. Each step is one poll, and each poll ends
  // with a mouse event even when nothing moved.
  const Step steps[] = {
      {"nothing: the mouse event alone", [] {}, {Mouse(0, 0, 0)}},
      {"A pressed", [] { Sys_InputPostKey("A", true); }, {Down('a'), Mouse(0, 0, 0)}},
      {"A held", [] {}, {Mouse(0, 0, 0)}},
      {"A released", [] { Sys_InputPostKey("A", false); }, {Up('a'), Mouse(0, 0, 0)}},
      {"Shift pressed", [] { Sys_InputPostKey("Left Shift", true); },
       {Down(16), Down(182), Mouse(0, 0, 0)}},
      {"the other Shift too", [] { Sys_InputPostKey("Right Shift", true); }, {Mouse(0, 0, 0)}},
      {"both Shifts released",
       [] {
         // Both Shift keys count as one key. The second press posted nothing, and with both
         // released here the key goes up once, followed by its modifier code.
         Sys_InputPostKey("Left Shift", false);
         Sys_InputPostKey("Right Shift", false);
       },
       {Up(16), Up(182), Mouse(0, 0, 0)}},
      {"Ctrl and Alt", [] {
         // Each of these keys posts two events, first its own code and then the modifier code: 17
         // and 157 for Ctrl, 18 and 184 for Alt.
         Sys_InputPostKey("Left Ctrl", true);
         Sys_InputPostKey("Right Alt", true);
       },
       {Down(17), Down(157), Down(18), Down(184), Mouse(0, 0, 0)}},
      {"pressed and released between two polls", [] {
         Sys_InputPostKey("Left Ctrl", false);
         Sys_InputPostKey("Right Alt", false);
         // A poll compares the key state with that of the poll before, so a press and release
         // between two polls leaves no trace. Only Ctrl and Alt, held since the last step, post
         // events.
         Sys_InputPostKey("Escape", true);
         Sys_InputPostKey("Escape", false);
       },
       {Up(17), Up(157), Up(18), Up(184), Mouse(0, 0, 0)}},
      {"keypad and function keys", [] {
         // The events don't follow the order of posting: Up is posted last but its 173 comes
         // first. That fits a scan by rising virtual key code, with VK_UP at 38, VK_NUMPAD4 at 100
         // and VK_F1 at 112.
         Sys_InputPostKey("Keypad 4", true);
         Sys_InputPostKey("F1", true);
         Sys_InputPostKey("Up", true);
       },
       {Down(173), Down(172), Down(187), Mouse(0, 0, 0)}},
      {"moving right and down", [] {
         // Motions between two polls are added up and their sign is turned: 7 + 2 to the right
         // gives -9, and 3 + 0 down gives -3.
         Sys_InputPostMouseMotion(7, 3);
         Sys_InputPostMouseMotion(2, 0);
       },
       {Mouse(0, -9, -3)}},
      {"moving left and up", [] { Sys_InputPostMouseMotion(-4, -1); }, {Mouse(0, 4, 1)}},
      {"the left button is a key too", [] { Sys_InputPostMouseButton(SYS_MOUSE_LEFT, true); },
       {Down(1), Mouse(1, 0, 0)}},
      {"right and middle", [] {
         // The left button is still held from the step before, so the mask is 1 + 2 + 4 = 7, while
         // key events come only for the two new buttons.
         Sys_InputPostMouseButton(SYS_MOUSE_RIGHT, true);
         Sys_InputPostMouseButton(SYS_MOUSE_MIDDLE, true);
       },
       {Down(2), Down(4), Mouse(7, 0, 0)}},
      {"buttons released", [] {
         Sys_InputPostMouseButton(SYS_MOUSE_LEFT, false);
         Sys_InputPostMouseButton(SYS_MOUSE_RIGHT, false);
         Sys_InputPostMouseButton(SYS_MOUSE_MIDDLE, false);
       },
       {Up(1), Up(2), Up(4), Mouse(0, 0, 0)}},
  };
  for (const Step& s : steps) {
    s.input();
    I_ProcessInput();
    EXPECT_EQ(Take(), s.want) << s.name;
  }
}

TEST_F(InputDevices, AfterTheFocusReturnsFifteenPollsPostNothing) {
  Start();
  I_SetInputFocus(false);
  // Pressed without the focus, so it must not show at once. It stays down and is reported by the
  // first poll after the grace.
  Sys_InputPostKey("B", true);
  I_ProcessInput();
  EXPECT_TRUE(Take().empty()) << "without the focus";
  I_SetInputFocus(true);
  for (int32_t i = 0; i < 15; i++) {
    // Keeps the mouse moving during the grace, to show that the motion is held back and not thrown
    // away.
    Sys_InputPostMouseMotion(1, 0);
    I_ProcessInput();
    EXPECT_TRUE(Take().empty()) << "grace poll " << i;
  }
  // The first poll after the grace reports what changed meanwhile.
  I_ProcessInput();
  // Fifteen motions of 1 to the right arrive as one event with -15, next to the key that went down
  // before the focus came back.
  EXPECT_EQ(Take(), (std::vector<Ev>{Down('b'), Mouse(0, -15, 0)}));
  // The release of B would post an event in a normal poll; with I_IsQuitting returning true even
  // the mouse event is missing.
  quitting = true;
  Sys_InputPostKey("B", false);
  I_ProcessInput();
  EXPECT_TRUE(Take().empty()) << "while quitting";
}

TEST_F(InputDevices, TheJoystickPostsItsPositionFromTheCentreAndItsButtons) {
  // The stick has to be attached and open before Start(), because I_InitInput() looks for it there
  // and otherwise reports that none was found.
  ASSERT_TRUE(Sys_InputInit());
  ASSERT_TRUE(Sys_InputAttachVirtualJoystick());
  ASSERT_TRUE(Sys_JoystickOpen());
  // The position at start-up becomes the centre, so it must be set before Start(). The values
  // posted later are differences from it.
  Sys_InputSetVirtualJoystick(30000, 33000, 0);
  Start();
  EXPECT_NE(printed.find(" Joystick initialized\r\n"), std::string::npos);
  EXPECT_TRUE(joystickpresent);
  struct Step { int32_t x, y; uint32_t buttons; Ev want; };
  // With the centre at (30000, 33000), x = 65535 gives 35535, and (0, 0) gives (-30000, -33000).
  // The button mask passes through unchanged, as 0x801 shows.
  const Step steps[] = {
      {30000, 33000, 0, {ev_joystick, 0, 0, 0}},
      {65535, 33000, 0, {ev_joystick, 0, 35535, 0}},
      {0, 0, 1, {ev_joystick, 1, -30000, -33000}},
      {30000, 33000, 0x801, {ev_joystick, 0x801, 0, 0}},
  };
  for (const Step& s : steps) {
    Sys_InputSetVirtualJoystick(s.x, s.y, s.buttons);
    I_ProcessInput();
    const std::vector<Ev> got = Take();
    // Stops the test here if the count is wrong, since the next lines index both events. The mouse
    // event comes before that of the joystick.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Mouse(0, 0, 0));
    EXPECT_EQ(got[1], s.want);
  }
}

}  // namespace
}  // namespace quarn
