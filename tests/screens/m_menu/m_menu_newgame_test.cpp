// From "New Game" to the new-game request: scripted key walks through the
// driver page, the race set-up page, the course ring, the championship list
// and the car rings.
#include <functional>

#include "base/w_pak.h"

#include "menu_fixture.h"
#include "../../e2e/program_runner.h"

namespace quarn::test {
namespace {

// Plays key sequences into the menus and checks the newgamerequest, message or setting they end
// in. A table-driven test resets the shared menu globals, lets each walk prepare its own state,
// sends its keys and runs its checks. Other tests cover the car rings, the championship names read
// from a pack file and the mapping from course pages to episode and map. Lists and course pages
// are built by M_InitMenus, so packs and fake courses have to be in place before that call.
class NewGame : public TMenuFixture {};

struct walk_t {
  const char* name;
  // Runs after the common reset, so the values set here are the ones the keys meet.
  std::function<void()> before;
  std::vector<int32_t> keys;
  std::function<void()> check;
};

std::vector<int32_t> Text(const std::string& text) {
  std::vector<int32_t> keys;
  // Goes through uint8_t so that a character above 127 cannot become a negative key code.
  for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> keys;
  for (const auto& p : parts) keys.insert(keys.end(), p.begin(), p.end());
  return keys;
}

TEST_F(NewGame, ScriptedWalksEndInTheirRequestOrMessage) {
  // The same letter can be text or a shortcut: on the driver page it is typed into the name, on
  // the other pages it moves to an item.
  const walk_t walks[] = {
      {"full set-up, single race on the next course",
       [] { gameskill = 3; numlaps = 10; transmissiontype = 0; },
       Join({{K_ESC}, Text("n"), {K_ENTER}, Text("abc"), {K_ENTER}, Text("d"), {K_RIGHT}, {K_RIGHT}, {K_UP}, {K_RIGHT}, Text("t"),
             {K_RIGHT}, Text("s"), {K_ENTER}, {K_RIGHT}, {K_ENTER}}),
       [] {
         EXPECT_EQ(pilotname, "ABC");
         EXPECT_EQ(players[0].drivername, "ABC");
         // Two steps Right from 3 wrap past the highest skill to 0.
         EXPECT_EQ(gameskill, 0);
         // Right at 10 laps wraps to 2, the reverse of the last walk, where Left at 2 gives 10.
         EXPECT_EQ(numlaps, 2);
         EXPECT_EQ(transmissiontype, 1);
         EXPECT_EQ(gameaction, ga_newgame);
         EXPECT_EQ(newgamerequest.skill, 0);
         EXPECT_EQ(newgamerequest.racemode, 1);
         EXPECT_EQ(newgamerequest.episode, 1);
         EXPECT_EQ(newgamerequest.map, 2);
         EXPECT_EQ(newgamerequest.gearbox, 1);
         EXPECT_FALSE(menuactive);
       }},
      {"practice on the remembered course, Left wrapping to the last",
       [] { select_cource = 0; },
       Join({{K_ESC}, Text("n"), {K_ENTER}, {K_ENTER}, Text("p"), {K_ENTER}, {K_LEFT}, {K_ENTER}}),
       [] {
         EXPECT_EQ(gameaction, ga_newgame);
         EXPECT_EQ(newgamerequest.racemode, 2);
         // Left from course 0 wraps to the last of three courses, which is map 3.
         EXPECT_EQ(newgamerequest.map, 3);
         EXPECT_FALSE(menuactive);
       }},
      {"championship item 1",
       [] {},
       Join({{K_ESC}, Text("n"), {K_ENTER}, {K_ENTER}, {K_ENTER}, Text("2"), {K_ENTER}}),
       [] {
         EXPECT_EQ(gameaction, ga_newgame);
         EXPECT_EQ(newgamerequest.racemode, 0);
         // Items count from 0 but episodes from 1, so item 1 starts episode 2 at its first map.
         EXPECT_EQ(newgamerequest.episode, 2);
         EXPECT_EQ(newgamerequest.map, 1);
         EXPECT_FALSE(menuactive);
       }},
      {"championship item 2 without its first map",
       [] {},
       Join({{K_ESC}, Text("n"), {K_ENTER}, {K_ENTER}, {K_ENTER}, Text("3"), {K_ENTER}}),
       [] {
         EXPECT_EQ(gameaction, ga_nothing);
         EXPECT_TRUE(messageactive);
         EXPECT_EQ(messagestring, "Can not find championship\r\n\r\npress a key.");
         // Any key, here one without a meaning of its own, dismisses the message and closes the
         // menu with it.
         Key('z');
         EXPECT_FALSE(messageactive);
         EXPECT_FALSE(menuactive);
       }},
      {"network game refused",
       [] { netgame = true; },
       Join({{K_ESC}, Text("n"), {K_ENTER}, {K_ENTER}, {K_ENTER}}),
       [] {
         // The loop does not reset netgame, so the walk has to clear it or the next one would be
         // refused too.
         netgame = false;
         EXPECT_TRUE(messageactive);
         EXPECT_EQ(messagestring, "you can't start a new game\r\nwhile in a network game.\r\n\r\npress a key.");
         Key('z');
         EXPECT_FALSE(menuactive);
         EXPECT_EQ(gameaction, ga_nothing);
       }},
      {"Escape on the driver page keeps the old name",
       [] {
         pilotname = "OLD";
         // The common M_Init ran before the name was set, so the menus are set up again with it.
         M_InitMenus();
       },
       Join({{K_ESC}, Text("n"), {K_ENTER}, {K_BACK}, Text("xy"), {K_ESC}}),
       [] {
         EXPECT_EQ(pilotname, "OLD");
         // The name under edit must return to the old one too, not just the stored name.
         EXPECT_EQ(M_PilotName, "OLD");
         EXPECT_EQ(M_CurrentPage, &SetupDef);
       }},
      {"sixteenth character and space refused",
       [] {
         // From an empty name, ten letters go in, the space is refused and "klmno" fills it to 15;
         // "pqr" no longer fits.
         pilotname = "";
         M_InitMenus();
       },
       Join({{K_ESC}, Text("n"), {K_ENTER}, Text("abcdefghij klmnopqr"), {K_ENTER}}),
       [] { EXPECT_EQ(pilotname, "ABCDEFGHIJKLMNO"); }},
      {"lap count Left at 2 gives 10",
       [] { numlaps = 2; },
       Join({{K_ESC}, Text("n"), {K_ENTER}, {K_ENTER}, {K_DOWN}, {K_DOWN}, {K_DOWN}, {K_LEFT}}),
       [] { EXPECT_EQ(numlaps, 10); }},
  };
  for (const walk_t& w : walks) {
    SCOPED_TRACE(w.name);
    M_Init();
    menuactive = false;
    messageactive = false;
    gameaction = ga_nothing;
    // Pages reopen on their last item, and the walks count their steps from the first one.
    MainDef.lastitem = 0;
    SetupDef.lastitem = 0;
    ChampionshipDef.lastitem = 0;
    w.before();
    Keys(w.keys);
    w.check();
  }
}

TEST_F(NewGame, SelectVehicleOpensTheRingPageOfTheClassAndEnterStoresItsCar) {
  struct ring_t {
    int32_t cartype;
    int32_t* setting;
    int32_t start;
    int32_t want;  // after Right, or Left from the first page of the ring
    // K_ENTER stands for no move: the page is confirmed as it opened.
    int32_t key;
  };
  // Class 0 rings through cars 0 to 19, class 1 through 20 to 39 and class 2 through all 40. Right
  // from 39 therefore gives 20 in class 1 but 0 in class 2. A stored car outside the ring is
  // brought to its nearest end: 55 becomes 19 and -7 becomes 0.
  const ring_t rings[] = {
      {0, &f1car, 5, 6, K_RIGHT},  {1, &ncar, 25, 26, K_RIGHT},     {2, &anycar, 33, 34, K_RIGHT},
      {0, &f1car, 0, 19, K_LEFT}, {1, &ncar, 39, 20, K_RIGHT},     {2, &anycar, 39, 0, K_RIGHT},
      {0, &f1car, 55, 19, K_ENTER}, {2, &anycar, -7, 0, K_ENTER},
  };
  for (const ring_t& r : rings) {
    SCOPED_TRACE(r.cartype * 100 + r.start);
    racecartype = r.cartype;
    *r.setting = r.start;
    menuactive = false;
    SetupDef.lastitem = 0;
    Keys({K_ESC, 'n', K_ENTER, K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER});
    ASSERT_NE(M_CurrentPage, &SetupDef);
    // Compares addresses: the page must write to the setting of this class, not just show the
    // right number.
    EXPECT_EQ(M_CurrentPage->items[0].setting, r.setting);
    if (r.key != K_ENTER) Key(r.key);
    Key(K_ENTER);
    EXPECT_EQ(M_CurrentPage, &SetupDef);
    EXPECT_EQ(*r.setting, r.want);
    Key(K_ESC);
  }
}

TEST_F(NewGame, OnlyTheThirdChampionshipFileNamesTheThirdItem) {
  folder->WriteFile("champ.pak", PackImage({{"CHAMP3.txt", "Grand Tour\r\nsecond line\r\n"}}));
  PAK_InitFileSystem();
  PAK_AddFile("champ.pak");
  // Has to run while the pack is open, since this is where the championship names are read.
  M_InitMenus();
  PAK_ShutDown();
  // The list ends at the highest file found: CHAMP3 cuts the four built-in items to three, and the
  // two before it keep their built-in names. Only the first line of the file is used.
  ASSERT_EQ(ChampionshipDef.numitems, 3);
  EXPECT_EQ(ChampionshipDef.items[0].name, "Quarn Brell Original");
  EXPECT_EQ(ChampionshipDef.items[1].name, "Course #2");
  EXPECT_EQ(ChampionshipDef.items[2].name, "Grand Tour");
}

TEST_F(NewGame, ChampionshipFilesThatNameNothingKeepTheBuiltInList) {
  // An empty file and one with only blanks count as naming nothing; the 400-character line is the
  // contrast that does name an item.
  const std::string files[] = {"", "  \r\n\t\r\n", std::string(400, 'Q') + "\r\n"};
  for (const std::string& text : files) {
    folder->WriteFile("champ.pak", PackImage({{"CHAMP2.txt", text}}));
    PAK_InitFileSystem();
    PAK_AddFile("champ.pak");
    M_InitMenus();
    PAK_ShutDown();
    // Only the long name passes this size; the other two texts are at most a few characters.
    if (text.size() > 100) {
      // A first line wider than the screen is the name; drawing it stays on
      // screen 3.
      ASSERT_EQ(ChampionshipDef.numitems, 2);
      EXPECT_EQ(ChampionshipDef.items[1].name.size(), 400u);
      M_OpenMenu(&ChampionshipDef);
      M_Draw();
    } else {
      EXPECT_EQ(ChampionshipDef.numitems, 4);
      EXPECT_EQ(ChampionshipDef.items[1].name, "Course #2");
    }
  }
}

TEST_F(NewGame, ACoursePageOfE1M9StartsEpisode1Map9) {
  fakecourses = {"E1M1", "E1M9", "E2M5"};
  M_InitMenus();
  ASSERT_EQ(M_NumCoursePages(), 3);
  // Selects the second page, E1M9. A map number taken from the page's position would be 2 instead
  // of 9.
  select_cource = 1;
  Keys({K_ESC, 'n', K_ENTER, K_ENTER, 's', K_ENTER, K_ENTER});
  EXPECT_EQ(newgamerequest.episode, 1);
  EXPECT_EQ(newgamerequest.map, 9);
  // "Single Race" after viewing course 3 opens course page 3 again.
  M_OpenMenu(M_CoursePage(2));
  M_Draw();
  // Showing the page is enough to remember it; no race has to be started from it.
  EXPECT_EQ(select_cource, 2);
  Keys({K_ESC, K_ESC, 'n', K_ENTER, K_ENTER, 's', K_ENTER});
  EXPECT_EQ(M_CurrentPage, M_CoursePage(2));
  Key(K_ENTER);
  EXPECT_EQ(newgamerequest.episode, 2);
  EXPECT_EQ(newgamerequest.map, 5);
}

}  // namespace
}  // namespace quarn::test
