#pragma once
// The input event: what the input devices post into the event ring and what
// the responders (console, menus, game) are offered, in that order.
#include <cstdint>

namespace quarn {

// Event types.
constexpr uint8_t ev_keydown = 0;
constexpr uint8_t ev_keyup = 1;
constexpr uint8_t ev_mouse = 2;
constexpr uint8_t ev_joystick = 3;

struct event_t {
  uint8_t type = ev_keydown;
  // Key events: the key code. Mouse: buttons held (bit 0 left, bit 1 right,
  // bit 2 middle). Joystick: buttons held (low 12 bits).
  int32_t data1 = 0;
  // Mouse: horizontal and vertical motion since the last poll; joystick: the
  // axes from their centres; key events 0.
  int32_t data2 = 0;
  int32_t data3 = 0;
};

}  // namespace quarn
