/*
 * Turns SDL events into held-key, mouse-button and motion state that callers poll. Sys_InputPump
 * drains waiting keyboard and mouse events through Sys_InputFeedEvent into the shared variables
 * below, and the getters read those variables without touching the queue, so they show the state
 * as of the last event fed. The joystick bypasses this path: it is polled from the device when
 * read. Sys_InputInit must succeed before pumping or opening a joystick. The posting functions
 * push synthetic events into the same queue, so they take effect only once those events are pumped
 * or fed.
 */
#include "platform/sys_input.h"

#include <SDL.h>

#include <cstring>

namespace quarn {

namespace {

bool started = false;
// Set when a window message pump has just taken the system's events.
bool justfetched = false;
// Physical keys held, by scancode.
bool keydown[SDL_NUM_SCANCODES];
uint8_t mousebuttons = 0;
uint8_t extrabuttons = 0;  // bit 0 X1, bit 1 X2
int32_t motionx = 0, motiony = 0;
SDL_Joystick* joystick = nullptr;
// Device index of the attached virtual joystick, or -1 while there is none.
int32_t virtualjoystick = -1;

struct keymap_t {
  SDL_Scancode scancode;
  uint8_t vk;
};

// The layout-independent keys; letters and digits follow their scancodes.
const keymap_t keymap[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK},   {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},     {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},          {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},        {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},      {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},        {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},     {SDL_SCANCODE_KP_1, VK_NUMPAD1},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2},     {SDL_SCANCODE_KP_3, VK_NUMPAD3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4},     {SDL_SCANCODE_KP_5, VK_NUMPAD5},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6},     {SDL_SCANCODE_KP_7, VK_NUMPAD7},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8},     {SDL_SCANCODE_KP_9, VK_NUMPAD9},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},   {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_LMENU},       {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},  {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},  {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},  {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
};

// Returns 0 for a scancode without a virtual key, which Sys_GetKeyState skips. The ranges are
// handled by offset, so F5 gives 0x70 + 4 = 0x74; the rest is a linear search of keymap.
uint8_t ScancodeToVK(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<uint8_t>('A' + (sc - SDL_SCANCODE_A));
  // The scancodes run 1..9, 0.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<uint8_t>('1' + (sc - SDL_SCANCODE_1));
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<uint8_t>(VK_F1 + (sc - SDL_SCANCODE_F1));
  for (const keymap_t& k : keymap)
    if (k.scancode == sc) return k.vk;
  return 0;
}

// The X buttons give 0 here because they are kept apart in extrabuttons.
uint8_t MouseBit(uint8_t sdlbutton) {
  switch (sdlbutton) {
    case SDL_BUTTON_LEFT: return SYS_MOUSE_LEFT;
    case SDL_BUTTON_RIGHT: return SYS_MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE: return SYS_MOUSE_MIDDLE;
    default: return 0;
  }
}

bool IsHeadlessVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

}  // namespace

bool Sys_InputInit() {
  if (started) return true;
  // The joystick is read while the window is in the background too.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The terminate and interrupt signals belong to the program's own quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The hints above must come before this call, since SDL reads them while its subsystems start.
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return false;
  started = true;
  std::memset(keydown, 0, sizeof(keydown));
  mousebuttons = extrabuttons = 0;
  motionx = motiony = 0;
  return true;
}

void Sys_InputShutDown() {
  if (!started) return;
  // Both devices are let go while the joystick subsystem still runs; after the quit below their
  // handles would be invalid.
  Sys_JoystickClose();
  Sys_InputDetachVirtualJoystick();
  SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
  started = false;
  justfetched = false;
  std::memset(keydown, 0, sizeof(keydown));
  mousebuttons = extrabuttons = 0;
  motionx = motiony = 0;
}

bool Sys_InputFeedEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode sc = event.key.keysym.scancode;
      // The range check keeps the scancode inside the table. Auto-repeat sends further key-down
      // events, which merely store true again.
      if (sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES) keydown[sc] = event.type == SDL_KEYDOWN;
      return true;
    }
    case SDL_MOUSEMOTION:
      // Motion adds up over events until Sys_CentreMouse clears it: moves of 5 and -2 read as 3.
      motionx += event.motion.xrel;
      motiony += event.motion.yrel;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      const uint8_t bit = MouseBit(event.button.button);
      if (bit != 0) mousebuttons = down ? (mousebuttons | bit) : (mousebuttons & ~bit);
      uint8_t x = 0;
      if (event.button.button == SDL_BUTTON_X1) x = 1;
      if (event.button.button == SDL_BUTTON_X2) x = 2;
      if (x != 0) extrabuttons = down ? (extrabuttons | x) : (extrabuttons & ~x);
      return true;
    }
    case SDL_MOUSEWHEEL:
      // The wheel changes no state but still counts as a mouse event for the caller.
      return true;
    default:
      return false;
  }
}

void Sys_InputEventsFetched() { justfetched = true; }

void Sys_InputPump() {
  if (!started) return;
  // Asking the system costs a round of polls: not twice in a row.
  if (!justfetched) SDL_PumpEvents();
  // The flag spares one pump only; the next one asks the system again unless a new fetch is
  // reported.
  justfetched = false;
  SDL_Event events[64];
  for (;;) {
    // Only the key event types are removed, so window and quit events stay queued for whoever
    // handles them. Batches of 64 repeat until the queue has none left or SDL reports an error
    // with a negative count.
    const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP);
    if (n <= 0) break;
    for (int i = 0; i < n; i++) Sys_InputFeedEvent(events[i]);
  }
  for (;;) {
    // Mouse events are drained after the keys, which loses the order between the two kinds; that
    // is harmless because they update separate state.
    const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    if (n <= 0) break;
    for (int i = 0; i < n; i++) Sys_InputFeedEvent(events[i]);
  }
  // The joystick is read as a state; its events would only pile up.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBUTTONUP);
  // Text typed while keys are held is not used here.
  SDL_FlushEvent(SDL_TEXTINPUT);
}

void Sys_GetKeyState(uint8_t state[256]) {
  std::memset(state, 0, 256);
  // Mostly no key is down: whole words of the table are passed over.
  static_assert(SDL_NUM_SCANCODES % 8 == 0 && sizeof(bool) == 1);
  // Scancodes are tested eight at a time. If bytes 8 to 15 are all zero, sc goes from 8 to 15 and
  // the loop's increment moves it to 16. The assertion above guarantees that the last group of
  // eight ends inside the table.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
    if (sc % 8 == 0) {
      uint64_t word;
      std::memcpy(&word, &keydown[sc], sizeof(word));
      if (word == 0) {
        sc += 7;
        continue;
      }
    }
    if (!keydown[sc]) continue;
    const uint8_t vk = ScancodeToVK(static_cast<SDL_Scancode>(sc));
    // Entries are only set, never cleared, so when two keys share a code, as Return and keypad
    // Enter do, it stays held until both are up.
    if (vk != 0) state[vk] = 0x80;
  }
  if (state[VK_LSHIFT] || state[VK_RSHIFT]) state[VK_SHIFT] = 0x80;
  if (state[VK_LCONTROL] || state[VK_RCONTROL]) state[VK_CONTROL] = 0x80;
  if (state[VK_LMENU] || state[VK_RMENU]) state[VK_MENU] = 0x80;
  if (mousebuttons & SYS_MOUSE_LEFT) state[VK_LBUTTON] = 0x80;
  if (mousebuttons & SYS_MOUSE_RIGHT) state[VK_RBUTTON] = 0x80;
  if (mousebuttons & SYS_MOUSE_MIDDLE) state[VK_MBUTTON] = 0x80;
  if (extrabuttons & 1) state[VK_XBUTTON1] = 0x80;
  if (extrabuttons & 2) state[VK_XBUTTON2] = 0x80;
}

uint8_t Sys_GetMouseButtons() { return mousebuttons; }

// Reading does not reset the motion; a caller wanting per-frame deltas must call Sys_CentreMouse
// afterwards.
void Sys_GetMouseMotion(int32_t& dx, int32_t& dy) {
  dx = motionx;
  dy = motiony;
}

void Sys_CentreMouse() { motionx = motiony = 0; }

int32_t Sys_InputWindowState() {
  // Checked first because without a real display no window may ever gain focus, which would
  // otherwise be reported as 2.
  if (IsHeadlessVideo()) return 0;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  if (focus == nullptr) return 2;
  const uint32_t flags = SDL_GetWindowFlags(focus);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return 2;
  return 1;
}

bool Sys_JoystickOpen() {
  if (!started) return false;
  if (joystick != nullptr) return true;
  if (SDL_NumJoysticks() < 1) return false;
  joystick = SDL_JoystickOpen(0);
  return joystick != nullptr && SDL_JoystickNumAxes(joystick) >= 2;
}

// On false the outputs are left untouched, so the caller must not use them.
bool Sys_JoystickRead(int32_t& x, int32_t& y, uint32_t& buttons) {
  if (joystick == nullptr || !SDL_JoystickGetAttached(joystick)) return false;
  // Refreshes the device state directly, so a read does not depend on Sys_InputPump having run.
  SDL_JoystickUpdate();
  // SDL's signed axis range -32768..32767 is shifted to 0..65535, so a centred stick at 0 reads
  // 32768.
  x = int32_t{SDL_JoystickGetAxis(joystick, 0)} + 32768;
  y = int32_t{SDL_JoystickGetAxis(joystick, 1)} + 32768;
  buttons = 0;
  const int n = SDL_JoystickNumButtons(joystick);
  // Stops at 32 because the result has one bit per button; a wider shift would be undefined.
  for (int i = 0; i < n && i < 32; i++)
    if (SDL_JoystickGetButton(joystick, i)) buttons |= 1u << i;
  return true;
}

void Sys_JoystickClose() {
  if (joystick != nullptr) SDL_JoystickClose(joystick);
  // Clearing the handle makes a second close harmless, which Sys_InputShutDown relies on when it
  // closes directly and again through the detach.
  joystick = nullptr;
}

// False when SDL does not know the name or the event was not queued.
bool Sys_InputPostKey(const char* keyname, bool down) {
  const SDL_Scancode sc = SDL_GetScancodeFromName(keyname);
  if (sc == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  return SDL_PushEvent(&e) == 1;
}

void Sys_InputPostMouseMotion(int32_t dx, int32_t dy) {
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  SDL_PushEvent(&e);
}

void Sys_InputPostMouseButton(uint8_t button, bool down) {
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // Any value other than the right or middle bit posts the left button.
  e.button.button = button == SYS_MOUSE_RIGHT ? SDL_BUTTON_RIGHT
                    : button == SYS_MOUSE_MIDDLE ? SDL_BUTTON_MIDDLE
                                                 : SDL_BUTTON_LEFT;
  SDL_PushEvent(&e);
}

bool Sys_InputAttachVirtualJoystick() {
  if (!started) return false;
  // A second call keeps the existing device. It has 2 axes, 12 buttons and no hats, and must still
  // be opened through Sys_JoystickOpen.
  if (virtualjoystick < 0) virtualjoystick = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 12, 0);
  return virtualjoystick >= 0;
}

// Does nothing until a joystick is both attached and opened. The values show up at the next
// SDL_JoystickUpdate, which Sys_JoystickRead performs.
void Sys_InputSetVirtualJoystick(int32_t x, int32_t y, uint32_t buttons) {
  if (joystick == nullptr || virtualjoystick < 0) return;
  // Reverses the shift made in Sys_JoystickRead: 0 becomes -32768 and 65535 becomes 32767. Inputs
  // are expected within that range.
  SDL_JoystickSetVirtualAxis(joystick, 0, static_cast<Sint16>(x - 32768));
  SDL_JoystickSetVirtualAxis(joystick, 1, static_cast<Sint16>(y - 32768));
  for (int i = 0; i < 12; i++) SDL_JoystickSetVirtualButton(joystick, i, (buttons >> i) & 1);
}

void Sys_InputDetachVirtualJoystick() {
  if (virtualjoystick < 0) return;
  // The handle is closed before its device is removed.
  Sys_JoystickClose();
  SDL_JoystickDetachVirtual(virtualjoystick);
  virtualjoystick = -1;
}

}  // namespace quarn
