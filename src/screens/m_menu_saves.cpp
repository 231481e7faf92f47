// The load and save pages with their eight slots, description entry, the
// quick save and quick load keys, and the end-game and quit confirmations.
#include <vector>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "platform/sys_files.h"
#include "play/g_game.h"
#include "screens/e_end.h"
#include "screens/m_menu.h"
#include "screens/m_menu_local.h"
#include "video/m_fonts.h"
#include "play/p_services.h"

namespace quarn {

// Holds the quick save slot 0..7, -1 while none is chosen, or -2 after M_QuickSave has opened the
// save page and waits for a pick. Both negative values mean no usable slot, so the code tests for
// < 0 before it indexes savegamestrings.
int32_t quicksaveslot = -1;
std::string savegamestrings[8];
menupage_t LoadDef, SaveDef;

namespace {

constexpr int32_t SAVESTRINGSIZE = 24;
constexpr int32_t NUMSLOTS = 8;

const char* const PRESSKEY = "press a key.";
const char* const PRESSYN = "press y or n.";

// Two lists because the statuses differ: M_ReadSaveStrings turns off load items without a file,
// while save items stay selectable so that an empty slot can be filled. The pages point into these
// vectors, so a resize needs SetupPages again.
std::vector<menuitem_t> loaditems, saveitems;

std::string Refusal(const std::string& text) { return text + "\r\n" + PRESSKEY; }
std::string Question(const std::string& text) { return text + "\r\n" + PRESSYN; }

void LoadSlot(int32_t choice) {
  if (choice < 0 || choice >= NUMSLOTS) return;
  G_RequestLoadGame(M_SlotFileName(choice));
  M_ClearMenus();
}

// Saves nothing yet: it starts the text entry on the slot, and M_SaveStringKey makes the save
// request on Enter. The old text is copied before the edit so that Escape can put it back.
void SaveSlot(int32_t choice) {
  if (choice < 0 || choice >= NUMSLOTS) return;
  saveentry = true;
  saveslot = choice;
  saveoldstring = savegamestrings[choice];
  std::string& text = savegamestrings[choice];
  if (keepsavegamename) {
    // The set begins with a NUL, so the length 4 must be given; without it the literal would end
    // at once and nothing would be found.
    const size_t cut = text.find_first_of(std::string("\0\n\r ", 4));
    if (cut != std::string::npos) text.resize(cut);
  } else {
    text.clear();
  }
}

void DrawSlots(const std::string& title, bool save) {
  M_DrawTitle(20, 15, title);
  for (int32_t i = 0; i < NUMSLOTS; ++i) {
    // Rows are 16 apart, so slot 0 is at 40 and slot 7 at 152. SetupPages gives the page the same
    // start and step, so change both together.
    const int32_t y = 40 + 16 * i;
    M_DrawBox(40, y - 3, 280, y + 11, 121, 123, 118);
    M_Text(44, y, savegamestrings[i], SFNTA, -1);
    if (i == M_CurrentItem) M_Text(32, y, "-", SFNTB, -1);
    // The cursor shows for 18 blink tics and hides for the next 18: tic 10 gives 0 and draws it,
    // tic 20 gives 1 and does not.
    if (save && saveentry && i == saveslot && (M_BlinkTic() / 18) % 2 == 0) {
      const int32_t w = M_FontTextWidth(savegamestrings[i], FONT_UPPERCASE, SFNTA);
      M_Text(44 + w + 4, y, "_", SFNTA, -1);
    }
  }
}

void DrawLoad() { DrawSlots("Load Game", false); }
void DrawSave() { DrawSlots("Save Game", true); }

void QuickSaveResponse(int32_t key) {
  if (key != 'y' || quicksaveslot < 0) return;
  G_RequestSaveGame(quicksaveslot, savegamestrings[quicksaveslot]);
  M_PlayMenuSound();
}

void QuickLoadResponse(int32_t key) {
  if (key != 'y' || quicksaveslot < 0) return;
  G_RequestLoadGame(M_SlotFileName(quicksaveslot));
  M_PlayMenuSound();
}

void EndGameResponse(int32_t key) {
  if (key != 'y') return;
  if (M_CurrentPage != nullptr) M_CurrentPage->lastitem = M_CurrentItem;
  M_ClearMenus();
  P_Program.D_StartTitleSequence();
}

void QuitResponse(int32_t key) {
  if (key == 'y') M_QuitRoutine();
}

void SetupPages(menupage_t& page, std::vector<menuitem_t>& items, menuroutine_t routine, menudrawer_t drawer) {
  items.assign(NUMSLOTS, menuitem_t());
  for (int32_t i = 0; i < NUMSLOTS; ++i) {
    items[i].status = MI_SELECTABLE;
    items[i].alphakey = static_cast<char>('1' + i);
    items[i].routine = routine;
    items[i].payload = i;
  }
  page.numitems = NUMSLOTS;
  page.items = items.data();
  page.drawer = drawer;
  page.prevpage = &MainDef;
  page.leftpage = page.rightpage = nullptr;
  page.x = 40;
  page.y = 40;
  page.itemheight = 16;
  page.background = 1;
  page.lastitem = 0;
}

}  // namespace

std::string M_SlotFileName(int32_t slot) { return M_SaveFileName("gamesav" + IntToText(slot) + ".sav"); }

// At most 24 bytes are taken, so 100 give 24 and 10 give 10. They are copied by count, so NULs
// among them stay in the string.
std::string M_SlotDescriptionFromBytes(const uint8_t* data, int32_t size) {
  if (data == nullptr || size <= 0) return std::string();
  const int32_t n = IntMin(size, SAVESTRINGSIZE);
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
}

// The result tells only whether the file opened: a file that yields no bytes still returns true,
// with an empty description.
bool M_ReadSlotDescription(const std::string& filename, std::string& description) {
  description.clear();
  TSysFile file;
  if (!file.Open(filename, SYS_OPEN_READ)) return false;
  uint8_t buffer[SAVESTRINGSIZE];
  const int32_t got = file.Read(buffer, SAVESTRINGSIZE);
  description = M_SlotDescriptionFromBytes(buffer, got);
  return true;
}

void M_ReadSaveStrings() {
  for (int32_t i = 0; i < NUMSLOTS; ++i) {
    const bool exists = M_ReadSlotDescription(M_SlotFileName(i), savegamestrings[i]);
    // The size test lets this run before M_InitSavePages has filled the list. That function makes
    // every load item selectable, so the statuses set here hold only if this runs after it.
    if (i < static_cast<int32_t>(loaditems.size())) loaditems[i].status = exists ? MI_SELECTABLE : MI_INACTIVE;
  }
}

// Edits the slot's text in place, relying on SaveSlot having put a valid index in saveslot. Every
// key returns true, even one that changes nothing. Enter on an empty text ends the entry without a
// save request and leaves the menus open.
bool M_SaveStringKey(int32_t key) {
  std::string& text = savegamestrings[saveslot];
  switch (key) {
    case KEY_ENTER:
      saveentry = false;
      if (!text.empty()) {
        G_RequestSaveGame(saveslot, text);
        M_ClearMenus();
        // Completes the pick that M_QuickSave asked for; otherwise a save leaves the quick slot as
        // it was.
        if (quicksaveslot == -2) quicksaveslot = saveslot;
      }
      return true;
    case KEY_ESCAPE:
      saveentry = false;
      text = saveoldstring;
      return true;
    case KEY_BACKSPACE:
      if (!text.empty()) text.pop_back();
      return true;
    default:
      break;
  }
  int32_t c = key;
  // Letters are stored as capitals, 'a' 97 becoming 'A' 65. A space, 32, is below the accepted
  // range, and typing stops at 23 characters or once the text is 176 wide.
  if (c >= 'a' && c <= 'z') c -= 32;
  if (c >= 33 && c <= 127 && static_cast<int32_t>(text.size()) < SAVESTRINGSIZE - 1 &&
      M_FontTextWidth(text, 0, SFNTA) < 176)
    text += static_cast<char>(c);
  return true;
}

void M_LoadGameCmd() {
  if (netgame) {
    M_StartMessage(Refusal("you can't do load while in a net game!\r\n"), nullptr, false);
    return;
  }
  M_OpenMenu(&LoadDef);
}

void M_SaveGameCmd() {
  if (!usergame) {
    M_StartMessage(Refusal("you can't save if you aren't playing!\r\n"), nullptr, false);
    return;
  }
  if (gamestate != GS_LEVEL) return;
  M_OpenMenu(&SaveDef);
}

void M_QuickSave() {
  if (!usergame) {
    M_PlayMenuSound();
    return;
  }
  if (gamestate != GS_LEVEL) return;
  if (quicksaveslot < 0) {
    M_OpenMainMenu();
    M_OpenMenu(&SaveDef);
    quicksaveslot = -2;
    return;
  }
  M_StartMessage(Question(FormatText("quicksave over your game named\r\n\r\n'%s'?\r\n",
                                     savegamestrings[quicksaveslot])),
                 QuickSaveResponse, true);
}

void M_QuickLoad() {
  if (netgame) {
    M_StartMessage(Refusal("you can't quickload during a netgame!\r\n"), nullptr, false);
    return;
  }
  if (quicksaveslot < 0) {
    M_StartMessage(Refusal("you haven't picked a quicksave slot yet!\r\n"), nullptr, false);
    return;
  }
  M_StartMessage(Question(FormatText("do you want to quickload the game named\r\n\r\n'%s'?\r\n",
                                     savegamestrings[quicksaveslot])),
                 QuickLoadResponse, true);
}

void M_EndGame(int32_t) {
  if (!usergame) {
    M_PlayMenuSound();
    return;
  }
  if (netgame) {
    M_StartMessage(Refusal("you can't end a netgame!\r\n"), nullptr, false);
    return;
  }
  M_StartMessage(Question("are you sure you want to end the game?\r\n"), EndGameResponse, true);
  if (C_CmdExists("closeconsole")) C_ExecuteCmdText("closeconsole", "1");
}

void M_QuitGame(int32_t) {
  M_StartMessage(FormatText("%s\r\n\r\n", "are you sure you want to\r\nquit the game?") + "(press y to quit)",
                 QuitResponse, true);
}

void M_QuitRoutine() {
  if (!netgame) {
    M_PlayMenuSound();
    // The wait comes after the sound and before E_Init takes over; a net game skips both and ends
    // at once.
    I_WaitMilliseconds(1000);
  }
  E_Init();
}

void M_InitSavePages() {
  SetupPages(LoadDef, loaditems, LoadSlot, DrawLoad);
  SetupPages(SaveDef, saveitems, SaveSlot, DrawSave);
  quicksaveslot = -1;
}

}  // namespace quarn
