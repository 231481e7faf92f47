/*
 * Turns the polled state of keyboard, mouse and joystick into queued events. I_InitInput has to
 * run first; each I_ProcessInput then compares the new key table with the last one, posts the
 * differences, posts the mouse and puts it back to the centre, and posts the joystick if one was
 * found. Polls read nothing during the countdown after a focus gain, while the program quits or
 * while the window is inactive. I_TakeFreshPoll reports whether a full poll has happened since it
 * was last asked.
 */
#include "base/i_input.h"

#include <cstring>

#include "base/d_event.h"
#include "base/d_morvel.h"
#include "platform/sys_input.h"
#include "base/d_services.h"

namespace quarn {

uint8_t keystate[256];
uint8_t oldkeystate[256];
int32_t mousecenterx = 0;
int32_t mousecentery = 0;
uint8_t mousebuttonbits = 0;
bool joystickpresent = false;
int32_t joycenterx = 0;
int32_t joycentery = 0;
int32_t ignorepolls = 0;
bool inputfocus = false;


namespace {

// The result of Sys_InputInit; while it is false, polls return before they touch a device.
bool inputstarted = false;

void Post(uint8_t type, int32_t data1, int32_t data2, int32_t data3) {
  event_t ev;
  ev.type = type;
  ev.data1 = data1;
  ev.data2 = data2;
  ev.data3 = data3;
  D_QueueEvent(ev);
}

}  // namespace

int32_t I_TranslateKey(int32_t vk) {
  switch (vk) {
    case VK_BACK: return 127;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_PAUSE: return 255;
    case VK_ESCAPE: return 27;
    case VK_PRIOR: case VK_NUMPAD9: return 198;
    case VK_NEXT: case VK_NUMPAD3: return 197;
    case VK_END: case VK_NUMPAD1: return 201;
    case VK_HOME: case VK_NUMPAD7: return 200;
    case VK_LEFT: case VK_NUMPAD4: return 172;
    case VK_UP: case VK_NUMPAD8: return 173;
    case VK_RIGHT: case VK_NUMPAD6: return 174;
    case VK_DOWN: case VK_NUMPAD2: return 175;
    case VK_SNAPSHOT: return 217;
    case VK_INSERT: case VK_NUMPAD0: return 199;
    case VK_DELETE: return 202;
    case VK_MULTIPLY: return 42;
    case VK_ADD: return 43;
    case VK_SUBTRACT: case VK_OEM_MINUS: return 45;
    case VK_DECIMAL: case VK_OEM_PERIOD: return 46;
    case VK_DIVIDE: case VK_OEM_2: return 47;
    case VK_F11: return 215;
    case VK_F12: return 216;
    case VK_OEM_PLUS: return 61;
    case VK_OEM_COMMA: return 44;
    case VK_OEM_3: return 126;
    case VK_OEM_5: return 92;
    default: break;
  }
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';
  // F1 gives 187 and F10 gives 196. The next codes, 197 and 198, already belong to the page keys,
  // so F11 and F12 have cases of their own above.
  if (vk >= VK_F1 && vk <= VK_F10) return 187 + (vk - VK_F1);
  if (vk >= 0 && vk < 128) return vk;
  return 0;
}

int32_t I_TranslateModifier(int32_t vk) {
  switch (vk) {
    case VK_SHIFT: return 182;
    case VK_CONTROL: return 157;
    case VK_MENU: return 184;
    default: return 0;
  }
}

void I_CenterMouse() {
  // The motion is read relative to the point the mouse was put back to.
  mousecenterx = 0;
  mousecentery = 0;
  Sys_CentreMouse();
  // I_ProcessInput only sets bits, so without this clearing a released button would stay held in
  // later mouse events.
  mousebuttonbits = 0;
}

void I_SetInputFocus(bool gained) {
  inputfocus = gained;
  if (gained) ignorepolls = 15;
}

void I_InitInput() {
  ignorepolls = 0;
  inputfocus = false;
  // With both tables zero every key counts as released, so a key already down at the first full
  // poll posts a key down event.
  std::memset(keystate, 0, sizeof(keystate));
  std::memset(oldkeystate, 0, sizeof(oldkeystate));
  inputstarted = Sys_InputInit();
  PrintText(" Keyboard initialized\r\n");
  I_CenterMouse();
  PrintText(" Mouse initialized\r\n");
  joystickpresent = false;
  if (inputstarted && Sys_JoystickOpen()) {
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    joystickpresent = true;
    // This reading becomes the zero point of later events: with a centre of 32768, a reading of
    // 40000 is posted as 7232.
    if (Sys_JoystickRead(x, y, buttons)) {
      joycenterx = x;
      joycentery = y;
    }
  }
  PrintText(joystickpresent ? " Joystick initialized\r\n" : " Joystick not found\r\n");
  // Without a window on a display nothing will ever give the focus.
  if (Sys_InputWindowState() == 0) I_SetInputFocus(true);
}

void I_ShutDownInput() {
  Sys_JoystickClose();
  Sys_InputShutDown();
  inputstarted = false;
  joystickpresent = false;
  std::memset(keystate, 0, sizeof(keystate));
  std::memset(oldkeystate, 0, sizeof(oldkeystate));
}

namespace {

// A poll read the devices and nobody has taken that since.
bool freshpoll = false;

}  // namespace

bool I_TakeFreshPoll() {
  const bool fresh = freshpoll;
  freshpoll = false;
  return fresh;
}

void I_ProcessInput() {
  // A skipped poll leaves oldkeystate alone, so a key that is still held when the countdown ends
  // is posted as pressed by the first full poll.
  if (ignorepolls > 0) {
    ignorepolls--;
    return;
  }
  if (!inputstarted) return;
  if (D_System.I_IsQuitting()) return;
  const bool inactive = D_Program.I_WindowInactive();
  if (inactive || Sys_InputWindowState() == 2) return;

  Sys_InputPump();
  Sys_GetKeyState(keystate);
  // A table the same as the last poll's changes no key.
  const bool changed = std::memcmp(keystate, oldkeystate, sizeof(keystate)) != 0;
  for (int32_t vk = 0; changed && vk < 256; vk++) {
    // Only bit 0x80 means held. The tables can differ in other bits, and such a key posts nothing.
    const bool held = (keystate[vk] & 0x80) != 0;
    if (held == ((oldkeystate[vk] & 0x80) != 0)) continue;
    const uint8_t type = held ? ev_keydown : ev_keyup;
    const int32_t key = I_TranslateKey(vk);
    if (key != 0) Post(type, key, 0, 0);
    // Shift goes out as two events, 16 from I_TranslateKey and 182 from here.
    const int32_t modifier = I_TranslateModifier(vk);
    if (modifier != 0) Post(type, modifier, 0, 0);
  }
  // This must follow the loop, which still needs the old table to find the changes.
  std::memcpy(oldkeystate, keystate, sizeof(keystate));

  const uint8_t buttons = Sys_GetMouseButtons();
  if (buttons & SYS_MOUSE_LEFT) mousebuttonbits |= 1;
  if (buttons & SYS_MOUSE_RIGHT) mousebuttonbits |= 2;
  if (buttons & SYS_MOUSE_MIDDLE) mousebuttonbits |= 4;
  int32_t dx = 0, dy = 0;
  // The event carries the centre minus the cursor, so a motion of dx = 5 is posted as -5.
  Sys_GetMouseMotion(dx, dy);
  // The cursor stands at the centre plus the motion since it was put back.
  Post(ev_mouse, mousebuttonbits, mousecenterx - (mousecenterx + dx), mousecentery - (mousecentery + dy));
  // The centring comes after the post because it clears the button bits that the event carries.
  I_CenterMouse();

  if (joystickpresent) {
    int32_t x = 0, y = 0;
    uint32_t jb = 0;
    // Only the low 12 button bits are passed on, and a failed read posts no joystick event.
    if (Sys_JoystickRead(x, y, jb)) Post(ev_joystick, jb != 0 ? static_cast<int32_t>(jb & 0xFFF) : 0, x - joycenterx, y - joycentery);
  }
  freshpoll = true;
}

}  // namespace quarn
