/*
 * Checks how ACTORDEF text turns into rows of the global type and state tables, and how the writer
 * turns rows back into such text. Most tests pass a short actor text to the parser, fetch the
 * resulting row by name and compare its fields, its states and the printed warnings. State and
 * type numbers are taken relative to the counts before the parse, since new rows are appended.
 * Take() returns the captured output and empties it, so a check for "no warning" covers everything
 * since the last call.
 */
#include <gtest/gtest.h>

#include <string>

#include "actordef_fixture.h"
#include "base/c_cmds.h"
#include "base/i_system.h"
#include "definitions/deh_main.h"
#include "definitions/sc_states.h"
#include "support/test_support.h"

namespace quarn {
namespace {

using ActordefTest = test::TActordefTest;

// A state as one line: sprite, frame letter (and a "*" when bright), tics,
// tics2, state flags, action and parameters.
std::string Describe(int32_t s) {
  const state_t& st = states[s];
  // The frame field holds both the frame number and the bright flag, so the number is masked
  // before it becomes a letter. A bright frame 3 is shown as "D*".
  std::string text = Info_SpriteNameText(spritenames[st.sprite]) + " " +
                     static_cast<char>('A' + (st.frame & FF_FRAMEMASK)) + ((st.frame & FF_FULLBRIGHT) ? "*" : "");
  // A state with one duration carries it in both tics fields, so "FBAL A 4 BRIGHT" is described as
  // "FBAL A* 4 4 0 NULL". The two differ for random durations only, and then the state flags say
  // which kind it is.
  text += FormatText(" %d %d %d %s", st.tics, st.tics2, st.flags_ex, DEH_GetActionName(st.action));
  if (st.params) text += " " + st.params->declaration;
  return text;
}

// Each letter of a state line makes one state, repeated letters included: FighterBall has 2 + 3,
// Walker 2 + 4 + 2, and Fighter 2 + 5 + 3 + 4 + 1 + 1 = 16. Adding a letter or a line shifts the
// numbers that the tests below expect. The brace in the script must reach the script source and
// not open a block.
const char* const kFixture =
    "ACTOR FighterBall\r\n"
    "{\r\n"
    "  Radius 6\r\n"
    "  Height 8\r\n"
    "  Speed 20\r\n"
    "  Damage 5\r\n"
    "  Projectile\r\n"
    "  DefaultAdditive\r\n"
    "  Vspeed 1.5\r\n"
    "  States\r\n"
    "  {\r\n"
    "  Spawn:\r\n"
    "    FBAL AB 4 BRIGHT\r\n"
    "    Loop\r\n"
    "  Death:\r\n"
    "    FBAL CDE 6 BRIGHT\r\n"
    "    Stop\r\n"
    "  }\r\n"
    "}\r\n"
    "\r\n"
    "ACTOR Walker 3100\r\n"
    "{\r\n"
    "  Health 50\r\n"
    "  Radius 16\r\n"
    "  Height 40\r\n"
    "  Speed 8\r\n"
    "  Monster\r\n"
    "  Seesound imp/sight\r\n"
    "  States\r\n"
    "  {\r\n"
    "  Spawn:\r\n"
    "    WALK AB 10 A_Look\r\n"
    "    Loop\r\n"
    "  See:\r\n"
    "    WALK ABCD 3 A_Chase\r\n"
    "    Loop\r\n"
    "  Death:\r\n"
    "    WALK I 8 A_Scream\r\n"
    "    WALK J -1\r\n"
    "  }\r\n"
    "}\r\n"
    "\r\n"
    "ACTOR Fighter : Walker 3101\r\n"
    "{\r\n"
    "  Health 120\r\n"
    "  Painchance 100\r\n"
    "  Mass 400\r\n"
    "  Reactiontime 4\r\n"
    "  Damage 3\r\n"
    "  Speed 12\r\n"
    "  Width 20\r\n"
    "  Height 56\r\n"
    "  Vspeed 0.5\r\n"
    "  Pushfactor 0.5\r\n"
    "  Scale 1.5\r\n"
    "  Gravity 16384      // raw fixed point: 0.25\r\n"
    "  Dropitem Walker\r\n"
    "  Missiletype FighterBall\r\n"
    "  Explosiondamage 64\r\n"
    "  Explosionradius 128\r\n"
    "  Meleedamage 10\r\n"
    "  Missileheight 32\r\n"
    "  Attacksound imp/attack\r\n"
    "  Painsound dszmpain\r\n"
    "  Deathsound imp/death\r\n"
    "  Activesound zmactv\r\n"
    "  Customsound1 flamst\r\n"
    "  Customsound2 custom/two\r\n"
    "  Customsound3 metal\r\n"
    "  Meleesound dsclaw\r\n"
    "  Renderstyle Translucent\r\n"
    "  Alpha 0.5\r\n"
    "  +FLOATBOB MF_NOBLOOD +MF_EX_LOOKALLAROUND\r\n"
    "  PUSHABLE +MF2_EX_FRIEND CANPASS\r\n"
    "  MF3_FLOORBOUNCE +NEVERFINISHSOUND\r\n"
    "  -SHOOTABLE -PUSHABLE\r\n"
    "  FULLVOLSOUNDS\r\n"
    "  States\r\n"
    "  {\r\n"
    "  Spawn:\r\n"
    "    FGHT AB 10 A_Look\r\n"
    "    Loop\r\n"
    "  See:\r\n"
    "    FGHT AABB 3 A_Chase\r\n"
    "    FGHT C 3 A_Chase(1, 2)\r\n"
    "    Goto See+1\r\n"
    "  Missile:\r\n"
    "    FGHT E 8 BRIGHT A_FaceTarget\r\n"
    "    FGHT F 6 A_CustomMissile(FighterBall, 32)\r\n"
    "  Aim:\r\n"
    "    FGHT G RANDOMRANGE(3, 7) A_FaceTarget BRIGHT\r\n"
    "    Goto See\r\n"
    "  Death:\r\n"
    "    FGHT H 8 A_Scream\r\n"
    "    FGHT IJ 6\r\n"
    "    FGHT K 6 A_NoBlocking\r\n"
    "    Wait\r\n"
    "  Pain:\r\n"
    "    FGHT L 4\r\n"
    "    Goto Aim\r\n"
    "  Crash:\r\n"
    "    FGHT M 5\r\n"
    "    Stop\r\n"
    "  }\r\n"
    "}\r\n"
    "\r\n"
    "SCRIPT FighterScript\r\n"
    "  begin { this brace is script text }\r\n"
    "  end.\r\n"
    "ENDSCRIPT\r\n";

class ActordefFixtureTest : public ActordefTest {
 protected:
  void SetUp() override {
    ActordefTest::SetUp();
    // The aliases have to exist before the lump is parsed, because sounds are resolved to numbers
    // then. CUSTOM/TWO leads to FIRE/LONG and from there to DSBAREXP, which makes a chain of two.
    for (const char* alias : {"IMP/SIGHT=DSBGSIT1", "IMP/ATTACK=DSCLAW", "IMP/DEATH=BGDTH1", "CUSTOM/TWO=FIRE/LONG",
                              "FIRE/LONG=DSBAREXP"})
      soundaliases->Add(alias);
  }
};

TEST_F(ActordefFixtureTest, TheFixtureActorsBecomeTheirRows) {
  const int32_t types = nummobjtypes;
  const int32_t n0 = numstates;
  SC_ParseActordefLump(kFixture);
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
  ASSERT_EQ(nummobjtypes, types + 3);
  // The states of FighterBall, Walker and Fighter, in the order of the text.
  ASSERT_EQ(numstates, n0 + 5 + 8 + 16);

  // The missile: speed in 16.16 units, additive style.
  const mobjinfo_t& ball = Row("FighterBall");
  // A missile's speed of 20 is stored as 20 * 65536 = 1310720, unlike the walker's 8 below, which
  // stays 8.
  EXPECT_EQ(ball.speed, 20 * 65536);
  EXPECT_EQ(ball.radius, 6 * 65536);
  EXPECT_EQ(ball.height, 8 * 65536);
  EXPECT_EQ(ball.vspeed, 98304);
  EXPECT_EQ(ball.damage, 5);
  EXPECT_EQ(ball.flags, (1 << 9) | (1 << 10) | (1 << 16));  // NOGRAVITY DROPOFF MISSILE
  EXPECT_EQ(ball.renderstyle, mrs_add);
  EXPECT_EQ(ball.alpha, 43909);
  // An actor with neither a number nor a parent gets editor number 0, not -1.
  EXPECT_EQ(ball.zethednum, 0);
  EXPECT_EQ(Describe(ball.spawnstate), "FBAL A* 4 4 0 NULL");
  // Loop sends the last state of the sequence back to its label; Stop, checked next, leads to the
  // null state.
  EXPECT_EQ(states[ball.spawnstate + 1].nextstate, ball.spawnstate);
  EXPECT_EQ(states[ball.deathstate + 2].nextstate, 0);

  // The parent: a walker keeps its speed in whole units.
  const mobjinfo_t& walker = Row("Walker");
  EXPECT_EQ(walker.speed, 8);
  EXPECT_EQ(walker.zethednum, 3100);
  EXPECT_EQ(walker.flags, (1 << 1) | (1 << 2) | (1 << 22));  // SOLID SHOOTABLE COUNTKILL
  EXPECT_EQ(walker.seesound, Sound("bgsit1"));
  // This state has no flow word behind it. The next thing in the text is another ACTOR, so its
  // next state is the null state.
  EXPECT_EQ(states[walker.deathstate + 1].tics, -1);
  EXPECT_EQ(states[walker.deathstate + 1].nextstate, 0);

  const mobjinfo_t& f = Row("Fighter");
  // Fighter's states start behind the 5 of the missile and the 8 of the walker.
  const int32_t s0 = n0 + 13;
  EXPECT_EQ(Info_GetMobjNameByNum(Type("Fighter")), "FIGHTER");
  EXPECT_EQ(f.inheritsfrom, Type("Walker"));
  EXPECT_EQ(f.zethednum, 3101);
  EXPECT_EQ(f.spawnhealth, 120);
  EXPECT_EQ(f.painchance, 100);
  EXPECT_EQ(f.mass, 400);
  EXPECT_EQ(f.reactiontime, 4);
  EXPECT_EQ(f.damage, 3);
  EXPECT_EQ(f.speed, 12);
  // Width sets the same field as Radius.
  EXPECT_EQ(f.radius, 20 * 65536);
  EXPECT_EQ(f.height, 56 * 65536);
  EXPECT_EQ(f.vspeed, 32768);
  EXPECT_EQ(f.pushfactor, 32768);
  EXPECT_EQ(f.scale, 98304);
  // 16384 is taken as raw fixed point, whereas the decimal 1.5 of Scale above was multiplied: 1.5
  // * 65536 = 98304.
  EXPECT_EQ(f.gravity, 16384);
  // Actor names in properties are stored as type numbers, not as editor numbers.
  EXPECT_EQ(f.dropitem, Type("Walker"));
  EXPECT_EQ(f.missiletype, Type("FighterBall"));
  EXPECT_EQ(f.explosiondamage, 64);
  EXPECT_EQ(f.explosionradius, 128);
  EXPECT_EQ(f.meleedamage, 10);
  EXPECT_EQ(f.missileheight, 32);
  EXPECT_EQ(f.seesound, Sound("bgsit1"));  // inherited
  EXPECT_EQ(f.attacksound, Sound("claw"));
  EXPECT_EQ(f.painsound, Sound("zmpain"));
  EXPECT_EQ(f.deathsound, Sound("bgdth1"));
  EXPECT_EQ(f.activesound, Sound("zmactv"));
  EXPECT_EQ(f.customsound1, Sound("flamst"));
  EXPECT_EQ(f.customsound2, Sound("barexp"));  // two alias steps
  EXPECT_EQ(f.customsound3, Sound("metal"));
  EXPECT_EQ(f.meleesound, Sound("claw"));
  EXPECT_EQ(f.renderstyle, mrs_translucent);
  EXPECT_EQ(f.alpha, 32768);
  // The walker's SOLID, SHOOTABLE and COUNTKILL are inherited, -SHOOTABLE takes one away and
  // MF_NOBLOOD adds one. PUSHABLE is set and later cleared, so it leaves no trace in any of the
  // words.
  EXPECT_EQ(f.flags, (1 << 1) | (1 << 19) | (1 << 22));                                  // SOLID NOBLOOD COUNTKILL
  EXPECT_EQ(f.flags_ex, (1 << 6) | (1 << 30));                                           // FLOATBOB LOOKALLAROUND
  // FULLVOLSOUNDS sets five neighbouring bits at once, 31 << 20 being bits 20 to 24. CANPASS is
  // another name for PASSMOBJ.
  EXPECT_EQ(f.flags2_ex, (1 << 14) | (31 << 20) | (1 << 28));                            // PASSMOBJ FULLVOL* FRIEND
  EXPECT_EQ(f.flags3_ex, 1);                                                             // FLOORBOUNCE
  EXPECT_EQ(f.flags4_ex, 2);                                                             // NEVERFINISHSOUND

  // Labels and sequences: states numbered in the order parsed.
  EXPECT_EQ(f.spawnstate, s0);
  EXPECT_EQ(f.seestate, s0 + 2);
  EXPECT_EQ(f.missilestate, s0 + 7);
  EXPECT_EQ(f.deathstate, s0 + 10);
  EXPECT_EQ(f.painstate, s0 + 14);
  EXPECT_EQ(f.crashstate, s0 + 15);
  EXPECT_EQ(f.meleestate, 0);  // the parent has none
  // Both numbers count from Fighter's first state; a next of -1 means the null state.
  struct Expect {
    int32_t state;
    const char* text;
    int32_t next;
  };
  // The See label stands at state 2, so "Goto See+1" in state 6 leads to 3. Aim has no field of
  // its own in the type, yet it works as a target: it is state 9, which state 14 goes to.
  // RANDOMRANGE(3, 7) fills both durations and sets state flag 128.
  const Expect want[] = {
      {0, "FGHT A 10 10 0 LOOK", 1},
      {1, "FGHT B 10 10 0 LOOK", 0},                       // Loop
      {2, "FGHT A 3 3 0 CHASE", 3},
      {5, "FGHT B 3 3 0 CHASE", 6},
      {6, "FGHT C 3 3 0 CHASE (1, 2)", 3},                 // Goto See+1
      {7, "FGHT E* 8 8 0 FACETARGET", 8},
      {8, "FGHT F 6 6 0 CUSTOMMISSILE (FIGHTERBALL, 32)", 9},
      {9, "FGHT G* 3 7 128 FACETARGET", 2},                // Goto See
      {12, "FGHT J 6 6 0 NULL", 13},
      {13, "FGHT K 6 6 0 NOBLOCKING", 13},                 // Wait
      {14, "FGHT L 4 4 0 NULL", 9},                        // Goto Aim
      {15, "FGHT M 5 5 0 NULL", -1},                       // Stop
  };
  for (const Expect& e : want) {
    EXPECT_EQ(Describe(s0 + e.state), e.text) << e.state;
    EXPECT_EQ(states[s0 + e.state].nextstate, e.next < 0 ? 0 : s0 + e.next) << e.state;
    ASSERT_NE(states[s0 + e.state].owners, nullptr);
    EXPECT_GE(states[s0 + e.state].owners->IndexOf(Type("Fighter")), 0);
  }
  // Every new state is named; a labelled one by its label too.
  EXPECT_EQ(statenames->Get(s0), "S_FIGHTER0");
  // A state can have several names, kept as one comma-separated entry. IndexOfToken finds the
  // state by any one of them without regard to case, as the next check shows.
  EXPECT_EQ(statenames->Get(s0 + 9), "S_FIGHTER9, S_FIGHTER_AIM, Fighter::S_FIGHTER_AIM");
  EXPECT_EQ(statenames->IndexOfToken("fighter::s_fighter_aim"), s0 + 9);

  ASSERT_EQ(Scripts().size(), 1u);
  EXPECT_EQ(Scripts()[0].name, "FighterScript");
  // The source keeps its leading blanks and inner line breaks; the break before ENDSCRIPT is
  // dropped.
  EXPECT_EQ(Scripts()[0].source, "  begin { this brace is script text }\r\n  end.");
  EXPECT_EQ(Scripts()[0].kind, 0);
}

TEST_F(ActordefFixtureTest, PrintedActorDefinitionsReadBackToTheSameRows) {
  SC_ParseActordefLump(kFixture);
  Take();
  ASSERT_TRUE(C_ExecuteCmd("DEH_PrintActordef"));
  const std::string printed = Take();
  // The three texts are collected in the order of the original rows, so that after the second
  // parse original and copy are exactly three rows apart.
  std::string text;
  for (const char* name : {"FighterBall", "Walker", "Fighter"}) {
    const std::string one = SC_MobjInfoToActordef(Type(name));
    EXPECT_NE(printed.find(one), std::string::npos) << one;
    text += one;
  }
  // Position 0 means that the output starts with the player, the first type of the table.
  EXPECT_EQ(printed.find("// MT_PLAYER\r\nACTOR \"PLAYER\"\r\n{\r\n  Health 100\r\n"), 0u);
  EXPECT_NE(text.find("  Inherits \"WALKER\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("      Goto See+1\r\n"), std::string::npos);
  // The writer leaves out the A_ prefix and puts BRIGHT last; the parser has to accept both when
  // the text is read back.
  EXPECT_NE(text.find("      FGHT G RANDOMRANGE(3,7) FACETARGET BRIGHT\r\n"), std::string::npos);

  const int32_t before = nummobjtypes;
  // Reading the same names again appends new types and does not change the existing ones, so both
  // versions can be compared.
  SC_ParseActordefLump(text);
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
  ASSERT_EQ(nummobjtypes, before + 3);
  for (int32_t k = 0; k < 3; ++k) {
    // The rows are addressed by number because original and copy now share their names.
    const int32_t original = before - 3 + k;
    const int32_t copy = before + k;
    // Equal text covers the sequences, as the printed flow words name labels and not state
    // numbers.
    EXPECT_EQ(SC_MobjInfoToActordef(copy), SC_MobjInfoToActordef(original));
    const mobjinfo_t& a = mobjinfo[original];
    const mobjinfo_t& b = mobjinfo[copy];
    // The copy's states have other numbers, so only the presence of each state is compared, not
    // its value.
    for (int32_t field = 0; field < NUMMOBJSTATEFIELDS; ++field)
      EXPECT_EQ(Info_MobjStateField(a, field) == 0, Info_MobjStateField(b, field) == 0) << field;
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.flags2_ex, b.flags2_ex);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.alpha, b.alpha);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.gravity, b.gravity);
    EXPECT_EQ(a.pushfactor, b.pushfactor);
    EXPECT_EQ(a.seesound, b.seesound);
  }
}

TEST_F(ActordefTest, SaveActordefWritesTheTextToAFile) {
  test::TTempFolder folder;
  Take();
  // Without a file name the command prints a request and still counts as carried out.
  EXPECT_TRUE(C_ExecuteCmd("SaveActordef"));
  EXPECT_EQ(Take(), "Please specify the filename to save current ACTORDEF settings\r\n");
  // A name without an extension gets ".txt"; "things.def" further down is used as it is.
  EXPECT_TRUE(C_ExecuteCmd("DEH_SaveActordef things"));
  EXPECT_NE(Take().find("ACTORDEF settings saved to "), std::string::npos);
  EXPECT_EQ(folder.ReadFile("things.txt"), DEH_ActorDefText());
  EXPECT_TRUE(C_ExecuteCmd("SaveActordef things.def"));
  EXPECT_EQ(folder.ReadFile("things.def"), DEH_ActorDefText());
}

TEST_F(ActordefTest, TheWriterShowsFlowAsLoopsGotosAndStops) {
  // The DeHackEd patch sets raw values and next states one by one, which allows flows that
  // ACTORDEF text would not normally give, such as a second state that points to itself.
  Patch(
      "NewThing Writer\nId # = 5000\nHit Points = 30\nWidth = 1310720\nHeight = 3670016\n"
      "Initial Frame = NewFrame 0\nFirst Moving Frame = NewFrame 2\nDeath Frame = NewFrame 4\n"
      "Alpha = 30000\nPushfactor = 16384\nScale = 65536\nGravity = 32768\nBits = SOLID\n"
      "Flags3_ex = FLIPSPRITE\n"
      "Frame NewFrame 0\nSprite Number = WRTR\nSprite Subnumber = 0\nDuration = 5\nNext Frame = NewFrame 1\n"
      "Frame NewFrame 1\nSprite Number = WRTR\nSprite Subnumber = 1\nDuration = 5\nNext Frame = NewFrame 1\n"
      "Frame NewFrame 2\nSprite Number = WRTR\nSprite Subnumber = 2\nDuration = 3\nDuration 2 = 6\nFlags_ex = 64\n"
      "Next Frame = NewFrame 3\nCodep Frame = A_Chase(10)\n"
      "Frame NewFrame 3\nSprite Number = WRTR\nSprite Subnumber = Bright 3\nDuration = 3\nNext Frame = NewFrame 0\n"
      "Frame NewFrame 4\nSprite Number = WRTR\nSprite Subnumber = 4\nDuration = -1\nNext Frame = NewFrame 0\n"
      "SubmitNewFrames\nNewThing Empty\nPushfactor = 16384\nScale = 65536\nGravity = 65536\n");
  // Raw sizes are divided back: 1310720 / 65536 = 20 and 32768 becomes 0.5000. Scale 65536 and
  // push factor 16384 equal the values a new actor starts with and are not printed. The second
  // Spawn state points to itself, which is written as "Goto Spawn+1". State flag 64 with 3 and 6
  // gives RANDOMSELECT(3,6). The death state lasts forever, so its next state is not shown.
  EXPECT_EQ(SC_MobjInfoToActordef(Type("Writer")),
            "ACTOR \"WRITER\" 5000\r\n"
            "{\r\n"
            "  Health 30\r\n"
            "  Width 20\r\n"
            "  Height 56\r\n"
            "  Gravity 0.5000\r\n"
            "  +MF_SOLID\r\n"
            "  +MF3_EX_FLIPSPRITE\r\n"
            "  States\r\n"
            "  {\r\n"
            "    Spawn:\r\n"
            "    {\r\n"
            "      WRTR A 5\r\n"
            "      WRTR B 5\r\n"
            "      Goto Spawn+1\r\n"
            "    }\r\n"
            "    See:\r\n"
            "    {\r\n"
            "      WRTR C RANDOMSELECT(3,6) CHASE (10)\r\n"
            "      WRTR D 3 BRIGHT\r\n"
            "      Goto Spawn\r\n"
            "    }\r\n"
            "    Death:\r\n"
            "    {\r\n"
            "      WRTR E -1\r\n"
            "    }\r\n"
            "  }\r\n"
            "}\r\n"
            "\r\n");
  // Width and Height are printed even at 0, and the States block stays although it is empty.
  EXPECT_EQ(SC_MobjInfoToActordef(Type("Empty")),
            "ACTOR \"EMPTY\"\r\n{\r\n  Width 0\r\n  Height 0\r\n  States\r\n  {\r\n  }\r\n}\r\n\r\n");
  // Numbers on either side of the table give an empty text instead of reading a row.
  EXPECT_EQ(SC_MobjInfoToActordef(-1), "");
  EXPECT_EQ(SC_MobjInfoToActordef(nummobjtypes), "");
}

TEST_F(ActordefTest, DevelopmentModeListsTheTextAndTheSubmission) {
  devparm = true;
  SC_ParseActordefLump("ACTOR Dev\r\n{ Health 3 }");
  // The switch is global. It is put back before the checks, since a failing ASSERT leaves the test
  // at once and would keep it on for the tests that follow.
  devparm = false;
  const std::string printed = Take();
  EXPECT_NE(printed.find("--------\r\nSC_ParseActordefLump(): Parsing ACTORDEF lump:\r\n000001: ACTOR Dev\r\n"
                         "000002: { Health 3 }\r\n--------\r\n"),
            std::string::npos)
      << printed;
  // The position is kept so that the end of the listing is searched behind it and not in the
  // source text printed before.
  const size_t submission = printed.find("SC_SubmitParsedData(): Submiting actordef lump to DEH subsystem:\r\n"
                                         "NewThing Dev\r\nInheritsfrom = -1\r\nId # = 0\r\n"
                                         "Initial Frame = OriginalFrame 0\r\nHit Points = 3\r\n");
  ASSERT_NE(submission, std::string::npos) << printed;
  EXPECT_NE(printed.find("Gravity = 65536\r\n\r\n\r\n\r\n--------\r\n", submission), std::string::npos);
  // Without states there are no frames to submit.
  EXPECT_EQ(printed.find("SubmitNewFrames"), std::string::npos);
  EXPECT_EQ(Row("Dev").spawnhealth, 3);
}

// ---- Headers ----

TEST_F(ActordefTest, HeaderFormsNameTheParentAndTheEditorNumber) {
  // The health of 50 and the speed of 8 are the marks of inheritance: no Foo below sets them, so
  // they can come from this parent only.
  SC_ActordefToDEH("ACTOR Walker 3100 { Health 50 Speed 8 Monster }");
  const int32_t walker = Type("Walker");
  struct Case {
    const char* text;
    int32_t ednum;
    int32_t parent;  // -2: the walker's row
    int32_t health;
  };
  // A number in the header is used in every form. Without one, an actor with a parent gets -1 and
  // one without a parent 0. An unknown parent counts as none and prints no warning.
  const Case cases[] = {
      {"ACTOR Foo: Walker 3004 { Mass 1 }", 3004, -2, 50},
      {"ACTOR Foo : Walker 3004 { Mass 1 }", 3004, -2, 50},
      {"ACTOR Foo inherits Walker 3004 { Mass 1 }", 3004, -2, 50},
      {"ACTOR Foo inheritsfrom Walker 3004 { Mass 1 }", 3004, -2, 50},
      {"ACTOR Foo 3004 { Mass 1 }", 3004, -1, 0},
      {"ACTOR Foo : Walker\r\n{\r\n Mass 1\r\n}", -1, -2, 50},
      {"ACTOR Foo\r\n{\r\n Mass 1\r\n}", 0, -1, 0},
      {"ACTOR Foo : NoSuchType 12 { Mass 1 }", 12, -1, 0},
  };
  for (const Case& c : cases) {
    SC_ActordefToDEH(c.text);
    // Each round defines one more Foo, so the look-up has to answer with the latest row of that
    // name.
    const mobjinfo_t& foo = Row("Foo");
    EXPECT_EQ(foo.zethednum, c.ednum) << c.text;
    EXPECT_EQ(foo.inheritsfrom, c.parent == -2 ? walker : c.parent) << c.text;
    EXPECT_EQ(foo.spawnhealth, c.health) << c.text;
    EXPECT_EQ(foo.mass, 1) << c.text;
    EXPECT_EQ(foo.speed, c.parent == -2 ? 8 : 0) << c.text;
  }
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
}

TEST_F(ActordefTest, ReplacingATypeChangesItsRowAndNamesItTwice) {
  SC_ActordefToDEH("ACTOR Walker 3100 { Health 50 Monster }");
  const int32_t walker = Type("Walker");
  const int32_t types = nummobjtypes;
  SC_ActordefToDEH("ACTOR Runner replaces Walker { Health 75 }");
  // No row is added: Runner is a second name for the walker's row. The health changes, while the
  // editor number and the flags that the text does not mention stay as they were.
  EXPECT_EQ(nummobjtypes, types);
  EXPECT_EQ(Type("Runner"), walker);
  EXPECT_EQ(mobjinfo[walker].spawnhealth, 75);
  EXPECT_EQ(mobjinfo[walker].zethednum, 3100);
  EXPECT_EQ(mobjinfo[walker].flags, (1 << 1) | (1 << 2) | (1 << 22));
  // "replaces" in the body: the same editor number replaces, another warns.
  SC_ActordefToDEH("ACTOR Sprinter 3100 { replaces Walker Health 90 }");
  // Sprinter carries the walker's own number 3100, so it changes the same row.
  EXPECT_EQ(mobjinfo[walker].spawnhealth, 90);
  Take();
  SC_ActordefToDEH("ACTOR Other 3999 { replaces Walker Health 5 }");
  EXPECT_NE(Take().find("I_Warning: SC_ActordefToDEH(): Replaces keyword found but points to a new zethednum 3100, "
                        "old zethednum=3999 (ACTORDEF, line 1)\r\n"),
            std::string::npos);
  // The one new row is Other's. It did not replace anything, so the walker keeps the 90 from
  // Sprinter.
  EXPECT_EQ(nummobjtypes, types + 1);
  EXPECT_EQ(mobjinfo[walker].spawnhealth, 90);
  SC_ActordefToDEH("ACTOR Lost { Health 1 replaces NoSuchThing }");
  EXPECT_NE(Take().find("Replaces keyword point to an unknown mobj NoSuchThing"), std::string::npos);
}

// ---- Properties and flags ----

TEST_F(ActordefTest, FlagsAreSetAndClearedInEveryForm) {
  SC_ActordefToDEH("ACTOR Bouncer { +FLOORBOUNCE +SOLID }");
  // The member word chooses the flag word, 0 for flags and 1 to 4 for flags_ex to flags4_ex, in
  // the order of the array built in the loop.
  struct Case {
    const char* body;
    bool inherits;  // from Bouncer
    int32_t word;
    int32_t want;
  };
  // The words of a body take effect in order. "monster -SOLID" sets three flags and keeps two,
  // bits 2 and 22. One clearing word is enough after two setting ones, as "+SOLID solid -SOLID"
  // shows.
  const Case cases[] = {
      {"+SOLID", false, 0, 1 << 1},
      {"SOLID", false, 0, 1 << 1},
      {"MF_SOLID", false, 0, 1 << 1},
      {"+MF_SOLID", false, 0, 1 << 1},
      {"monster -SOLID", false, 0, (1 << 2) | (1 << 22)},
      {"+SOLID solid -SOLID", false, 0, 0},
      {"+FLOATBOB", false, 1, 1 << 6},
      {"MF_FLOATBOB", false, 1, 1 << 6},
      {"+MF_EX_FLOATBOB", false, 1, 1 << 6},
      {"+MF2_PASSMOBJ", false, 2, 1 << 14},
      {"CANPASS", false, 2, 1 << 14},
      {"+CANPASS -CANPASS", false, 2, 0},
      {"DONTSPLASH", false, 2, 1 << 1},
      {"+MF2_EX_DONTDRAW -DONTDRAW", false, 2, 0},
      {"MF3_EX_WALLBOUNCE +MF3_NOCRASH", false, 3, (1 << 2) | (1 << 4)},
      {"+MF4_ALWAYSFINISHSOUND", false, 4, 1},
      {"DEFAULTMISSILE", false, 0, (1 << 4) | (1 << 9) | (1 << 10) | (1 << 16)},
      {"FULLVOLSOUND", false, 2, 31 << 20},
      // Inherited flags are full names; the short clearing form removes them.
      {"", true, 3, 1},
      {"-FLOORBOUNCE", true, 3, 0},
      {"-SOLID", true, 0, 0},
  };
  for (const Case& c : cases) {
    SC_ActordefToDEH(std::string(c.inherits ? "ACTOR Flagged : Bouncer" : "ACTOR Flagged") + " { " + c.body + " }");
    const mobjinfo_t& r = Row("Flagged");
    const int32_t words[] = {r.flags, r.flags_ex, r.flags2_ex, r.flags3_ex, r.flags4_ex};
    EXPECT_EQ(words[c.word], c.want) << c.body;
  }
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
  // -MF_SOLID is no clearing form.
  SC_ActordefToDEH("ACTOR Flagged { +SOLID -MF_SOLID }");
  EXPECT_NE(Take().find("Unknown token \"-MF_SOLID\" found while parsing mobj \"Flagged\""), std::string::npos);
  // The unknown word is reported and has no effect, so SOLID from the word before it is still set.
  EXPECT_EQ(Row("Flagged").flags, 1 << 1);
}

TEST_F(ActordefTest, NumbersOfPropertiesAreStoredInTheirUnits) {
  // A pointer to member names the field, so one table can check properties that end up in
  // different fields.
  struct Case {
    const char* body;
    int32_t mobjinfo_t::*field;
    int32_t want;
  };
  // Decimals are multiplied by 65536, so Pushfactor 0.25 and the raw 16384 give the same value.
  // Whole numbers depend on property and size: Scale 2 becomes 131072 but Scale 100 stays 100. A
  // missile's speed is converted in the same way, 20 to 1310720 and -3 to -196608, while 3000 is
  // taken as already converted.
  const Case cases[] = {
      {"Pushfactor 16384", &mobjinfo_t::pushfactor, 16384},
      {"Pushfactor 0.25", &mobjinfo_t::pushfactor, 16384},
      {"Pushfactor -100", &mobjinfo_t::pushfactor, -100},
      {"Scale 100", &mobjinfo_t::scale, 100},
      {"Scale -100", &mobjinfo_t::scale, -6553600},
      {"Scale 2", &mobjinfo_t::scale, 131072},
      {"Gravity 0.5", &mobjinfo_t::gravity, 32768},
      {"Gravity 32768", &mobjinfo_t::gravity, 32768},
      {"Vspeed -2.5", &mobjinfo_t::vspeed, -163840},
      {"ALPHA 0.5", &mobjinfo_t::alpha, 32768},
      {"DefaultTransparent", &mobjinfo_t::alpha, 43909},
      {"Radius 20", &mobjinfo_t::radius, 1310720},
      {"Width 20", &mobjinfo_t::radius, 1310720},
      {"Height 3", &mobjinfo_t::height, 196608},
      {"Speed 20", &mobjinfo_t::speed, 20},
      {"Projectile Speed 20", &mobjinfo_t::speed, 1310720},
      {"Projectile Speed 3000", &mobjinfo_t::speed, 3000},
      {"Projectile Speed -3", &mobjinfo_t::speed, -196608},
      // DEFAULTMISSILE writes MISSILE without its prefix: the speed stays.
      {"DefaultMissile Speed 20", &mobjinfo_t::speed, 20},
      {"Missileheight 40", &mobjinfo_t::missileheight, 40},
      {"Explosionradius 90", &mobjinfo_t::explosionradius, 90},
  };
  for (const Case& c : cases) {
    SC_ActordefToDEH(std::string("ACTOR Numbers { ") + c.body + " }");
    EXPECT_EQ(Row("Numbers").*c.field, c.want) << c.body;
  }
  // A new actor starts at scale and gravity 1 and push factor 0.25.
  SC_ActordefToDEH("ACTOR Plain { }");
  EXPECT_EQ(Row("Plain").scale, 65536);
  EXPECT_EQ(Row("Plain").gravity, 65536);
  EXPECT_EQ(Row("Plain").pushfactor, 16384);
  struct Style {
    const char* body;
    int32_t style;
  };
  // Short and long style words are accepted in any case, and an unknown one such as Sparkle falls
  // back to the normal style.
  for (const Style& s : {Style{"Renderstyle Additive", mrs_add}, Style{"RENDERSTYLE translucent", mrs_translucent},
                         Style{"Renderstyle Sub", mrs_subtract}, Style{"Renderstyle Sparkle", mrs_normal},
                         Style{"DefaultAdditive", mrs_add}}) {
    SC_ActordefToDEH(std::string("ACTOR Styled { ") + s.body + " }");
    EXPECT_EQ(Row("Styled").renderstyle, s.style) << s.body;
  }
}

// ---- State lines and flow ----

TEST_F(ActordefTest, StateLinesInEveryForm) {
  struct Case {
    const char* line;
    std::vector<std::string> want;  // Describe of each state
  };
  // RANDOMRANGE marks a state with 128 and RANDOMSELECT with 64. BRIGHT may stand before or after
  // the action. Parameters keep the form they were given in, with or without parentheses, in upper
  // case. A "//" inside quotes belongs to the text and starts no comment. A duration that is no
  // number counts as 0.
  const Case cases[] = {
      {"TROO AB 4 A_Look", {"TROO A 4 4 0 LOOK", "TROO B 4 4 0 LOOK"}},
      {"TROO A RANDOMRANGE(3, 7)", {"TROO A 3 7 128 NULL"}},
      {"TROO A RANDOMSELECT 2 9 A_Pain", {"TROO A 2 9 64 PAIN"}},
      {"TROO A 5 BRIGHT A_Light1", {"TROO A* 5 5 0 LIGHT1"}},
      {"TROO A 5 A_Light1 BRIGHT", {"TROO A* 5 5 0 LIGHT1"}},
      {"TROO A 5 bright", {"TROO A* 5 5 0 NULL"}},
      {"TROO A 5 A_Chase(1, 2)", {"TROO A 5 5 0 CHASE (1, 2)"}},
      {"TROO A 5 A_Chase 1 2", {"TROO A 5 5 0 CHASE 1 2"}},
      {"TROO A 5 A_Chase (1, 2)", {"TROO A 5 5 0 CHASE (1, 2)"}},
      {"TROO A 5 A_Chase(1, 2) // the comment goes", {"TROO A 5 5 0 CHASE (1, 2)"}},
      {"TROO A 5 A_SpawnItemEx(\"a//b\", 1)", {"TROO A 5 5 0 SPAWNITEMEX (\"A//B\", 1)"}},
      {"TROO A soon", {"TROO A 0 0 0 NULL"}},
      {"TROO C -1", {"TROO C -1 -1 0 NULL"}},
      {"1 A 1", {"PLAY A 1 1 0 NULL"}},  // a sprite given by number
  };
  for (const Case& c : cases) {
    // The tested line needs a line of its own: an action's parameters may run to the end of the
    // line, so a Stop on the same line could be taken as one of them.
    SC_ActordefToDEH(std::string("ACTOR Lines\r\n{\r\n States\r\n {\r\n Spawn:\r\n  ") + c.line + "\r\n  Stop\r\n }\r\n}");
    const mobjinfo_t& r = Row("Lines");
    // The states of one line are numbered one after the other, starting at the spawn state.
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(Describe(r.spawnstate + static_cast<int32_t>(i)), c.want[i]) << c.line << " state " << i;
  }
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
}

TEST_F(ActordefTest, FlowWordsLabelsAndTheEndsOfSequences) {
  // Each text's actor Flow: the next state of each state of its spawn
  // sequence, relative to the first (-1 for state 0), and its label states.
  struct Case {
    const char* states;
    std::vector<int32_t> nexts;
  };
  // Loop returns to the nearest label above it: with See in front of the second state, that state
  // loops to itself. Labels may be used before they appear: in the Self::Fire case Spawn has
  // states 0 and 1, Death is 2 and Fire is 3, so state 1 goes to 3. Super:: and the parent's name
  // both lead to the parent's states.
  const Case cases[] = {
      {"Spawn:\r\n TROO AB 1\r\n Loop", {1, 0}},
      {"Spawn:\r\n TROO AB 1\r\n Stop", {1, -1}},
      {"Spawn:\r\n TROO AB 1\r\n Wait", {1, 1}},
      {"Spawn:\r\n TROO ABC 1\r\n Goto Spawn+1", {1, 2, 1}},
      {"Spawn:\r\n TROO A 1\r\n See:\r\n TROO B 1\r\n Loop", {1, 1}},  // falls through into See
      {"Spawn:\r\n TROO A 1\r\n Loop\r\n TROO B 1\r\n Stop", {0, -1}},  // Loop goes on at the same depth
      {"Spawn:\r\n TROO A 1\r\n Goto See\r\n See:\r\n TROO B 1\r\n Goto Spawn", {1, 0}},
      {"Spawn:\r\n TROO A 1\r\n Fire: TROO B 1\r\n Goto Fire", {1, 1}},
      {"Spawn:\r\n TROO A 1\r\n TROO B 1\r\n Goto Self::Fire\r\n Death:\r\n TROO C 1\r\n Fire: TROO D 1\r\n Stop",
       {1, 3, 3, -1}},
      {"Spawn:\r\n TROO A 1\r\n TROO B 1\r\n Goto Super::Spawn", {1, -2}},
      {"Spawn:\r\n TROO A 1\r\n TROO B 1\r\n Goto Base::Spawn", {1, -2}},
  };
  SC_ActordefToDEH("ACTOR Base { States { Spawn:\r\n BASE A 1\r\n Stop\r\n } }");
  // Read once before the loop, as each round adds a new Flow but leaves Base alone.
  const int32_t basespawn = Row("Base").spawnstate;
  for (const Case& c : cases) {
    SC_ActordefToDEH(std::string("ACTOR Flow : Base\r\n{\r\n States\r\n {\r\n ") + c.states + "\r\n }\r\n}");
    const mobjinfo_t& r = Row("Flow");
    for (size_t i = 0; i < c.nexts.size(); ++i) {
      const int32_t next = states[r.spawnstate + static_cast<int32_t>(i)].nextstate;
      // Translates the table's short forms: -1 is the null state, -2 the parent's spawn state, and
      // anything else counts from the spawn state of this actor.
      const int32_t want = c.nexts[i] == -1 ? 0 : c.nexts[i] == -2 ? basespawn : r.spawnstate + c.nexts[i];
      EXPECT_EQ(next, want) << c.states << " state " << i;
    }
  }
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);

  // The last state without a flow word: a top-level keyword follows (no
  // more state), the block closes with a token after it (it waits), the text
  // ends (it waits).
  SC_ActordefToDEH("ACTOR Ends1 { States { Spawn:\r\n TROO A 1\r\n } }\r\nACTOR Next { }");
  EXPECT_EQ(states[Row("Ends1").spawnstate].nextstate, 0);
  SC_ActordefToDEH("ACTOR Ends2 { States { Spawn:\r\n TROO A 1\r\n }\r\n Health 5 }");
  EXPECT_EQ(states[Row("Ends2").spawnstate].nextstate, Row("Ends2").spawnstate);
  EXPECT_EQ(Row("Ends2").spawnhealth, 0);  // properties after the states are not read
  SC_ActordefToDEH("ACTOR Ends3 { States { Spawn:\r\n TROO A 1\r\n } }");
  EXPECT_EQ(states[Row("Ends3").spawnstate].nextstate, Row("Ends3").spawnstate);
  // A second states keyword adds to the same actor.
  SC_ActordefToDEH("ACTOR Twice { States { Spawn:\r\n TROO A 1\r\n Stop\r\n }\r\n States { Death:\r\n TROO B 1\r\n Stop\r\n } }");
  // Frame 1 is the letter B, so the Death label has taken the state from the second block.
  EXPECT_EQ(states[Row("Twice").deathstate].frame, 1);
  EXPECT_EQ(Row("Twice").deathstate, Row("Twice").spawnstate + 1);
  Take();
}

TEST_F(ActordefTest, MoreThanTheStateLimitWarnsOncePerLetter) {
  std::string text = "ACTOR Many { States { Spawn:\r\n";
  // 64 lines of eight letters make exactly 512 states, so this much still fits.
  for (int32_t i = 0; i < 64; ++i) text += "  MANY ABCDEFGH 1\r\n";
  text += "  MANY IJK 1\r\n  Stop\r\n} }";
  const int32_t before = numstates;
  SC_ActordefToDEH(text);
  EXPECT_EQ(numstates, before + 512);
  EXPECT_EQ(CountOf(Take(), "Object has more than 512 states (ACTORDEF, line 66)"), 3);
}

// ---- Bad definitions ----

TEST_F(ActordefTest, BadDefinitionsWarnWithFileAndLineAndTheNeighboursLoad) {
  struct Case {
    const char* bad;  // lines 2 and on
    const char* warning;
    int32_t warnings;
  };
  const Case cases[] = {
      {"ACTOR Bad\r\n{\r\n  Healthh 5\r\n}\r\n",
       "SC_ActordefToDEH(): Unknown token \"Healthh\" found while parsing mobj \"Bad\" (zethednum=0) (ACTORDEF, line 4)", 2},
      {"ACTOR Bad\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n    TROO A 1\r\n    Loop\r\n",
       "SC_ActordefToDEH(): Missing closing bracket \"}\" before \"ACTOR\" (ACTORDEF, line 9)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  TROO A 1\r\n  Loop\r\n} }\r\n",
       "SC_ActordefToDEH(): State \"TROO\" found without a label, skipped up to the next label while parsing mobj "
       "\"Bad\" (zethednum=0) (ACTORDEF, line 4)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO A 1\r\n    Goto Nowhere\r\n} }\r\n",
       "SC_ActordefToDEH(): Unknown label \"goto NOWHERE\" (ACTORDEF, line 6)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO B 1\r\n    TROO A\r\n    Loop\r\n} }\r\n",
       "SC_ActordefToDEH(): Incomplete state \"TROO A\" found while parsing mobj \"Bad\" (zethednum=0) (ACTORDEF, line 6)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO AB 1\r\n    Goto Spawn-3\r\n} }\r\n",
       "SC_ActordefToDEH(): Unknown label \"goto SPAWN-3\" (ACTORDEF, line 6)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO AB 1\r\n    Goto Spawn+7\r\n} }\r\n",
       "SC_ActordefToDEH(): Unknown label \"goto SPAWN+7\" (ACTORDEF, line 6)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO AB 1\r\n    Goto Nowhere+1\r\n} }\r\n",
       "SC_ActordefToDEH(): Unknown label \"goto NOWHERE+1\" (ACTORDEF, line 6)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO B 1\r\n    TROOP A 1\r\n    Stop\r\n} }\r\n",
       "SC_ActordefToDEH(): Sprite name \"TROOP\" must have 4 characters while parsing mobj \"Bad\" (zethednum=0) "
       "(ACTORDEF, line 6)", 1},
      {"ACTOR Bad\r\n{ States {\r\n  Spawn:\r\n    TROO A 1\r\n  Death:\r\n} }\r\n",
       "SC_ActordefToDEH(): Label \"Death\" has no states", 1},
  };
  for (const Case& c : cases) {
    const int32_t types = nummobjtypes;
    // A good actor stands on each side of the bad one. The one behind it shows that the parser
    // finds its way back after the error.
    SC_ParseActordefLump(std::string("ACTOR Before 3300 { Health 1 }\r\n") + c.bad + "ACTOR After 3301 { Health 2 }\r\n");
    const std::string printed = Take();
    EXPECT_NE(printed.find("I_Warning: " + std::string(c.warning)), std::string::npos) << c.bad << "\n" << printed;
    EXPECT_EQ(CountOf(printed, "I_Warning"), c.warnings) << c.bad << "\n" << printed;
    // The bad actor still becomes a row; what could not be read is missing from it.
    EXPECT_EQ(nummobjtypes, types + 3) << c.bad;
    EXPECT_EQ(Row("Before").spawnhealth, 1);
    EXPECT_EQ(Row("After").spawnhealth, 2) << c.bad;
    EXPECT_EQ(Row("After").zethednum, 3301) << c.bad;
    // A bad goto goes to the null state, never into another actor's states.
    const mobjinfo_t& bad = Row("Bad");
    // Looks at the first two states at most. The test s > 0 leaves out an actor that got no spawn
    // state, as its number 0 is the null state.
    for (int32_t s = bad.spawnstate; s > 0 && s < numstates && s < bad.spawnstate + 2; ++s)
      EXPECT_TRUE(states[s].nextstate == 0 || states[s].nextstate <= bad.spawnstate + 1) << c.bad;
  }
}

// ---- Thinkers ----

TEST_F(ActordefTest, ThinkerDeclarationsGenerateScriptRunningActors) {
  // The member count is the number of states a declaration makes, and loops tells whether the last
  // one returns to the first or ends in the null state.
  struct Case {
    const char* text;
    int32_t ednum;
    int32_t interval;
    int32_t count;  // states
    bool loops;
  };
  // The options may come in any order and on several lines. Without INTERVAL a state lasts 1 tic,
  // and without a number the editor number is -1. REPEAT 3 makes three states in a row, while
  // FOREVER or no REPEAT makes one that loops. The word TIME or TIMES may be left out.
  const Case cases[] = {
      {"THINKER T1 300 SCRIPT MyScript INTERVAL 35", 300, 35, 1, true},
      {"THINKER T1 SCRIPT MyScript REPEAT 3 TIMES", -1, 1, 3, false},
      {"THINKER T1 INTERVAL 2 REPEAT 1 TIME SCRIPT MyScript", -1, 2, 1, false},
      {"THINKER T1 301\r\n  REPEAT FOREVER TIMES\r\n  SCRIPT MyScript", 301, 1, 1, true},
      {"THINKER T1 SCRIPT MyScript REPEAT 2", -1, 1, 2, false},
  };
  for (const Case& c : cases) {
    const int32_t before = numstates;
    SC_ActordefToDEH(c.text);
    const mobjinfo_t& t = Row("T1");
    EXPECT_EQ(t.zethednum, c.ednum) << c.text;
    EXPECT_EQ(t.spawnhealth, 10000);
    EXPECT_EQ(t.radius, 128 * 65536);
    EXPECT_EQ(t.height, 128 * 65536);
    EXPECT_EQ(t.mass, 1000);
    EXPECT_EQ(t.speed, 0);
    EXPECT_EQ(t.flags2_ex, 1 << 7);  // DONTDRAW
    EXPECT_EQ(numstates, before + c.count) << c.text;
    for (int32_t i = 0; i < c.count; ++i) {
      const state_t& st = states[t.spawnstate + i];
      // Each generated state runs the script once, and the interval fills both durations.
      EXPECT_EQ(Describe(t.spawnstate + i), FormatText("NULL A %d %d 0 RUNSCRIPT (MYSCRIPT)", c.interval, c.interval))
          << c.text;
      // With three states and no loop the next states are 1, 2 and the null state; a single
      // looping state is its own next.
      const int32_t want = i + 1 < c.count ? t.spawnstate + i + 1 : c.loops ? t.spawnstate : 0;
      EXPECT_EQ(st.nextstate, want) << c.text << " state " << i;
    }
  }
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);

  struct Bad {
    const char* text;
    const char* warning;
  };
  const Bad bad[] = {
      {"THINKER T2 INTERVAL 5", "SC_ActordefToDEH(): \"THINKER\" T2 does not have script"},
      {"THINKER T2 SCRIPT S INTERVAL 0", "SC_SubmitThinker(): Thinker T2 has invalid interval=0\r\n"},
      {"THINKER T2 SCRIPT S REPEAT -2", "SC_SubmitThinker(): Thinker T2 has negative repeat count=-2\r\n"},
  };
  for (const Bad& b : bad) {
    const int32_t types = nummobjtypes;
    SC_ActordefToDEH(b.text);
    EXPECT_NE(Take().find(b.warning), std::string::npos) << b.text;
    // A refused declaration leaves no row behind, unlike a faulty ACTOR.
    EXPECT_EQ(nummobjtypes, types) << b.text;
  }
}

TEST_F(ActordefTest, ThinkerDeclarationsEndAtTheFirstWordThatIsNoOption) {
  const int32_t types = nummobjtypes;
  // A thinker takes one script, so the second SCRIPT of the first line already opens the script
  // definition named Second, which runs to ENDSCRIPT. A2 ends where the next THINKER starts, and
  // A3 where ACTOR starts.
  SC_ActordefToDEH(
      "THINKER A1 SCRIPT First SCRIPT Second\r\n"
      "  begin end.\r\n"
      "ENDSCRIPT\r\n"
      "THINKER A2 SCRIPT Third\r\n"
      "THINKER A3 SCRIPT Fourth\r\n"
      "ACTOR A4 { Health 4 }");
  // Four new types show that none of the declarations swallowed the one behind it.
  EXPECT_EQ(nummobjtypes, types + 4);
  // The checks below read the first script, so the list must not be empty.
  ASSERT_EQ(Scripts().size(), 1u);
  EXPECT_EQ(Scripts()[0].name, "Second");
  EXPECT_EQ(Scripts()[0].source, "  begin end.");
  EXPECT_NE(states[Row("A1").spawnstate].params, nullptr);
  // The thinker keeps the first script name; Second did not overwrite it.
  EXPECT_EQ(states[Row("A1").spawnstate].params->declaration, "(FIRST)");
  EXPECT_EQ(states[Row("A3").spawnstate].params->declaration, "(FOURTH)");
  EXPECT_EQ(Row("A4").spawnhealth, 4);
}

// ---- Aliases and DeHackEd includes ----

TEST_F(ActordefTest, ActorAliasesPairNeighbouringNames) {
  SC_ActordefToDEH("ACTOR Walker { Health 50 }");
  const int32_t walker = Type("Walker");
  // Each name is paired with its neighbour, and a pair needs one name that is already known.
  // Walker makes Runner known, Runner then brings in "Big Walker", and that one Strider. The ACTOR
  // behind them shows that the list of aliases ends in time.
  SC_ActordefToDEH("ACTORALIAS Walker=Runner\r\nACTORALIAS Runner \"Big Walker\" Strider\r\nACTOR Next { }");
  EXPECT_EQ(Type("Runner"), walker);
  EXPECT_EQ(Type("big walker"), walker);
  EXPECT_EQ(Type("Strider"), walker);
  EXPECT_GE(Type("Next"), 0);
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
  // A single name has no partner to be paired with, and of Nope1 and Nope2 neither is known, so
  // there is no type that either could stand for.
  SC_ActordefToDEH("ACTORALIAS Lonely\r\nACTORALIAS Nope1 Nope2");
  const std::string printed = Take();
  EXPECT_NE(printed.find("DoParseActorAlias(): Invalid alias declaration \"\"Lonely\"\""), std::string::npos);
  EXPECT_NE(printed.find("DoParseActorAlias(): Can not match aliases \"Nope1\" and \"Nope2\""), std::string::npos);
}

}  // namespace
}  // namespace quarn
