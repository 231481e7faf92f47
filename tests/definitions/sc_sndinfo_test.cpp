/*
 * Builds small WAD and pak files and checks what start-up parsing makes of them: sound aliases
 * from SNDINFO and actors from ACTORDEF. A test writes its files with Wad and Pak, opens them with
 * one call of Mount and only then parses, since the parsers read what is mounted. Aliases go into
 * a shared list used by SC_SoundAlias and by the sound table's lookup. For a name defined twice
 * the first alias counts, whereas an actor lookup gives the last definition.
 */
#include <gtest/gtest.h>

#include <string>

#include "actordef_fixture.h"
#include "base/i_startup.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "support/pak_builder.h"
#include "support/test_support.h"

namespace quarn {
namespace {

class SndInfoTest : public test::TActordefTest {
 protected:
  void SetUp() override {
    test::TActordefTest::SetUp();
    Z_Init();
  }
  // The WAD and pak layers go down before the zone, which was started ahead of them, and the base
  // class comes last.
  void TearDown() override {
    W_FreeFileStreams(files_);
    W_ShutDown();
    PAK_ShutDown();
    Z_ShutDown();
    test::TActordefTest::TearDown();
  }
  // Writes the file at once but only notes its name; the order of these calls is the order in
  // which Mount opens the WADs.
  void Wad(const std::string& name, const std::vector<std::pair<std::string, std::string>>& lumps) {
    TWadWriter w;
    for (const auto& [lump, text] : lumps) w.AddString(lump, text);
    ASSERT_TRUE(w.SaveToFile(name));
    files_.Add(name);
  }
  void Pak(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    folder_.WriteFile(name, test::PackOfEntries(entries));
    paks_.push_back(name);
  }
  // Output from mounting is thrown away, because the tests compare warnings exactly.
  void Mount() {
    W_InitMultipleFiles(files_);
    PAK_InitFileSystem();
    for (const std::string& p : paks_) ASSERT_TRUE(PAK_AddFile(p));
    Take();
  }
  test::TTempFolder folder_;
  TDStringList files_;
  std::vector<std::string> paks_;
};

// Lookups ignore case and treat both slashes alike. An alias is followed and then one more:
// chain/a goes through chain/b to DSX, but deep/a stops at DEEP/C and gives 0. Lump names have at
// most 8 characters, so longer results give 0 too.
TEST_F(SndInfoTest, AliasesMapLogicalNamesToLumpNames) {
  Wad("a.wad", {{"SNDINFO",
                 "imp/sight dsbgsit1\n"
                 "imp\\pain = dszmpain // a comment\n"
                 "; a whole comment line\n"
                 "imp/twice dsfirst\n"
                 "   \n"
                 "long/name averyverylongname\n"
                 "chain/a chain/b\n"
                 "chain/b DSX\n"
                 "deep/a deep/b\n"
                 "deep/b deep/c\n"
                 "deep/c DSY\n"
                 "novalue\n"
                 "$random imp/any { imp/sight imp/pain }\n"}});
  // This WAD is read second, so its imp/twice loses to the earlier one, while later/one is new.
  Wad("b.wad", {{"SNDINFO", "imp/twice dssecond\nlater/one \"dslater\"\n"}});
  Pak("s.pak", {{"SNDINFO.txt", "#include more.txt\npak/name dspak"}, {"more.txt", "inc/name dsinc"}});
  Mount();
  SC_ParseSndInfoLumps();
  struct Case {
    const char* name;
    const char* want;
    const char* warning;
  };
  const Case cases[] = {
      {"imp/sight", "DSBGSIT1", nullptr},
      {"IMP/Sight", "DSBGSIT1", nullptr},
      {"imp\\sight", "DSBGSIT1", nullptr},
      {"imp/pain", "DSZMPAIN", nullptr},
      {"imp/twice", "DSFIRST", nullptr},   // the first definition wins
      {"later/one", "DSLATER", nullptr},   // quotes become blanks
      {"pak/name", "DSPAK", nullptr},
      {"inc/name", "DSINC", nullptr},      // pak entries are preprocessed
      {"chain/a", "DSX", nullptr},         // one further step
      {"$random chain/a", "DSX", nullptr},
      {"pistol", "pistol", nullptr},       // short names without an alias stay as written
      {"dsPistol", "dsPistol", nullptr},
      {"12", "12", nullptr},
      {"", "0", nullptr},
      {"deep/a", "0", "SC_SoundAlias(): Sound DEEP/C has length 6 > 8.\r\n"},
      {"long/name", "0", "SC_SoundAlias(): Sound AVERYVERYLONGNAME has length 17 > 8.\r\n"},
      {"no/alias", "0", "SC_SoundAlias(): Sound no/alias does not have a corresponding alias.\r\n"},
      {"ninechars", "0", "SC_SoundAlias(): Sound ninechars has length 9 > 8.\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SC_SoundAlias(c.name), c.want) << c.name;
    const std::string printed = Take();
    if (c.warning == nullptr) {
      EXPECT_EQ(printed, "") << c.name;
    } else {
      // The whole text is compared, so a second warning would fail the row as well.
      EXPECT_EQ(printed, std::string("I_Warning: ") + c.warning) << c.name;
    }
  }
  // Directive lines are kept under their first word.
  EXPECT_GE(soundaliases->IndexOfName("$RANDOM"), 0);
  // A line with a single word defines no alias and is not kept.
  EXPECT_EQ(soundaliases->IndexOfName("NOVALUE"), -1);
}

TEST_F(SndInfoTest, TheSoundTableLooksNamesUpThroughTheAliases) {
  Wad("a.wad", {{"SNDINFO", "imp/sight dsbgsit1\nnew/sound dsnewone\n"}});
  Mount();
  SC_ParseSndInfoLumps();
  // Taken before the lookups, so that a row added by one of them shows.
  const int32_t rows = numsfx;
  // The DS prefix is optional: the alias target DSBGSIT1, bgsit1 and dsbgsit1 all lead to the same
  // row.
  EXPECT_EQ(S_GetSoundNumForName("imp/sight"), S_GetSoundNumForName("bgsit1"));
  EXPECT_EQ(S_GetSoundNumForName("IMP\\SIGHT"), S_GetSoundNumForName("dsbgsit1"));
  // A name nothing fits is no sound, and adds no row.
  EXPECT_EQ(S_GetSoundNumForName("no/such"), 0);
  EXPECT_EQ(S_GetSoundNumForName("muchtoolongname"), 0);
  EXPECT_EQ(numsfx, rows);
  // An alias to a lump the table does not know yet adds it under that name.
  const int32_t added = S_GetSoundNumForName("new/sound");
  // Rows count from 0, so the old count is the index of a row added at the end.
  EXPECT_EQ(added, rows);
  EXPECT_EQ(S_GetSoundName(added), "NEWONE");
  // The second lookup finds that row instead of adding another.
  EXPECT_EQ(S_GetSoundNumForName("dsnewone"), added);
}

// Each source defines a script with its own name, which shows the reading order, and an actor
// called Order, whose health shows which definition a lookup finds.
TEST_F(SndInfoTest, StartUpReadsLumpsInDirectoryOrderThenPakEntries) {
  Wad("a.wad", {{"ACTORDEF", "SCRIPT FromLumpA\r\nx\r\nENDSCRIPT\r\nACTOR Order { Health 1 }"},
                {"STATEDEF", "S_NULL\nS_LIGHTDONE\nS_EXTRA_NAME"}});
  Wad("b.wad", {{"ACTORDEF", "SCRIPT FromLumpB\r\nx\r\nENDSCRIPT\r\nACTOR Order { Health 2 Bogus }"}});
  // ACTORDEF.txt is packed first but parsed after defs/ACTORDEF, so the order inside the pak does
  // not decide.
  Pak("s.pak", {{"ACTORDEF.txt", "SCRIPT FromTxt\r\nx\r\nENDSCRIPT\r\nACTOR Order { Health 4 }"},
                {"defs/ACTORDEF", "SCRIPT FromEntry\r\nx\r\nENDSCRIPT\r\nACTOR Order { Health 3 }"}});
  Mount();
  const int32_t types = nummobjtypes;
  const int32_t names = statenames->Count();
  // Switched on beforehand, because the check after parsing is that it is on again.
  startupoutputenabled = true;
  SC_ParseActordefLumps();
  // The start-up window mirrors text again, its second bar is done.
  EXPECT_TRUE(startupoutputenabled);
  EXPECT_EQ(progress2count, 0);
  // This has to be fatal, as the lines below index four scripts.
  ASSERT_EQ(Scripts().size(), 4u);
  EXPECT_EQ(Scripts()[0].name, "FromLumpA");
  EXPECT_EQ(Scripts()[1].name, "FromLumpB");
  EXPECT_EQ(Scripts()[2].name, "FromEntry");
  EXPECT_EQ(Scripts()[3].name, "FromTxt");
  // The four definitions of Order add four types; they do not change one type four times. The
  // lookup by name then gives the last, with health 4.
  EXPECT_EQ(nummobjtypes, types + 4);
  EXPECT_EQ(Row("Order").spawnhealth, 4);
  // The state names of STATEDEF came first.
  EXPECT_EQ(statenames->Get(names), "S_EXTRA_NAME");
  const std::string printed = Take();
  EXPECT_NE(printed.find("Unknown token \"Bogus\" found while parsing mobj \"Order\" (zethednum=0) (ACTORDEF lump "),
            std::string::npos)
      << printed;
}

}  // namespace
}  // namespace quarn
