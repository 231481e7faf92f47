#include "screens/m_menu.h"

namespace quarn {

bool menuactive = false;

bool M_MenuActive() { return menuactive; }

// The menu pages come with the front end screens. M_Tick does nothing by
// design; the settings commands that M_Init registers are registered by the
// console's start-up while the menus are absent.
void M_InitMenus() {}
void M_Init() {}
void M_ShutDownMenus() {}
bool M_HandleEvent(const event_t&) { return false; }
void M_Draw() {}
void M_Tick() {}
void M_OpenMainMenu() {}
void M_SetKeyboardMode(int32_t) {}

}  // namespace quarn
