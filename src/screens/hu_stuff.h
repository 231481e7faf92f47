#pragma once
// The heads-up text over the game view.
#include <cstdint>

#include "base/d_event.h"

namespace quarn {

// Start-up: the ten fonts and the shift map.
void HU_Init();
void HU_Draw();
void HU_Erase();
// Once per drawn frame.
void HU_CountFrame();
void HU_Tick();
bool HU_HandleEvent(const event_t& event);
// The character a key gives while SHIFT is held, US layout; others as they are.
uint8_t HU_ShiftChar(uint8_t c);

}  // namespace quarn
