/*
 * Checks the global tables of states, thing types and sprite names: their built-in rows, the
 * look-ups by name and number, their growth, and their rebuilding after a shutdown. The tests
 * change rows directly and count on tables with built-in content at their start, where the first
 * added state is 1042 and the first added type 150. Printed warnings are read with Take(), which
 * also empties the captured text, so it is called before a step whose output is to be judged
 * alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/i_system.h"
#include "definitions_fixture.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class InfoTest : public TDefinitionsTest {};

TEST_F(InfoTest, BuiltInTablesHaveTheirCountsAndTheRowsTheCodeNames) {
  EXPECT_EQ(numstates, 1042);
  EXPECT_EQ(nummobjtypes, 150);
  EXPECT_EQ(numspritenames, 146);
  // A zero entry closes the list of names, one place behind the last sprite.
  EXPECT_EQ(spritenames[146], 0);

  // The null state: sprite 0, forever, next 0, no action.
  EXPECT_EQ(states[0].sprite, 0);
  EXPECT_EQ(states[0].tics, -1);
  EXPECT_EQ(states[0].nextstate, 0);
  EXPECT_EQ(states[0].action, 0);

  struct Case {
    int32_t type;
    const char* name;
    int32_t ednum;
  };
  const Case cases[] = {
      {0, "MT_PLAYER", -1},        {4, "MT_FATSHOT", -1},        {7, "MT_TRACER", -1},
      {16, "MT_BRUISERSHOT", -1},  {18, "MT_ARACHPLAZ", -1},     {29, "MT_SPAWNSHOT", -1},
      {31, "MT_TROOPSHOT", -1},    {32, "MT_HEADSHOT", -1},      {33, "MT_ROCKET", -1},
      {34, "MT_PLASMA", -1},       {35, "MT_BFG", -1},           {37, "MT_PUFF", -1},
      {38, "MT_BLOOD", -1},        {39, "MT_TFOG", -1},          {40, "MT_IFOG", -1},
      {41, "MT_TELEPORTMAN", -1},  {137, "MT_SPLASHBASE", -1},   {140, "MT_LAVASMOKE", -1},
      {144, "MT_NUKAGECHUNK", -1}, {145, "MT_GREENBLOOD", -1},   {146, "MT_BLUEBLOOD", -1},
      {147, "MT_PUSH", 5001},      {148, "MT_PULL", 5002},       {149, "MT_DOGS", 888},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Info_GetBuiltInMobjTypeName(c.type), c.name) << c.type;
    EXPECT_EQ(mobjinfo[c.type].zethednum, c.ednum) << c.name;
  }
  // Every type but the four placed by maps has no editor number.
  for (int32_t t = 1; t <= 146; ++t) EXPECT_EQ(mobjinfo[t].zethednum, -1) << t;
  // The fast-monster rule reads these speeds as its slow values.
  EXPECT_EQ(mobjinfo[MT_BRUISERSHOT].speed, 15 << 16);
  EXPECT_EQ(mobjinfo[MT_HEADSHOT].speed, 10 << 16);
  EXPECT_EQ(mobjinfo[MT_TROOPSHOT].speed, 10 << 16);

  // The sergeant's run, bite and pain states, one block at 477..489.
  EXPECT_EQ(statenames->IndexOfToken("S_SARG_RUN1"), 477);
  EXPECT_EQ(statenames->IndexOfToken("S_SARG_PAIN2"), 489);
  EXPECT_EQ(mobjinfo[MT_SERGEANT].seestate, 477);
  EXPECT_EQ(mobjinfo[MT_SERGEANT].painstate, 488);
}

TEST_F(InfoTest, BuiltInContentIsConsistent) {
  for (int32_t s = 0; s < numstates; ++s) {
    // A next state or sprite outside its table would make a reader index past the end, so each row
    // is held to the current counts. A duration of -1, which lasts forever, is the lowest allowed.
    EXPECT_LT(states[s].nextstate, numstates) << s;
    EXPECT_GE(states[s].sprite, 0) << s;
    EXPECT_LT(states[s].sprite, numspritenames) << s;
    EXPECT_GE(states[s].tics, -1) << s;
  }
  // The state fields of a type are reached by index, so the loop covers them without naming them.
  for (int32_t t = 0; t < nummobjtypes; ++t)
    for (int32_t f = 0; f < NUMMOBJSTATEFIELDS; ++f) EXPECT_LT(Info_MobjStateField(mobjinfo[t], f), numstates) << t;
  // Reserved rows are valid and never spawned.
  for (int32_t t = 0; t < nummobjtypes; ++t) {
    if (Info_GetBuiltInMobjTypeName(t).rfind("MT_RESERVED", 0) != 0) continue;
    EXPECT_EQ(mobjinfo[t].spawnstate, 0) << t;
    EXPECT_EQ(mobjinfo[t].zethednum, -1) << t;
    EXPECT_FALSE(Info_GetMobjNameByNum(t).empty()) << t;
  }
  // No built-in chain of zero-duration states runs forever.
  Take();
  Info_CheckStates();
  EXPECT_EQ(Take(), "");
}

TEST_F(InfoTest, ThingTypesAreFoundByNumberNameBlanklessNameAndAlias) {
  // The three added types take rows 150 to 152, which is why the text "153" below finds nothing.
  const int32_t fast = Info_AddMobjInfo();
  Info_SetMobjName(fast, "FAST CAR");
  const int32_t first = Info_AddMobjInfo();
  Info_SetMobjName(first, "TWIN");
  const int32_t second = Info_AddMobjInfo();
  Info_SetMobjName(second, "TWIN");
  Info_AddMobjNameAlias("5", "MYALIAS");

  struct Case {
    const char* text;
    int32_t want;
  };
  // A plain decimal number in range is a row number; "012" has a leading zero, is tried as a name
  // and fails. Names match without regard to case, outer blanks or inner blanks. Of two equal
  // names the later row answers, so "twin" gives the second.
  const Case cases[] = {
      {"12", 12},           {"012", -1},         {"-1", -1},           {"", -1},
      {"149", 149},         {"153", -1},         {"player", 0},        {"  Player ", 0},
      {"Shotgun Guy", 2},   {"fast car", fast},  {"FASTCAR", fast},    {"twin", second},
      {"My Alias", 5},      {"myalias", 5},      {"no such thing", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Info_GetMobjNumForName(c.text), c.want) << '"' << c.text << '"';
}

TEST_F(InfoTest, EditorNumberLookUpPrefersTheHighestRowAndChecksItsCache) {
  EXPECT_EQ(Info_GetMobjNumForEdNum(5001), MT_PUSH);
  EXPECT_EQ(Info_GetMobjNumForEdNum(12345), -1);
  // Rows 147 to 149 carry real editor numbers, so 146 is the highest built-in row with -1.
  EXPECT_EQ(Info_GetMobjNumForEdNum(-1), 146);

  // The new row 150 shares 888 with MT_DOGS, row 149, and wins as the higher one.
  const int32_t twin = Info_AddMobjInfo();
  mobjinfo[twin].zethednum = 888;
  EXPECT_EQ(Info_GetMobjNumForEdNum(888), twin);
  // Once cached, a row keeps answering while it carries the number.
  const int32_t third = Info_AddMobjInfo();
  mobjinfo[third].zethednum = 888;
  EXPECT_EQ(Info_GetMobjNumForEdNum(888), twin);
  // The third row has to give up 888 before the cached row does; otherwise the new search would
  // find it instead of MT_DOGS.
  mobjinfo[third].zethednum = -1;
  // The cached row no longer carries the number: the search runs again.
  mobjinfo[twin].zethednum = 777;
  EXPECT_EQ(Info_GetMobjNumForEdNum(888), MT_DOGS);
  EXPECT_EQ(Info_GetMobjNumForEdNum(777), twin);
  // Numbers that share a cache index do not take each other's rows.
  mobjinfo[twin].zethednum = 888 + 65536;
  EXPECT_EQ(Info_GetMobjNumForEdNum(888 + 65536), twin);
  EXPECT_EQ(Info_GetMobjNumForEdNum(888), MT_DOGS);
  // -65537 lies 65536 below -1, so the sharing of a cache index is tried with a negative number
  // too.
  mobjinfo[twin].zethednum = -65537;
  EXPECT_EQ(Info_GetMobjNumForEdNum(-65537), twin);
}

TEST_F(InfoTest, SpriteNamesAreFoundAndAdded) {
  EXPECT_EQ(Info_GetSpriteNumForName("invs"), 0);
  EXPECT_EQ(Info_GetSpriteNumForName("INVS"), 0);
  EXPECT_EQ(Info_GetSpriteNumForName("5"), 5);
  // The Check form reports a missing name with -1 and leaves the table alone; the Get form two
  // lines below appends the name as sprite 146.
  EXPECT_EQ(Info_CheckSpriteNumForName("ABCD"), -1);
  EXPECT_EQ(numspritenames, 146);
  EXPECT_EQ(Info_GetSpriteNumForName("ABCD"), 146);
  EXPECT_EQ(numspritenames, 147);
  EXPECT_EQ(Info_SpriteNameText(spritenames[146]), "ABCD");
  // The closing zero has moved up behind the new last name.
  EXPECT_EQ(spritenames[147], 0);
  EXPECT_EQ(Info_GetSpriteNumForName("abcd"), 146);
  EXPECT_EQ(Info_CheckSpriteNumForName("146"), 146);
  // "0005" is not the decimal form of 5: it is a name.
  EXPECT_EQ(Info_GetSpriteNumForName("0005"), 147);
}

TEST_F(InfoTest, SpriteNamesOfOtherLengthsAreFatal) {
  // A text that is no decimal number must have four letters; three end in a fatal error instead of
  // a new sprite.
  EXPECT_THROW(Info_GetSpriteNumForName("ABC"), TFatalError);
}

TEST_F(InfoTest, CheckedSpriteNamesOfOtherLengthsAreFatal) {
  EXPECT_THROW(Info_CheckSpriteNumForName("ABCDE"), TFatalError);
}

TEST_F(InfoTest, InheritanceRootsFollowParentsAndStopAtCycles) {
  const int32_t a = Info_AddMobjInfo();
  const int32_t b = Info_AddMobjInfo();
  const int32_t c = Info_AddMobjInfo();
  // The chain is a, b, c. An added type starts without a parent, so c is the root of all three.
  mobjinfo[a].inheritsfrom = b;
  mobjinfo[b].inheritsfrom = c;
  EXPECT_EQ(Info_GetInheritanceRoot(mobjinfo[a]), c);
  EXPECT_EQ(Info_GetInheritanceRoot(mobjinfo[c]), c);
  mobjinfo[c].inheritsfrom = c;
  EXPECT_EQ(Info_GetInheritanceRoot(mobjinfo[c]), c);
  // This closes the ring a, b, c, a. A walk that gets back to its start ends there, so a and b are
  // each their own root.
  mobjinfo[c].inheritsfrom = a;
  EXPECT_EQ(Info_GetInheritanceRoot(mobjinfo[a]), a);
  EXPECT_EQ(Info_GetInheritanceRoot(mobjinfo[b]), b);
  // A parent beyond the table ends the walk at the last real type.
  mobjinfo[c].inheritsfrom = nummobjtypes + 10;
  EXPECT_EQ(Info_GetInheritanceRoot(mobjinfo[a]), c);
}

TEST_F(InfoTest, ZeroTicLoopsWarnOncePerStateOfTheLoop) {
  const int32_t a = Info_AddState();
  const int32_t b = Info_AddState();
  const int32_t c = Info_AddState();
  const int32_t d = Info_AddState();
  // Added states start with zero tics, so linking a and b to each other is enough for an endless
  // loop.
  states[a].nextstate = static_cast<uint16_t>(b);
  states[b].nextstate = static_cast<uint16_t>(a);
  // A zero-tic chain that reaches a lasting state is no loop.
  states[c].nextstate = static_cast<uint16_t>(d);
  states[d].tics = -1;
  states[d].nextstate = static_cast<uint16_t>(c);
  Take();
  Info_CheckStates();
  const std::string warnings = Take();
  // One warning each for a and b. State d lasts forever, so the pair c and d adds none although d
  // points back to c.
  EXPECT_EQ(CountOf(warnings, "I_Warning: "), 2) << warnings;
  EXPECT_EQ(CountOf(warnings, FormatText("Info_CheckStates(): State %d has possible infinite loop.\r\n", a)), 1);
  EXPECT_EQ(CountOf(warnings, FormatText("Info_CheckStates(): State %d has possible infinite loop.\r\n", b)), 1);
  // A next state beyond the table ends the walk instead of reading past it.
  states[a].nextstate = 60000;
  Info_CheckStates();
  EXPECT_EQ(CountOf(Take(), "I_Warning: "), 0);
}

TEST_F(InfoTest, BindingActionsAgainRestoresBuiltInActionsOnly) {
  const int32_t scream = S_PLAY_DIE2;
  const int32_t bound = states[scream].action;
  ASSERT_EQ(DEH_GetActionName(bound), "PLAYERSCREAM");
  // The changed duration is there to show that binding the actions again leaves the other fields
  // as they are.
  states[scream].tics = 77;
  const int32_t added = Info_AddState();
  states[added].action = DEH_FindAction("LOOK");

  // With false the actions of built-in rows are cleared, while the added state keeps its own.
  I_InitInfo(false);
  EXPECT_EQ(states[scream].action, 0);
  EXPECT_EQ(states[S_POSS_STND1].action, 0);
  EXPECT_EQ(states[added].action, DEH_FindAction("LOOK"));
  states[scream].action = DEH_FindAction("CHASE");

  I_InitInfo(true);
  // CHASE, set in between, gives way to the built-in action, but the 77 tics and the added row
  // stay.
  EXPECT_EQ(states[scream].action, bound);
  EXPECT_EQ(states[scream].tics, 77);
  EXPECT_EQ(DEH_GetActionName(states[S_POSS_STND1].action), "LOOK");
  EXPECT_EQ(states[added].action, DEH_FindAction("LOOK"));
  EXPECT_EQ(numstates, added + 1);
}

TEST_F(InfoTest, StatesOfATypeAreItsChainsAndTheStatesThatNameItAsOwner) {
  std::unique_ptr<TDNumberList> list = Info_GetMobjStates(MT_POSSESSED);
  for (int32_t s : {S_POSS_STND1, S_POSS_STND2, S_POSS_RUN4, S_POSS_ATK3, S_POSS_PAIN2, S_POSS_DIE5, S_POSS_XDIE6,
                    S_POSS_RAISE5})
    EXPECT_GE(list->IndexOf(s), 0) << s;
  EXPECT_LT(list->IndexOf(0), 0);
  EXPECT_LT(list->IndexOf(S_TFOG1), 0);
  // Each state once, the spawn chain first.
  EXPECT_EQ(list->Get(0), S_POSS_STND1);
  EXPECT_EQ(list->Get(1), S_POSS_STND2);
  // IndexOf gives the first place of a value, so a repeated state would answer with an earlier
  // index than i.
  for (int32_t i = 0; i < list->Count; ++i) EXPECT_EQ(list->IndexOf(list->Get(i)), i);

  // A second entry of the same owner and an owner beyond the table are both ignored, which leaves
  // two owners.
  Info_AddStateOwner(states[S_TFOG1], MT_POSSESSED);
  Info_AddStateOwner(states[S_TFOG1], MT_POSSESSED);
  Info_AddStateOwner(states[S_TFOG1], nummobjtypes);
  EXPECT_EQ(states[S_TFOG1].owners->Count, 2);  // the fog itself and the possessed
  EXPECT_GE(Info_GetMobjStates(MT_POSSESSED)->IndexOf(S_TFOG1), 0);
  // Shared states have every type that uses them as owner.
  EXPECT_GE(states[S_SARG_RUN1].owners->IndexOf(MT_SERGEANT), 0);
  EXPECT_GE(states[S_SARG_RUN1].owners->IndexOf(MT_SHADOWS), 0);
  EXPECT_EQ(Info_GetMobjStates(-1)->Count, 0);
}

TEST_F(InfoTest, NamesAreCutToThirtyCharacters) {
  const int32_t t = Info_AddMobjInfo();
  Info_SetMobjName(t, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(Info_GetMobjNameByNum(t), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  // The searched name is cut as well, so the full 36 characters still find the 30 that were
  // stored.
  EXPECT_EQ(Info_GetMobjNumForName("abcdefghijklmnopqrstuvwxyz0123456789"), t);
  Info_SetMobjName(t, "SHORT");
  EXPECT_EQ(Info_GetMobjNameByNum(t), "SHORT");
  EXPECT_EQ(Info_GetMobjNameByNum(nummobjtypes), "");
}

TEST_F(InfoTest, RowsStayInPlaceWhileTheTablesGrow) {
  // Other code may hold pointers to rows, so growing a table must not move the rows it already
  // has.
  state_t* held = &states[5];
  mobjinfo_t* type = &mobjinfo[MT_ROCKET];
  for (int32_t i = 0; i < 3000; ++i) Info_AddState();
  for (int32_t i = 0; i < 2000; ++i) Info_AddMobjInfo();
  EXPECT_EQ(held, &states[5]);
  EXPECT_EQ(type, &mobjinfo[MT_ROCKET]);
  EXPECT_EQ(states.IndexOf(held), 5);
  // 1042 + 3000 states end at row 4041, and 150 + 2000 types end at row 2149.
  EXPECT_EQ(states.IndexOf(&states[4041]), 4041);
  EXPECT_EQ(mobjinfo.IndexOf(type), MT_ROCKET);
  EXPECT_EQ(states[4041].tics, 0);
  EXPECT_EQ(mobjinfo[2149].zethednum, -1);
  EXPECT_EQ(mobjinfo[2149].inheritsfrom, -1);
  // IndexOf works on the address, so a state that lives outside the table has no index, whatever
  // it contains.
  const state_t outside{};
  EXPECT_EQ(states.IndexOf(&outside), -1);
}

TEST_F(InfoTest, ShutDownFreesEverythingAndTheTablesCanBeBuiltAgain) {
  Info_GetSpriteNumForName("ABCD");
  states[1].params = std::make_unique<TCustomParamList>("(1)");
  Info_ShutDown();
  EXPECT_EQ(numstates, 0);
  EXPECT_EQ(nummobjtypes, 0);
  EXPECT_EQ(spritenames, nullptr);
  // With the tables gone the look-up has to answer -1 and not touch a freed row.
  EXPECT_EQ(Info_GetMobjNumForEdNum(888), -1);
  I_InitInfo(true);
  EXPECT_EQ(numspritenames, 146);
  // Neither the parameters nor the sprite ABCD added above survive the rebuild.
  EXPECT_EQ(states[1].params, nullptr);
  EXPECT_EQ(Info_GetMobjNumForEdNum(888), MT_DOGS);
}

}  // namespace
}  // namespace quarn
