/*
 * Checks the patch reader section by section against the rows it must change. One long patch runs
 * through every section and is compared field by field, with its full list of warnings; the
 * smaller tests then take one rule each, such as numbering, flag words, action names or escapes,
 * mostly as tables of input and expected result. Two offsets recur: thing numbers in a patch count
 * from 1 while rows and the warnings count from 0, and relative state numbers start at the table
 * size, 1042 for the built-in content.
 */
#include <gtest/gtest.h>

#include <string>

#include "definitions_fixture.h"
#include "play/p_pspr.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class DehReaderTest : public TDefinitionsTest {
 protected:
  // The warnings printed since the last call, one a line.
  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    const std::string text = Take();
    size_t at = 0;
    // Other printed text between the warnings is passed over. The 11 below is the length of the
    // prefix, so only the message is kept, with its line number and without the line end.
    while ((at = text.find("I_Warning: ", at)) != std::string::npos) {
      const size_t end = text.find("\r\n", at);
      out.push_back(text.substr(at + 11, end - at - 11));
      at = end;
    }
    return out;
  }
  std::string TextOf(dtext_t t) { return dtexts[t]; }
  std::string SpriteName(int32_t n) { return Info_SpriteNameText(spritenames[n]); }
};

// One patch that uses every section; everything it changes is checked, and
// the only warnings are those of its deliberate faults.
TEST_F(DehReaderTest, PatchOfEverySectionChangesExactlyWhatItSays) {
  // Read before the patch runs, because the patch gives this state another action and a later
  // pointer section must still copy the old one.
  const int32_t oldaction = states[S_POSS_ATK2].action;
  // The three %d stand for the frame that gets Chase, the frame of the pointer and the state the
  // pointer copies from. The two numbers of a Text header count the characters of the old and the
  // new text, which follow each other without a gap: in "Text 12 16" the first 12 are
  // "Supercharge!" and the next 16 "Soul power here!". A line break counts as one character, which
  // is how the quit message comes to 40. Changing a text means changing its count.
  const std::string patch = FormatText(
      "Patch File for DeHackEd\n"
      "Zeth version = 21\n"
      "Patch format = 6\n"
      "\n"
      "# comment lines and empty lines may stand anywhere\n"
      "Thing 1 (the player)\n"
      "Hit points = 150\n"
      "// a comment inside a block\n"
      "\n"
      "Bits = SOLID+SHOOTABLE|MF_COUNTKILL\n"
      "Flags_ex = MF_EX_FLOATBOB, LOWGRAVITY\n"
      "Flags2_ex = GREENBLOOD\n"
      "Flags3_ex = FLOORBOUNCE\n"
      "Flags4_ex = MF4_EX_NEVERFINISHSOUND\n"
      "Alert sound = pistol\n"
      "Action sound = dspstop\n"
      "Active sound = 22\n"
      "Initial frame = 5\n"
      "Scale = 1.0\n"
      "Gravity = 0,5\n"
      "Pushfactor = 100.5\n"
      "Renderstyle = Additive\n"
      "Alpha = 32768\n"
      "Width = 1048577\n"
      "Radius = 1048578\n"
      "Id # = 4444\n"
      "Speed = seven\n"
      "\n"
      "NewThing MyBall\n"
      "Initial frame = NewFrame 3\n"
      "Death frame = OriginalFrame 7\n"
      "Inheritsfrom = Rocket\n"
      "Dropitem = Possessed\n"
      "Missiletype = No such thing\n"
      "Custom sound 1 = ballhum\n"
      "Scale = 1\n"
      "Renderstyle = 3\n"
      "Bits2 = 5\n"
      "Thing MyOther\n"
      "Name = Renamed Other\n"
      "\n"
      "Frame %d\n"
      "Codep frame = Chase\n"
      "Frame New 3\n"
      "Sprite number = MYBL\n"
      "Sprite subnumber = bright 2\n"
      "Duration = 7\n"
      "Duration 2 = 9\n"
      "Next frame = 4\n"
      "Codep frame = A_Look\n"
      "Unknown 1 = 11\n"
      "Unknown 2 = 12\n"
      "Flags_ex = STATE_RANDOM_SELECT|WHITELIGHT\n"
      "Owner = MyBall\n"
      "Frame 10\n"
      "Next frame = Original 4\n"
      "Codep frame = SpawnItemEx(MyBall, 0, 0)\n"
      "State S_PLAY\n"
      "Duration = 3\n"
      "Next frame = S_PLAY_RUN2\n"
      "\n"
      "Pointer 1 (Frame %d)\n"
      "Codep frame = %d\n"
      "[CODEPTR]\n"
      "Frame 21 = Chase\n"
      "Frame 22 = 29\n"
      "Frame 23 = SpawnItemEx(ABC)\n"
      "Frame 24 = NoSuchAction(1, 2)\n"
      "Frame 25 = 280\n"
      "SubmitNewStates\n"
      "Frame New 0\n"
      "Next frame = 2\n"
      "\n"
      "Text 4 4\n"
      "GIBSGORE\n"
      "Text 12 16\n"
      "Supercharge!Soul power here!\n"
      "Text 40 13\n"
      "Leave the track and quit?\n"
      "\n"
      "press y or n.New quit text\n"
      "Text 3 3\n"
      "XYZABC\n"
      "[STRINGS]\n"
      "GOTARMOR = Picked up\\nArmor\n"
      "GOTMAP = Line one \\\n"
      "line two\n"
      "NOSUCHKEY = ignored\n"
      "Sprite\n"
      "5 = ABCD\n"
      "WSGN = WSHG\n"
      "146 = QQQQ\n"
      "XYZ = ABCD\n"
      "NOPE = ABCD\n"
      "Sound 1\n"
      "Zero/one = 1\n"
      "Value = 99\n"
      "Name = bang\n"
      "Sound newsnd\n"
      "Value = 50\n"
      "Sound 9999\n"
      "[SOUND]\n"
      "2 = NEWNAME\n"
      "DSSAWUP = SAWUP2\n"
      "[MUSIC]\n"
      "1 = E2M2 extra words\n"
      "E2M1 = OTHER\n"
      "Ammo 2\n"
      "Max ammo = 600\n"
      "Per ammo = 40\n"
      "Ammo 7\n"
      "Weapon 3\n"
      "Ammo type = 1\n"
      "Deselect frame = 100\n"
      "Select frame = 101\n"
      "Bobbing frame = 102\n"
      "Shooting frame = 103\n"
      "Firing frame = 104\n"
      "Weapon 9\n"
      "Misc\n"
      "Max health = 250\n"
      "Initial bullets = 75\n"
      "Cheat 0\n"
      "Change music = idmus\n"
      "Chainsaw = idchoppers\n"
      "Unknown section\n"
      "Foo = bar\n"
      "Thing 2\n"
      "Bad field = 1\n"
      "Hit points = 9999\n",
      S_POSS_ATK2, S_POSS_ATK1, S_POSS_ATK2);
  Take();
  Patch(patch);
  const std::vector<std::string> warnings = Warnings();

  // Thing 1 is row 0.
  const mobjinfo_t& player = mobjinfo[0];
  EXPECT_EQ(player.spawnhealth, 150);
  // Names are accepted with or without MF_ and joined by + or |. The value replaces the whole
  // word, so bits that are not named are cleared.
  EXPECT_EQ(player.flags, (1 << 1) | (1 << 2) | (1 << 22));
  EXPECT_EQ(player.flags_ex, (1 << 6) | (1 << 24));
  EXPECT_EQ(player.flags2_ex, 1 << 2);
  EXPECT_EQ(player.flags3_ex, 1 << 0);
  EXPECT_EQ(player.flags4_ex, 1 << 1);
  EXPECT_EQ(player.seesound, 1);
  EXPECT_EQ(player.activesound, 22);  // the last of "Action sound" and "Active sound"
  EXPECT_EQ(player.spawnstate, 5);
  // A number with a decimal point is scaled by 65536; a comma serves as the point too, so "0,5"
  // gives 32768.
  EXPECT_EQ(player.scale, 65536);
  EXPECT_EQ(player.gravity, 32768);
  // 100.5 is too large to be scaled and is cut to the plain integer 100.
  EXPECT_EQ(player.pushfactor, 100);
  EXPECT_EQ(player.renderstyle, mrs_add);
  EXPECT_EQ(player.alpha, 32768);
  // Width and Radius store into the same field, so the later line decides.
  EXPECT_EQ(player.radius, 1048578);
  EXPECT_EQ(player.zethednum, 4444);
  EXPECT_EQ(player.speed, -1);  // not a number

  // NewThing and Thing with a name append rows.
  ASSERT_EQ(nummobjtypes, 152);
  const mobjinfo_t& ball = mobjinfo[150];
  EXPECT_EQ(Info_GetMobjNameByNum(150), "MYBALL");
  // NewFrame 3 is 1042 + 3, while OriginalFrame 7 is taken as it stands.
  EXPECT_EQ(ball.spawnstate, 1045);
  EXPECT_EQ(ball.deathstate, 7);
  EXPECT_EQ(ball.inheritsfrom, MT_ROCKET);
  EXPECT_EQ(ball.dropitem, MT_POSSESSED);
  // An unknown type name gives -1 and, as the list of warnings below shows, no message.
  EXPECT_EQ(ball.missiletype, -1);
  EXPECT_EQ(S_GetSoundName(ball.customsound1), "BALLHUM");
  // Without a decimal point the value is stored raw: "1" is 1 here, where "1.0" gave 65536.
  EXPECT_EQ(ball.scale, 1);
  EXPECT_EQ(ball.renderstyle, mrs_subtract);
  EXPECT_EQ(ball.zethednum, -1);
  EXPECT_EQ(Info_GetMobjNameByNum(151), "RENAMED OTHER");
  // The lookup ignores case and blanks.
  EXPECT_EQ(Info_GetMobjNumForName("renamedother"), 151);

  // Frame New 3 grows the table to state 1045; Next frame counts from 1042.
  EXPECT_EQ(DEH_GetActionName(states[S_POSS_ATK2].action), "CHASE");
  const state_t& fresh = states[1045];
  EXPECT_EQ(SpriteName(fresh.sprite), "QQQQ");  // MYBL, renamed by the sprite section
  EXPECT_EQ(fresh.sprite, 146);
  // The word bright adds 32768 to the frame number 2.
  EXPECT_EQ(fresh.frame, 32770);
  EXPECT_EQ(fresh.tics, 7);
  EXPECT_EQ(fresh.tics2, 9);
  EXPECT_EQ(fresh.nextstate, 1046);
  EXPECT_EQ(DEH_GetActionName(fresh.action), "LOOK");
  EXPECT_EQ(fresh.misc1, 11);
  EXPECT_EQ(fresh.misc2, 12);
  // Both named flags are set, 0x40 and 0x02.
  EXPECT_EQ(fresh.flags_ex, 0x42);
  ASSERT_NE(fresh.owners, nullptr);
  EXPECT_GE(fresh.owners->IndexOf(150), 0);
  // Rows skipped when the table grows to 1045 get a name made from their number.
  EXPECT_EQ(statenames->Get(1043), "S_1043");
  // "Original" turns off the relative numbering, so this is state 4 and not 1046.
  EXPECT_EQ(states[10].nextstate, 4);
  EXPECT_EQ(DEH_GetActionName(states[10].action), "SPAWNITEMEX");
  ASSERT_NE(states[10].params, nullptr);
  // The parameter list is kept as upper case text, brackets included.
  EXPECT_EQ(states[10].params->declaration, "(MYBALL, 0, 0)");
  EXPECT_EQ(states[S_PLAY].tics, 3);
  EXPECT_EQ(states[S_PLAY].nextstate, S_PLAY_RUN2);

  // The pointer copies the action state m had before the patch.
  EXPECT_EQ(states[S_POSS_ATK1].action, oldaction);
  EXPECT_EQ(DEH_GetActionName(states[21].action), "CHASE");
  EXPECT_EQ(DEH_GetActionName(states[22].action), "LOOK");
  EXPECT_EQ(DEH_GetActionName(states[23].action), "SPAWNITEMEX");
  EXPECT_EQ(states[23].params->declaration, "(ABC)");
  EXPECT_EQ(states[24].params->declaration, "(1, 2)");
  // An unknown action name leaves the built-in action in place, although its parameter list was
  // stored.
  EXPECT_EQ(states[24].action, builtinstates[24].action);
  EXPECT_EQ(states[25].action, builtinstates[25].action);
  // After SubmitNewStates, NEW numbering counts from the new size.
  ASSERT_EQ(numstates, 1047);
  // The table held 1046 states when SubmitNewStates was read, so "New 0" is state 1046 and next
  // frame 2 is 1046 + 2. A next frame does not grow the table by itself.
  EXPECT_EQ(states[1046].nextstate, 1048);
  EXPECT_EQ(statenames->Count(), 1047);

  // Texts, sprites, sounds, music.
  EXPECT_EQ(SpriteName(states[S_GIBS].sprite), "GORE");
  EXPECT_EQ(TextOf(DT_GOTSUPER), "SOUL POWER HERE!");
  EXPECT_EQ(TextOf(DT_QUITMSG), "NEW QUIT TEXT");
  // The two characters \n in a string become a line break, and a backslash at the end of a line
  // carries the text on to the next line with a break between.
  EXPECT_EQ(TextOf(DT_GOTARMOR), "PICKED UP\r\nARMOR");
  EXPECT_EQ(TextOf(DT_GOTMAP), "LINE ONE \r\nLINE TWO");
  // Row 5 was first renamed to ABCD by its number, and WSGN still found it afterwards. Sprites are
  // looked up by their built-in name as well.
  EXPECT_EQ(SpriteName(5), "WSHG");
  EXPECT_EQ(S_sfx[1].singular, 1);
  EXPECT_EQ(S_sfx[1].priority, 99);
  EXPECT_EQ(S_GetSoundName(1), "BANG");
  const int32_t newsnd = S_GetSoundNumForName("NEWSND");
  EXPECT_EQ(S_sfx[static_cast<size_t>(newsnd)].priority, 50);
  EXPECT_EQ(S_GetSoundName(2), "NEWNAME");
  // The sound was named with its DS prefix, which is dropped for the search.
  EXPECT_EQ(S_GetSoundName(10), "SAWUP2");
  // Only the first word after the equals sign is the music name.
  EXPECT_EQ(S_music[1].name, "E2M2");
  EXPECT_EQ(S_music[10].name, "OTHER");
  // The MP3 name keeps the old music name, so a track can still be found by it after the change.
  EXPECT_EQ(S_music[10].mp3name, "e2m1");

  // The play simulation's tables.
  EXPECT_EQ(maxammo[2], 600);
  EXPECT_EQ(clipammo[2], 40);
  EXPECT_EQ(weapondefs[3].ammo, 1);
  // Mind the field names: "Deselect frame" goes to raisestate and "Select frame" to lowerstate.
  // "Shooting frame" is the attack state and "Firing frame" the flash.
  EXPECT_EQ(weapondefs[3].raisestate, 100);
  EXPECT_EQ(weapondefs[3].lowerstate, 101);
  EXPECT_EQ(weapondefs[3].readystate, 102);
  EXPECT_EQ(weapondefs[3].attackstate, 103);
  EXPECT_EQ(weapondefs[3].flashstate, 104);
  EXPECT_EQ(maxhealth, 250);
  EXPECT_EQ(initialbullets, 75);
  // A value the Misc block does not mention keeps its default.
  EXPECT_EQ(soulspherehealth, 100);

  // A wrong field ends its block: the rest of it is not read.
  EXPECT_EQ(mobjinfo[1].spawnhealth, 25);

  // In the order of the patch. An unknown section and the Cheat block add nothing to the list, and
  // the sound number 9999 gives two entries.
  const std::vector<std::string> expected = {
      "DEH_Parse(): Unsupported Zeth field: \"BITS2\".",
      "DEH_Parse(): Can not find setable text \"XYZ\" - should be changed to \"ABC\"",
      "DEH_Parse(): Sprite name with 3 characters = XYZ",
      "DEH_Parse(): Can not find sprite = NOPE",
      "DEH_Parse(): Wrong sound number = 9999",
      "DEH_Parse(): New sounds can only specified in things definition!",
      "DEH_Parse(): Wrong ammo number = 7",
      "DEH_Parse(): Wrong weapon number = 9",
      "DEH_Parse(): Wrong think field = BAD FIELD (Think number = 1)",
  };
  // Action numbers out of range in the CODEPTR section are ignored silently.
  ASSERT_EQ(warnings.size(), expected.size()) << ::testing::PrintToString(warnings);
  // rfind with position 0 matches only at the start, so this is a prefix test. The line number
  // itself is not compared, and lines can be added to the patch without touching the list.
  for (size_t w = 0; w < expected.size(); ++w)
    EXPECT_EQ(warnings[w].rfind(expected[w] + " (line ", 0), 0u) << warnings[w];
}

TEST_F(DehReaderTest, ThingNumbersCountFromOne) {
  struct Case {
    const char* header;
    int32_t editedrow;  // -1: refused
  };
  // With 150 types the valid numbers are 1 to 150. A number past the end is refused and does not
  // add a type, unlike an unknown name.
  const Case cases[] = {
      {"Thing 1", 0}, {"Thing 150", 149}, {"THING 2 (Possessed)", 1}, {"Thing 0", -1}, {"Thing 151", -1},
      {"Thing -1", -1},
  };
  for (const Case& c : cases) {
    Take();
    Patch(std::string(c.header) + "\nMass = 4321\n");
    const std::string printed = Take();
    if (c.editedrow >= 0) {
      EXPECT_EQ(mobjinfo[c.editedrow].mass, 4321) << c.header;
      EXPECT_EQ(printed, "") << c.header;
    } else {
      EXPECT_NE(printed.find("DEH_Parse(): Wrong think number = "), std::string::npos) << c.header;
      EXPECT_NE(printed.find(" (line 1)\r\n"), std::string::npos) << printed;
    }
    EXPECT_EQ(nummobjtypes, 150) << c.header;
  }
}

TEST_F(DehReaderTest, FlagWordsTakeNamesWithOrWithoutPrefixOrNumbers) {
  struct Case {
    const char* value;
    int32_t flags;
    int32_t flags_ex;
  };
  const int32_t before = mobjinfo[MT_ROCKET].flags;
  // A word without any known name leaves the flags as they were. MF_TRANSLUCENT belongs to
  // flags_ex and is stored there even from a Bits line; if it stands alone, flags is not touched.
  // Blanks separate names too.
  const Case cases[] = {
      {"SOLID+SHOOTABLE|MF_COUNTKILL", (1 << 1) | (1 << 2) | (1 << 22), 0},
      {"6", 6, 0},
      {"NOSUCH, ALSOMISSING", before, 0},
      {"MF_TRANSLUCENT", before, 1},
      {"MF_SOLID MF_TRANSLUCENT", 2, 1},
  };
  for (const Case& c : cases) {
    mobjinfo[MT_ROCKET].flags = before;
    mobjinfo[MT_ROCKET].flags_ex = 0;
    Patch(FormatText("Thing %d\nBits = %s\n", MT_ROCKET + 1, c.value));
    EXPECT_EQ(mobjinfo[MT_ROCKET].flags, c.flags) << c.value;
    EXPECT_EQ(mobjinfo[MT_ROCKET].flags_ex, c.flags_ex) << c.value;
  }
}

TEST_F(DehReaderTest, FixedValuesAreRawIntegersOrScaledNumbers) {
  struct Case {
    const char* text;
    int32_t want;
  };
  // 64 is the limit passed below. Up to it a number with a point is scaled, so 64.0 becomes 64 *
  // 65536, but 64.5 lies above and is cut to 64. The value 0.00001 is about 0.66 of a unit and is
  // rounded to 1. Text that is not a number gives 0.
  const Case cases[] = {
      {"1", 1}, {"1.0", 65536}, {"100.5", 100}, {"0,5", 32768}, {"-2.5", -163840}, {"64.0", 64 << 16},
      {"64.5", 64}, {"0.00001", 1}, {"abc.d", 0}, {"1e3.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DEH_FixedOrFloat(c.text, 64), c.want) << c.text;
}

TEST_F(DehReaderTest, FramesTakeNumbersNamesAndNewNumbering) {
  Patch("Frame 2000\nDuration = 4\n");
  // Frame 2000 needs rows 0 to 2000, so the table grows to 2001.
  EXPECT_EQ(numstates, 2001);
  EXPECT_EQ(states[2000].tics, 4);
  EXPECT_EQ(statenames->Count(), 2001);
  EXPECT_EQ(statenames->Get(2000), "S_2000");
  // Relative numbering counts from the size when the parse began.
  Patch("Frame New 3\nNext frame = 4\nFrame new 4\nNext frame = Original 4\nNext frame = New 1\n");
  // The parse began with 2001 states: "New 3" is 2004 and "new 4" is 2005, which makes 2006 rows.
  // The second block must not count from the size the first one left.
  EXPECT_EQ(numstates, 2006);
  EXPECT_EQ(states[2004].nextstate, 2005);
  // The later line wins: "New 1" is 2001 + 1, replacing the 4 set just before.
  EXPECT_EQ(states[2005].nextstate, 2002);
  // A state named by a name its entry has among its alternatives.
  statenames->Put(S_TFOG3, "S_TFOG3, S_FOG_MIDDLE");
  Patch("Frame S_FOG_MIDDLE\nDuration = 99\n");
  EXPECT_EQ(states[S_TFOG3].tics, 99);
}

TEST_F(DehReaderTest, CodePointersTakeNamesPrefixesAndNumbers) {
  struct Case {
    const char* value;
    const char* action;  // nullptr: unchanged, with a warning
    const char* params;  // nullptr: no parameter list
  };
  // The prefix A_ is taken off once, so A_A_Chase is unknown. The last action is 279, which makes
  // 280 out of range. Parameters start at a bracket or at the first blank, and the stored text has
  // brackets only where the patch had them.
  const Case cases[] = {
      {"A_Look", "LOOK", nullptr},
      {"Look", "LOOK", nullptr},
      {"29", "LOOK", nullptr},
      {"a_null", "NULL", nullptr},
      {"Null", "NULL", nullptr},
      {"A_A_Chase", nullptr, nullptr},
      {"280", nullptr, nullptr},
      {"SpawnItemEx(ABC, 0, 0)", "SPAWNITEMEX", "(ABC, 0, 0)"},
      {"SpawnItemEx ABC, 0, 0", "SPAWNITEMEX", "ABC, 0, 0"},
      {"A_OverlayClear", "OVERLAYCLEAR", nullptr},
  };
  for (const Case& c : cases) {
    // A new state for each case, because parameters stay with a state once they are set. CHASE is
    // no expected result, so it shows that the action was left alone.
    const int32_t s = Info_AddState();
    states[s].action = DEH_FindAction("CHASE");
    Take();
    Patch(FormatText("Frame %d\nCodep frame = %s\n", s, c.value));
    const std::string printed = Take();
    if (c.action != nullptr) {
      EXPECT_EQ(DEH_GetActionName(states[s].action), c.action) << c.value;
      EXPECT_EQ(printed, "") << c.value;
    } else {
      EXPECT_EQ(DEH_GetActionName(states[s].action), "CHASE") << c.value;
      EXPECT_NE(printed.find("I_Warning: DEH_Parse(): "), std::string::npos) << c.value;
    }
    if (c.params != nullptr) {
      ASSERT_NE(states[s].params, nullptr) << c.value;
      EXPECT_EQ(states[s].params->declaration, c.params) << c.value;
    } else {
      EXPECT_EQ(states[s].params, nullptr) << c.value;
    }
  }
  EXPECT_EQ(DEH_FindAction("OVERLAYCLEAR"), 263);
  EXPECT_EQ(DEH_FindAction("A_OVERLAYCLEAR"), 263);
  EXPECT_EQ(DEH_FindAction("CHASE"), 30);
}

TEST_F(DehReaderTest, ANameWithoutParametersKeepsTheStatesParameters) {
  // The second line replaces the action only; the parameters change just when a value brings its
  // own list.
  Patch("Frame 30\nCodep frame = SpawnItemEx(A)\nCodep frame = Look\n");
  ASSERT_NE(states[30].params, nullptr);
  EXPECT_EQ(states[30].params->declaration, "(A)");
  EXPECT_EQ(DEH_GetActionName(states[30].action), "LOOK");
}

TEST_F(DehReaderTest, PointerHeadersNeedTheirFrameForm) {
  struct Case {
    const char* header;
    bool applies;
  };
  // The number after Pointer may be missing, so it does not select the state. The frame in
  // brackets does, and it needs the closing bracket and a blank before its number.
  const Case cases[] = {
      {"Pointer 5 (Frame 30)", true}, {"Pointer (Frame 30)", true}, {"Pointer 5 (Frame30)", false},
      {"Pointer 5 (Frame 30", false}, {"Pointer 5 Frame 30", false}, {"Pointer 5 (Thing 30)", false},
      {"Pointer 5 (Frame -3)", false},
  };
  for (const Case& c : cases) {
    // Action 0 is NULL. The patch copies the action of S_POSS_STND1, which is LOOK, so a header
    // that is not accepted leaves NULL behind.
    states[30].action = 0;
    Patch(std::string(c.header) + FormatText("\nCodep frame = %d\n", S_POSS_STND1));
    EXPECT_EQ(DEH_GetActionName(states[30].action), c.applies ? "LOOK" : "NULL") << c.header;
  }
  Take();
  Patch("Pointer 1 (Frame 30)\nCodep frame = 5000\n");
  EXPECT_NE(Take().find("DEH_Parse(): Invalid state number \"5000\" while parsing CODEP FRAME (line 2)"),
            std::string::npos);
  // A second Codep frame line is no longer part of the pointer.
  Patch(FormatText("Pointer 1 (Frame 30)\nCodep frame = %d\nCodep frame = %d\n", S_POSS_RUN1, S_POSS_STND1));
  // The first line copied CHASE from S_POSS_RUN1; had the second counted as well, the action would
  // be LOOK.
  EXPECT_EQ(DEH_GetActionName(states[30].action), "CHASE");
}

TEST_F(DehReaderTest, StringsTextsAndEscapes) {
  struct Case {
    const char* text;
    const char* want;
  };
  // An escaped or bare line feed becomes a carriage return and line feed, a pair that is already
  // complete is not doubled, and \R is dropped.
  const Case unescape[] = {
      {"PICKED UP\\NARMOR", "PICKED UP\r\nARMOR"}, {"A\\RB", "AB"}, {"N\\N", "N\r\n"}, {"\\N", "\r\n"},
      {"A\nB", "A\r\nB"}, {"A\r\nB", "A\r\nB"}, {"", ""}, {"NO ESCAPE", "NO ESCAPE"},
  };
  for (const Case& c : unescape) EXPECT_EQ(DEH_Unescape(c.text), c.want) << c.text;
  // The way back writes both kinds of line break as \n, so the difference between them is lost.
  EXPECT_EQ(DEH_Escape("A\r\nB\nC"), "A\\nB\\nC");
  // Only letters and digits are kept, which lets texts match in spite of other spacing or
  // punctuation.
  EXPECT_EQ(DEH_NormalizeText("Leave, the Track! 2"), "LEAVETHETRACK2");

  // A text block cut short by the end of the patch uses what was read,
  // with the line feed put after its last line.
  Patch("Text 12 40\nSupercharge!Short");
  // The first 12 characters are the old text. Of the 40 announced for the new one only "Short" and
  // the added line feed are there.
  EXPECT_EQ(dtexts[DT_GOTSUPER], "SHORT\r\n");
  // A first length of 0 is no text block.
  Patch("Text 0 4\nABCDWXYZ\n");
  // Sprite 0 still has its built-in name, so the text after the header changed nothing here.
  EXPECT_EQ(Info_SpriteNameText(spritenames[0]), "INVS");
  // A music name is found by its MP3 name too.
  Patch("Text 4 5\nE3M1TRACK\n");
  EXPECT_EQ(S_music[19].name, "TRACK");
}

TEST_F(DehReaderTest, MiscValuesMustBeNumbersOfZeroOrMore) {
  Take();
  Patch("Misc\nMax Health = -1\nMax Armor = 5\n");
  EXPECT_EQ(maxhealth, 200);
  EXPECT_EQ(maxarmor, 200);  // the wrong value ended the block
  EXPECT_NE(Take().find("DEH_Parse(): Wrong misc value -1, field = MAX HEALTH (line 2)"), std::string::npos);
  Patch("Misc\nBfg cells/shot = 30\n");
  // The slash is part of the field name.
  EXPECT_EQ(bfgcells, 30);
}

TEST_F(DehReaderTest, SoundSectionsFindAndAddSounds) {
  const int32_t before = numsfx;
  Take();
  Patch("Sound 9999\nValue = 5\n");
  const std::string printed = Take();
  // One warning for the wrong number and one because a new sound needs a name; the value line
  // after it has no sound to go to.
  EXPECT_EQ(CountOf(printed, "I_Warning: "), 2);
  EXPECT_EQ(numsfx, before);
  Patch("Sound brandnew\nValue = 12\nZero/one = 0\nWrong = 1\n");
  EXPECT_EQ(numsfx, before + 1);
  // The new sound takes the row at the old count. The unknown field at the end is reported but
  // does not undo the sound or the fields read before it.
  EXPECT_EQ(S_sfx[static_cast<size_t>(before)].priority, 12);
  EXPECT_NE(Take().find("DEH_Parse(): Wrong sound field = WRONG (Sound number = "), std::string::npos);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Every field of a THING block lands in its own field of the row.
TEST_F(DehReaderTest, EveryThingFieldStoresIntoItsField) {
  using field_t = int32_t mobjinfo_t::*;
  struct Case {
    const char* line;
    field_t field;
    int32_t want;
  };
  const int32_t pistol = 1;
  // Apart from a few names and scaled values, the numbers differ from line to line, so a value
  // stored in the wrong field is noticed. "NewState 2" is 1042 + 2 = 1044, and "OriginalState 16"
  // stays 16. Width and Radius share a field, as do Action sound and Active sound.
  const Case cases[] = {
      {"ID # = 9001", &mobjinfo_t::zethednum, 9001},
      {"Initial frame = 11", &mobjinfo_t::spawnstate, 11},
      {"Hit points = 12", &mobjinfo_t::spawnhealth, 12},
      {"First moving frame = NewState 2", &mobjinfo_t::seestate, 1044},
      {"Alert sound = pistol", &mobjinfo_t::seesound, pistol},
      {"Reaction time = 14", &mobjinfo_t::reactiontime, 14},
      {"Attack sound = 2", &mobjinfo_t::attacksound, 2},
      {"Injury frame = OriginalState 16", &mobjinfo_t::painstate, 16},
      {"Pain chance = 17", &mobjinfo_t::painchance, 17},
      {"Pain sound = 3", &mobjinfo_t::painsound, 3},
      {"Close attack frame = 19", &mobjinfo_t::meleestate, 19},
      {"Far attack frame = 20", &mobjinfo_t::missilestate, 20},
      {"Death frame = 21", &mobjinfo_t::deathstate, 21},
      {"Exploding frame = 22", &mobjinfo_t::xdeathstate, 22},
      {"Death sound = 4", &mobjinfo_t::deathsound, 4},
      {"Speed = 24", &mobjinfo_t::speed, 24},
      {"Width = 25", &mobjinfo_t::radius, 25},
      {"Height = 26", &mobjinfo_t::height, 26},
      {"Mass = 27", &mobjinfo_t::mass, 27},
      {"Missile damage = 28", &mobjinfo_t::damage, 28},
      {"Action sound = 5", &mobjinfo_t::activesound, 5},
      {"Bits = 30", &mobjinfo_t::flags, 30},
      {"Respawn frame = 31", &mobjinfo_t::raisestate, 31},
      {"Flags_ex = 32", &mobjinfo_t::flags_ex, 32},
      {"Custom sound 1 = 6", &mobjinfo_t::customsound1, 6},
      {"Custom sound 2 = 7", &mobjinfo_t::customsound2, 7},
      {"Custom sound 3 = 8", &mobjinfo_t::customsound3, 8},
      {"Explosion damage = 36", &mobjinfo_t::explosiondamage, 36},
      {"Explosion radius = 37", &mobjinfo_t::explosionradius, 37},
      {"Melee damage = 38", &mobjinfo_t::meleedamage, 38},
      {"Inheritsfrom = Rocket", &mobjinfo_t::inheritsfrom, MT_ROCKET},
      {"Melee sound = 9", &mobjinfo_t::meleesound, 9},
      {"Alpha = 41", &mobjinfo_t::alpha, 41},
      {"Dropitem = 42", &mobjinfo_t::dropitem, 42},
      {"Missiletype = Plasmaball", &mobjinfo_t::missiletype, MT_PLASMA},
      {"Heal frame = 44", &mobjinfo_t::healstate, 44},
      {"Flags2_ex = 45", &mobjinfo_t::flags2_ex, 45},
      {"Crash frame = 46", &mobjinfo_t::crashstate, 46},
      {"Interact frame = 47", &mobjinfo_t::interactstate, 47},
      {"Missileheight = 48", &mobjinfo_t::missileheight, 48},
      {"Vspeed = 49", &mobjinfo_t::vspeed, 49},
      {"Pushfactor = 0.5", &mobjinfo_t::pushfactor, 32768},
      {"Scale = 2.0", &mobjinfo_t::scale, 131072},
      {"Gravity = 52", &mobjinfo_t::gravity, 52},
      {"Flags3_ex = 53", &mobjinfo_t::flags3_ex, 53},
      {"Flags4_ex = 2", &mobjinfo_t::flags4_ex, 2},
      {"Active sound = 10", &mobjinfo_t::activesound, 10},
      {"Radius = 56", &mobjinfo_t::radius, 56},
  };
  // The lines are applied one after the other to the same row and nothing is reset, so the checks
  // after the loop start from these values.
  for (const Case& c : cases) {
    Take();
    Patch(std::string("Thing 5\n") + c.line + "\n");
    // Thing 5 is row 4; the member pointer of the case picks the field to read.
    EXPECT_EQ(mobjinfo[4].*c.field, c.want) << c.line;
    EXPECT_EQ(Take(), "") << c.line;
  }
  Patch("Thing 5\nName = New name\nRenderstyle = 2\n");
  EXPECT_EQ(Info_GetMobjNameByNum(4), "NEW NAME");
  EXPECT_EQ(mobjinfo[4].renderstyle, mrs_add);
  // A type never inherits from itself.
  Patch("Thing 5\nInheritsfrom = New name\n");
  // The field held MT_ROCKET from the loop above, so naming the type itself clears it to -1
  // instead of leaving the old parent.
  EXPECT_EQ(mobjinfo[4].inheritsfrom, -1);
  Take();
  Patch("Thing 5\nRenderstyle = 4\nFirst moving frame = NewState x\n");
  const std::string printed = Take();
  // The thing number in the message is the row, 4, not the 5 of the header. A wrong value does not
  // end a thing block as an unknown field does: the next line is still read and gives its own
  // warning.
  EXPECT_NE(printed.find("DEH_Parse(): Wrong renderstyle = 4 (Think number = 4). (line 2)"), std::string::npos);
  EXPECT_NE(printed.find("DEH_Parse(): After NEWSTATE keyword found invalid numeric X (Think number = 4) (line 3)"),
            std::string::npos);
  // Both refused values leave the earlier ones in place, the render style 2 from the patch above
  // and the 1044 from the loop.
  EXPECT_EQ(mobjinfo[4].renderstyle, mrs_add);
  EXPECT_EQ(mobjinfo[4].seestate, 1044);
}

}  // namespace
}  // namespace quarn
