#pragma once
// The test switch -testinput FILE: a script of input by game tic, fed into
// the program's own event queue, so that a headless run plays the title
// pages, the menus and the races as a player's keys would. For the
// program's tests; no player needs it.
//
// One step a line, "tic verb arguments" (a line that starts with '#' is a
// comment); a step runs at the start of the main-loop pass whose gametic has
// reached its tic:
//   T key K...     presses and releases each key (a number, a single
//                  character, or enter, escape, tab, backspace, space, up,
//                  down, left, right, alt, shift, ctrl, f1 .. f12)
//   T down K       holds the key down
//   T up K         releases it
//   T type TEXT    presses and releases each character of the text (the
//                  blanks inside it too)
//   T con LINE     runs a console line, as typed by the user
//   T window W H   puts the window at that size (the window manager's
//                  resize)
#include <cstdint>
#include <string>

namespace quarn {

// Reads the script named after -testinput; a file that cannot be read or a
// step it does not understand is fatal, naming the line.
void D_InitTestInput();
// Queues the events of every step that is due.
void D_FeedTestInput();

// The engine key code of a key name, -1 when unknown.
int32_t D_TestKeyCode(const std::string& name);

}  // namespace quarn
