/*
 * Feeds expressions to the evaluator and compares the results as text, the form in which numbers,
 * truth values and strings all come back. The first tests use a TEvaluator directly and keep two
 * kinds of trouble apart: a printed warning, and an evaluation marked as failed. The later ones go
 * through SC_EvaluateActorExpression, which reads a fake actor and hands back the source text when
 * no result can be had. Random functions are checked by setting the shared table index first and
 * working out the expected draws from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/i_system.h"
#include "base/m_rnd.h"
#include "definitions/sc_evaluate.h"
#include "definitions_fixture.h"
#include "fake_actor.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class EvaluatorTest : public TDefinitionsTest {};

// Comparisons bind tighter than addition, so 1<2+1 becomes TRUE+1 and warns, while 2=(1+1) is
// TRUE. NOT acts as TRUE XOR, with TRUE counting as -1 beside a number: NOT 5 is -1 XOR 5 = -6. An
// AND in front of a NOT is therefore worked out first unless brackets say otherwise.
TEST_F(EvaluatorTest, OperatorsFunctionsAndTextsByTheRules) {
  struct Case {
    const char* expression;
    const char* want;
    const char* warning;  // a part of a warning expected, or nullptr
  };
  // 16777217 is 2^24 + 1, the first whole number a single cannot hold, so adding 0 gives 16777216.
  // ROUND takes halves to the even neighbour: 2.5 gives 2, 3.5 gives 4. SIN, COS and TAN take
  // degrees, but ACOS, ATAN2 and VECTORANGLE answer in radians. Quotes in a result count: STRCAT
  // keeps them, STRINS and STRDEF drop them.
  const Case cases[] = {
      // Three levels, loosest first; left to right within a level.
      {"1+2*3", "7", nullptr},
      {"2*3+1", "7", nullptr},
      {"10-4-3", "3", nullptr},
      {"-2+5", "3", nullptr},
      {"(2+3)*4", "20", nullptr},
      {"((7))", "7", nullptr},
      {"12/2/3", "2", nullptr},
      {"7/2", "3.5", nullptr},
      {"1<2+1", "", "OP_Add(): Incompatible types (\"TRUE\", \"1)"},
      {"2=1+1", "", "OP_Add"},
      {"2=(1+1)", "TRUE", nullptr},
      {"2*-3", "", "Invalid expression \"2*\""},
      {"2*(-3)", "-6", nullptr},
      {"-(1+2)", "-3", nullptr},
      {"1+", "", "Invalid expression"},
      // Texts compare as texts; numbers as numbers.
      {"1=1.0", "FALSE", nullptr},
      {"1 == 1", "TRUE", nullptr},
      {"1 <> 2", "TRUE", nullptr},
      {"1 != 1", "FALSE", nullptr},
      {"2 < 10", "TRUE", nullptr},
      {"3 > 2", "TRUE", nullptr},
      {"\"abc\" < \"abd\"", "TRUE", nullptr},
      {"\"b\" > \"a\"", "TRUE", nullptr},
      {"\"a b\" = \"a b\"", "TRUE", nullptr},
      {"\"x AND y\"", "\"x AND y\"", nullptr},
      // Infinity.
      {"1/0", "INF", nullptr},
      {"INF/INF", "1", nullptr},
      {"5/INF", "0", nullptr},
      {"INF/5", "INF", nullptr},
      {"INF-INF", "0", nullptr},
      {"INF-5", "INF", nullptr},
      {"5-INF", "", "OP_Subtract"},
      {"INF+1", "INF", nullptr},
      {"INF*2", "INF", nullptr},
      {"\"a\"+1", "", "OP_Add"},
      {"\"a\"*1", "", "OP_Multiply"},
      {"\"a\"/1", "", "OP_Divide"},
      // Logic and bits.
      {"TRUE AND FALSE", "FALSE", nullptr},
      {"TRUE OR FALSE", "TRUE", nullptr},
      {"TRUE XOR TRUE", "FALSE", nullptr},
      {"6 AND 3", "2", nullptr},
      {"6 OR 3", "7", nullptr},
      {"6 XOR 3", "5", nullptr},
      {"2.5 OR 0", "2", nullptr},
      {"NOT TRUE", "FALSE", nullptr},
      {"NOT 0", "-1", nullptr},
      {"NOT 5", "-6", nullptr},
      {"5 XOR FALSE", "5", nullptr},
      {"FALSE AND NOT TRUE", "TRUE", nullptr},  // (FALSE AND TRUE) XOR TRUE
      {"TRUE AND 1", "", "OP_And"},
      {"TRUE OR 1", "", "OP_OR"},
      {"\"a\" XOR 1", "", "OP_XOR"},
      // Single precision: the first operand and the result are singles.
      {"0.1+0.2", "0.300000011920929", nullptr},
      {"16777217+0", "16777216", nullptr},
      // Functions.
      {"STRCAT(\"ab\", \"cd\")", "\"abcd\"", nullptr},
      {"STRLEN(\"abc\")", "3", nullptr},
      {"STRINS(\"X\", \"abc\", 2)", "aXbc", nullptr},
      {"STRINS(\"X\", \"abc\", 9)", "abcX", nullptr},
      {"STRDEF(\"abcdef\", 2, 3)", "aef", nullptr},
      {"STRDEF(\"abc\", 5, 1)", "abc", nullptr},
      {"STRPOS(\"b\", \"abc\")", "2", nullptr},
      {"STRPOS(\"z\", \"abc\")", "0", nullptr},
      {"IF(1>2, 10, 20)", "20", nullptr},
      {"IF(5, \"a\", \"b\")", "\"a\"", nullptr},
      {"IFF(TRUE, 1, 2)", "1", nullptr},
      {"VAL(7)", "7", nullptr},
      {"ABS(-5)", "5", nullptr},
      {"MIN(4, 2, 8)", "2", nullptr},
      {"MAX(1, 5, 3)", "5", nullptr},
      {"MIN(3)", "3", "PF_min(): At least 2 parameters expected"},
      {"MAX(3)", "3", "PF_max(): At least 2 parameters expected"},
      {"EXP(0)", "1", nullptr},
      {"LOG(1)", "0", nullptr},
      {"LOG10(100)", "2", nullptr},
      {"LOG2(8)", "3", nullptr},
      {"CEIL(1.2)", "2", nullptr},
      {"FLOOR(-1.2)", "-2", nullptr},
      {"ROUND(2.5)", "2", nullptr},
      {"ROUND(3.5)", "4", nullptr},
      {"TRUNC(-2.7)", "-2", nullptr},
      {"INT(2.7)", "2", nullptr},
      {"SQR(3)", "9", nullptr},
      {"SQRT(16)", "4", nullptr},
      {"FRAC(-2.5)", "-0.5", nullptr},
      {"POWER(2, 10)", "1024", nullptr},
      {"POWER(INF, 2)", "INF", nullptr},
      {"SIN(30)", "0.5", nullptr},
      {"COS(60)", "0.5", nullptr},
      {"TAN(45)", "1", nullptr},
      {"ATAN(0)", "0", nullptr},
      {"ASIN(0)", "0", nullptr},
      {"ACOS(0)", "1.57079637050629", nullptr},
      {"SINH(0)", "0", nullptr},
      {"COSH(0)", "1", nullptr},
      {"TANH(0)", "0", nullptr},
      {"ATAN2(1, 1)", "0.785398185253143", nullptr},
      {"VECTORANGLE(1, 0)", "0", nullptr},
      {"VECTORANGLE(0, 1)", "1.57079637050629", nullptr},
      {"sqrt(4)+max(1,2)", "4", nullptr},
      {"MAX(1, STRLEN(\"a,b\"))", "3", nullptr},
      // Problems warn and go on.
      {"FOO(1)", "", "Unknown function \"FOO\""},
      {"SQRT(1, 2)", "", "Wrong number of parameters in function SQRT"},
      {"(1+2", "(1+2", "Wrong number of brackets"},
      {"#", "", "Illegal character #"},
  };
  for (const Case& c : cases) {
    TEvaluator ev;
    // Drops what is already captured, so the text read after the evaluation belongs to this row
    // alone.
    Take();
    EXPECT_EQ(ev.Evaluate(c.expression), c.want) << c.expression;
    // A warning is not a failure: even FOO(1), which gives an empty result, must leave Failed()
    // false.
    EXPECT_FALSE(ev.Failed()) << c.expression;
    const std::string printed = Take();
    if (c.warning == nullptr) {
      EXPECT_EQ(printed, "") << c.expression;
    } else {
      EXPECT_NE(printed.find(c.warning), std::string::npos) << c.expression << "\n" << printed;
    }
  }
}

// An argument outside a function's domain ends the whole evaluation, even inside a sum such as
// 1+LOG10(-5). Division by zero is different: 1/0 gives INF and does not fail.
TEST_F(EvaluatorTest, OperationsWithoutAValueFailTheEvaluation) {
  TEvaluator ev;
  for (const char* e : {"SQRT(-1)", "LOG(0)", "1+LOG10(-5)", "POWER(-2, 0.5)"}) {
    EXPECT_EQ(ev.Evaluate(e), "") << e;
    EXPECT_TRUE(ev.Failed()) << e;
  }
  // The evaluator has just failed four times, so this call must clear the mark the last one left.
  EXPECT_EQ(ev.Evaluate("1+1"), "2");
  EXPECT_FALSE(ev.Failed());
}

// ValidateExpression removes blanks and changes to upper case outside quotes, and shortens each
// operator to one character: <> and != both become !, and == becomes =. NOT turns into the text
// TRUE^.
TEST_F(EvaluatorTest, PreparationReplacesOperatorWordsOnlyAsWholeWords) {
  TEvaluator ev;
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"a and b", "A&B"},
      {"(a)or(b)", "(A)|(B)"},
      {"x and not y", "X&TRUE^Y"},
      // The first OR stands inside FLOOR: nothing is replaced.
      {"FLOOR(X) OR 1", "FLOOR(X)OR1"},
      {"a <> b != c == d", "A!B!C=D"},
      {"\"keep  case\" + x", "\"keep  case\"+X"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.ValidateExpression(c.text), c.want) << c.text;
}

TEST_F(EvaluatorTest, RegisteringBadOrDuplicateNamesIsFatal) {
  TEvaluator ev;
  EXPECT_THROW(ev.AddFunc("1ABC", 0, static_cast<TEvalRoutine>(nullptr)), TFatalError);
  // SQRT is built in and case does not matter, so the lower-case spelling counts as a duplicate.
  EXPECT_THROW(ev.AddFunc("sqrt", 1, static_cast<TEvalRoutine>(nullptr)), TFatalError);
  // A null routine is accepted at registration; the fatal error comes when an expression calls the
  // name.
  ev.AddFunc("nothing", 0, static_cast<TEvalRoutine>(nullptr));
  EXPECT_THROW(ev.Evaluate("NOTHING"), TFatalError);
}

// ---- The actor evaluator ----

using test::fakeactor_t;
using test::AsMobj;
using ActorEvaluatorTest = test::TFakeActorTest;

TEST_F(ActorEvaluatorTest, FieldsLabelsFlagsParametersAndVariables) {
  fakeactor_t target;
  fakeactor_t actor;
  // Coordinates are 16.16 fixed point: 3 * 65536 + 32768 is 3.5.
  actor.fields[AF_X] = 3 * 65536 + 32768;
  actor.fields[AF_HEALTH] = 40;
  // A full turn is 2^32, so this is half a turn and reads as 180 degrees.
  actor.fields[AF_ANGLE] = static_cast<int32_t>(0x80000000u);
  actor.fields[AF_SCALE] = 65536;
  // The type picks the mobjinfo row from which SPAWN and DEATH take their state numbers.
  actor.fields[AF_TYPE] = 3;
  actor.solid = true;
  actor.hasparam = true;
  actor.param = 17;
  actor.target = &target;
  struct Case {
    const char* expression;
    std::string want;
  };
  const Case cases[] = {
      {"X", "3.5"},
      {"HEALTH / 2", "20"},
      {"ANGLE", "180"},
      {"SCALE", "1"},
      {"SPAWN", IntToText(mobjinfo[3].spawnstate)},
      {"DEATH + 0", IntToText(mobjinfo[3].deathstate)},
      {"FLAG(SOLID)", "TRUE"},
      {"FLAG(MF_SOLID)", "TRUE"},
      {"FLAG(+SOLID)", "TRUE"},
      {"FLAG(SHOOTABLE)", "FALSE"},
      {"IF(FLAG(SOLID), 1, 0)", "1"},
      {"PARAM(N) + CUSTOMPARAM(\"N\")", "34"},
      {"PARAM(OTHER)", "0"},
      {"TARGETPARAM(N)", "0"},
      {"MAPINT(\"laps\") * 2", "6"},
      {"MAPINT(\"none\")", "0"},
      {"WORLDSTR(\"who\")", "me"},
      {"MAPFLOAT(\"f\")", "2.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SC_EvaluateActorExpression(AsMobj(actor), c.expression), c.want) << c.expression;

  // Without a target, or without an actor at all.
  actor.target = nullptr;
  EXPECT_EQ(SC_EvaluateActorExpression(AsMobj(actor), "TARGETPARAM(N)"), "0");
  // HEALTH cannot be read without an actor, so the caller gets its expression back unchanged.
  EXPECT_EQ(SC_EvaluateActorExpression(nullptr, "HEALTH + 1"), "HEALTH + 1");
  // A failed evaluation takes the same way out, where TEvaluator itself would give an empty text.
  EXPECT_EQ(SC_EvaluateActorExpression(nullptr, "SQRT(-4)"), "SQRT(-4)");
  EXPECT_EQ(SC_EvaluateActorExpression(nullptr, "PARAM(N)"), "0");
}

// Expected values come from the draws the call is about to use. With r1 = 128 and r2 = 64,
// RANDOM(9) - RANDOM(100) is 9 * 64 / 256 - 100 * 128 / 256 = 2 - 50 = -48. One argument is an
// excluded upper bound, so RANDOM(10) gives 0 to 9, but RANDOM(1, 6) can give both 1 and 6.
TEST_F(ActorEvaluatorTest, RandomFunctionsDrawFromTheExtendedSequenceRightOperandFirst) {
  struct Case {
    const char* expression;
    int32_t draws;
    // Each function takes both draws, so that one pointer type fits rows that use one or two.
    std::string (*want)(int32_t r1, int32_t r2);
  };
  const Case cases[] = {
      {"RANDOM()", 1, [](int32_t r, int32_t) { return IntToText(r); }},
      {"RANDOM(10)", 1, [](int32_t r, int32_t) { return IntToText(10 * r / 256); }},
      {"RANDOM(1, 6)", 1, [](int32_t r, int32_t) { return IntToText(1 + 6 * r / 256); }},
      {"RANDOM2(15)", 2, [](int32_t r1, int32_t r2) { return IntToText((15 & r1) - (15 & r2)); }},
      {"FRANDOM(0, 1)", 1, [](int32_t r, int32_t) { return FloatToDotText(static_cast<float>(r / 255.0L * 2)); }},
      {"FLOATRANDOM()", 1, [](int32_t r, int32_t) { return IntToText(r); }},
      {"RANDOMPICK(3, 5, 7)", 1, [](int32_t r, int32_t) { return std::string(1, "357"[r % 3]); }},
      // The right operand draws first.
      {"RANDOM(9) - RANDOM(100)", 2, [](int32_t r1, int32_t r2) { return IntToText(9 * r2 / 256 - 100 * r1 / 256); }},
  };
  for (int32_t start : {0, 7, 200}) {
    for (const Case& c : cases) {
      extrndindex = start;
      // NextExt looks ahead without moving extrndindex, so the evaluation still starts from the
      // index set above.
      const int32_t r1 = NextExt(1);
      const int32_t r2 = NextExt(2);
      EXPECT_EQ(SC_EvaluateActorExpression(nullptr, c.expression), c.want(r1, r2)) << c.expression << " at " << start;
      // The number of draws matters as much as the value: an extra one would shift the random
      // results that follow.
      EXPECT_EQ(extrndindex, (start + c.draws) & 255) << c.expression;
    }
  }
  // RAND reads the play sequence.
  prndindex = 0;
  EXPECT_EQ(SC_EvaluateActorExpression(nullptr, "RAND * 255"), IntToText(rndtable[1]));
  EXPECT_EQ(prndindex, 1);
}

// Only names used without parameters count, in any case. FLAG, which takes one, and SQRT, which
// belongs to the general evaluator, do not.
TEST_F(ActorEvaluatorTest, ZeroParameterNamesAreKnownBeforeAndAfterStartUp) {
  for (const char* name : {"x", "HEALTH", "Spawn", "RAND", "SCALE", "RAISE"}) EXPECT_TRUE(SC_IsActorFunctionName(name));
  for (const char* name : {"FLAG", "RANDOM", "SQRT", "MyBall", ""}) EXPECT_FALSE(SC_IsActorFunctionName(name));
  // The answer must not depend on a running evaluator: after shut-down the same rule still holds.
  SC_ShutDownActorEvaluator();
  EXPECT_TRUE(SC_IsActorFunctionName("angle"));
  EXPECT_FALSE(SC_IsActorFunctionName("mapint"));
}

}  // namespace
}  // namespace quarn
