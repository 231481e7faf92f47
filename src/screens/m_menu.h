#pragma once
// The menus: a tree of pages of items browsed with the keyboard, the mouse
// or the joystick, drawn on screen 3 in the virtual 320x200 space and laid
// over the game on the 2D layer with an optional darkened background;
// message boxes; the function keys; the new-game, load and save pages and
// the key bindings.
//
// The sources are split by concern: m_menu.cpp (state, responder, drawing,
// message boxes, commands), m_menu_pages.cpp (the page tree and the option
// pages), m_menu_newgame.cpp (driver, race set-up, championship, course and
// car pages), m_menu_saves.cpp (load, save and the confirmations) and
// m_menu_keys.cpp (key bindings and keyboard presets).
#include <cstdint>
#include <string>

#include "base/d_event.h"

namespace quarn {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

using menuroutine_t = void (*)(int32_t choice);
using menudrawer_t = void (*)();

// Item status.
constexpr int16_t MI_SPACER = -1;
constexpr int16_t MI_INACTIVE = 0;
constexpr int16_t MI_SELECTABLE = 1;
constexpr int16_t MI_VALUE = 2;

struct menuitem_t {
  int16_t status = MI_SELECTABLE;
  // A leading "!" marks an option line that M_Draw writes itself.
  std::string name;
  // Boolean options: the setting M_BoolCmd toggles.
  std::string cvar;
  menuroutine_t routine = nullptr;
  // Shown as "YES" or "NO" after an option line.
  const bool* value = nullptr;
  // Car-page items: the setting Enter writes.
  int32_t* setting = nullptr;
  char alphakey = 0;
  // The course, car or slot the item stands for.
  int32_t payload = 0;
};

struct menupage_t {
  int16_t numitems = 0;
  menupage_t* prevpage = nullptr;
  menupage_t* leftpage = nullptr;
  menupage_t* rightpage = nullptr;
  menuitem_t* items = nullptr;
  menudrawer_t drawer = nullptr;
  int16_t x = 32;
  int16_t y = 65;
  int16_t lastitem = 0;
  int32_t itemheight = 16;
  uint8_t background = 0;
};

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

// A page is shown.
extern bool menuactive;
extern menupage_t* M_CurrentPage;
extern int16_t M_CurrentItem;

// The message box.
extern bool messageactive;
extern std::string messagestring;
extern bool messageneedsinput;

// The quick-save slot: -1 none, -2 the save page was opened by the quick
// save key, else 0..7.
extern int32_t quicksaveslot;
// The eight slot descriptions as read from the slot files.
extern std::string savegamestrings[8];

// The race mode of the next game: 0 championship, 1 single race, 2 practice.
extern int32_t menuracemode;
// The driver page's name buffer (at most 16 characters).
extern std::string M_PilotName;

// The pages other units and tests reach.
extern menupage_t MainDef, OptionsDef, GeneralDef, DisplayDef, SoundDef, CompatibilityDef, ControlsDef,
    SystemDef, OpenGLDef, AutomapDef, AppearanceDef, AdvancedDef, TrueColorDef, VideoModeDef, ModelsDef,
    VoxelsDef, TextureFilterDef, AspectDef, CameraDef, VolumeDef, MouseDef, KeyBindingsDef, Help1Def, Help2Def,
    Help3Def, RecordsDef, PilotDef, SetupDef, ChampionshipDef, LoadDef, SaveDef;

// ---------------------------------------------------------------------------
// Services of the subsystems above the screens, wired by the program. A null
// hook does nothing and gives 0, false or an empty text.
// ---------------------------------------------------------------------------

// One course of the course list as the menus show it.
struct menucourse_t {
  std::string mapname;
  std::string title;
  int32_t level = 0;
  int32_t length = 0;
  std::string sprite;
};
// One of the built-in cars as the menus show it.
struct menucar_t {
  std::string name;
  int32_t racenumber = 0;
  int32_t maxvelocity = 0;
  int32_t carclass = 0;
};


// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

// Start-up: every page (with the shading thread and the gamma messages);
// the menu state, the help lumps and the console commands; shut-down.
void M_InitMenus();
void M_Init();
void M_ShutDownMenus();
// True when the menu takes the event.
bool M_HandleEvent(const event_t& event);
void M_Draw();
void M_Tick();
bool M_MenuActive();
void M_OpenMainMenu();
void M_OpenMenu(menupage_t* page);
void M_SetupNextMenu(menupage_t* page);
void M_StartMessage(const std::string& text, menuroutine_t routine, bool needsyesno);
void M_ClearMenus();
void M_PlayMenuSound();
void M_BoolCmd(int32_t index);

// Drawing on screen 3 (palette indices), clipped to its 320x200.
void M_DrawHLine(int32_t x1, int32_t x2, int32_t y, uint8_t index);
void M_DrawVLine(int32_t x, int32_t y1, int32_t y2, uint8_t index);
void M_DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t topright, uint8_t bottomleft, uint8_t fill);
void M_DrawTitle(int32_t x, int32_t y, const std::string& text);
void M_DrawSlider(int32_t x, int32_t y, int32_t cells, int32_t count, int32_t value);
// The background shading of the layer behind the menu.
void M_ShadeBackground();

// The shared index rule of settings that index the menus' tables:
// ((v mod n) + n) mod n.
int32_t M_WrapIndex(int32_t v, int32_t n);

// ---- Load, save and confirmations ----
// The slot file "DATA\SAVES\gamesav<slot>.sav".
std::string M_SlotFileName(int32_t slot);
// The description of a slot file: its first 24 bytes; false when the file
// cannot be opened as a file.
bool M_ReadSlotDescription(const std::string& filename, std::string& description);
// The description from a slot file's bytes, as the pages show it.
std::string M_SlotDescriptionFromBytes(const uint8_t* data, int32_t size);
void M_ReadSaveStrings();
void M_LoadGameCmd();
void M_SaveGameCmd();
void M_QuickSave();
void M_QuickLoad();
void M_EndGame(int32_t choice);
void M_QuitGame(int32_t choice);
// Menu sound and a second's wait outside network games, then the end screen.
void M_QuitRoutine();

// ---- New game ----
void M_NewGame(int32_t choice);
// Builds the course and car pages and the championship names.
void M_InitNewGamePages();
menupage_t* M_CoursePage(int32_t index);
int32_t M_NumCoursePages();
menupage_t* M_CarPage(int32_t ring, int32_t index);

// ---- Key bindings ----
bool M_BindKey(int32_t slot, int32_t key);
std::string M_KeyName(int32_t key);
void M_DrawKeyBindings(menupage_t* page, int32_t first, int32_t count);
// Key presets 0 ARROWS, 1 WASD, 2 ESDF; any other value changes nothing.
void M_SetKeyboardMode(int32_t mode);
// The binding slot's name and key setting (slot 0..7).
const char* M_BindingName(int32_t slot);
int32_t* M_BindingKey(int32_t slot);

// ---- Function keys ----
void M_ChangeDetail();
void M_ChangeMessages(int32_t choice);
void M_ChangeGamma();

// The forcedaspect text as a ratio (0 when it is none), as the aspect page
// reads it without the renderer.
double M_ForcedAspectOfText();

}  // namespace quarn
