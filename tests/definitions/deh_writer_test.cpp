/*
 * Checks what the DeHackEd writer prints from the live definition tables, as patch text and as
 * CSV. The patch tests load one shared set of changes into the built-in content. One sends the
 * written text through rebuilt tables and compares the results line by line, the other looks at
 * lines by their distance from a section heading. The tables are global, so a round trip must
 * rebuild them between writing and reading, or the old changes would still be there and hide a
 * loss.
 */
#include <gtest/gtest.h>

#include <string>

#include "definitions_fixture.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class DehWriterTest : public TDefinitionsTest {
 protected:
  // A fresh program: every table back to its built-in content.
  void Restart() {
    // The order matters: the framework calls TearDown once more after the test body, so a restart
    // has to end with tables that are set up.
    TearDown();
    SetUp();
  }
  static std::string Text() { return DEH_CurrentSettings()->GetTextStr(); }
  static std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, as an empty one is found at
    // every position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }
  static int32_t IndexOfLine(const TDStringList& lines, const std::string& line, int32_t from = 0) {
    // Whole lines are compared, so "Thing 1" does not stop at "Thing 15". The start position lets
    // a caller skip equal lines of earlier sections.
    for (int32_t i = from; i < lines.Count(); ++i)
      if (lines.Get(i) == line) return i;
    return -1;
  }
};

// Changes of every kind the writer prints, on existing rows and new states.
const char* const kChanges =
    "Thing 3\n"
    "Bits = SOLID|SHOOTABLE|NOGRAVITY\n"
    "Flags_ex = FLOATBOB|BOSS\n"
    "Flags2_ex = FRIEND\n"
    "Flags3_ex = WALLBOUNCE\n"
    "Flags4_ex = ALWAYSFINISHSOUND\n"
    "Renderstyle = Subtract\n"
    "Alpha = 32768\n"
    "Scale = 1.5\n"
    "Pain sound = bang\n"
    "Name = Changed Guy\n"
    "Thing 40\n"
    "Bits = 0\n"
    "Dropitem = Rocket\n"
    "Frame 1100\n"
    "Sprite number = NEWS\n"
    "Sprite subnumber = bright 3\n"
    "Duration = 5\n"
    "Duration 2 = 9\n"
    "Next frame = 1\n"
    "Codep frame = SpawnItemEx(Rocket, 0, 0)\n"
    "Unknown 1 = -3\n"
    "Unknown 2 = 8\n"
    "Flags_ex = STATE_RANDOM_RANGE|REDLIGHT\n"
    "Frame 1099\n"
    "Codep frame = SpawnItemEx Rocket, 7\n"
    "Frame 30\n"
    "Codep frame = Null\n"
    "Weapon 2\n"
    "Ammo type = 3\n"
    "Firing frame = 1100\n"
    "Misc\n"
    "Max armor = 123\n"
    "[STRINGS]\n"
    "GOTARMOR = Armor\\nat last\n"
    "[SOUND]\n"
    "5 = RENAMED\n"
    "[MUSIC]\n"
    "3 = E4M4\n";

TEST_F(DehWriterTest, TablesWrittenAndReadBackByAFreshProgramGiveTheSameText) {
  Patch(kChanges);
  const std::string first = Text();

  Restart();
  DEH_ParseText(first);
  const std::string second = Text();
  Restart();
  DEH_ParseText(second);
  const std::string third = Text();
  // The first reading may still change the case of texts, so the fixed point is expected from the
  // second text on.
  EXPECT_EQ(second, third);

  // Against the first text, the texts of the [Strings] section come back in
  // upper case, as everything DeHackEd text sets (the escapes stay "\n").
  TDStringList a, b;
  a.SetTextStr(first);
  b.SetTextStr(second);
  // The loop below reads both lists with one index, so a difference in length has to end the test
  // here.
  ASSERT_EQ(a.Count(), b.Count());
  const int32_t strings = IndexOfLine(a, "[Strings]");
  const int32_t end = IndexOfLine(a, "# Music");
  ASSERT_GT(strings, 0);
  ASSERT_GT(end, strings);
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (i > strings && i < end) {
      // Upper-casing also turns the escape "\n" into "\N", which is undone before comparing:
      // "quit?\n\npress" becomes "QUIT?\N\NPRESS" and then "QUIT?\n\nPRESS".
      EXPECT_EQ(ReplaceAll(UpperCaseAscii(a.Get(i)), "\\N", "\\n"), b.Get(i)) << i;
    } else {
      EXPECT_EQ(a.Get(i), b.Get(i)) << i;
    }
  }
  // Thing headings count from one, so "Thing 3" is row 2. Frame headings are the state numbers
  // themselves: "Frame 1100" is states[1100], beyond the built-in 1042 rows.
  EXPECT_EQ(Info_GetMobjNameByNum(2), "CHANGED GUY");
  EXPECT_EQ(Info_SpriteNameText(spritenames[states[1100].sprite]), "NEWS");
  ASSERT_NE(states[1099].params, nullptr);
  // Parameters given without parentheses are kept without them.
  EXPECT_EQ(states[1099].params->declaration, "ROCKET, 7");
}

TEST_F(DehWriterTest, TextHasItsSectionsAndFieldNamesInOrder) {
  Patch(kChanges);
  std::unique_ptr<TDStringList> lines = DEH_CurrentSettings();
  const TDStringList& l = *lines;
  EXPECT_EQ(l.Get(0), "Patch File for DeHackEd");
  EXPECT_EQ(l.Get(6), "Zeth version = 21");
  EXPECT_EQ(l.Get(7), "Patch format = 6");
  const int32_t thing1 = IndexOfLine(l, "Thing 1");
  ASSERT_GT(thing1, 0);
  EXPECT_EQ(l.Get(thing1 + 1), "Name = PLAYER");
  EXPECT_EQ(l.Get(thing1 + 2), "Inheritsfrom = -1");
  EXPECT_EQ(l.Get(thing1 + 3), "Id # = -1");
  EXPECT_EQ(l.Get(thing1 + 4), FormatText("Initial Frame = %d", S_PLAY));
  EXPECT_EQ(l.Get(thing1 + 25), "Bits = MF_SOLID, MF_SHOOTABLE, MF_DROPOFF, MF_PICKUP, MF_NOTDMATCH");
  EXPECT_EQ(l.Get(thing1 + 26), "");
  EXPECT_EQ(l.Get(thing1 + 27), "# The following fields are MorvelZeth specific enhancements");
  EXPECT_EQ(l.Get(thing1 + 28), "Flags_ex = 0");
  // The blank line and the explanation follow the Bits of Thing 1 but are absent here, so Flags_ex
  // stands at 26 instead of 28.
  const int32_t thing3 = IndexOfLine(l, "Thing 3");
  EXPECT_EQ(l.Get(thing3 + 25), "Bits = MF_SOLID, MF_SHOOTABLE, MF_NOGRAVITY");
  EXPECT_EQ(l.Get(thing3 + 26), "Flags_ex = MF_EX_FLOATBOB, MF_EX_BOSS");
  EXPECT_EQ(l.Get(thing3 + 35), "Renderstyle = SUBTRACT");
  EXPECT_EQ(l.Get(thing3 + 36), "Alpha = 32768");
  // An empty flag word is written as 0. The search starts at Thing 40 because an earlier thing
  // could hold the same line.
  EXPECT_NE(IndexOfLine(l, "Bits = 0", IndexOfLine(l, "Thing 40")), -1);
  EXPECT_EQ(IndexOfLine(l, "Thing 151"), -1);

  const int32_t frame1 = IndexOfLine(l, "Frame 1");
  EXPECT_EQ(l.Get(frame1 - 1), "# S_LIGHTDONE");
  EXPECT_EQ(l.Get(frame1 + 10), "# Flags_ex is MorvelZeth specific and declares transparency and light effects");
  // The null state gets no section; the frames start at 1.
  EXPECT_EQ(IndexOfLine(l, "Frame 0"), -1);
  const int32_t frame1100 = IndexOfLine(l, "Frame 1100");
  // "bright 3" comes back as one number, 32768 + 3 = 32771. The flag names follow the writer's own
  // order: REDLIGHT is printed first although the patch named it second.
  const char* const want[] = {"Sprite Number = NEWS",  "Sprite Subnumber = 32771",
                              "Duration = 5",          "Duration 2 = 9",
                              "Next Frame = 1",        "Codep Frame = SPAWNITEMEX (ROCKET, 0, 0)",
                              "Unknown 1 = -3",        "Unknown 2 = 8",
                              "Flags_ex = MF_EX_REDLIGHT, MF_EX_STATE_RANDOM_RANGE", ""};
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(l.Get(frame1100 + 1 + i), want[i]) << i;
  EXPECT_EQ(l.Get(IndexOfLine(l, "Frame 30") + 6), "Codep Frame = NULL");

  const int32_t weapon2 = IndexOfLine(l, "Weapon 2");
  EXPECT_EQ(l.Get(weapon2 + 1), "Ammo Type = 3");
  EXPECT_EQ(l.Get(weapon2 + 6), "Firing Frame = 1100");
  EXPECT_NE(IndexOfLine(l, "Weapon 8"), -1);
  EXPECT_EQ(IndexOfLine(l, "Weapon 9"), -1);
  const int32_t misc = IndexOfLine(l, "Misc");
  EXPECT_EQ(l.Get(misc + 2), "Max Health = 200");
  EXPECT_EQ(l.Get(misc + 8), "Max Armor = 123");
  EXPECT_EQ(l.Get(misc + 12), "Bfg Cells/shot = 40");
  // The patched text is upper case, while the untouched texts checked next keep their mixed case.
  EXPECT_NE(IndexOfLine(l, "GOTARMOR = ARMOR\\nAT LAST"), -1);
  EXPECT_NE(IndexOfLine(l, "QUITMSG = Leave the track and quit?\\n\\npress y or n."), -1);
  EXPECT_NE(IndexOfLine(l, "HUSTR_CHATMACR00 = Good race!"), -1);
  EXPECT_NE(IndexOfLine(l, "1 = E1M1"), -1);
  EXPECT_NE(IndexOfLine(l, "3 = E4M4"), -1);
  EXPECT_NE(IndexOfLine(l, "10 = E1M1   (Map: e2m1)"), -1);
  EXPECT_NE(IndexOfLine(l, "5 = RENAMED"), -1);
  EXPECT_NE(IndexOfLine(l, "116 = " + S_GetSoundName(116)), -1);
  EXPECT_EQ(l.Get(l.Count() - 2), "# End of file");
  EXPECT_EQ(l.Get(l.Count() - 1), std::string(80, '#'));
}

TEST_F(DehWriterTest, CsvTablesHaveHeadersAndOneRowPerTableRow) {
  // The first added state follows the built-in rows 0 to 1041, so s is 1042 and its CSV line is
  // 1043, behind the header.
  const int32_t s = Info_AddState();
  states[s].action = DEH_FindAction("SPAWNITEMEX");
  states[s].params = std::make_unique<TCustomParamList>("(\"BALL\", 0)");
  Info_SetMobjName(5, "OFFI\"CER");

  std::unique_ptr<TDStringList> things = DEH_MobjInfoCSV();
  ASSERT_EQ(things->Count(), 1 + nummobjtypes);
  // rfind with start 0 can match at the beginning only, which makes it a prefix test.
  EXPECT_EQ(things->Get(0).rfind("\"id\";\"Name\";\"Inheritsfrom\";\"Id #\";\"Initial Frame\";", 0), 0u);
  EXPECT_EQ(things->Get(1).rfind("\"0\";\"PLAYER\";\"-1\";\"-1\";", 0), 0u);
  EXPECT_EQ(things->Get(6).rfind("\"5\";\"OFFI\"CER\";", 0), 0u);
  EXPECT_NE(things->Get(0).find("\"Flags4_ex\""), std::string::npos);
  // Comparing the number of separators shows that no row has lost or gained a cell against the
  // header.
  const int32_t cells = CountOf(things->Get(0), ";");
  for (int32_t i = 1; i < things->Count(); ++i) EXPECT_EQ(CountOf(things->Get(i), ";"), cells) << i;

  std::unique_ptr<TDStringList> st = DEH_StatesCSV();
  ASSERT_EQ(st->Count(), 1 + numstates);
  EXPECT_EQ(st->Get(0),
            "\"Name\";\"id\";\"Sprite Number\";\"Sprite Subnumber\";\"Duration\";\"Duration 2\";\"Next Frame\";"
            "\"Codep Frame\";\"Unknown 1\";\"Unknown 2\";\"Flags_ex\"");
  EXPECT_EQ(st->Get(1), "\"S_NULL\";\"0\";\"0\";\"0\";\"-1\";\"0\";\"0\";\"NULL\";\"0\";\"0\";\"0\"");
  EXPECT_EQ(st->Get(2).rfind("\"S_LIGHTDONE\";\"1\";", 0), 0u);
  // The quotes inside the parameters become blanks, so they cannot end the cell early: ("BALL", 0)
  // is written as ( BALL , 0).
  EXPECT_EQ(st->Get(1 + s), "\"S_STATE_1042\";\"1042\";\"0\";\"0\";\"0\";\"0\";\"0\";"
                            "\"SPAWNITEMEX ( BALL , 0)\";\"0\";\"0\";\"0\"");

  std::unique_ptr<TDStringList> sprites = DEH_SpritesCSV();
  ASSERT_EQ(sprites->Count(), 1 + numspritenames);
  EXPECT_EQ(sprites->Get(0), "\"id\";\"Sprite\"");
  EXPECT_EQ(sprites->Get(1), "1;\"INVS\"");
  EXPECT_EQ(sprites->Get(146), "146;\"R145\"");
}

}  // namespace
}  // namespace quarn
