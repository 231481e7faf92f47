/*
 * Checks how a declaration of action parameters is split into typed items, and how each item reads
 * as an integer, float, fixed-point value, truth value or text. The kind is settled when the list
 * is built, and whole numbers are converted then; random ranges and values taken from an actor are
 * worked out again at each read. Items that need an actor use the list's actor pointer, which has
 * to be set before they are read. Random label texts and a round trip of parameters through patch
 * text are covered as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/m_rnd.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "fake_actor.h"

namespace quarn {
namespace {

using test::AsMobj;
using test::fakeactor_t;
using ParamListTest = test::TFakeActorTest;

// A part gets a special kind only if it fits that kind's pattern. RANDOM with up to two
// whole-number bounds is cp_random, but a third argument, a fraction or a name makes it
// cp_expression with its source text kept. Literals and variable names lose their quotes.
TEST_F(ParamListTest, EachPartBecomesAnItemOfItsKind) {
  struct Item {
    customparamkind_t kind;
    // Empty for random ranges, whose bounds are held as numbers in the item.
    const char* text;
  };
  struct Case {
    const char* declaration;
    std::vector<Item> items;
  };
  const Case cases[] = {
      {"5, -2.5, \"a word\", word",
       {{cp_literal, "5"}, {cp_literal, "-2.5"}, {cp_literal, "a word"}, {cp_literal, "word"}}},
      {"('single')", {{cp_literal, "single"}}},
      {"RANDOM(10, 20), RANDOM(5), RANDOM, RANDOM(-3, 3)",
       {{cp_random, ""}, {cp_random, ""}, {cp_random, ""}, {cp_random, ""}}},
      {"RANDOM(1, 2, 3), RANDOM(1.5, 2), RANDOM(X)",
       {{cp_expression, "RANDOM(1, 2, 3)"}, {cp_expression, "RANDOM(1.5, 2)"}, {cp_expression, "RANDOM(X)"}}},
      {"FRANDOM(1.5), FLOATRANDOM, FRANDOM(0.5, 1)", {{cp_floatrandom, ""}, {cp_floatrandom, ""}, {cp_floatrandom, ""}}},
      {"MAPSTR(\"s\"), MAPINT(\"laps\"), MAPFLOAT(\"f\")", {{cp_mapstr, "s"}, {cp_mapint, "laps"}, {cp_mapfloat, "f"}}},
      {"WORLDSTR('who'), WORLDINT(\"w\"), WORLDFLOAT(\"g\")",
       {{cp_worldstr, "who"}, {cp_worldint, "w"}, {cp_worldfloat, "g"}}},
      {"CUSTOMPARAM(\"N\"), TARGETCUSTOMPARAM(\"N\")", {{cp_customparam, "N"}, {cp_targetcustomparam, "N"}}},
      // Unquoted names and names with blanks are expressions.
      {"MAPINT(laps), MAPINT(\"two words\")", {{cp_expression, "MAPINT(laps)"}, {cp_expression, "MAPINT(\"two words\")"}}},
      // Words that name actor functions without parameters are expressions.
      {"X, HEALTH, angle, HEALTH / 2, Spawn",
       {{cp_expression, "X"}, {cp_expression, "HEALTH"}, {cp_expression, "angle"}, {cp_expression, "HEALTH / 2"},
        {cp_expression, "Spawn"}}},
      // A part without tokens adds nothing: the next ones move down.
      {"a, (), b", {{cp_literal, "a"}, {cp_literal, "b"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TCustomParamList p(c.declaration);
    EXPECT_EQ(p.declaration, c.declaration);
    // This has to be fatal: with too many items the loop below would index past the end of
    // c.items.
    ASSERT_EQ(p.count, static_cast<int32_t>(c.items.size())) << c.declaration;
    for (int32_t i = 0; i < p.count; ++i) {
      EXPECT_EQ(p.Item(i)->kind, c.items[i].kind) << c.declaration << " item " << i;
      EXPECT_EQ(p.Item(i)->text, c.items[i].text) << c.declaration << " item " << i;
    }
  }
}

// Only decimal whole numbers are computed from the start. IntVal of -2.5 is 0 and not -2, because
// the text is no whole number, and 0x10 is 16 as an integer but 0 as a float. A comma separates
// even without a blank, so 3,5 makes two items and the count is 7.
TEST_F(ParamListTest, LiteralsAreConvertedOnce) {
  TCustomParamList p("5, -2.5, \"a word\", word, 0x10, 3,5");
  ASSERT_EQ(p.count, 7);
  struct Case {
    int32_t index;
    bool computed;
    int32_t intval;
    float floatval;
    fixed_t fixedval;
    const char* strval;
  };
  // Fixed values are the float times 65536: 5 gives 327680 and -2.5 gives -163840.
  const Case cases[] = {
      {0, true, 5, 5.0f, 327680, "5"},
      {1, false, 0, -2.5f, -163840, "-2.5"},
      {2, false, 0, 0.0f, 0, "a word"},
      {3, false, 0, 0.0f, 0, "word"},
      {4, false, 16, 0.0f, 0, "0x10"},
      {5, true, 3, 3.0f, 196608, "3"},
      {6, true, 5, 5.0f, 327680, "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.IsComputed(c.index), c.computed) << c.index;
    EXPECT_EQ(p.IntVal(c.index), c.intval) << c.index;
    EXPECT_EQ(p.FloatVal(c.index), c.floatval) << c.index;
    EXPECT_EQ(p.FixedVal(c.index), c.fixedval) << c.index;
    EXPECT_EQ(p.StrVal(c.index), c.strval) << c.index;
    EXPECT_EQ(p.EvaluatedStrVal(c.index), c.strval) << c.index;
  }
  // A label resolved once by an action is kept as a computed value.
  p.SetIntVal(3, 42);
  EXPECT_TRUE(p.IsComputed(3));
  EXPECT_EQ(p.IntVal(3), 42);
  // Setting a number leaves the item's text as it was declared.
  EXPECT_EQ(p.StrVal(3), "word");
  p.SetFloatVal(2, 1.5f);
  EXPECT_TRUE(p.IsComputed(2));
  // A float that was set also serves the fixed-point read: 1.5 * 65536 = 98304.
  EXPECT_EQ(p.FixedVal(2), 98304);
  // Outside the list: neutral values, and the setters do nothing.
  for (int32_t i : {-1, 7}) {
    EXPECT_FALSE(p.IsComputed(i));
    EXPECT_EQ(p.IntVal(i), 0);
    EXPECT_EQ(p.FloatVal(i), 0.0f);
    EXPECT_EQ(p.FixedVal(i), 0);
    EXPECT_FALSE(p.BoolVal(i));
    EXPECT_EQ(p.StrVal(i), "");
    EXPECT_EQ(p.EvaluatedStrVal(i), "");
    p.SetIntVal(i, 9);
    p.SetFloatVal(i, 9);
  }
  EXPECT_EQ(p.count, 7);
}

// A draw r from 0 to 255 gives min + (max - min + 1) * r / 256. RANDOM(10, 20) at r = 255 is 10 +
// 11 * 255 / 256 = 20.95703125, which IntVal cuts to 20, so both ends can come up. A single
// argument is the upper bound above 0 and is included: RANDOM(5) reaches 5, whereas the
// evaluator's RANDOM(10) stops at 9. Bare RANDOM gives r itself.
TEST_F(ParamListTest, RandomRangesDrawAtEveryRead) {
  TCustomParamList p("RANDOM(10, 20), RANDOM(5), RANDOM, FRANDOM(1.5), FLOATRANDOM, RANDOM(-3, 3)");
  struct Case {
    int32_t index;
    int32_t r;
    int32_t intval;
    float floatval;
    fixed_t fixedval;
  };
  const Case cases[] = {
      {0, 0, 10, 10.0f, 655360},
      {0, 255, 20, 20.95703125f, 1373440},
      {1, 0, 0, 0.0f, 0},
      {1, 255, 5, 5.9765625f, 391680},
      {2, 128, 128, 128.0f, 8388608},
      {2, 255, 255, 255.0f, 16711680},
      {3, 255, 2, 2.490234375f, 163200},
      {4, 37, 37, 37.0f, 2424832},
      {5, 0, -3, -3.0f, -196608},
      {5, 255, 3, 3.97265625f, 260352},
  };
  for (const Case& c : cases) {
    // Each numeric read uses up a draw, so the sequence is set again before every one of the
    // three.
    ParamListTest::NextExtGives(c.r);
    EXPECT_EQ(p.IntVal(c.index), c.intval) << c.index << " r=" << c.r;
    ParamListTest::NextExtGives(c.r);
    EXPECT_EQ(p.FloatVal(c.index), c.floatval) << c.index << " r=" << c.r;
    ParamListTest::NextExtGives(c.r);
    EXPECT_EQ(p.FixedVal(c.index), c.fixedval) << c.index << " r=" << c.r;
    EXPECT_EQ(p.StrVal(c.index), "");
    // Keeping a draw as a computed value would freeze the range for all later reads.
    EXPECT_FALSE(p.IsComputed(c.index));
  }
  // Each read is a new draw.
  extrndindex = 0;
  p.IntVal(2);
  p.IntVal(2);
  EXPECT_EQ(extrndindex, 2);
}

// For an expression StrVal gives the source text and EvaluatedStrVal the result: HEALTH / 2
// against 20.5. BoolVal is true for the text TRUE, written or evaluated; a number such as 9 reads
// as false.
TEST_F(ParamListTest, VariablesCustomParametersAndExpressionsAreReadForTheActor) {
  fakeactor_t target;
  target.hasparam = true;
  target.param = -4;
  fakeactor_t actor;
  actor.fields[AF_HEALTH] = 41;
  actor.solid = true;
  actor.hasparam = true;
  actor.param = 9;
  actor.target = &target;
  TCustomParamList p(
      "MAPSTR(\"s\"), MAPINT(\"laps\"), MAPFLOAT(\"f\"), WORLDSTR(\"who\"), WORLDINT(\"w\"), WORLDFLOAT(\"none\"), "
      "CUSTOMPARAM(\"N\"), TARGETCUSTOMPARAM(\"N\"), HEALTH / 2, STRCAT(\"ab\", \"cd\"), FLAG(SOLID), \"TRUE\"");
  ASSERT_EQ(p.count, 12);
  // The list keeps a pointer, so the changes made to the actor further down are seen without
  // building it again.
  p.actor = AsMobj(actor);
  struct Case {
    int32_t index;
    int32_t intval;
    float floatval;
    fixed_t fixedval;
    const char* strval;
    const char* evaluated;
    bool boolval;
  };
  // MAPSTR yields the text 12.5, which is 12.5 as a float but 0 as an integer, while the MAPFLOAT
  // value 2.5 is cut to 2. WORLDFLOAT of an unknown name gives the text 0 and not an empty one.
  const Case cases[] = {
      {0, 0, 12.5f, 819200, "12.5", "12.5", false},
      {1, 3, 3.0f, 196608, "3", "3", false},
      {2, 2, 2.5f, 163840, "2.5", "2.5", false},
      {3, 0, 0.0f, 0, "me", "me", false},
      {4, 7, 7.0f, 458752, "7", "7", false},
      {5, 0, 0.0f, 0, "0", "0", false},
      {6, 9, 9.0f, 589824, "9", "9", false},
      {7, -4, -4.0f, -262144, "-4", "-4", false},
      {8, 20, 20.5f, 1343488, "HEALTH / 2", "20.5", false},
      {9, 0, 0.0f, 0, "STRCAT(\"ab\", \"cd\")", "abcd", false},
      {10, 0, 0.0f, 0, "FLAG(SOLID)", "TRUE", true},
      {11, 0, 0.0f, 0, "TRUE", "TRUE", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.IntVal(c.index), c.intval) << c.index;
    EXPECT_EQ(p.FloatVal(c.index), c.floatval) << c.index;
    EXPECT_EQ(p.FixedVal(c.index), c.fixedval) << c.index;
    EXPECT_EQ(p.StrVal(c.index), c.strval) << c.index;
    EXPECT_EQ(p.EvaluatedStrVal(c.index), c.evaluated) << c.index;
    EXPECT_EQ(p.BoolVal(c.index), c.boolval) << c.index;
  }
  // Missing target or parameter: 0, and an empty text.
  actor.target = nullptr;
  actor.hasparam = false;
  EXPECT_EQ(p.IntVal(7), 0);
  EXPECT_EQ(p.StrVal(7), "");
  EXPECT_EQ(p.IntVal(6), 0);
  EXPECT_EQ(p.StrVal(6), "");
  // Without an actor an expression that reads one gives its own text.
  p.actor = nullptr;
  EXPECT_EQ(p.EvaluatedStrVal(8), "HEALTH / 2");
  // The text given in place of a result is not a number, so the integer read is 0.
  EXPECT_EQ(p.IntVal(8), 0);
}

// Text beginning with a random word is resolved, in any case and with or without brackets. Other
// text is passed through without its quotes and is not calculated, so Death+2 stays as it is.
TEST_F(ParamListTest, RandomLabelTexts) {
  // The starts are 0, 51, 102, 153, 204 and 255; from the last one the next draw wraps round to
  // index 0.
  for (int32_t start = 0; start < 256; start += 51) {
    extrndindex = start;
    const int32_t r = NextExt(1);
    EXPECT_EQ(SC_EvalRandomText("RANDOMPICK(\"See\", \"Missile\")"), r % 2 == 0 ? "See" : "Missile");
    // The call above moved the index, so it is put back to make r the next draw again.
    extrndindex = start;
    EXPECT_EQ(SC_EvalRandomText("random(3, 5)"), IntToText(3 + 3 * r / 256));
    extrndindex = start;
    // Here a single bound is included: 10 * r / 256 runs from 0 to 9.
    EXPECT_EQ(SC_EvalRandomText("RANDOM 9"), IntToText(10 * r / 256));
  }
  EXPECT_EQ(SC_EvalRandomText("Death+2"), "Death+2");
  EXPECT_EQ(SC_EvalRandomText("\"Spawn\""), "Spawn");
  EXPECT_EQ(SC_EvalRandomText("Raise"), "Raise");
  EXPECT_EQ(SC_EvalRandomText(""), "");
}

TEST_F(ParamListTest, ParametersOfAPatchSurviveWritingAndReadingBack) {
  Patch(
      "Frame 5\nCodep Frame = A_SpawnItemEx(\"MyBall\", 5, RANDOM(1, 3), MAPINT(\"laps\"), HEALTH / 2)\n"
      "Frame 6\nCodep Frame = A_Chase 1 2\n");
  ASSERT_NE(states[5].params, nullptr);
  // This must be a copy, because the reset below destroys the list that owns the string.
  const std::string declaration = states[5].params->declaration;
  // The patch text has to be produced while both parameter lists still exist.
  std::unique_ptr<TDStringList> text = DEH_CurrentSettings();
  I_InitInfo(true);
  // With both lists gone, any list found after parsing must have come from the written text.
  states[5].params.reset();
  states[6].params.reset();
  DEH_Parse(*text);
  for (int32_t s : {5, 6}) ASSERT_NE(states[s].params, nullptr) << s;
  const TCustomParamList& p = *states[5].params;
  EXPECT_EQ(p.declaration, declaration);
  ASSERT_EQ(p.count, 5);
  // Patch text is read upper case.
  EXPECT_EQ(p.StrVal(0), "MYBALL");
  EXPECT_EQ(p.IntVal(1), 5);
  EXPECT_EQ(p.Item(2)->kind, cp_random);
  EXPECT_EQ(p.Item(2)->intmin, 1);
  EXPECT_EQ(p.Item(2)->intmax, 3);
  EXPECT_EQ(p.Item(3)->kind, cp_mapint);
  EXPECT_EQ(p.Item(3)->text, "LAPS");
  EXPECT_EQ(p.Item(4)->kind, cp_expression);
  EXPECT_EQ(p.Item(4)->text, "HEALTH / 2");
  EXPECT_EQ(states[6].params->declaration, "1 2");
  // Blanks do not separate parts, so 1 2 is a single item.
  EXPECT_EQ(states[6].params->count, 1);
  EXPECT_EQ(states[6].params->StrVal(0), "1 2");
}

}  // namespace
}  // namespace quarn
