// The load and save pages over slot files the test writes, description
// entry, quick save and quick load, and the refusals and confirmations.
#include <filesystem>
#include <functional>

#include "base/i_system.h"
#include "base/m_argv.h"
#include "menu_fixture.h"
#include "platform/sys_system.h"
#include "play/p_services.h"

namespace quarn::test {
namespace {

// Runs the load and save pages on files in the fixture's fresh folder and checks the requests they
// leave: gameaction and loadgamename for a load, savegameslot and savedescription for a save. The
// tests stop at the request and do not carry it out. Slots count from 0 but the keys that pick
// them from 1, so '4' means slot 3. Playing must come before a test that saves, because the
// fixture starts outside a game, where saving is refused. This flag lies at file level because the
// hook that sets it captures nothing.
bool titlestarted = false;

class Saves : public TMenuFixture {
 protected:
  void SetUp() override {
    TMenuFixture::SetUp();
    titlestarted = false;
    // Goes in after the base SetUp, which wires the program's services and would replace a hook
    // set earlier.
    P_Program.D_StartTitleSequence = [] { titlestarted = true; };
    keepsavegamename = true;
    savegameslot = -1;
    savedescription.clear();
    savegamename.clear();
    loadgamename.clear();
  }
  void Playing() {
    usergame = true;
    gamestate = GS_LEVEL;
  }
  void WriteSlot(int32_t slot, const std::string& bytes) const {
    folder->WriteFile("DATA/SAVES/gamesav" + std::to_string(slot) + ".sav", bytes);
  }
};

TEST_F(Saves, SlotFilesGiveTheDescriptionsAndActiveLoadItems) {
  struct slot_t {
    std::string bytes;  // "" with missing true: no file
    bool missing;
    std::string description;
  };
  // A description is the first 24 bytes of the file, or fewer if the file is shorter: 30 line
  // feeds give 24. Bytes are kept as they are, so a zero byte does not end the text.
  const slot_t slots[8] = {
      {"DESCRIPTION OF SLOT ZERO and the rest of the file", false, "DESCRIPTION OF SLOT ZERO"},
      {"SHORT", false, "SHORT"},
      {"", true, ""},
      {std::string(24, '\r'), false, std::string(24, '\r')},
      {std::string(30, '\n'), false, std::string(24, '\n')},
      {std::string(24, '\0'), false, std::string(24, '\0')},
      {std::string(24, '\xFF'), false, std::string(24, '\xFF')},
      {"", false, ""},
  };
  for (int32_t i = 0; i < 8; ++i)
    if (!slots[i].missing) WriteSlot(i, slots[i].bytes);
  // Slot 7 is a folder.
  std::filesystem::remove(folder->Path() + "/DATA/SAVES/gamesav7.sav");
  // A folder of that name exists but cannot be read as a file, so slot 7 must end up inactive like
  // the missing slot 2.
  std::filesystem::create_directories(folder->Path() + "/DATA/SAVES/gamesav7.sav");
  Key(K_F1 + 2);
  ASSERT_EQ(M_CurrentPage, &LoadDef);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(savegamestrings[i], slots[i].description) << i;
    const bool active = i != 2 && i != 7;
    EXPECT_EQ(LoadDef.items[i].status, active ? MI_SELECTABLE : MI_INACTIVE) << i;
  }
  M_Draw();
  // An empty file opens: an empty description, but a slot to load.
  WriteSlot(5, "");
  M_ReadSaveStrings();
  EXPECT_EQ(savegamestrings[5], "");
  EXPECT_EQ(LoadDef.items[5].status, MI_SELECTABLE);

  Keys({'3', K_ENTER});
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_TRUE(menuactive);
  Keys({'1', K_ENTER});
  EXPECT_EQ(gameaction, ga_loadgame);
  EXPECT_EQ(loadgamename, M_SaveFileName("gamesav0.sav"));
  EXPECT_FALSE(menuactive);
}

TEST_F(Saves, ADescriptionTypedIntoSlot3IsSavedWithinItsLengthAndWidth) {
  Playing();
  struct typed_t {
    std::string keys;
    std::string want;
  };
  // Two limits apply. 23 letters of width 6 take 138 pixels, so the first row is stopped by its
  // length; nine W of width 20 take 180, so the second is stopped by its width. Blanks are dropped
  // and letters become capitals.
  const typed_t cases[] = {
      {std::string(24, 'a') + " ", std::string(23, 'A')},
      {"WWWWWWWWWWWW", std::string(9, 'W')},
      {"ab cd", "ABCD"},
  };
  for (const typed_t& c : cases) {
    // With keepsavegamename on, the word left by the row before could stay in front of the new
    // text.
    savegamestrings[3].clear();
    Key(K_F1 + 1);
    ASSERT_EQ(M_CurrentPage, &SaveDef);
    Keys({'4', K_ENTER});
    Type(c.keys);
    Key(K_ENTER);
    EXPECT_EQ(savegameslot, 3);
    EXPECT_EQ(savedescription, c.want);
    EXPECT_FALSE(menuactive);
  }
}

TEST_F(Saves, SelectingASlotKeepsItsFirstWordOrStartsEmptyAndEscapeRestoresIt) {
  Playing();
  WriteSlot(2, "TWO WORDS");
  Keys({K_F1 + 1, '3', K_ENTER});
  EXPECT_EQ(savegamestrings[2], "TWO");
  // The entry edits TWO to TW and then TWX. Escape brings back the whole description, not just the
  // kept word, and leaves the page open, so the next Enter selects the same slot.
  Keys({K_BACK, 'x', K_ESC});
  EXPECT_EQ(savegamestrings[2], "TWO WORDS");
  keepsavegamename = false;
  Key(K_ENTER);
  EXPECT_EQ(savegamestrings[2], "");
  // Enter with an empty text only ends the entry.
  Key(K_ENTER);
  EXPECT_EQ(savegameslot, -1);
  EXPECT_TRUE(menuactive);
  EXPECT_EQ(M_CurrentPage, &SaveDef);
}

TEST_F(Saves, QuickSaveTwiceOpensTheSavePageThenAsksAboutSlot3) {
  Playing();
  Key(K_F1 + 5);
  EXPECT_TRUE(menuactive);
  EXPECT_EQ(M_CurrentPage, &SaveDef);
  EXPECT_EQ(quicksaveslot, -2);
  Keys({'4', K_ENTER});
  Type("abc");
  Key(K_ENTER);
  EXPECT_EQ(quicksaveslot, 3);
  EXPECT_EQ(savedescription, "ABC");
  EXPECT_FALSE(menuactive);
  // Takes back the first save's request, so the 3 expected below can come only from the answer y.
  savegameslot = -1;
  Key(K_F1 + 5);
  ASSERT_TRUE(messageactive);
  EXPECT_EQ(messagestring, "quicksave over your game named\r\n\r\n'ABC'?\r\n\r\npress y or n.");
  menusounds = 0;
  Key('y');
  EXPECT_EQ(savegameslot, 3);
  EXPECT_EQ(savedescription, "ABC");
  EXPECT_EQ(menusounds, 2);
  EXPECT_FALSE(menuactive);
}

TEST_F(Saves, QuickLoadAsksForASlotFirstThenLoadsIt) {
  Key(K_F1 + 8);
  ASSERT_TRUE(messageactive);
  EXPECT_EQ(messagestring, "you haven't picked a quicksave slot yet!\r\n\r\npress a key.");
  Key('q');
  EXPECT_FALSE(messageactive);
  EXPECT_FALSE(menuactive);

  quicksaveslot = 3;
  savegamestrings[3] = std::string(24, '\r');
  Key(K_F1 + 8);
  ASSERT_TRUE(messageactive);
  // Compares the start alone: rfind with position 0 can match nowhere but at the front.
  EXPECT_EQ(messagestring.rfind("do you want to quickload the game named\r\n\r\n'", 0), 0u);
  // A description of line breaks makes the box taller than the screen.
  M_Draw();
  Key('n');
  EXPECT_EQ(gameaction, ga_nothing);
  // The n closed the box without a request, so the question has to be asked again. No file was
  // written for slot 3; the request does not need one.
  Keys({K_F1 + 8, 'y'});
  EXPECT_EQ(gameaction, ga_loadgame);
  EXPECT_EQ(loadgamename, M_SaveFileName("gamesav3.sav"));
}

TEST_F(Saves, RefusalsQuestionsAndTheirAnswers) {
  struct case_t {
    const char* name;
    std::function<void()> before;
    int32_t key;
    const char* message;  // nullptr: none
  };
  const case_t cases[] = {
      {"load in a net game", [] { netgame = true; }, K_F1 + 2, "you can't do load while in a net game!\r\n\r\npress a key."},
      {"save while not playing", [] {}, K_F1 + 1, "you can't save if you aren't playing!\r\n\r\npress a key."},
      {"quick load in a net game", [] { netgame = true; }, K_F1 + 8,
       "you can't quickload during a netgame!\r\n\r\npress a key."},
      {"end a net game", [] { usergame = true; netgame = true; }, K_F1 + 6, "you can't end a netgame!\r\n\r\npress a key."},
      {"end game", [] { usergame = true; }, K_F1 + 6, "are you sure you want to end the game?\r\n\r\npress y or n."},
      {"end game not playing", [] {}, K_F1 + 6, nullptr},
      {"quick save not playing", [] {}, K_F1 + 5, nullptr},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    usergame = false;
    netgame = false;
    messageactive = false;
    menuactive = false;
    c.before();
    Key(c.key);
    EXPECT_EQ(messageactive, c.message != nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(messagestring, c.message);
    }
    netgame = false;
    // The y closes a refusal like another key would, but after the end game question it means yes
    // and runs the title hook that is checked after the loop.
    if (messageactive) Key('y');
    EXPECT_FALSE(menuactive);
  }
  EXPECT_TRUE(titlestarted);
}

TEST_F(Saves, QuitAskedAndAnsweredYesWaitsForTheSoundThenQuits) {
  Key(K_F1 + 9);
  ASSERT_TRUE(messageactive);
  menusounds = 0;
  Key('y');
  EXPECT_TRUE(Sys_TakeDestroyMessage());
  EXPECT_GE(menusounds, 1);
  // "quit" from the console runs the same routine at once.
  netgame = true;
  C_ExecuteCmd("quit");
  netgame = false;
  EXPECT_TRUE(Sys_TakeDestroyMessage());
}

}  // namespace
}  // namespace quarn::test
