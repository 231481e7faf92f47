#pragma once
// What the menu's sources share among themselves: the text entry and key
// capture states, the key codes and the drawing helpers of the pages.
#include <cstdint>
#include <string>

#include "screens/m_menu.h"

namespace quarn {

constexpr int32_t KEY_TAB = 9;
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_SPACE = 32;
constexpr int32_t KEY_BACKSPACE = 127;
constexpr int32_t KEY_CTRL = 157;
constexpr int32_t KEY_LEFTARROW = 172;
constexpr int32_t KEY_UPARROW = 173;
constexpr int32_t KEY_RIGHTARROW = 174;
constexpr int32_t KEY_DOWNARROW = 175;
constexpr int32_t KEY_SHIFT = 182;
constexpr int32_t KEY_ALT = 184;
constexpr int32_t KEY_F1 = 187;
constexpr int32_t KEY_F10 = 196;
constexpr int32_t KEY_PGDN = 197;
constexpr int32_t KEY_PGUP = 198;
constexpr int32_t KEY_F11 = 215;

// Fonts: the small ones 0..4, the big ones 5..9.
constexpr int32_t SFNTA = 0, SFNTB = 1, SFNTC = 2, SFNTD = 3, SFNTE = 4;
constexpr int32_t BFNTA = 5, BFNTB = 6, BFNTC = 7;

// Name entry on the driver page.
extern bool pilotentry;
extern std::string pilotoldname;
// Description entry on the save page.
extern bool saveentry;
extern int32_t saveslot;
extern std::string saveoldstring;
// Key capture on the key bindings page.
extern bool keycapture;
extern int32_t keycaptureslot;
extern int32_t keycaptureold;
// A drawer asked for screen 3 to be copied plainly (no shading).
extern bool menuplainpicture;
// The help lumps (HELP01..HELP99 that exist) and the one shown.
extern int32_t M_HelpIndex;
int32_t M_NumHelpLumps();
int32_t M_HelpLump(int32_t index);
extern std::string gammamsg[5];

// The game tic count the blinking cursors go by.
int32_t M_BlinkTic();

// Text on screen 3: left at (x, y) by default; the end x is returned.
int32_t M_Text(int32_t x, int32_t y, const std::string& text, int32_t font, int32_t shadow, int32_t align = 0);
// A picture by name onto screen 3 unscaled; nothing when it is missing.
void M_DrawPicture(int32_t x, int32_t y, const std::string& name);
// A full-screen picture by name onto screen 3; nothing when it is missing.
void M_DrawFullPicture(const std::string& name);
// The number of a lump, -1 when it is missing.
int32_t M_CheckLump(const std::string& name);
// Titles and centred lists of the pages.
void M_DrawTitles(const std::string& title, const std::string& subtitle);
void M_DrawList(const menupage_t& page, int32_t first);
// A value written on option line n after its label.
void M_DrawOptionValue(int32_t line, const std::string& label, const std::string& value);
// "<<" and ">>" at row y.
void M_DrawArrows(int32_t y, bool left, bool right);

// Text entry keys of the three modes; true when the key was taken.
bool M_PilotNameKey(int32_t key);
bool M_SaveStringKey(int32_t key);
bool M_KeyCaptureKey(int32_t key);
// The page trees, built by M_InitMenus.
void M_InitPages();
void M_InitSavePages();
void M_InitKeyPage();
// Registration of the page and game commands.
void M_RegisterMenuCmds();

}  // namespace quarn
