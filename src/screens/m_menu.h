#pragma once
// The menus.
#include <cstdint>

#include "base/d_event.h"

namespace quarn {

// The menu is open.
extern bool menuactive;

// Menu start-up with its console commands; the miscellaneous menu
// information; shut-down.
void M_InitMenus();
void M_Init();
void M_ShutDownMenus();
// True when the menu takes the event.
bool M_HandleEvent(const event_t& event);
void M_Draw();
void M_Tick();
bool M_MenuActive();
void M_OpenMainMenu();
// Key presets 0 ARROWS, 1 WASD, 2 ESDF; any other value changes nothing.
void M_SetKeyboardMode(int32_t mode);

}  // namespace quarn
