#pragma once
// The input devices. Once per main-loop pass, and once per tic command
// built, the keyboard, the mouse and the joystick are polled and every
// change is posted as an input event: key down and key up events for the
// keys that changed, one mouse event with the buttons and the motion since
// the last poll, and one joystick event with its buttons and position.
//
// The keyboard is read as a table of virtual-key codes (platform/
// sys_input.h), so the mouse buttons, which sit in that table too, also post
// key events (codes 1, 2 and 4).
#include <cstdint>

namespace quarn {

// The key-state tables of this poll and of the last one.
extern uint8_t keystate[256];
extern uint8_t oldkeystate[256];
// The point the mouse is put back to after each poll.
extern int32_t mousecenterx;
extern int32_t mousecentery;
// Buttons held at this poll: bit 0 left, bit 1 right, bit 2 middle.
extern uint8_t mousebuttonbits;
extern bool joystickpresent;
// The joystick position read at start (axes 0..65535).
extern int32_t joycenterx;
extern int32_t joycentery;
// Polls still to skip after the window got the focus.
extern int32_t ignorepolls;
// The window has the input focus. With no window on a display the focus
// counts as gained when the input starts.
extern bool inputfocus;


void I_InitInput();
void I_ShutDownInput();
// One poll.
void I_ProcessInput();
// True once after a poll that read the devices (the flag is taken): the
// single-tic runner does not poll again in the pass that just polled.
bool I_TakeFreshPoll();
// The window was activated (true) or deactivated; when gained, the next 15
// polls post nothing.
void I_SetInputFocus(bool gained);
// Puts the mouse back to the centre and clears mousebuttonbits.
void I_CenterMouse();
// Virtual-key code to engine key code; 0 for no event.
int32_t I_TranslateKey(int32_t vk);
// Shift, Ctrl and Alt also post 182, 157 and 184; 0 for every other key.
int32_t I_TranslateModifier(int32_t vk);

}  // namespace quarn
