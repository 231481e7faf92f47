#pragma once
// Input events and the ring they wait in until the main loop hands them to
// the console, the menus and the game.
#include <cstdint>

namespace quarn {

constexpr uint8_t ev_keydown = 0, ev_keyup = 1, ev_mouse = 2, ev_joystick = 3;

struct event_t {
  uint8_t type = ev_keydown;
  // Key events: the key code. Mouse: buttons held (bit 0 left, 1 right,
  // 2 middle). Joystick: buttons held (low 12 bits).
  int32_t data1 = 0;
  // Mouse: centre minus cursor, x and y. Joystick: position minus centre.
  int32_t data2 = 0;
  int32_t data3 = 0;
};

constexpr int32_t MAXEVENTS = 256;

extern event_t events[MAXEVENTS];
// Next slot to write and next slot to hand on, 0..255.
extern int32_t eventhead;
extern int32_t eventtail;

// Stores the event at the head and moves the head on. While 255 events wait
// the ring is full and the new event is dropped; the waiting ones stay.
void D_QueueEvent(const event_t& event);

}  // namespace quarn
