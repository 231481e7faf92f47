// The key bindings page of the eight driving keys, key names, and the three
// keyboard presets.
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "play/g_game.h"
#include "screens/m_menu.h"
#include "screens/m_menu_local.h"
#include "video/m_fonts.h"

namespace quarn {

menupage_t KeyBindingsDef;

namespace {

constexpr int32_t NUMBINDINGS = 8;

// The pointer leads to the key setting itself, so a change through the table takes effect at once.
struct keybinding_t {
  const char* name;
  int32_t* key;
};

// The position in this table is the slot number, shared by the page's items, the capture state and
// the binding routines.
const keybinding_t bindings[NUMBINDINGS] = {
    {"Accelerate", &key_up},      {"Brake", &key_down},           {"Turn left", &key_left},
    {"Turn right", &key_right},   {"Gear Up", &key_gearup},       {"Gear Down", &key_geardown},
    {"Look left", &key_lookleft}, {"Look right", &key_lookright},
};

// Owns the page's items. KeyBindingsDef points into this storage, so resizing it means setting
// that pointer again.
std::vector<menuitem_t> keyitems;

void StartCapture(int32_t choice) {
  if (choice < 0 || choice >= NUMBINDINGS) return;
  keycapture = true;
  keycaptureslot = choice;
  // Kept so that Escape can put the old key back.
  keycaptureold = *bindings[choice].key;
}

void DrawKeyBindingsPage() { M_DrawKeyBindings(&KeyBindingsDef, 0, NUMBINDINGS); }

}  // namespace

const char* M_BindingName(int32_t slot) {
  if (slot < 0 || slot >= NUMBINDINGS) return "";
  return bindings[slot].name;
}

int32_t* M_BindingKey(int32_t slot) {
  if (slot < 0 || slot >= NUMBINDINGS) return nullptr;
  return bindings[slot].key;
}

bool M_BindKey(int32_t slot, int32_t key) {
  if (slot < 0 || slot >= NUMBINDINGS) return false;
  // Codes 16, 17 and 18 are turned into the Shift, Ctrl and Alt keys before the test below, which
  // would refuse them.
  if (key == 16) key = KEY_SHIFT;
  if (key == 17) key = KEY_CTRL;
  if (key == 18) key = KEY_ALT;
  // Enter, Escape, Tab and the function keys fall outside these ranges and cannot be bound.
  const bool accepted = (key >= 32 && key <= 125) || key == 127 || key == KEY_CTRL ||
                        (key >= KEY_LEFTARROW && key <= KEY_DOWNARROW) || key == KEY_SHIFT || key == KEY_ALT ||
                        (key >= 197 && key <= 202);
  if (!accepted) return false;
  // A key already in use changes places with the old one, so neither slot ends up empty. With
  // Accelerate on 173 and Brake on 175, binding 175 to Accelerate moves Brake to 173.
  const int32_t old = *bindings[slot].key;
  for (int32_t i = 0; i < NUMBINDINGS; ++i)
    if (i != slot && *bindings[i].key == key) *bindings[i].key = old;
  *bindings[slot].key = key;
  return true;
}

std::string M_KeyName(int32_t key) {
  if (key >= 33 && key <= 126) {
    if (key == '=') return "+";
    if (key == ',') return "<";
    if (key == '.') return ">";
    return std::string(1, static_cast<char>(key));
  }
  // Codes 187 to 196 are F1 to F10; F11 and F12 lie apart and are named in the switch. A code
  // without a name gives an empty text.
  if (key >= 187 && key <= 196) return "F" + IntToText(key - 186);
  switch (key) {
    case 9:
      return "TAB";
    case 13:
      return "ENTER";
    case 27:
      return "ESCAPE";
    case 32:
      return "SPACE";
    case 127:
      return "BACKSPACE";
    case 157:
      return "CTRL";
    case 172:
      return "L-ARROW";
    case 173:
      return "U-ARROW";
    case 174:
      return "R-ARROW";
    case 175:
      return "D-ARROW";
    case 182:
      return "SHIFT";
    case 184:
      return "ALT";
    case 197:
      return "PAGEDOWN";
    case 198:
      return "PAGEUP";
    case 199:
      return "INS";
    case 200:
      return "HOME";
    case 201:
      return "END";
    case 202:
      return "DELETE";
    case 215:
      return "F11";
    case 216:
      return "F12";
    case 217:
      return "PRNT";
    case 255:
      return "PAUSE";
    default:
      return std::string();
  }
}

void M_DrawKeyBindings(menupage_t* page, int32_t first, int32_t count) {
  M_DrawTitles("Controls", "Key Bindings");
  for (int32_t i = first; i < first + count && i < NUMBINDINGS; ++i) {
    const int32_t y = page->y + 8 * i;
    const int32_t endx = M_Text(page->x, y, std::string(bindings[i].name) + ": ", SFNTA, SFNTC);
    // While a slot waits for its key, the name is shown for 18 tics and hidden for 18: tic 17
    // gives 0 and shows it, tic 18 gives 1 and hides it.
    const bool blinkout = keycapture && keycaptureslot == i && (M_BlinkTic() / 18) % 2 == 1;
    if (!blinkout) M_Text(endx, y, M_KeyName(*bindings[i].key), SFNTB, -1);
  }
}

bool M_KeyCaptureKey(int32_t key) {
  // One key ends the capture, even if M_BindKey then refuses it and the old binding stays. The
  // result is true in each case, so the key does not also move through the menu.
  keycapture = false;
  if (key == KEY_ENTER) return true;
  if (key == KEY_ESCAPE) {
    *bindings[keycaptureslot].key = keycaptureold;
    return true;
  }
  M_BindKey(keycaptureslot, key);
  return true;
}

void M_SetKeyboardMode(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  // Each table is indexed by the mode, so the same column across all five makes one preset: column
  // 1 is w, s, a, d and e.
  static const int32_t up[3] = {173, 'w', 'e'};
  static const int32_t down[3] = {175, 's', 'd'};
  static const int32_t strafeleft[3] = {',', 'a', 's'};
  static const int32_t straferight[3] = {'.', 'd', 'f'};
  static const int32_t jump[3] = {'a', 'e', 'a'};
  G_SetKeyLayout(up[mode], down[mode], strafeleft[mode], straferight[mode], jump[mode]);
}

void M_InitKeyPage() {
  keyitems.assign(NUMBINDINGS, menuitem_t());
  for (int32_t i = 0; i < NUMBINDINGS; ++i) {
    keyitems[i].status = MI_SELECTABLE;
    // The digits 1 to 8 jump to the slots. The items get no name, so M_Draw writes no line for
    // them and the drawer does it.
    keyitems[i].alphakey = static_cast<char>('1' + i);
    keyitems[i].routine = StartCapture;
    keyitems[i].payload = i;
  }
  KeyBindingsDef.numitems = NUMBINDINGS;
  // Taken after assign, which may move the storage.
  KeyBindingsDef.items = keyitems.data();
  KeyBindingsDef.drawer = DrawKeyBindingsPage;
  KeyBindingsDef.prevpage = &ControlsDef;
  KeyBindingsDef.leftpage = KeyBindingsDef.rightpage = nullptr;
  KeyBindingsDef.x = 32;
  KeyBindingsDef.y = 65;
  // Must equal the row step in M_DrawKeyBindings, or M_Draw's dash would not stand beside the
  // right binding.
  KeyBindingsDef.itemheight = 8;
  KeyBindingsDef.background = 1;
  KeyBindingsDef.lastitem = 0;
}

}  // namespace quarn
