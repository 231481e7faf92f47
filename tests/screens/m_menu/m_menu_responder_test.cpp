// The responder: joystick and mouse repeats on a fake clock, spacers,
// letter keys, page rings, message boxes, function keys and the commands
// that open pages.
#include <functional>

#include "base/d_datafiles.h"
#include "base/i_system.h"
#include "menu_fixture.h"
#include "../../e2e/program_runner.h"
#include "support/saved_value.h"

namespace quarn::test {
namespace {

// Drives the menus as a player would: a test opens a page, sends key, joystick or mouse events,
// then reads the current page and item, the sound count or the setting that changed. Events pass
// through the queue and its dispatch, except in the letter key test, which calls M_HandleEvent
// itself to see its result. The clock stands still unless a test sets faketic, so repeat waits run
// out only where a test moves it. Page, item and settings are program-wide, so the tests with
// tables set what they compare before each row.
class Responder : public TMenuFixture {};

TEST_F(Responder, AJoystickHeldRightRepeatsEveryThreeTicsAndDownEverySix) {
  M_OpenMenu(&VolumeDef);
  sfx_volume = 0;
  std::vector<int32_t> changes;
  for (faketic = 1; faketic <= 12; ++faketic) {
    const int32_t before = sfx_volume;
    // The stick is held on all 12 tics, but a step at tic 1 blocks the next until 1 + 3 = 4, then
    // come 7 and 10. Starting at volume 0 leaves room for the four steps.
    Device(ev_joystick, 0, 1, 0);
    if (sfx_volume != before) changes.push_back(faketic);
  }
  EXPECT_EQ(changes, (std::vector<int32_t>{1, 4, 7, 10}));

  M_OpenMenu(&OpenGLDef);
  std::vector<int32_t> moves;
  // The clock runs on from 13 instead of starting again. The last step right was at 10, so its
  // wait ends at 13 and the first move down comes at once; six tics apart follow 19 and 25, which
  // makes three moves and item 3.
  for (; faketic <= 26; ++faketic) {
    const int16_t before = M_CurrentItem;
    Device(ev_joystick, 0, 0, 1);
    if (M_CurrentItem != before) moves.push_back(faketic);
  }
  EXPECT_EQ(moves, (std::vector<int32_t>{13, 19, 25}));
  EXPECT_EQ(M_CurrentItem, 3);
}

TEST_F(Responder, TheMouseMovedSlowlyUpGivesUpOnTheFourthEventAndMovesItsReference) {
  M_OpenMenu(&OpenGLDef);
  M_CurrentItem = 5;
  std::vector<int32_t> items;
  for (int32_t i = 0; i < 4; ++i) {
    // The distances add up: 10, 20 and 30 are not enough, 40 passes the limit of 30 and moves one
    // item up. The 10 left over are dropped.
    Device(ev_mouse, 0, 0, 10);
    items.push_back(M_CurrentItem);
  }
  EXPECT_EQ(items, (std::vector<int32_t>{5, 5, 5, 4}));
  // Inside the repeat time nothing counts; afterwards the reference stands
  // 30 higher, so 31 more are needed.
  Device(ev_mouse, 0, 0, 40);
  EXPECT_EQ(M_CurrentItem, 4);
  // The clock stood at 1 until here, so the 40 sent above fell within the wait and was lost. Now
  // 30 reaches the limit without passing it, and 1 more makes 31.
  faketic = 10;
  Device(ev_mouse, 0, 0, 30);
  EXPECT_EQ(M_CurrentItem, 4);
  Device(ev_mouse, 0, 0, 1);
  EXPECT_EQ(M_CurrentItem, 3);
}

TEST_F(Responder, UpFromTheFirstItemPassesATrailingSpacerWithASoundForEachItem) {
  menuitem_t items[3];
  items[0].name = "!A";
  items[1].name = "!B";
  items[2].status = MI_SPACER;
  menupage_t page;
  page.numitems = 3;
  page.items = items;
  page.itemheight = 8;
  M_OpenMenu(&page);
  menusounds = 0;
  // Up from item 0 wraps to the spacer at 2 and goes on to 1: two steps, two sounds. Down from 1
  // crosses the spacer again and wraps to 0, which brings the count to 4.
  Key(K_UP);
  EXPECT_EQ(M_CurrentItem, 1);
  EXPECT_EQ(menusounds, 2);
  Key(K_DOWN);
  EXPECT_EQ(M_CurrentItem, 0);
  EXPECT_EQ(menusounds, 4);
  // PageDown and PageUp land on the last and first item that is no spacer.
  Key(197);
  EXPECT_EQ(M_CurrentItem, 1);
  Key(198);
  EXPECT_EQ(M_CurrentItem, 0);
  // The page and its items are locals, so the menu is cleared while they still exist.
  M_ClearMenus();
}

TEST_F(Responder, LetterKeysSelectTheNextItemWithTheKeySearchingAroundTheEnd) {
  struct letter_t {
    int16_t from;
    int32_t key;
    int16_t want;
    bool taken;
  };
  // The search starts behind the current item. From 3, g is found past the end at 0; from 5, y
  // comes full circle to 5 itself and still counts as taken. Without a match the item stays and
  // the event is not taken.
  const letter_t cases[] = {{0, 's', 2, true}, {3, 'g', 0, true}, {5, 'y', 5, true}, {1, 'x', 1, false}};
  for (const letter_t& c : cases) {
    M_OpenMenu(&OptionsDef);
    M_CurrentItem = c.from;
    event_t e;
    e.data1 = c.key;
    EXPECT_EQ(M_HandleEvent(e), c.taken) << static_cast<char>(c.key);
    EXPECT_EQ(M_CurrentItem, c.want) << static_cast<char>(c.key);
  }
}

TEST_F(Responder, PageRingsTurnWithTheKeyboardButNotWithTheMouse) {
  M_OpenMenu(&GeneralDef);
  Device(ev_mouse, 0, -40, 0);
  EXPECT_EQ(M_CurrentPage, &GeneralDef);
  Key(K_LEFT);
  EXPECT_EQ(M_CurrentPage, &SystemDef);
  Key(K_RIGHT);
  EXPECT_EQ(M_CurrentPage, &GeneralDef);
  M_OpenMenu(&SystemDef);
  Key(K_RIGHT);
  EXPECT_EQ(M_CurrentPage, &GeneralDef);
  // Backspace goes to the previous page with its remembered item.
  OptionsDef.lastitem = 4;
  Key(K_BACK);
  EXPECT_EQ(M_CurrentPage, &OptionsDef);
  EXPECT_EQ(M_CurrentItem, 4);
}

TEST_F(Responder, AYesNoBoxPassesOtherKeysToTheGameAndClosesTheMenuOnSpace) {
  gamestate = GS_LEVEL;
  Key(K_F1 + 9);  // F10: the quit question
  ASSERT_TRUE(messageactive);
  EXPECT_EQ(messagestring, "are you sure you want to\r\nquit the game?\r\n\r\n(press y to quit)");
  // Only the press is queued, so gamekeydown still holds it when it is read; Key would send the
  // release in the same dispatch.
  event_t x;
  x.data1 = 'x';
  D_QueueEvent(x);
  D_DispatchEvents();
  EXPECT_TRUE(messageactive);
  EXPECT_EQ(gamekeydown['x'], 1);
  gamekeydown['x'] = 0;
  Key(K_SPACE);
  EXPECT_FALSE(messageactive);
  EXPECT_FALSE(menuactive);
  EXPECT_FALSE(I_IsQuitting());
}

TEST_F(Responder, FunctionKeysStepDetailMessagesAndGammaWithTheirMessages) {
  struct fkey_t {
    int32_t key;
    std::function<void()> before;
    std::function<bool()> after;
    const char* message;
  };
  // Detail runs from 0 to 5 and gamma from 0 to 4. A step past the top gives 0, also from a value
  // already too far, such as gamma 9. Detail -8 lies below the range and goes to 5, not to 0.
  const fkey_t cases[] = {
      {K_F1 + 4, [] { detaillevel = 3; }, [] { return detaillevel == 4; }, "High detail"},
      {K_F1 + 4, [] { detaillevel = 5; }, [] { return detaillevel == 0; }, "Lowest detail"},
      {K_F1 + 4, [] { detaillevel = -8; }, [] { return detaillevel == 5; }, "Ultra detail"},
      {K_F1 + 7, [] { show_messages = 1; }, [] { return show_messages == 0; }, "Messages OFF"},
      {K_F1 + 7, [] { show_messages = 0; }, [] { return show_messages == 1; }, "Messages ON"},
      {215, [] { usegamma = 4; }, [] { return usegamma == 0; }, "Gamma correction OFF"},
      {215, [] { usegamma = 1; }, [] { return usegamma == 2; }, "Gamma correction level 2"},
      {215, [] { usegamma = 9; }, [] { return usegamma == 0; }, "Gamma correction OFF"},
  };
  for (const fkey_t& c : cases) {
    SCOPED_TRACE(c.message);
    c.before();
    players[0].message.clear();
    menusounds = 0;
    Key(c.key);
    EXPECT_TRUE(c.after());
    EXPECT_EQ(players[0].message, c.message);
    EXPECT_FALSE(menuactive);
  }
}

TEST_F(Responder, FunctionKeysOpenTheirPages) {
  struct open_t {
    int32_t key;
    uint8_t mode;
    menupage_t* page;
  };
  const open_t cases[] = {{K_F1, 0, &Help1Def}, {K_F1, 2, &Help2Def}, {K_F1 + 3, 0, &VolumeDef},
                          {K_F1 + 2, 0, &LoadDef}, {K_ESC, 0, &MainDef}};
  TSavedValue<uint8_t> oldmode(gamemode);
  for (const open_t& c : cases) {
    gamemode = c.mode;
    menuactive = false;
    menusounds = 0;
    Key(c.key);
    EXPECT_TRUE(menuactive);
    EXPECT_EQ(M_CurrentPage, c.page);
    EXPECT_GE(menusounds, 1);
  }
}

TEST_F(Responder, EveryMenuCommandAndAliasOpensItsPage) {
  struct cmd_t2 {
    const char* names;
    menupage_t* page;
  };
  const cmd_t2 cases[] = {
      {"menu_main", &MainDef},
      {"menu_options", &OptionsDef},
      {"menu_optionsgeneral, menu_generaloptions", &GeneralDef},
      {"menu_optionsdisplay, menu_displayoptions, menu_display", &DisplayDef},
      {"menu_optionsdisplayopengl, menu_optionsopengl, menu_opengl", &OpenGLDef},
      {"menu_optionsdisplayappearence, menu_displayappearenceoptions, menu_displayappearence", &AppearanceDef},
      {"menu_optionsdisplayadvanced, menu_displayadvancedoptions, menu_displayadvanced", &AdvancedDef},
      {"menu_optionsdisplay32bit, menu_display32bitoptions, menu_display32bit", &TrueColorDef},
      {"menu_optionssound, menu_soundoptions, menu_sound", &SoundDef},
      {"menu_optionssoundvol, menu_soundvoloptions, menu_soundvol", &VolumeDef},
      {"menu_optionscompatibility, menu_compatibilityoptions, menu_compatibility", &CompatibilityDef},
      {"menu_optionscontrols, menu_controlsoptions, menu_controls", &ControlsDef},
      {"menu_optionssystem, menu_systemoptions, menu_system", &SystemDef},
      {"menu_load, menu_loadgame", &LoadDef},
      {"menu_save, menu_savegame", &SaveDef},
  };
  for (const cmd_t2& c : cases) {
    std::string names = c.names;
    while (!names.empty()) {
      const size_t comma = names.find(',');
      const std::string name = TrimText(names.substr(0, comma));
      names = comma == std::string::npos ? std::string() : names.substr(comma + 1);
      menuactive = false;
      // Aliases share a page, so the pointer is cleared first; otherwise the page opened by the
      // name before would satisfy the check.
      M_CurrentPage = nullptr;
      EXPECT_TRUE(C_ExecuteCmd(name + " ignored words")) << name;
      EXPECT_TRUE(menuactive) << name;
      EXPECT_EQ(M_CurrentPage, c.page) << name;
    }
  }
  // The settings commands the console registered are not registered twice.
  M_Init();
  // StartMenus has already run M_Init once. Emptying the captured text leaves just the listing
  // made after the second run, where a double registration would show as two equal lines.
  printed.clear();
  C_ExecuteCmd("cmdlist");
  int32_t sets = 0;
  int32_t menus = 0;
  for (const std::string& line : Lines(StripCR(printed))) {
    sets += line == "SET" ? 1 : 0;
    menus += line == "MENU_MAIN" ? 1 : 0;
  }
  EXPECT_EQ(sets, 1) << printed;
  EXPECT_EQ(menus, 1) << printed;
}

TEST_F(Responder, OptionItemsToggleTheirSettingThroughItsCommand) {
  M_OpenMenu(&CompatibilityDef);
  p_crashsoundoncar = false;
  Keys({K_DOWN, K_ENTER});
  EXPECT_TRUE(p_crashsoundoncar);
  Key(K_ENTER);
  EXPECT_FALSE(p_crashsoundoncar);
  // Value items: Left and Right step within the range, Enter acts as Right.
  M_OpenMenu(&CameraDef);
  chasecamera_viewxy = 124;
  Keys({'x', K_RIGHT, K_RIGHT});
  EXPECT_EQ(chasecamera_viewxy, 128);
  // A value out of range is brought to the limit before the step of 8: 1000 becomes 128, and 128 -
  // 8 = 120. Stepping first would give 992 and end at 128.
  chasecamera_viewxy = 1000;
  Key(K_LEFT);
  EXPECT_EQ(chasecamera_viewxy, 120);
  Key(K_ENTER);
  EXPECT_EQ(chasecamera_viewxy, 128);
}

}  // namespace
}  // namespace quarn::test
