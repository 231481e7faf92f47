#pragma once
// Keyboard, mouse and joystick state for the input devices. The keyboard is
// kept as a table of 256 virtual-key codes (the codes below), each byte
// 0x80 while the key is held; the mouse as held buttons and the motion
// since it was last put back to the centre; the joystick as two axes in
// 0..65535 (centre near 32768) and up to 32 buttons.
//
// The state is fed by the system's input events. Sys_InputPump takes the
// keyboard and mouse events waiting in the event queue; a window message
// pump that takes events itself hands those to Sys_InputFeedEvent.
#include <cstdint>

union SDL_Event;

namespace quarn {

// Virtual-key codes of the key-state table.
constexpr uint8_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04;
constexpr uint8_t VK_XBUTTON1 = 0x05, VK_XBUTTON2 = 0x06;
constexpr uint8_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D;
constexpr uint8_t VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13;
constexpr uint8_t VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
constexpr uint8_t VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr uint8_t VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
constexpr uint8_t VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A.
constexpr uint8_t VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D;
constexpr uint8_t VK_NUMPAD0 = 0x60, VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63;
constexpr uint8_t VK_NUMPAD4 = 0x64, VK_NUMPAD5 = 0x65, VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67;
constexpr uint8_t VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69;
constexpr uint8_t VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C;
constexpr uint8_t VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F;
constexpr uint8_t VK_F1 = 0x70, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;
constexpr uint8_t VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;
constexpr uint8_t VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3;
constexpr uint8_t VK_LMENU = 0xA4, VK_RMENU = 0xA5;
constexpr uint8_t VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC;
constexpr uint8_t VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF;
constexpr uint8_t VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD;
constexpr uint8_t VK_OEM_7 = 0xDE;

// Mouse button bits of Sys_GetMouseButtons.
constexpr uint8_t SYS_MOUSE_LEFT = 1, SYS_MOUSE_RIGHT = 2, SYS_MOUSE_MIDDLE = 4;

// Starts the event and joystick services; false when they cannot start.
bool Sys_InputInit();
// Releases the joystick and the services; the state is cleared.
void Sys_InputShutDown();

// Takes the waiting keyboard and mouse events into the state. Right after
// a window message pump took the system's events (Sys_InputEventsFetched)
// the queue is read as it is, without asking the system again.
void Sys_InputPump();
// Called by a window message pump that has just asked the system for its
// events and taken them.
void Sys_InputEventsFetched();
// Takes one system event into the state (others are ignored); true when
// it was a keyboard or mouse event.
bool Sys_InputFeedEvent(const SDL_Event& event);

// The 256-byte key-state table, mouse buttons included (VK_LBUTTON ...);
// VK_SHIFT, VK_CONTROL and VK_MENU are held while either side's key is.
void Sys_GetKeyState(uint8_t state[256]);
uint8_t Sys_GetMouseButtons();
// Motion since the last Sys_CentreMouse (right and down are positive).
void Sys_GetMouseMotion(int32_t& dx, int32_t& dy);
void Sys_CentreMouse();

// Where input may be read: 0 there is no window on a display (headless, or
// none made yet), 1 the program's window has the focus and is shown, 2 it
// lacks the focus or is minimised.
int32_t Sys_InputWindowState();

// Joystick 1: opened when one is attached; reads its axes (0..65535) and
// buttons (bit n for button n).
bool Sys_JoystickOpen();
bool Sys_JoystickRead(int32_t& x, int32_t& y, uint32_t& buttons);
void Sys_JoystickClose();

// Synthetic input for tests, through the system's event queue: a key by its
// system name ("A", "Left Shift", "Keypad 4"), mouse motion and buttons
// (SYS_MOUSE_* bit), and a virtual joystick with two axes and 12 buttons.
bool Sys_InputPostKey(const char* keyname, bool down);
void Sys_InputPostMouseMotion(int32_t dx, int32_t dy);
void Sys_InputPostMouseButton(uint8_t button, bool down);
bool Sys_InputAttachVirtualJoystick();
void Sys_InputSetVirtualJoystick(int32_t x, int32_t y, uint32_t buttons);
void Sys_InputDetachVirtualJoystick();

}  // namespace quarn
