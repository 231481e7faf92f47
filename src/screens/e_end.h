#pragma once
// The end screen (game state 5): the logo QBRLOGO over the whole screen at
// quit, until a key is released or ten seconds pass.
#include <cstdint>

#include "base/d_event.h"

namespace quarn {

// The logo's lump (-1 when absent) and the tics shown (0: not running).
extern int32_t endscreenlump;
extern int32_t endscreentics;


// At quit: with "displayendscreen" on, game state 5, music paused and the
// screen started; otherwise the quit goes on at once.
void E_Init();
// The logo looked up and the counter started; without the logo the quit
// goes on at once.
void E_LoadScreen();
void E_Tick();
void E_Draw();
// A key released after the first 17 tics quits; true when taken.
bool E_HandleEvent(const event_t& event);
// Does nothing.
void E_ShutDown();

}  // namespace quarn
