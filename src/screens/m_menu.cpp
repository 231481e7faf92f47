/*
 * Turns keyboard, mouse and joystick events into menu actions and draws the page or message box
 * that results. M_HandleEvent first reduces an event to one key code, then offers it to the text
 * and key entry modes, the message box, the function keys of the closed menu or the open page.
 * Those handlers change the page, the item and the flags that M_Draw reads. M_Draw composes its
 * picture on screen 3, and Present darkens the layer and copies the picture to screen 0.
 * M_InitMenus creates the shading thread and the pages, M_Init resets the state, and
 * M_ShutDownMenus ends the thread.
 */
#include "screens/m_menu.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/c_cmds.h"
#include "base/c_utils.h"
#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/i_threads.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/mt_utils.h"
#include "play/g_game.h"
#include "screens/m_menu_local.h"
#include "video/m_fonts.h"
#include "video/v_video.h"
#include "base/d_services.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {

bool menuactive = false;
menupage_t* M_CurrentPage = nullptr;
int16_t M_CurrentItem = 0;

bool messageactive = false;
std::string messagestring;
bool messageneedsinput = false;

// While pilotentry, saveentry or keycapture is set, M_HandleEvent sends key codes to that mode's
// routine, so neither the message box nor the page sees them.
bool pilotentry = false;
std::string pilotoldname;
bool saveentry = false;
int32_t saveslot = 0;
std::string saveoldstring;
bool keycapture = false;
int32_t keycaptureslot = 0;
int32_t keycaptureold = 0;
// Holds for one drawing: Present copies the picture without shading and clears the flag, so it has
// to be set again for the next one.
bool menuplainpicture = false;
int32_t M_HelpIndex = 0;
std::string gammamsg[5];


namespace {

// The message box's routine and the menu state from before it opened.
menuroutine_t messageroutine = nullptr;
bool messagelastmenuactive = false;

// Kept from the Alt key's own down and up events, because the Enter event that needs it does not
// say whether Alt is held.
bool altdown = false;
// The last tic of the pause after an accepted joystick action; mousewait does the same for the
// mouse.
int32_t joywait = 0;
int32_t mousewait = 0;
// Running sum of vertical mouse movement. lasty is the point it is measured from, and a distance
// of more than 30 makes one arrow key; menumousex and lastx work alike for sideways movement.
int32_t menumousey = 0;
int32_t lasty = 0;
int32_t menumousex = 0;
int32_t lastx = 0;

std::unique_ptr<TDThread> shadingthread;
// Lump numbers of the help pictures found by M_Init, in the order of their names with gaps closed
// up.
std::vector<int32_t> helplumps;

// The shading thread's job: darkens the layer from the pixel it is handed to
// the end.
int32_t M_ShadingThread(void* parameter) {
  // V_DarkenScreen32 takes a start and a count, so the start is subtracted: with 64000 pixels and
  // a start of 32000 the count is 32000.
  const int64_t first = *static_cast<const int64_t*>(parameter);
  const int64_t total = static_cast<int64_t>(V_LayerWidth) * V_LayerHeight;
  V_DarkenScreen32(static_cast<int32_t>(first), static_cast<int32_t>(total - first));
  return 0;
}

uint8_t* Screen3() { return V_Screens[3]; }

void PutPixel(int32_t x, int32_t y, uint8_t index) {
  // The one bounds check for single pixels; it also covers a screen 3 that is not allocated yet.
  if (x < 0 || x >= 320 || y < 0 || y >= 200 || Screen3() == nullptr) return;
  Screen3()[y * 320 + x] = index;
}

// The font's first glyph stands for the height of a whole text line.
int32_t GlyphHeight(int32_t font) { return V_PatchHeight(HU_Fonts[font][0]); }

bool ValueItem(const menuitem_t& item) { return item.status == MI_VALUE; }

}  // namespace

// ---------------------------------------------------------------------------
// Helpers shared by the pages
// ---------------------------------------------------------------------------

int32_t M_WrapIndex(int32_t v, int32_t n) {
  // Keeps the remainder below from dividing by zero.
  if (n <= 0) return 0;
  // In C++ the remainder takes the sign of v, so adding n and reducing again is needed: for v = -1
  // and n = 5 the steps give -1, 4 and 4.
  return ((v % n) + n) % n;
}

int32_t M_BlinkTic() { return gametic; }

int32_t M_Text(int32_t x, int32_t y, const std::string& text, int32_t font, int32_t shadow, int32_t align) {
  int32_t endx = x;
  int32_t endy = y;
  M_DrawFontText(x, y, text, align | FONT_UPPERCASE, font, shadow, endx, endy);
  // The end position lets a caller continue the same line in another font, as M_DrawOptionValue
  // does with label and value.
  return endx;
}

int32_t M_CheckLump(const std::string& name) {
  // Without a lookup hook a lump counts as not found, and the picture routines then draw nothing.
  if (V_LumpSource.numforname == nullptr) return -1;
  return V_LumpSource.numforname(name);
}

void M_DrawPicture(int32_t x, int32_t y, const std::string& name) {
  const int32_t lump = M_CheckLump(name);
  if (lump < 0) return;
  V_DrawPatchAt(x, y, 3, V_CacheLumpNum(lump), false);
}

void M_DrawFullPicture(const std::string& name) {
  const int32_t lump = M_CheckLump(name);
  if (lump < 0) return;
  V_DrawFullScreenLump(lump);
}

void M_DrawTitles(const std::string& title, const std::string& subtitle) {
  M_DrawTitle(20, 15, title);
  if (!subtitle.empty()) M_DrawTitle(30, 40, subtitle);
}

void M_DrawList(const menupage_t& page, int32_t first) {
  for (int32_t i = first; i < page.numitems; ++i) {
    // The highlight needs both the page and the item to match, since the list drawn need not
    // belong to the current page.
    const int32_t font = (&page == M_CurrentPage && i == M_CurrentItem) ? BFNTA : BFNTB;
    // The row follows from the item's own index, so starting at a later item leaves the rows above
    // blank: item 2 stands at 65 + 28 = 93 whatever first is.
    M_Text(160, 65 + 14 * i, page.items[i].name, font, BFNTC, FONT_ALIGNCENTER);
  }
}

void M_DrawOptionValue(int32_t line, const std::string& label, const std::string& value) {
  // Without a current page the position falls back to 32 and 65, the defaults of menupage_t.
  const int32_t x = M_CurrentPage != nullptr ? M_CurrentPage->x : 32;
  const int32_t y = (M_CurrentPage != nullptr ? M_CurrentPage->y : 65) + 8 * line;
  const int32_t endx = M_Text(x, y, label, SFNTA, SFNTC);
  M_Text(endx, y, value, SFNTB, SFNTC);
}

void M_DrawArrows(int32_t y, bool left, bool right) {
  // Each arrow is drawn twice, one pixel apart, so that the first copy shows as a shadow behind
  // the second.
  if (left) {
    M_Text(6, y, "<<", SFNTC, -1);
    M_Text(5, y, "<<", SFNTE, SFNTC);
  }
  if (right) {
    // The width is taken off so that the right arrow ends at column 315 whatever the glyphs
    // measure.
    const int32_t w = M_FontTextWidth(">>", 0, SFNTA);
    M_Text(316 - w, y, ">>", SFNTC, -1);
    M_Text(315 - w, y, ">>", SFNTE, SFNTC);
  }
}

int32_t M_NumHelpLumps() { return static_cast<int32_t>(helplumps.size()); }
int32_t M_HelpLump(int32_t index) {
  if (index < 0 || index >= M_NumHelpLumps()) return -1;
  return helplumps[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Drawing helpers on screen 3
// ---------------------------------------------------------------------------

void M_DrawHLine(int32_t x1, int32_t x2, int32_t y, uint8_t index) {
  if (y < 0 || y >= 200) return;
  // Clamping the ends first keeps the loop to at most 320 steps even for far outlying coordinates;
  // with x1 beyond x2 nothing is drawn.
  for (int32_t x = IntMax(x1, 0); x <= IntMin(x2, 319); ++x) PutPixel(x, y, index);
}

void M_DrawVLine(int32_t x, int32_t y1, int32_t y2, uint8_t index) {
  if (x < 0 || x >= 320) return;
  for (int32_t y = IntMax(y1, 0); y <= IntMin(y2, 199); ++y) PutPixel(x, y, index);
}

void M_DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t topright, uint8_t bottomleft,
               uint8_t fill) {
  // The fill stays inside the frame. The top and right edges are drawn last, so the top left and
  // bottom right corners take the topright colour.
  for (int32_t y = y1 + 1; y < y2; ++y) M_DrawHLine(x1 + 1, x2 - 1, y, fill);
  M_DrawHLine(x1, x2, y2, bottomleft);
  M_DrawVLine(x1, y1, y2, bottomleft);
  M_DrawHLine(x1, x2, y1, topright);
  M_DrawVLine(x2, y1, y2, topright);
}

void M_DrawTitle(int32_t x, int32_t y, const std::string& text) {
  static const uint8_t bands[13] = {63, 61, 58, 55, 53, 50, 48, 50, 53, 55, 58, 61, 63};
  // The bands cover rows y + 2 to y + 14 across the whole width, so a title at 15 fills rows 17 to
  // 29. They come before the text, which would otherwise be painted over.
  for (int32_t i = 0; i < 13; ++i) M_DrawHLine(0, 319, y + 2 + i, bands[i]);
  M_Text(x, y, text, BFNTB, BFNTC);
}

void M_DrawSlider(int32_t x, int32_t y, int32_t cells, int32_t count, int32_t value) {
  // A setting with fewer than two steps has no range to divide by, so the number of cells takes
  // its place.
  if (count < 2) count = cells;
  M_DrawBox(x, y, x + cells * 8 + 2, y + 10, 121, 123, 118);
  // Scales the value to pixels from the left edge. With 16 cells and 16 steps, value 5 gives 5 /
  // 15 * 128 + 1, rounded to 44, which fills columns 2 to 43; value 0 gives 1 and fills none, and
  // value 15 gives 129 and fills all up to 128.
  const double position =
      std::nearbyint(static_cast<double>(value) / IntMax(count - 1, 1) * cells * 8 + 1);
  for (int32_t c = x + 2; c <= x + cells * 8; ++c) {
    const uint8_t index = (c - x) < position ? 53 : 118;
    M_DrawVLine(c, y + 2, y + 8, index);
  }
}

// ---------------------------------------------------------------------------
// Menu state
// ---------------------------------------------------------------------------

bool M_MenuActive() { return menuactive; }

void M_SetupNextMenu(menupage_t* page) {
  // A null page leaves the current page and item as they are.
  if (page == nullptr) return;
  M_CurrentPage = page;
  // Returns to the item the page was last left on. An index outside the page, or a page without
  // items, gives 0.
  M_CurrentItem = page->lastitem;
  if (M_CurrentItem < 0 || M_CurrentItem >= page->numitems) M_CurrentItem = 0;
}

void M_OpenMainMenu() {
  // A menu that is already open keeps its page and item.
  if (menuactive) return;
  menuactive = true;
  M_SetupNextMenu(&MainDef);
}

void M_OpenMenu(menupage_t* page) {
  menuactive = true;
  // The slot descriptions are read again before the page appears, so that it shows what the files
  // hold now.
  if (page == &LoadDef || page == &SaveDef) M_ReadSaveStrings();
  M_SetupNextMenu(page);
  if (C_CmdExists("closeconsole")) C_ExecuteCmdText("closeconsole", "");
}

void M_StartMessage(const std::string& text, menuroutine_t routine, bool needsyesno) {
  // Has to be saved before menuactive is forced on below, or the earlier state would be lost.
  messagelastmenuactive = menuactive;
  messageactive = true;
  messagestring = text;
  messageroutine = routine;
  messageneedsinput = needsyesno;
  menuactive = true;
}

// Hides the menu but leaves M_CurrentPage and M_CurrentItem untouched.
void M_ClearMenus() { menuactive = false; }

void M_PlayMenuSound() {
  if (gamestate == GS_ENDSCREEN) return;
  P_Sound.S_PlayLocalSoundByName("DSMENU");
}

void M_BoolCmd(int32_t index) {
  if (M_CurrentPage == nullptr || index < 0 || index >= M_CurrentPage->numitems) return;
  const menuitem_t& item = M_CurrentPage->items[index];
  if (item.cvar.empty()) I_Error("M_BoolCmd(): Unknown option");
  // The new state is the opposite of the value the item displays, and it is set through the
  // console command named by cvar. An item without a value pointer counts as off and sends YES.
  const bool on = item.value != nullptr && *item.value;
  C_ExecuteCmdText(item.cvar, on ? "NO" : "YES");
}

void M_ChangeGamma() {
  // The inner wrap brings a stray setting into 0 to 4 before the step, which matches the five
  // messages: 4 goes to 0, and 7 becomes 2 and then 3.
  usegamma = M_WrapIndex(M_WrapIndex(usegamma, 5) + 1, 5);
  D_Game.P_SetConsolePlayerMessage(gammamsg[usegamma]);
  M_Renderer.GL_SetPalette(usegamma);
  const int32_t playpal = M_CheckLump("PLAYPAL");
  if (playpal >= 0) {
    const patchref_t bytes = V_CacheLumpNum(playpal);
    // One palette is 256 colours of three bytes, 768 in all; a shorter lump leaves the 32-bit
    // palette unchanged.
    if (bytes.data != nullptr && bytes.size >= 768) V_SetPalette32(bytes.data);
  }
}

// ---------------------------------------------------------------------------
// The responder
// ---------------------------------------------------------------------------

namespace {

// Handles keys while no page is shown. The function key codes are consecutive, so KEY_F1 + 1 is F2
// and KEY_F1 + 8 is F9. A false result leaves the key to others.
bool MenuClosedKey(int32_t key) {
  switch (key) {
    case KEY_F1:
      menuactive = true;
      M_SetupNextMenu(gamemode == 2 ? &Help2Def : &Help1Def);
      // Overrides the remembered item that M_SetupNextMenu has just restored.
      M_CurrentItem = 0;
      M_PlayMenuSound();
      return true;
    case KEY_F1 + 1:
      M_OpenMainMenu();
      M_PlayMenuSound();
      M_SaveGameCmd();
      return true;
    case KEY_F1 + 2:
      M_OpenMainMenu();
      M_PlayMenuSound();
      M_LoadGameCmd();
      return true;
    case KEY_F1 + 3:
      menuactive = true;
      M_SetupNextMenu(&VolumeDef);
      M_CurrentItem = 0;
      M_PlayMenuSound();
      return true;
    case KEY_F1 + 4:
      M_ChangeDetail();
      M_PlayMenuSound();
      return true;
    case KEY_F1 + 5:
      M_PlayMenuSound();
      M_QuickSave();
      return true;
    case KEY_F1 + 6:
      M_PlayMenuSound();
      M_EndGame(0);
      return true;
    case KEY_F1 + 7:
      M_ChangeMessages(0);
      M_PlayMenuSound();
      return true;
    case KEY_F1 + 8:
      M_PlayMenuSound();
      M_QuickLoad();
      return true;
    case KEY_F10:
      M_PlayMenuSound();
      M_QuitGame(0);
      return true;
    case KEY_F11:
      M_ChangeGamma();
      return true;
    case KEY_ENTER:
      // Plain Enter is not taken while the menu is closed; with Alt held it switches between full
      // screen and window.
      if (!altdown) return false;
      D_Renderer.GL_ChangeFullScreen(!gl_fullscreen);
      return true;
    case KEY_ESCAPE:
      M_OpenMainMenu();
      M_PlayMenuSound();
      return true;
    default:
      return false;
  }
}

// Up and Down pass spacers, one sound per item passed.
void StepItem(int32_t step) {
  menupage_t& page = *M_CurrentPage;
  if (page.numitems <= 0) return;
  // Limited to one round, so a page made up of spacers ends the loop too. The index wraps at both
  // ends: on a page of 5 items, going up from 0 leads to 4.
  for (int32_t n = 0; n < page.numitems; ++n) {
    int32_t next = M_CurrentItem + step;
    if (next < 0) next = page.numitems - 1;
    if (next >= page.numitems) next = 0;
    M_CurrentItem = static_cast<int16_t>(next);
    M_PlayMenuSound();
    if (page.items[M_CurrentItem].status != MI_SPACER) return;
  }
}

bool MenuOpenKey(int32_t key, bool fromdevice) {
  // The reference stays with the page on which the key was pressed, even after a routine or
  // M_SetupNextMenu has changed M_CurrentPage.
  menupage_t& page = *M_CurrentPage;
  // A page without items has nothing to select, so Escape is the one key it takes.
  if (page.numitems <= 0) {
    if (key == KEY_ESCAPE) {
      M_ClearMenus();
      M_PlayMenuSound();
      return true;
    }
    return false;
  }
  // The item is fetched by this index next, so a stray value must be corrected first.
  if (M_CurrentItem < 0 || M_CurrentItem >= page.numitems) M_CurrentItem = 0;
  menuitem_t& item = page.items[M_CurrentItem];
  switch (key) {
    case KEY_ENTER:
      if (item.routine != nullptr && item.status != MI_INACTIVE) {
        // Stored before the routine runs, because the routine may switch pages and so change
        // M_CurrentItem.
        page.lastitem = M_CurrentItem;
        // On a value item Enter does the same as the right arrow and passes 1. Other routines get
        // the item's index, so one routine can serve several items.
        if (ValueItem(item))
          item.routine(1);
        else
          item.routine(M_CurrentItem);
        M_PlayMenuSound();
      }
      return true;
    case KEY_ESCAPE:
      page.lastitem = M_CurrentItem;
      M_ClearMenus();
      M_PlayMenuSound();
      return true;
    case KEY_BACKSPACE:
      page.lastitem = M_CurrentItem;
      // Backspace first goes back through the help pictures, and leaves the page once the first
      // one is shown.
      if (&page == &Help3Def && M_HelpIndex > 0) {
        --M_HelpIndex;
        M_PlayMenuSound();
      } else if (page.prevpage != nullptr) {
        M_SetupNextMenu(page.prevpage);
        M_PlayMenuSound();
      }
      return true;
    case KEY_LEFTARROW:
    case KEY_RIGHTARROW: {
      const bool right = key == KEY_RIGHTARROW;
      if (ValueItem(item) && item.routine != nullptr) {
        M_PlayMenuSound();
        item.routine(right ? 1 : 0);
      } else {
        menupage_t* next = right ? page.rightpage : page.leftpage;
        // Mouse and joystick may change a value sideways but do not turn pages; that takes a real
        // arrow key.
        if (next != nullptr && !fromdevice) {
          page.lastitem = M_CurrentItem;
          M_SetupNextMenu(next);
          M_PlayMenuSound();
        }
      }
      return true;
    }
    case KEY_UPARROW:
      StepItem(-1);
      return true;
    case KEY_DOWNARROW:
      StepItem(1);
      return true;
    case KEY_PGDN:
    case KEY_PGUP: {
      const bool down = key == KEY_PGDN;
      for (int32_t n = 0; n < page.numitems; ++n) {
        // Page Down searches from the last item and Page Up from the first, stopping at the first
        // that is not a spacer. With 5 items and a spacer at the end, Page Down lands on 3.
        const int32_t i = down ? page.numitems - 1 - n : n;
        if (page.items[i].status != MI_SPACER) {
          M_CurrentItem = static_cast<int16_t>(i);
          break;
        }
      }
      M_PlayMenuSound();
      return true;
    }
    default:
      break;
  }
  const char ch = static_cast<char>(key & 0xFF);
  // The search starts behind the current item and tests that one last, so pressing a letter again
  // moves on among items that share it. With 4 items and item 2 current, the order is 3, 0, 1, 2.
  for (int32_t n = 1; n <= page.numitems; ++n) {
    const int32_t i = (M_CurrentItem + n) % page.numitems;
    if (page.items[i].alphakey != 0 && page.items[i].alphakey == ch) {
      M_CurrentItem = static_cast<int16_t>(i);
      M_PlayMenuSound();
      return true;
    }
  }
  return false;
}

}  // namespace

bool M_HandleEvent(const event_t& event) {
  if (gamestate == GS_ENDSCREEN) return false;
  // Alt is noted but not taken, so other receivers of the event still see it.
  if ((event.type == ev_keydown || event.type == ev_keyup) && event.data1 == KEY_ALT) {
    altdown = event.type == ev_keydown;
    return false;
  }
  int32_t key = -1;
  bool fromdevice = false;
  const int32_t now = D_NetTicCount();
  if (event.type == ev_joystick) {
    fromdevice = true;
    // Later tests override earlier ones: sideways beats up and down, and the buttons beat both.
    // After a vertical move at tic 100 the wait is 105, so the next action is possible at 106.
    if (now > joywait) {
      if (event.data3 < 0) {
        key = KEY_UPARROW;
        joywait = now + 5;
      } else if (event.data3 > 0) {
        key = KEY_DOWNARROW;
        joywait = now + 5;
      }
      if (event.data2 < 0) {
        key = KEY_LEFTARROW;
        joywait = now + 2;
      } else if (event.data2 > 0) {
        key = KEY_RIGHTARROW;
        joywait = now + 2;
      }
      if (event.data1 & 1) {
        key = KEY_ENTER;
        joywait = now + 5;
      }
      if (event.data1 & 2) {
        key = KEY_BACKSPACE;
        joywait = now + 5;
      }
    }
  } else if (event.type == ev_mouse) {
    fromdevice = true;
    // Movement that arrives during the wait is not added to the sums and is lost.
    if (now > mousewait) {
      menumousey += event.data3;
      // The reference point moves by 30 and the sum is set to it, which drops the excess: a sum of
      // 45 over a reference of 0 gives one Up and leaves both at 30.
      if (menumousey < lasty - 30) {
        key = KEY_DOWNARROW;
        mousewait = now + 5;
        lasty -= 30;
        menumousey = lasty;
      } else if (menumousey > lasty + 30) {
        key = KEY_UPARROW;
        mousewait = now + 5;
        lasty += 30;
        menumousey = lasty;
      }
      menumousex += event.data2;
      if (menumousex < lastx - 30) {
        key = KEY_LEFTARROW;
        mousewait = now + 5;
        lastx -= 30;
        menumousex = lastx;
      } else if (menumousex > lastx + 30) {
        key = KEY_RIGHTARROW;
        mousewait = now + 5;
        lastx += 30;
        menumousex = lastx;
      }
      if (event.data1 & 1) {
        // Buttons wait 15 tics instead of 5, so one click is not soon taken for a second.
        key = KEY_ENTER;
        mousewait = now + 15;
      }
      if (event.data1 & 2) {
        key = KEY_BACKSPACE;
        mousewait = now + 15;
      }
    }
  } else if (event.type == ev_keydown) {
    key = event.data1;
  }
  // Key releases, and device events that are too small or fall within the wait, end here untaken.
  if (key == -1) return false;

  // The entry modes come first because letters, arrows and Escape are input for them and must not
  // move through the menu.
  if (pilotentry) return M_PilotNameKey(key);
  if (saveentry) return M_SaveStringKey(key);
  if (keycapture) return M_KeyCaptureKey(key);

  if (messageactive) {
    // A yes or no question stays open until one of its four keys arrives; other keys are not
    // taken. A plain message closes on the first key.
    if (messageneedsinput && key != KEY_SPACE && key != 'n' && key != 'y' && key != KEY_ESCAPE) return false;
    menuactive = messagelastmenuactive;
    messageactive = false;
    // The routine is copied and cleared before the call, so that one which starts another message
    // does not have the new box's routine wiped afterwards.
    const menuroutine_t routine = messageroutine;
    messageroutine = nullptr;
    if (routine != nullptr) routine(key);
    // Unless the program is quitting, the menu closes after a message. The state restored above
    // therefore counts just while the routine runs.
    if (!I_IsQuitting()) {
      menuactive = false;
      M_PlayMenuSound();
    }
    return true;
  }

  if (!menuactive) return MenuClosedKey(key);
  // MenuOpenKey uses the current page without a test, so one must be set by now.
  if (M_CurrentPage == nullptr) M_SetupNextMenu(&MainDef);
  return MenuOpenKey(key, fromdevice);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void M_ShadeBackground() {
  // The setting is reduced to 0, 1 or 2: 0 leaves the layer bright, while 1 and 2 darken it.
  // M_Draw looks for 2 to show the background picture.
  shademenubackground = M_WrapIndex(shademenubackground, 3);
  if (shademenubackground == 0) return;
  if (M_Game.M_Wiping()) return;
  if (V_Layer32 == nullptr) return;
  const int64_t total = static_cast<int64_t>(V_LayerWidth) * V_LayerHeight;
  // The second thread only for a layer worth its wake-up: below that the
  // hand-over costs more than the half it takes.
  if (usemultithread && shadingthread != nullptr && total * 4 >= MT_INLINESIZE) {
    // The worker reads this value through a pointer, so it must not change until Wait returns. A
    // layer of 640 by 400 has 256000 pixels: this thread darkens the first 128000, the worker the
    // rest, including the odd pixel of an odd total.
    static int64_t half = 0;
    half = total / 2;
    shadingthread->Activate(&half);
    V_DarkenScreen32(0, static_cast<int32_t>(half));
    // The menu is copied right after this routine, so both halves must be finished before it
    // returns.
    shadingthread->Wait();
  } else {
    V_DarkenScreen32(0, -1);
  }
}

namespace {

void Present(int32_t rows) {
  rows = ClampInt(rows, 0, 200);
  if (menuplainpicture) {
    V_CopyScreenRectMasked(0, 0, 3, 320, 200, 0, 0, 0, true);
    menuplainpicture = false;
    return;
  }
  // Shading comes before the copy, so that the background is darkened and the menu on top is not.
  M_ShadeBackground();
  if (rows > 0) V_CopyScreenRectMasked(0, 0, 3, 320, rows, 0, 0, 0, true);
}

void DrawMessage() {
  const int32_t h = M_FontTextHeight(messagestring, SFNTA);
  // Centres the text: a height of 40 gives row 80, and 140 rows are then cleared and shown. For a
  // height of 250 the start is -25 and the rows stop at 200.
  int32_t y = (200 - h) / 2;
  // The rows cleared and presented stay within screen 3, however tall the
  // text is.
  const int32_t rows = ClampInt(h + y + 20, 0, 200);
  std::memset(Screen3(), 0, static_cast<size_t>(rows) * 320);
  const int32_t step = GlyphHeight(SFNTA);
  std::string line;
  for (const char c : messagestring) {
    // A carriage return moves down one step and a line feed draws the collected line, so a line
    // break is the pair in that order. With y at 90 and a step of 8, "A\r\nB" puts A at 98 and B
    // at 106.
    if (c == '\r') {
      y += step;
    } else if (c == '\n') {
      M_Text(160, y, line, SFNTA, SFNTC, FONT_ALIGNCENTER);
      line.clear();
    } else {
      line += c;
    }
  }
  // The last line has no line break to move it down, so the step is added here.
  if (!line.empty()) M_Text(160, y + step, line, SFNTA, SFNTC, FONT_ALIGNCENTER);
  Present(rows);
}

}  // namespace

void M_Draw() {
  if (Screen3() == nullptr) return;
  // A message box replaces the page for as long as it is up; the two are not drawn together.
  if (messageactive) {
    DrawMessage();
    return;
  }
  if (!menuactive || M_CurrentPage == nullptr) return;
  shademenubackground = M_WrapIndex(shademenubackground, 3);
  // Clears all 320 x 200 pixels, so that nothing of the page drawn before remains.
  std::memset(Screen3(), 0, 64000);
  const menupage_t& page = *M_CurrentPage;
  if (shademenubackground == 2 && page.background != 0) M_DrawFullPicture("MBG_RECO");
  if (page.drawer != nullptr) page.drawer();
  // The drawer may have moved to another page.
  const menupage_t& shown = *M_CurrentPage;
  for (int32_t i = 0; i < shown.numitems; ++i) {
    const menuitem_t& item = shown.items[i];
    // Names without the mark are left to the page's drawer.
    if (item.name.empty() || item.name[0] != '!') continue;
    const int32_t x = shown.x;
    const int32_t y = shown.y + i * shown.itemheight;
    // The mark is cut off, and each text begins where the previous one ended. Row 3 of a page at
    // 65 with a height of 8 stands at 89.
    int32_t endx = M_Text(x, y, item.name.substr(1), SFNTA, SFNTC);
    if (item.value != nullptr) {
      endx = M_Text(endx, y, ": ", SFNTA, SFNTC);
      M_Text(endx, y, *item.value ? "YES" : "NO", SFNTB, SFNTC);
    }
  }
  M_DrawArrows(44, shown.leftpage != nullptr, shown.rightpage != nullptr);
  // Pages with tight rows show the current item by a dash to its left. Pages of the default height
  // 16 get none.
  if (shown.itemheight <= 10)
    M_Text(shown.x - 8, shown.y + M_CurrentItem * shown.itemheight, "-", SFNTB, -1);
  Present(200);
}

void M_Tick() {}

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

void M_InitMenus() {
  // A repeated call keeps the existing thread.
  if (shadingthread == nullptr) shadingthread = std::make_unique<TDThread>(M_ShadingThread);
  gameskill = currentskill;
  gammamsg[0] = "Gamma correction OFF";
  for (int32_t i = 1; i < 5; ++i) gammamsg[i] = "Gamma correction level " + IntToText(i);
  M_InitPages();
  M_InitSavePages();
  M_InitKeyPage();
  M_InitNewGamePages();
}

void M_Init() {
  M_CurrentPage = &MainDef;
  menuactive = false;
  M_CurrentItem = MainDef.lastitem;
  messageactive = false;
  messageroutine = nullptr;
  quicksaveslot = -1;
  pilotentry = saveentry = keycapture = false;
  altdown = false;
  joywait = mousewait = 0;
  menumousex = menumousey = lastx = lasty = 0;
  // Emptied first, so that a second call does not list the help pictures twice.
  helplumps.clear();
  for (int32_t i = 1; i <= 99; ++i) {
    // Names have two digits, HELP01 to HELP99, and a missing number does not end the search.
    const int32_t lump = M_CheckLump("HELP" + IntToTextZeroPad(2, i));
    if (lump >= 0) helplumps.push_back(lump);
  }
  M_HelpIndex = 0;
  M_RegisterMenuCmds();
}

void M_ShutDownMenus() {
  // From here on M_ShadeBackground finds no thread and darkens the whole layer itself.
  shadingthread.reset();
  helplumps.clear();
}

}  // namespace quarn
