/*
 * Checks how state names and the short texts of actor definitions turn into numbers. A token list
 * finds an entry by its whole text or by one of its comma-separated alternatives, and the state
 * name table is searched the same way, its index standing for the state. Labels build on this with
 * an actor's own states, its parent's or another type's, and jump targets add offsets from the
 * current state. The remaining tests cover random forms, tokens or numbers, and render styles.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/m_rnd.h"
#include "definitions/r_renderstyle.h"
#include "definitions/sc_params.h"
#include "definitions_fixture.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class StateNamesTest : public TDefinitionsTest {};

TEST(TokenList, FindsEntriesFirstThenAlternatives) {
  TTokenList list;
  list.Add("S_FOO3, S_FOO_FIRE, Foo::S_FOO_FIRE");
  list.Add("S_BAR, B");
  list.Add("B");
  list.Add(" , ");
  struct Case {
    const char* text;
    int32_t want;
  };
  // "B" gives 2 although entry 1 lists it as an alternative, because a whole entry wins over an
  // earlier alternative. Entry 3 holds only a comma and blanks, so it must not make empty text
  // match.
  const Case cases[] = {
      {"S_FOO_FIRE", 0}, {"s_foo_fire", 0}, {"foo::s_foo_fire", 0}, {"S_FOO3", 0}, {"B", 2}, {"s_bar", 1},
      {"S_BAR, B", 1},   {"", -1},          {" ", -1},              {"S_FOO", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(list.IndexOfToken(c.text), c.want) << '"' << c.text << '"';

  // Every change to the list is seen by the next look-up.
  list.Add("S_NEW");
  EXPECT_EQ(list.IndexOfToken("S_NEW"), 4);
  list.Put(0, "S_OTHER");
  EXPECT_EQ(list.IndexOfToken("S_FOO_FIRE"), -1);
  EXPECT_EQ(list.IndexOfToken("S_OTHER"), 0);
  // Deleting entry 0 moves S_NEW from 4 to 3, so an index remembered from an earlier look-up would
  // be wrong here.
  list.Delete(0);
  EXPECT_EQ(list.IndexOfToken("S_NEW"), 3);
  list.Insert(0, "S_FIRST");
  EXPECT_EQ(list.IndexOfToken("S_NEW"), 4);
  list.Exchange(0, 4);
  EXPECT_EQ(list.IndexOfToken("S_NEW"), 0);
  list.Clear();
  EXPECT_EQ(list.IndexOfToken("S_NEW"), -1);
  list.Add("A, B");
  EXPECT_EQ(list.IndexOfToken("B"), 0);

  std::unique_ptr<TDStringList> all = list.GetAllTokens();
  ASSERT_EQ(all->Count(), 2);
  EXPECT_EQ(all->Get(1), "B");
}

TEST_F(StateNamesTest, BuiltInNamesAreSetOnceAndStateDefinitionsOnlyAppend) {
  ASSERT_EQ(statenames->Count(), 1042);
  EXPECT_EQ(statenames->Get(0), "S_NULL");
  SC_InitStateNames();
  EXPECT_EQ(statenames->Count(), 1042);
  // Names in order change nothing; a name that finds its entry neither.
  for (int32_t i = 0; i < NUMSTATES; ++i) SC_SetStateName(i, Info_GetBuiltInStateName(i));
  // Entry 5 now has two alternatives, and the second one in lower case still counts as found, so
  // nothing is appended.
  statenames->Put(5, "S_FIVE, S_ALSO_FIVE");
  SC_SetStateName(5, "s_also_five");
  EXPECT_EQ(statenames->Count(), 1042);
  // Other names are appended: they name states that patches add later.
  SC_SetStateName(7, "S_SEVEN_RENAMED");
  SC_SetStateName(5000, "S_LATER");
  EXPECT_EQ(statenames->Count(), 1044);
  EXPECT_EQ(statenames->Get(1042), "S_SEVEN_RENAMED");
  EXPECT_EQ(statenames->Get(1043), "S_LATER");
  // Ten more states bring the total to 1052 while the list already holds 1044 names. Padding
  // therefore adds eight, each named after its own index.
  for (int32_t i = 0; i < 10; ++i) Info_AddState();
  SC_PadStateNames();
  EXPECT_EQ(statenames->Count(), 1052);
  EXPECT_EQ(statenames->Get(1051), "S_1051");
  // With no STATEDEF lump the built-in names stay.
  SC_ParseStateDefs();
  EXPECT_EQ(statenames->Count(), 1052);
}

TEST_F(StateNamesTest, LabelsNameStatesOfTheActorsType) {
  const int32_t foo = Info_AddMobjInfo();
  Info_SetMobjName(foo, "FOO");
  mobjinfo_t& info = mobjinfo[foo];
  info.spawnstate = 100;
  info.seestate = 110;
  info.deathstate = 120;
  info.inheritsfrom = MT_POSSESSED;
  // The name is appended before the state is added, so numstates is still the index the new state
  // will get.
  SC_SetStateName(numstates, "S_FOO_FIRE");
  const int32_t fire = numstates;
  Info_AddState();

  struct Case {
    const char* label;
    int32_t want;
  };
  // The offset is added even to a failed look-up: UNKNOWN+2 is -1 + 2 = 1. FIRE is found as
  // S_FOO_FIRE, through the actor's name, and RANDOMPICK has equal choices so that the draw can't
  // matter.
  const Case cases[] = {
      {"SPAWN", 100},
      {"spawn", 100},
      {"SPAWN+2", 102},
      {"See - 3", 107},
      {"SUPER::SPAWN", S_POSS_STND1},
      {"super::see+1", S_POSS_RUN2},
      {"SELF::SEE", 110},
      {"Rocket::Death", S_EXPLODE1},
      {"S_PLAY", S_PLAY},
      {"S_PLAY+1", S_PLAY + 1},
      {"FIRE", fire},
      {"HEAL", -1},
      {"UNKNOWN+2", 1},
      {"UNKNOWN-2", -3},
      {"NOSUCHTYPE::SPAWN", -1},
      {"RANDOMPICK(DEATH, DEATH)", 120},
  };
  for (const Case& c : cases) EXPECT_EQ(SC_GetStateFromLabel(foo, c.label), c.want) << c.label;
  // SELF without a valid row means the actor's own type; other names none.
  EXPECT_EQ(SC_GetStateFromLabel(MT_ROCKET, "SELF::DEATH"), S_EXPLODE1);
}

TEST_F(StateNamesTest, JumpTargetsAreOffsetsFromTheCurrentStateOrLabels) {
  struct Case {
    const char* text;
    int32_t want;
  };
  // A number without a sign is an offset too, so "12" gives 500 + 12. Empty text gives state 0,
  // not the current state.
  const Case cases[] = {{"+3", 503}, {"-1", 499}, {"0", 500}, {"12", 512}, {"", 0}, {"SPAWN", S_POSS_STND1},
                        {"SPAWN+1", S_POSS_STND2}};
  for (const Case& c : cases) EXPECT_EQ(SC_GetJumpState(MT_POSSESSED, 500, c.text), c.want) << c.text;
}

TEST(StateParameters, RandomFormsOfLabelsDrawFromTheExtendedIndex) {
  M_ResetRandom();
  // The index moves on before the table is read, so the first draw after a reset uses entry 1.
  const int32_t r1 = rndtable[1];
  const int32_t r2 = rndtable[2];
  M_ResetRandom();
  // The draw is scaled to the 11 values from 10 to 20: a table value of 128 gives 10 + 1408 / 256
  // = 15.
  EXPECT_EQ(SC_EvalRandomText("RANDOM(10, 20)"), IntToText(10 + 11 * r1 / 256));
  EXPECT_EQ(SC_EvalRandomText("random 5"), IntToText(6 * r2 / 256));
  M_ResetRandom();
  EXPECT_EQ(SC_EvalRandomText("RANDOMPICK(\"A\", \"B\", \"C\")"), std::string(1, static_cast<char>('A' + r1 % 3)));
  EXPECT_EQ(SC_EvalRandomText("\"quoted\""), "quoted");
  EXPECT_EQ(SC_EvalRandomText("label"), "label");
  EXPECT_EQ(SC_EvalRandomText("RANDOM"), "RANDOM");
  EXPECT_EQ(SC_EvalRandomText(""), "");
  // Only RANDOMPICK drew since the last reset; plain, quoted and empty texts leave the index
  // alone.
  EXPECT_EQ(extrndindex, 1);
}

TEST(StateParameters, TokensOrNumbers) {
  const char* const names[] = {"CVF_RELATIVE", "CVF_REPLACE"};
  struct Case {
    const char* text;
    int32_t want;
  };
  // A number is returned as it is, even 3 with just two names, but "03" is refused.
  const Case cases[] = {{"3", 3}, {"-2", -2}, {"CVF_REPLACE", 1}, {"cvf_relative", 0}, {"03", -1}, {"x", -1}};
  for (const Case& c : cases) EXPECT_EQ(SC_EvalTokenOrNumber(c.text, names, 2), c.want) << c.text;
}

TEST(RenderStyles, NamesAndNumbers) {
  struct Case {
    const char* text;
    int32_t want;
  };
  // Unknown names and the number 4 fall back to 0, the same result as "normal".
  const Case cases[] = {{"translucent", 1}, {"Additive", 2}, {"add", 2},      {"sub", 3},    {"SUBTRACTIVE", 3},
                        {"3", 3},           {"4", 0},        {"", 0},         {"normal", 0}, {"glass", 0},
                        {"0x2", 2}};
  for (const Case& c : cases) EXPECT_EQ(R_GetRenderStyleForName(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quarn
