// The page tree: the main, options and option pages, the help pages, the
// records page, the video mode page, the function-key actions and the page
// commands.
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "base/c_cmds.h"
#include "base/c_utils.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "play/g_game.h"
#include "screens/e_end.h"
#include "screens/m_menu.h"
#include "screens/m_menu_local.h"
#include "video/m_fonts.h"
#include "video/v_display.h"
#include "video/v_video.h"
#include "base/d_services.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {


// Builds the fixed tree of menu pages and supplies the routines that draw them, step their values
// and open further pages. M_InitPages passes each page to Build, which stores the items and notes
// where submenu items lead; GoSub looks that up again from the current page and item number.
// Routines change global settings, and the drawers read them afresh at each draw, in several cases
// forcing them into range first. Drawers place values and sliders by row number, so a page's item
// order and its drawer must be changed together. M_RegisterMenuCmds makes many of the pages
// reachable as commands.
menupage_t MainDef, OptionsDef, GeneralDef, DisplayDef, SoundDef, CompatibilityDef, ControlsDef, SystemDef,
    OpenGLDef, AutomapDef, AppearanceDef, AdvancedDef, TrueColorDef, VideoModeDef, ModelsDef, VoxelsDef,
    TextureFilterDef, AspectDef, CameraDef, VolumeDef, MouseDef, Help1Def, Help2Def, Help3Def, RecordsDef;

namespace {

// Item arrays of the pages built here, and the page each submenu item opens.
std::map<const menupage_t*, std::vector<menuitem_t>> pageitems;
// The key is the page and the item's position on it, so two pages can use the same position for
// different targets.
std::map<std::pair<const menupage_t*, int32_t>, menupage_t*> submenus;

// The setting's boolean variable by name; nullptr for no such boolean.
const bool* BoolSetting(const std::string& name) {
  // Only the wanted name is lowered, so a table entry matches only if it is itself in lower case.
  // Entries without a variable are passed over.
  for (int32_t i = 0; i < NUMDEFAULTS; ++i)
    if (defaults[i]._type == DEF_BOOLEAN && defaults[i].location != nullptr &&
        LowerCaseAscii(name) == defaults[i].name)
      return static_cast<const bool*>(defaults[i].location);
  return nullptr;
}

// Uses find and not the index operator, so an item without a target does nothing and leaves no
// empty entry in the map.
void GoSub(int32_t choice) {
  const auto it = submenus.find({M_CurrentPage, choice});
  if (it != submenus.end()) M_SetupNextMenu(it->second);
}

// A short description of one item, turned into a full menuitem_t by Build. The helpers below fill
// in cvar or target, never both.
struct itemspec_t {
  const char* name;
  char key;
  int16_t status;
  menuroutine_t routine;
  const char* cvar;    // toggled setting, or nullptr
  menupage_t* target;  // submenu, or nullptr
};

constexpr int16_t S1 = MI_SELECTABLE, S2 = MI_VALUE, SP = MI_SPACER;

itemspec_t Sub(const char* name, char key, menupage_t* target) { return {name, key, S1, GoSub, nullptr, target}; }
// A yes/no row: M_BoolCmd acts on it, and the cvar name lets Build attach the variable to show.
itemspec_t Opt(const char* name, char key, const char* cvar) { return {name, key, S1, M_BoolCmd, cvar, nullptr}; }
itemspec_t Act(const char* name, char key, menuroutine_t routine) { return {name, key, S1, routine, nullptr, nullptr}; }
itemspec_t Val(const char* name, char key, menuroutine_t routine) { return {name, key, S2, routine, nullptr, nullptr}; }
// Takes up a row without a routine. Spacers hold the rows where a drawer puts a slider, so the
// next item keeps its expected line number.
itemspec_t Spacer() { return {"", 0, SP, nullptr, nullptr, nullptr}; }

// Can be run again for the same page, since the old items are dropped first. Neighbours left out
// become nullptr.
void Build(menupage_t& page, const std::vector<itemspec_t>& specs, menudrawer_t drawer, menupage_t* prev,
           int32_t itemheight, uint8_t background, menupage_t* left = nullptr, menupage_t* right = nullptr) {
  // A std::map does not move its entries when others are added, so item pointers taken for earlier
  // pages stay valid while later pages are built.
  std::vector<menuitem_t>& items = pageitems[&page];
  items.clear();
  for (size_t i = 0; i < specs.size(); ++i) {
    const itemspec_t& s = specs[i];
    menuitem_t item;
    item.status = s.status;
    item.name = s.name;
    item.alphakey = s.key;
    item.routine = s.routine;
    if (s.cvar != nullptr) {
      item.cvar = s.cvar;
      // Points at the live variable, so the row can follow changes made elsewhere. It is nullptr
      // when the name is not a known boolean.
      item.value = BoolSetting(s.cvar);
    }
    if (s.target != nullptr) submenus[{&page, static_cast<int32_t>(i)}] = s.target;
    items.push_back(item);
  }
  page.numitems = static_cast<int16_t>(items.size());
  // Taken only after the last push_back, because growth can move the array.
  page.items = items.data();
  page.drawer = drawer;
  page.prevpage = prev;
  page.leftpage = left;
  page.rightpage = right;
  page.itemheight = itemheight;
  page.background = background;
  // Every page gets this position; M_InitPages overrides it afterwards for the help and records
  // pages.
  page.x = 32;
  page.y = 65;
  page.lastitem = 0;
}

// ---- Value steps ----

void StepClamped(int32_t& setting, int32_t choice, int32_t step, int32_t lo, int32_t hi) {
  // Clamps before the step to repair a stray stored value, and after it to stop at the ends. With
  // a range of 8 to 128 and a step of 8, 125 goes up to 128, and 200 goes down to 120.
  setting = ClampInt(ClampInt(setting, lo, hi) + (choice != 0 ? step : -step), lo, hi);
}

// Range and step must agree with the slider in DrawCamera: 8 to 128 by 8 makes its 16 positions.
// The same holds for ChaseZ, where -8 to 64 by 4 makes 19.
void ChaseXY(int32_t choice) { StepClamped(chasecamera_viewxy, choice, 8, 8, 128); }
void ChaseZ(int32_t choice) { StepClamped(chasecamera_viewz, choice, 4, -8, 64); }
void SfxVolume(int32_t choice) {
  StepClamped(sfx_volume, choice, 1, 0, 15);
  // Passed on at once, so the change takes effect while the slider is being moved.
  P_Sound.S_SetSfxVolume(sfx_volume);
}
void MusicVolume(int32_t choice) {
  StepClamped(music_volume, choice, 1, 0, 15);
  P_Sound.S_SetMusicVolume(music_volume);
}
// 0 to 19 fits the 20 slider positions in DrawMouse, and the 0 to 10 of the two axes fits their
// 11.
void MouseGlobal(int32_t choice) { StepClamped(mouse_sensitivity, choice, 1, 0, 19); }
void MouseX(int32_t choice) { StepClamped(mouse_sensitivityx, choice, 1, 0, 10); }
void MouseY(int32_t choice) { StepClamped(mouse_sensitivityy, choice, 1, 0, 10); }

// Ignores the choice and always moves forward, from 3 back to 0.
void VoxelPasses(int32_t) { vx_maxoptimizerpasscount = M_WrapIndex(ClampInt(vx_maxoptimizerpasscount, 0, 3) + 1, 4); }
void TextureFilter(int32_t) {
  M_Renderer.GL_StepTextureFilter();
}
void MenuBackground(int32_t) { shademenubackground = M_WrapIndex(M_WrapIndex(shademenubackground, 3) + 1, 3); }
void WideScreen(int32_t choice) {
  // The setting must flip before the view is told to recalculate. M_InitPages installs this
  // routine in place of plain M_BoolCmd.
  M_BoolCmd(choice);
  M_Game.R_SetViewRecalc();
}
// Sends the opposite of the present value through the console command; the variable is not written
// here. ToggleMMX works the same way.
void FlatFiltering(int32_t) { C_ExecuteCmdText("extremeflatfiltering", extremeflatfiltering ? "NO" : "YES"); }
void ToggleMMX(int32_t) { C_ExecuteCmdText("mmx", usemmx ? "NO" : "YES"); }
void ScreenshotFormat(int32_t) {
  // Runs before the comparison so that the cycle starts from a corrected value. The order is PNG,
  // JPG, TGA, and the final branch takes TGA and anything else back to PNG.
  M_FixScreenShotFormat();
  if (screenshotformat == "PNG")
    screenshotformat = "JPG";
  else if (screenshotformat == "JPG")
    screenshotformat = "TGA";
  else
    screenshotformat = "PNG";
}

// ---- Forced aspect ----

const char* const aspectnames[5] = {"AUTO", "4:3", "16:10", "16:9", "1.85:1"};
// An index into aspectnames. DrawAspect refreshes it on each draw, so ForceAspect steps on from
// the ratio in force.
int32_t aspectindex = 0;

// A ratio written "w:h" or as a number; 0 when it is neither.
double RatioOfText(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return TextToFloatDef(text, 0);
  const double h = TextToFloatDef(text.substr(colon + 1), 0);
  // "16:9" gives about 1.78 and "1.85:1" gives 1.85. A zero, negative or unreadable height gives
  // 0, so there is no division by zero.
  return h > 0 ? TextToFloatDef(text.substr(0, colon), 0) / h : 0;
}

int32_t CurrentAspectIndex() {
  const double r = M_Renderer.R_GetForcedAspect();
  // Written as a negated test so that a NaN, like any ratio below 1, counts as AUTO.
  if (!(r >= 1)) return 0;
  int32_t best = 1;
  double bestdiff = 1e30;
  // Starts at 1 because AUTO is not a ratio. A ratio without an exact match gets the nearest name:
  // 1.7 is 0.1 from 16:10 but about 0.08 from 16:9, so index 3 is returned.
  for (int32_t i = 1; i < 5; ++i) {
    const double diff = std::fabs(RatioOfText(aspectnames[i]) - r);
    if (diff == 0) return i;
    if (diff < bestdiff) {
      bestdiff = diff;
      best = i;
    }
  }
  return best;
}

// Stepping past 1.85:1 wraps to AUTO, stored as "0". Choosing a ratio also switches wide screen
// support on, and returning to AUTO leaves that switch as it is.
void ForceAspect(int32_t) {
  aspectindex = M_WrapIndex(aspectindex + 1, 5);
  if (aspectindex > 0) {
    widescreensupport = true;
    forcedaspect = aspectnames[aspectindex];
  } else {
    forcedaspect = "0";
  }
  M_Game.R_SetViewRecalc();
}

// ---- Video mode ----

int32_t videomode = 0;

// A count of zero or less is treated by the callers as having no modes to choose from.
int32_t NumModes() { return M_Renderer.I_NumDisplayModes(); }
bool ModeSize(int32_t index, int32_t& w, int32_t& h) {
  return M_Renderer.I_GetDisplayMode(index, w, h);
}

// Starts the selection at the mode nearest the present display size. When no mode is found, the
// previous selection is kept.
void EnterVideoMode(int32_t) {
  if (NumModes() > 0) {
    const int32_t nearest = M_Renderer.I_FindNearestDisplayMode(V_DisplayWidth, V_DisplayHeight);
    if (nearest >= 0) videomode = nearest;
  }
  // Both the remembered row and the current row are reset, so the page opens on its first item.
  VideoModeDef.lastitem = 0;
  M_SetupNextMenu(&VideoModeDef);
  M_CurrentItem = 0;
}
void ToggleFullScreen(int32_t) {
  D_Renderer.GL_ChangeFullScreen(!gl_fullscreen);
}
// Only moves the selection and stops at either end of the list; the display is not touched until
// ApplyVideoMode.
void StepVideoMode(int32_t choice) {
  const int32_t n = NumModes();
  if (n <= 0) return;
  videomode = ClampInt(videomode + (choice != 0 ? 1 : -1), 0, n - 1);
}
void ApplyVideoMode(int32_t) {
  const int32_t n = NumModes();
  if (n <= 0) return;
  // Clamped again because the number of modes may have changed since the last step.
  videomode = ClampInt(videomode, 0, n - 1);
  VideoModeDef.lastitem = 0;
  M_CurrentItem = 0;
  int32_t w = 0;
  int32_t h = 0;
  // The size is handed over as a deferred request, and only if the mode could be read.
  if (ModeSize(videomode, w, h)) I_SetDeferredScreenSize(w, h);
}

// ---- Help and records ----

void Help1Enter(int32_t) { M_SetupNextMenu(&Help2Def); }
// With no help lumps the tour ends here at the main page; otherwise it goes on from the first
// lump.
void Help2Enter(int32_t) {
  if (M_NumHelpLumps() == 0) {
    M_SetupNextMenu(&MainDef);
  } else {
    M_HelpIndex = 0;
    M_SetupNextMenu(&Help3Def);
  }
}
void Help3Enter(int32_t) {
  // Help3Def stays open while the index moves through the lumps. With two lumps, the first Enter
  // shows index 1 and the second reaches 2, which resets the index and returns to the main page.
  ++M_HelpIndex;
  if (M_HelpIndex >= M_NumHelpLumps()) {
    M_HelpIndex = 0;
    M_SetupNextMenu(&MainDef);
  }
}

int32_t recordcourse = 0;
// Packs two choices into 0..19: the tens digit is the car class and the units digit selects the
// lap count, as decoded in DrawRecords.
int32_t recordview = 0;

// Turns a negative count into 0, so callers need only test for an empty list.
int32_t NumCourses() { return IntMax(M_Race.M_NumCourses(), 0); }

void RecordCourse(int32_t choice) {
  const int32_t n = NumCourses();
  if (n <= 0) {
    recordcourse = 0;
    return;
  }
  // The stored course is clamped before the step because the list may have become shorter. With
  // five courses, stepping up from 4 leads to 0.
  recordcourse = M_WrapIndex(ClampInt(recordcourse, 0, n - 1) + (choice != 0 ? 1 : -1), n);
}
void RecordView(int32_t choice) { recordview = M_WrapIndex(recordview + (choice != 0 ? 1 : -1), 20); }

// ---- Drawers ----

void DrawMain() {
  M_DrawPicture(160, 40, "DEMOLOGO");
  M_DrawList(MainDef, 0);
}
void DrawOptions() {
  M_DrawTitle(20, 15, "Options");
  M_DrawList(OptionsDef, 0);
}
// Draws its two rows itself because the second shows a live ON or OFF. The rows are 14 apart, and
// the current one gets the other big font.
void DrawGeneral() {
  M_DrawTitles("Options", "General");
  const int32_t font0 = M_CurrentItem == 0 ? BFNTA : BFNTB;
  const int32_t font1 = M_CurrentItem == 1 ? BFNTA : BFNTB;
  M_Text(160, 65, GeneralDef.items[0].name, font0, BFNTC, FONT_ALIGNCENTER);
  M_Text(160, 79, std::string("Messages") + (show_messages == 1 ? ": ON" : ": OFF"), font1, BFNTC,
         FONT_ALIGNCENTER);
}
void DrawDisplay() {
  M_DrawTitles("Options", "Display Options");
  M_DrawList(DisplayDef, 0);
}
// Draws only the titles. The same is true of the other drawers that consist of a single
// M_DrawTitles call.
void DrawSound() { M_DrawTitles("Options", "Sound"); }
void DrawCompatibility() { M_DrawTitles("Options", "Compatibility"); }
void DrawControls() { M_DrawTitles("Options", "Controls"); }
void DrawSystem() {
  M_DrawTitles("Options", "System");
  // Corrects the setting before it is shown. The 4 below is the position of the screenshot item on
  // SystemDef.
  M_FixScreenShotFormat();
  M_DrawOptionValue(4, "Screenshot format: ", screenshotformat);
}
void DrawOpenGL() { M_DrawTitles("Display Options", "OpenGL"); }
void DrawAutomap() { M_DrawTitles("Display Options", "Automap"); }
void DrawAppearance() {
  static const char* const names[3] = {"NONE", "SHADOW", "TEXTURE"};
  M_DrawTitles("Display Options", "Appearence");
  // The wrap keeps a stray stored number from reading past the three names.
  M_DrawOptionValue(1, "Menu background: ", names[M_WrapIndex(shademenubackground, 3)]);
}
void DrawAdvanced() { M_DrawTitles("Display Options", "Advanced"); }
void DrawTrueColor() {
  M_DrawTitles("Display Options", "True Color Options");
  // The item at row 6 has an empty name, so this call supplies its whole text, label included.
  M_DrawOptionValue(6, "Flat filtering: ", extremeflatfiltering ? "EXTREME" : "NORMAL");
}
void DrawModels() { M_DrawTitles("Display Options", "Models"); }
void DrawVoxels() {
  static const char* const names[4] = {"FAST", "GOOD", "BETTER", "BEST"};
  M_DrawTitles("Display Options", "Voxels");
  // The repaired value is stored, not just used for display, since it indexes the four names on
  // the next line.
  vx_maxoptimizerpasscount = ClampInt(vx_maxoptimizerpasscount, 0, 3);
  M_DrawOptionValue(1, "Voxel mesh optimization: ", names[vx_maxoptimizerpasscount]);
}
void DrawTextureFilter() {
  M_DrawTitles("Display Options", "Texture Filtering");
  M_DrawOptionValue(0, "Filter: ", gl_tex_filter);
}
void DrawAspect() {
  M_DrawTitles("Display Options", "Aspect Ratio");
  // Recomputed from the ratio in force, so a change made outside this page shows here as well.
  aspectindex = CurrentAspectIndex();
  M_DrawOptionValue(2, "Force Aspect Ratio: ", aspectnames[aspectindex]);
}
void DrawCamera() {
  M_DrawTitles("Display Options", "Camera");
  chasecamera_viewxy = ClampInt(chasecamera_viewxy, 8, 128);
  M_DrawOptionValue(2, "Chase Camera XY position: ", IntToText(chasecamera_viewxy));
  // Converts the setting to a slider position: 40 gives (40 - 8) / 8 = 4. The slider lies on row
  // 3, the first spacer under item 2.
  M_DrawSlider(CameraDef.x, CameraDef.y + 8 * 3, 21, 16, (chasecamera_viewxy - 8) / 8);
  chasecamera_viewz = ClampInt(chasecamera_viewz, -8, 64);
  M_DrawOptionValue(5, "Chase Camera Z position: ", IntToText(chasecamera_viewz));
  // The offset of 8 lifts the lowest value, -8, to position 0; a setting of 0 is drawn at position
  // 2.
  M_DrawSlider(CameraDef.x, CameraDef.y + 8 * 6, 21, 19, (chasecamera_viewz + 8) / 4);
}
void DrawVolume() {
  M_DrawTitles("Options", "Volume Control");
  // The volume items stand on rows 0 and 3, so their sliders go on rows 1 and 4, which Build
  // filled with spacers.
  M_DrawSlider(VolumeDef.x, VolumeDef.y + 8 * 1, 16, 16, sfx_volume);
  M_DrawSlider(VolumeDef.x, VolumeDef.y + 8 * 4, 16, 16, music_volume);
}
void DrawMouse() {
  M_DrawTitles("Options", "Mouse Sensitivity");
  // The three items are three rows apart, each followed by two spacers, which puts the sliders on
  // rows 1, 4 and 7.
  M_DrawSlider(MouseDef.x, MouseDef.y + 8 * 1, 20, 20, mouse_sensitivity);
  M_DrawSlider(MouseDef.x, MouseDef.y + 8 * 4, 11, 11, mouse_sensitivityx);
  M_DrawSlider(MouseDef.x, MouseDef.y + 8 * 7, 11, 11, mouse_sensitivityy);
}
void DrawVideoMode() {
  M_DrawTitles("Display Options", "Set Video Mode");
  M_DrawOptionValue(0, "FullScreen: ", gl_fullscreen ? "YES" : "NO");
  const int32_t n = NumModes();
  int32_t w = V_DisplayWidth;
  int32_t h = V_DisplayHeight;
  // Without display modes the page shows the present size and changes
  // nothing.
  bool change = false;
  if (n > 0) {
    videomode = ClampInt(videomode, 0, n - 1);
    int32_t mw = 0;
    int32_t mh = 0;
    // If the mode cannot be read, w and h keep the present display size and the page reports no
    // change.
    if (ModeSize(videomode, mw, mh)) {
      w = mw;
      h = mh;
      change = w != V_DisplayWidth || h != V_DisplayHeight;
    }
  }
  M_DrawOptionValue(1, "Screen Size: ", FormatText("(%dx%d)", w, h));
  // Row 2 is a spacer under the size item. The slider has one position for each mode.
  M_DrawSlider(VideoModeDef.x, VideoModeDef.y + 8 * 2, 30, n, n > 0 ? videomode : 0);
  // Supplies the text of item 4, whose own name is empty, and tells the player beforehand whether
  // Enter there would alter the size.
  M_Text(VideoModeDef.x, VideoModeDef.y + 8 * 4,
         change ? FormatText("Set video mode to %dx%d...", w, h) : std::string("No change"), SFNTA, SFNTC);
}

// Draws a heading bar 12 rows high: an edge at row, ten filled rows and another edge at row + 11.
// Band(34, ...) therefore covers 34 to 45, leaving the help text at 48 clear.
void Band(int32_t row, const std::string& heading) {
  M_DrawHLine(0, 319, row, 64);
  for (int32_t r = row + 1; r <= row + 10; ++r) M_DrawHLine(0, 319, r, 63);
  M_DrawHLine(0, 319, row + 11, 80);
  M_Text(160, row + 2, heading, SFNTB, SFNTC, FONT_ALIGNCENTER);
}

void HelpLine(int32_t x, int32_t y, const std::string& key, const std::string& action) {
  // The key part returns its end x, so the action follows directly whatever the key's width.
  const int32_t endx = M_Text(x, y, key + ": ", SFNTA, SFNTC);
  M_Text(endx, y, action, SFNTB, SFNTC);
}

void DrawHelp1() {
  // Asks for the finished screen to be copied without shading; the other help drawers set the same
  // flag.
  menuplainpicture = true;
  M_DrawFullPicture("MBG_RECO");
  M_DrawTitle(20, 15, "HELP");
  Band(34, "MISCELLANIOUS OPTIONS");
  struct line_t {
    int32_t x, y;
    const char* key;
    const char* action;
  };
  static const line_t lines[] = {
      {10, 48, "F1", "HELP"},         {160, 48, "F2", "LOAD"},          {10, 58, "F3", "SAVE"},
      {160, 58, "F4", "SOUND VOLUME"}, {10, 68, "F5", "TOGGLE DETAIL"}, {160, 68, "F6", "QUICKSAVE"},
      {10, 78, "F7", "END GAME"},     {160, 78, "F8", "MESSAGES"},      {10, 88, "F9", "QUICKLOAD"},
      {160, 88, "F10", "QUIT GAME"},  {10, 98, "F11", "GAMMA"},         {160, 98, "TAB", "AUTOMAP"},
      {10, 108, "ESC", "MENU"},       {160, 108, "PRTSC", "SCREENSHOT"}, {160, 118, "PAUSE", "PAUSE GAME"},
  };
  for (const line_t& l : lines) HelpLine(l.x, l.y, l.key, l.action);
  Band(132, "AUTOMAP");
  static const line_t automap[] = {
      {10, 146, "F", "FOLLOW MODE"},      {160, 146, "M", "ADD MARK"},   {10, 156, "C", "CLEAR MARKS"},
      {160, 156, "G", "TOGGLE GRID"},     {10, 166, "T", "TOGGLE TEXTURES"}, {160, 166, "+/-", "ZOOM SIZE"},
  };
  for (const line_t& l : automap) HelpLine(l.x, l.y, l.key, l.action);
}

void DrawHelp2() {
  menuplainpicture = true;
  M_DrawFullPicture("MBG_RECO");
  M_DrawTitle(20, 15, "HELP");
  Band(34, "DRIVING CONTROLS");
  struct binding_t {
    int32_t x, y;
    int32_t* key;
  };
  // Holds the addresses of the key variables, not their values, so that a binding slot can be
  // matched by identity even if two actions share the same key.
  const binding_t bindings[4] = {{10, 48, &key_up}, {160, 48, &key_down}, {10, 58, &key_left}, {160, 58, &key_right}};
  for (const binding_t& b : bindings) {
    for (int32_t slot = 0; slot < 8; ++slot)
      if (M_BindingKey(slot) == b.key) {
        // Reads the key code at draw time, so a rebound key appears at once. A variable that no
        // slot refers to gets no line.
        HelpLine(b.x, b.y, M_BindingName(slot), M_KeyName(*b.key));
        break;
      }
  }
  Band(72, "MENU");
  HelpLine(10, 86, "ARROWS", "NAVIGATE");
  HelpLine(160, 86, "ENTER", "SELECT");
  HelpLine(10, 96, "BACKSPACE", "GO BACK");
  HelpLine(160, 96, "ESC", "EXIT MENU");
}

void DrawHelp3() {
  menuplainpicture = true;
  const int32_t lump = M_HelpLump(M_HelpIndex);
  // Draws nothing when the index has no lump or the lump source offers no name lookup.
  if (lump >= 0 && V_LumpSource.nameofnum != nullptr) V_DrawBackground(V_LumpSource.nameofnum(lump));
}

void DrawRecords() {
  M_DrawFullPicture("MBG_RECO");
  M_DrawPicture(161, 50, "REC_TXT");
  // Comes after the pictures and before the arrows and text, so whatever is drawn later is left
  // untouched by it.
  M_Race.QB_RemapReservedColors(V_Screens[3], 16000);
  M_DrawArrows(RecordsDef.y, true, true);
  M_DrawArrows(RecordsDef.y + RecordsDef.itemheight, true, true);
  const int32_t n = NumCourses();
  recordcourse = n > 0 ? ClampInt(recordcourse, 0, n - 1) : 0;
  recordview = M_WrapIndex(recordview, 20);
  menucourse_t course;
  // Without a readable course the labels are still drawn, but the course title and the record
  // table are left out.
  const bool have = n > 0 && M_Race.M_GetCourse(recordcourse, course);
  const int32_t x = RecordsDef.x;
  const int32_t y0 = RecordsDef.y;
  const int32_t y1 = RecordsDef.y + RecordsDef.itemheight;
  int32_t endx = M_Text(x, y0, "Course: ", SFNTA, SFNTC);
  if (have) M_Text(endx, y0, course.title + " (" + course.mapname + ")", SFNTB, SFNTC);
  // The first entry, 0, stands for lap records; the others are lap counts for course records. A
  // recordview of 13 gives class 1 and viewlaps[3], which is stock car records over 4 laps.
  static const int32_t viewlaps[10] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const int32_t carclass = recordview / 10;
  const int32_t laps = viewlaps[recordview % 10];
  endx = M_Text(x, y1, carclass == 0 ? "Formula 1: " : "Stock car: ", SFNTA, SFNTC);
  if (laps > 0) {
    endx = M_Text(endx, y1, "course records (", SFNTB, SFNTC);
    int32_t ex = endx;
    int32_t ey = y1;
    // ex and ey come back as the position after the number, and the closing text starts from
    // there.
    M_DrawFontText(endx, y1, IntToText(laps), 0, SFNTB, SFNTC, ex, ey);
    M_Text(ex, y1, " Laps)", SFNTB, SFNTC);
  } else {
    M_Text(endx, y1, "lap records", SFNTB, SFNTC);
  }
  if (have) M_Race.QB_DrawRecordTable(laps, recordcourse, carclass);
  // Must stay last: it copies the finished 320 by 200 picture from screen 3 to screen 0, and later
  // drawing on screen 3 would miss this copy.
  V_CopyScreenRect(0, 0, 3, 320, 200, 0, 0, 0, true);
}

// ---- Main page routines ----

void MainOptions(int32_t) { M_SetupNextMenu(&OptionsDef); }
void MainLoad(int32_t) { M_LoadGameCmd(); }
void MainSave(int32_t) { M_SaveGameCmd(); }

}  // namespace

// Uses the same parser as the aspect page, so the "0" that stands for AUTO comes out as 0.
double M_ForcedAspectOfText() { return RatioOfText(forcedaspect); }

// ---------------------------------------------------------------------------
// Function-key actions
// ---------------------------------------------------------------------------

void M_ChangeDetail() {
  static const char* const names[6] = {"Lowest detail", "Low detail",  "Medium detail",
                                       "Normal detail", "High detail", "Ultra detail"};
  // The inner wrap repairs a stray stored value and the outer one closes the cycle, so Ultra (5)
  // is followed by Lowest (0).
  detaillevel = M_WrapIndex(M_WrapIndex(detaillevel, 6) + 1, 6);
  M_Renderer.R_SetViewSize();
  // Wrapped once more after R_SetViewSize, so the index fits the six names whatever that call
  // leaves in the setting.
  detaillevel = M_WrapIndex(detaillevel, 6);
  D_Game.P_SetConsolePlayerMessage(names[detaillevel]);
}

void M_ChangeMessages(int32_t) {
  // Any stored value above 0 counts as on and becomes 0; zero or less becomes 1.
  show_messages = ClampInt(show_messages, 0, 1) == 1 ? 0 : 1;
  M_Game.HU_ForceMessage();
  D_Game.P_SetConsolePlayerMessage(show_messages == 0 ? "Messages OFF" : "Messages ON");
}

// ---------------------------------------------------------------------------
// The tree
// ---------------------------------------------------------------------------

void M_InitPages() {
  // Build only adds or replaces targets, so those of an earlier run have to be cleared here.
  submenus.clear();
  // The main page is the root: it is the one page here built without a previous page.
  Build(MainDef,
        {Act("New Game", 'n', M_NewGame), Act("Options", 'o', MainOptions), Act("Load Game", 'l', MainLoad),
         Act("Save Game", 's', MainSave), Sub("Lap Records", 'r', &RecordsDef), Sub("Help", 'h', &Help1Def),
         Act("Quit", 'q', M_QuitGame)},
        DrawMain, nullptr, 16, 0);
  Build(OptionsDef,
        {Sub("General", 'g', &GeneralDef), Sub("Display", 'd', &DisplayDef), Sub("Sound", 's', &SoundDef),
         Sub("Compatibility", 'c', &CompatibilityDef), Sub("Controls", 'r', &ControlsDef),
         Sub("System", 'y', &SystemDef)},
        DrawOptions, &MainDef, 16, 1);
  // The last two arguments are the left and right neighbours. General, Display, Sound,
  // Compatibility, Controls and System form a closed ring in that order.
  Build(GeneralDef, {Act("End Game", 'e', M_EndGame), Act("Messages", 'm', M_ChangeMessages)}, DrawGeneral,
        &OptionsDef, 16, 1, &SystemDef, &DisplayDef);
  Build(DisplayDef,
        {Sub("OpenGL", 'o', &OpenGLDef), Sub("Automap", 'a', &AutomapDef), Sub("Appearence", 'a', &AppearanceDef),
         Sub("Advanced", 'v', &AdvancedDef), Sub("True Color Options", '3', &TrueColorDef)},
        DrawDisplay, &OptionsDef, 16, 1, &GeneralDef, &SoundDef);
  // The target pages are global objects, so their addresses can be stored before the pages
  // themselves are built further down.
  Build(SoundDef,
        {Sub("!Volume Control...", 'v', &VolumeDef), Opt("!Use external MP3 files", 'm', "usemp3"),
         Opt("!Search MP3 paths in PK3", 's', "preferemp3namesingamedirectory"),
         Opt("!Use external WAV files", 'w', "useexternalwav"),
         Opt("!Search WAV paths in PK3", 's', "preferewavnamesingamedirectory"),
         Opt("!Removed Actors finish sounds", 'r', "full_sounds")},
        DrawSound, &OptionsDef, 8, 1, &DisplayDef, &CompatibilityDef);
  Build(CompatibilityDef,
        {Opt("!Crash sound when hit a wall", 'w', "p_crashsoundonwall"),
         Opt("!Crash sound when hit a car", 'c', "p_crashsoundoncar"),
         Opt("!Draw position indicators", 'i', "gl_drawposindicators")},
        DrawCompatibility, &OptionsDef, 8, 1, &SoundDef, &ControlsDef);
  // KeyBindingsDef is linked from here but is not built in this function.
  Build(ControlsDef,
        {Opt("!Use mouse", 'm', "use_mouse"), Opt("!Invert mouse up/down look", 'i', "invertmouselook"),
         Opt("!Invert mouse turn left/right", 'i', "invertmouseturn"),
         Sub("!Mouse sensitivity...", 's', &MouseDef), Opt("!Use joystick", 'j', "use_joystick"),
         Sub("!Key bindings...", 'b', &KeyBindingsDef)},
        DrawControls, &OptionsDef, 8, 1, &CompatibilityDef, &SystemDef);
  Build(SystemDef,
        {Opt("!Safe mode", 's', "safemode"), Act("!Use mmx/AMD 3D-Now", 'm', ToggleMMX),
         Opt("!Time critical CPU priority", 'c', "criticalcpupriority"),
         Opt("!Multithreading functions", 't', "usemultithread"), Act("!Screenshot format", 's', ScreenshotFormat)},
        DrawSystem, &OptionsDef, 8, 1, &ControlsDef, &GeneralDef);
  // This row is an action without a cvar, so Build attached no variable. The index 1 is its
  // position in the list above and has to follow any reordering.
  SystemDef.items[1].value = &usemmx;
  // OpenGL, Automap, Appearance, Advanced and True Color form a second closed ring, one level
  // below the Display page.
  Build(OpenGLDef,
        {Act("!Set video mode...", 's', EnterVideoMode), Sub("!Models...", 'm', &ModelsDef),
         Sub("!Voxels...", 'm', &VoxelsDef), Sub("!Texture filtering...", 'f', &TextureFilterDef),
         Opt("!Use fog", 'u', "use_fog"), Opt("!Use stencil buffer for sky", 's', "gl_stencilsky"),
         Opt("!Render wireframe", 'w', "gl_renderwireframe"), Opt("!Use lightmaps", 'l', "gl_uselightmaps"),
         Opt("!Draw shadows", 's', "gl_drawshadows"), Opt("!Draw all linedefs", 'l', "gl_add_all_lines"),
         Opt("!Use GL_NODES if available", 'u', "useglnodesifavailable"),
         Opt("!Limit framerate to screen sync", 'y', "gl_screensync")},
        DrawOpenGL, &DisplayDef, 8, 1, &TrueColorDef, &AutomapDef);
  // This page hangs below the ring: left leads to its parent and there is no right neighbour.
  Build(ModelsDef,
        {Opt("!Smooth md2 model movement", 's', "gl_smoothmodelmovement"),
         Opt("!Precache model textures", 'p', "gl_precachemodeltextures")},
        DrawModels, &OpenGLDef, 8, 1, &OpenGLDef, nullptr);
  Build(VoxelsDef,
        {Opt("!Draw voxels instead of sprites", 'd', "gl_drawvoxels"), Act("!Voxel mesh optimization", 'v', VoxelPasses)},
        DrawVoxels, &OpenGLDef, 8, 1, &OpenGLDef, nullptr);
  Build(TextureFilterDef,
        {Act("!Filter", 't', TextureFilter), Opt("!Anisotropic texture filtering", 'a', "gl_texture_filter_anisotropic"),
         Opt("!Linear HUD filtering", 'l', "gl_linear_hud")},
        DrawTextureFilter, &OpenGLDef, 8, 1, &OpenGLDef, nullptr);
  Build(AutomapDef,
        {Opt("!Allow automap overlay", 'o', "allowautomapoverlay"), Opt("!Allow automap rotation", 'r', "allowautomaprotate"),
         Opt("!Textured Automap", 't', "texturedautomap"), Opt("!Automap grid", 'g', "automapgrid")},
        DrawAutomap, &DisplayDef, 8, 1, &OpenGLDef, &AppearanceDef);
  Build(AppearanceDef,
        {Opt("!Display fps", 'f', "drawfps"), Act("!Menu background", 'b', MenuBackground),
         Opt("!Display disk busy icon", 'd', "displaydiskbusyicon"), Opt("!Display RUDADU screen", 'e', "displayendscreen"),
         Opt("!Display demo playback progress", 'p', "showdemoplaybackprogress")},
        DrawAppearance, &DisplayDef, 8, 1, &AutomapDef, &AdvancedDef);
  Build(AdvancedDef,
        {Sub("!Aspect Ratio...", 'a', &AspectDef), Sub("!Camera...", 'c', &CameraDef),
         Opt("!Transparent sprites", 's', "usetransparentsprites"), Opt("!Uncapped framerate", 'u', "interpolate"),
         Opt("!Interpolate on capped", 'i', "interpolateoncapped"), Opt("!Auto fix memory stall", 's', "fixstallhack"),
         Opt("!Auto-adjust missing textures", 'a', "autoadjustmissingtextures")},
        DrawAdvanced, &DisplayDef, 8, 1, &AppearanceDef, &TrueColorDef);
  // The unnamed last item must remain at position 6, where DrawTrueColor writes its text.
  Build(TrueColorDef,
        {Opt("!Glow light effects", 'g', "uselightboost"), Opt("!Use 32 bit colormaps", 'c', "forcecolormaps"),
         Opt("!32 bit palette effect simulation", 'p', "32bittexturepaletteeffects"),
         Opt("!Use classic fuzz effect in 32 bit", 'f', "use32bitfuzzeffect"),
         Opt("!Use external textures", 'x', "useexternaltextures"),
         Opt("!Search texture paths in PK3", 'p', "preferetexturesnamesingamedirectory"),
         Act("", 'f', FlatFiltering)},
        DrawTrueColor, &DisplayDef, 8, 1, &AdvancedDef, &OpenGLDef);
  // Row 1 shows the size, rows 2 and 3 make room for the slider, and row 4 applies the choice.
  // DrawVideoMode relies on these numbers.
  Build(VideoModeDef,
        {Act("!Fullscreen", 'f', ToggleFullScreen), Val("", 's', StepVideoMode), Spacer(), Spacer(),
         Act("", 'a', ApplyVideoMode)},
        DrawVideoMode, &OpenGLDef, 8, 1, &OpenGLDef, nullptr);
  Build(AspectDef,
        {Opt("!Widescreen support", 'w', "widescreensupport"),
         Opt("!Player Sprites Stretch", 'p', "excludewidescreenplayersprites"),
         Act("!Force Aspect Ratio", 'f', ForceAspect), Opt("!Intermission screens resize", 'i', "intermissionstretch")},
        DrawAspect, &AdvancedDef, 8, 1, &AdvancedDef, nullptr);
  // Replaces only the routine, so the item keeps the setting name and value pointer that Opt gave
  // it, which M_BoolCmd still needs when WideScreen calls it.
  AspectDef.items[0].routine = WideScreen;
  // Each stepped value is followed by two spacers, so the items fall on rows 2 and 5, as
  // DrawCamera expects.
  Build(CameraDef,
        {Opt("!Look Up/Down", 'z', "zaxisshift"), Opt("!Chase camera", 'c', "chasecamera"),
         Val("!Chase Camera XY position", 'x', ChaseXY), Spacer(), Spacer(),
         Val("!Chase Camera Z position", 'z', ChaseZ), Spacer(), Spacer()},
        DrawCamera, &AdvancedDef, 8, 1, &AdvancedDef, nullptr);
  Build(VolumeDef,
        {Val("!Sound FX Volume", 's', SfxVolume), Spacer(), Spacer(), Val("!Music Volume", 'm', MusicVolume), Spacer(),
         Spacer()},
        DrawVolume, &SoundDef, 8, 1, &SoundDef, nullptr);
  Build(MouseDef,
        {Val("!Global sensitivity", 'x', MouseGlobal), Spacer(), Spacer(), Val("!X Axis sensitivity", 'x', MouseX),
         Spacer(), Spacer(), Val("!Y Axis sensitivity", 'y', MouseY), Spacer(), Spacer()},
        DrawMouse, &ControlsDef, 8, 1);
  // Each help page names the one before it as its previous page, while Enter moves forward through
  // the routines.
  Build(Help1Def, {Act("", 0, Help1Enter)}, DrawHelp1, &MainDef, 16, 0);
  Build(Help2Def, {Act("", 0, Help2Enter)}, DrawHelp2, &Help1Def, 16, 0);
  Build(Help3Def, {Act("", 0, Help3Enter)}, DrawHelp3, &Help2Def, 16, 0);
  for (menupage_t* help : {&Help1Def, &Help2Def, &Help3Def}) {
    // Lies to the right of the 320 wide picture, so what is placed at the item's position falls
    // outside it.
    help->x = 330;
    help->y = 165;
  }
  Build(RecordsDef, {Val("", 'c', RecordCourse), Val("", 'l', RecordView)}, DrawRecords, &MainDef, 10, 0);
  // DrawRecords takes its positions from these fields: with an item height of 10, the course row
  // is at 55 and the view row at 65.
  RecordsDef.x = 28;
  RecordsDef.y = 55;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

namespace {

// A command handler receives only two strings, so the page is built into the function type. This
// works only for pages that are global objects, whose addresses are known at compile time.
template <menupage_t* page>
void OpenPageCmd(const std::string&, const std::string&) {
  M_OpenMenu(page);
}

void CmdKeyboardMode(const std::string& param1, const std::string& param2);
// Runs the menu's quit routine, whereas halt below asks the system layer to quit directly.
void CmdQuit(const std::string&, const std::string&) { M_QuitRoutine(); }
void CmdHalt(const std::string&, const std::string&) { I_RequestQuit(); }
void CmdEndGame(const std::string&, const std::string&) { M_EndGame(0); }

void CmdKeyboardMode(const std::string& param1, const std::string& param2) {
  const std::string word = UpperCaseAscii(param1);
  int32_t mode = -1;
  // A second parameter leaves mode at -1, so the list of modes is printed and nothing changes.
  // "keyboardmode wasd" is raised to WASD and selects 1.
  if (param2.empty()) {
    if (word == "0" || word == "ARROWS") mode = 0;
    if (word == "1" || word == "WASD") mode = 1;
    if (word == "2" || word == "ESDF") mode = 2;
  }
  if (mode < 0) {
    PrintText("Specify the keyboard mode:\r\n");
    PrintText("  0: Arrows\r\n");
    PrintText("  1: WASD\r\n");
    PrintText("  2: ESDF\r\n");
    return;
  }
  M_SetKeyboardMode(mode);
}

}  // namespace

void M_RegisterMenuCmds() {
  M_RegisterSettingsCmds();
  // menu_main stands for the whole group below, so a second call adds none of them again. The
  // settings commands are registered before this test and thus on each call.
  if (C_CmdExists("menu_main")) return;
  C_AddCmd("keyboardmode", CmdKeyboardMode);
  // One entry can carry several names separated by commas, which all lead to the same handler.
  C_AddCmd("exit, quit", CmdQuit);
  C_AddCmd("halt", CmdHalt);
  C_AddCmd("endgame", CmdEndGame);
  C_AddCmd("menu_main", OpenPageCmd<&MainDef>);
  C_AddCmd("menu_options", OpenPageCmd<&OptionsDef>);
  C_AddCmd("menu_optionsgeneral, menu_generaloptions", OpenPageCmd<&GeneralDef>);
  C_AddCmd("menu_optionsdisplay, menu_displayoptions, menu_display", OpenPageCmd<&DisplayDef>);
  C_AddCmd("menu_optionsdisplayopengl, menu_optionsopengl, menu_opengl", OpenPageCmd<&OpenGLDef>);
  C_AddCmd("menu_optionsdisplayappearence, menu_displayappearenceoptions, menu_displayappearence",
           OpenPageCmd<&AppearanceDef>);
  C_AddCmd("menu_optionsdisplayadvanced, menu_displayadvancedoptions, menu_displayadvanced",
           OpenPageCmd<&AdvancedDef>);
  C_AddCmd("menu_optionsdisplay32bit, menu_display32bitoptions, menu_display32bit", OpenPageCmd<&TrueColorDef>);
  C_AddCmd("menu_optionssound, menu_soundoptions, menu_sound", OpenPageCmd<&SoundDef>);
  C_AddCmd("menu_optionssoundvol, menu_soundvoloptions, menu_soundvol", OpenPageCmd<&VolumeDef>);
  C_AddCmd("menu_optionscompatibility, menu_compatibilityoptions, menu_compatibility",
           OpenPageCmd<&CompatibilityDef>);
  C_AddCmd("menu_optionscontrols, menu_controlsoptions, menu_controls", OpenPageCmd<&ControlsDef>);
  C_AddCmd("menu_optionssystem, menu_systemoptions, menu_system", OpenPageCmd<&SystemDef>);
  C_AddCmd("menu_load, menu_loadgame", OpenPageCmd<&LoadDef>);
  C_AddCmd("menu_save, menu_savegame", OpenPageCmd<&SaveDef>);
}

}  // namespace quarn
