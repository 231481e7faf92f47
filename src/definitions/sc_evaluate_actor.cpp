// The actor evaluator: the expression evaluator with the functions that
// read random numbers, map and world variables, custom parameters and the
// current actor.
#include <cmath>

#include "base/i_system.h"
#include "base/m_rnd.h"
#include "definitions/info.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_services.h"

namespace quarn {

namespace {

// Thrown by the functions below when there is no current actor or a number is NaN.
// SC_EvaluateActorExpression catches it and hands back the expression text, the same outcome as
// when Failed() is true.
struct TActorFailure {};

// The object is the pointer given to AddFunc, which the constructor sets to its own this. The cast
// from void* checks nothing, so these functions must be registered with a TActorEvaluator.
const TActorEvaluator& Self(void* object) { return *static_cast<const TActorEvaluator*>(object); }

// A field of the current actor. Without an actor there is nothing to read
// and the evaluation fails; without the map-object unit every field is 0.
int32_t Field(void* object, actorfield_t field) {
  const mobj_t* actor = Self(object).actor;
  if (actor == nullptr) throw TActorFailure();
  return SC_Play.SC_ActorField(actor, field);
}

// Narrows to single precision before making the text, so the digits are those of a float. NaN ends
// the whole evaluation, while an infinity is still a result.
std::string Number(long double value) {
  const float f = static_cast<float>(value);
  if (std::isnan(f)) throw TActorFailure();
  if (std::isinf(f)) return "INF";
  return FloatToDotText(f);
}

// 16.16 fixed point to text: 98304 / 65536 gives 1.5.
std::string FixedText(int32_t value) { return Number(static_cast<long double>(value) / 65536.0L); }

// Rounds with the current rounding mode; by default ties go to the even number, so 2.5 gives 2 and
// 3.5 gives 4.
int32_t RoundSingle(const std::string& text) {
  const float f = static_cast<float>(TextToFloat(text));
  // Written as a negated range test so that NaN also ends up here. It must come before the cast,
  // because converting a float outside the int32_t range is undefined.
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
  return static_cast<int32_t>(std::nearbyint(f));
}

// RANDOM and SYSRAND: r; n: 0..n-1; a, b: a..b.
std::string RandomOf(const TEvalParams& p, int32_t r) {
  if (p.empty()) return IntToText(r);
  // Scales r by n/256 in 64 bits, so the product cannot overflow: n = 10 and r = 128 give 1280 /
  // 256 = 5.
  if (p.size() == 1) return IntToText(static_cast<int64_t>(RoundSingle(p[0])) * r / 256);
  const int64_t a = RoundSingle(p[0]);
  const int64_t b = RoundSingle(p[1]);
  // Both ends are included, hence the + 1: for 5, 10 and r = 255 this is 5 + 6 * 255 / 256 = 5 + 5
  // = 10. Parameters after the second are ignored.
  return IntToText(static_cast<int32_t>(a + (b - a + 1) * r / 256));
}

std::string AF_Rand(void*, const TEvalParams&) { return Number(static_cast<long double>(P_Random()) / 255.0L); }
std::string AF_SysRand(void*, const TEvalParams& p) { return RandomOf(p, M_SysRandom()); }
std::string AF_Random(void*, const TEvalParams& p) { return RandomOf(p, P_ExtRandom()); }
std::string AF_Random2(void*, const TEvalParams& p) {
  // The parameter is a bit mask, not an upper bound.
  const int32_t mask = p.empty() ? 255 : RoundSingle(p[0]);
  // Two separate statements fix the order of the draws. With mask 15, r1 = 200 and r2 = 50 the
  // result is 8 - 2 = 6; swapped draws would give -6.
  const int32_t r1 = P_ExtRandom();
  const int32_t r2 = P_ExtRandom();
  return IntToText((mask & r1) - (mask & r2));
}
std::string AF_FloatRandom(void*, const TEvalParams& p) {
  const long double r = P_ExtRandom();
  // Without parameters the raw draw is returned, not a fraction of 1; only the forms with
  // parameters divide by 255.
  if (p.empty()) return Number(r);
  if (p.size() == 1) return Number(r / 255.0L * TextToFloat(p[0]));
  const long double a = TextToFloat(p[0]);
  const long double b = TextToFloat(p[1]);
  return Number(a + r / 255.0L * (b - a + 1));
}
std::string AF_RandomPick(void*, const TEvalParams& p) {
  // Returns before the draw, which also keeps the modulo below from dividing by zero.
  if (p.empty()) return std::string();
  return p[static_cast<size_t>(P_ExtRandom()) % p.size()];
}

// The field is a template argument because a TEvalMethod receives only the object and the
// parameters; each field thus gets its own function pointer for the table.
template <actorfield_t F>
std::string AF_Fixed(void* object, const TEvalParams&) {
  return FixedText(Field(object, F));
}
template <actorfield_t F>
std::string AF_Integer(void* object, const TEvalParams&) {
  return IntToText(Field(object, F));
}
std::string AF_Angle(void* object, const TEvalParams&) {
  // Angles of 180 degrees and more are negative as int32_t, so the cast to unsigned comes first:
  // -1073741824 becomes 3221225472, which gives about 270.
  const uint32_t angle = static_cast<uint32_t>(Field(object, AF_ANGLE));
  return Number(static_cast<long double>(angle) / 4294967295.0L * 360.0L);
}
std::string AF_Flag(void* object, const TEvalParams& p) {
  const mobj_t* actor = Self(object).actor;
  if (actor == nullptr) throw TActorFailure();
  // p[0] exists because FLAG is registered with a count of 1, and TEvalFunction::Value rejects
  // other counts. The same holds for the variable and custom parameter functions below.
  const bool set = SC_Play.P_CheckMobjFlag(actor, RemoveQuotes(p[0]));
  return set ? "TRUE" : "FALSE";
}

std::string AF_MapStr(void*, const TEvalParams& p) {
  return SC_Scripts.GetMapString(RemoveQuotes(p[0]));
}
std::string AF_WorldStr(void*, const TEvalParams& p) {
  return SC_Scripts.GetWorldString(RemoveQuotes(p[0]));
}
std::string AF_MapInt(void*, const TEvalParams& p) {
  return IntToText(SC_Scripts.GetMapInteger(RemoveQuotes(p[0])));
}
std::string AF_WorldInt(void*, const TEvalParams& p) {
  return IntToText(SC_Scripts.GetWorldInteger(RemoveQuotes(p[0])));
}
std::string AF_MapFloat(void*, const TEvalParams& p) {
  return Number(SC_Scripts.GetMapFloat(RemoveQuotes(p[0])));
}
std::string AF_WorldFloat(void*, const TEvalParams& p) {
  return Number(SC_Scripts.GetWorldFloat(RemoveQuotes(p[0])));
}

// A null actor gives "0" here instead of failing the evaluation as Field does.
// AF_TargetCustomParam relies on this when there is no actor or no target. A parameter that is not
// found also reads as "0".
std::string CustomParamOf(const mobj_t* actor, const std::string& name) {
  int32_t value = 0;
  if (actor == nullptr) return "0";
  return SC_Play.P_FindMobjCustomParam(actor, RemoveQuotes(name), value) ? IntToText(value) : "0";
}
std::string AF_CustomParam(void* object, const TEvalParams& p) { return CustomParamOf(Self(object).actor, p[0]); }
std::string AF_TargetCustomParam(void* object, const TEvalParams& p) {
  const mobj_t* actor = Self(object).actor;
  const mobj_t* target = actor != nullptr ? SC_Play.P_MobjTarget(actor) : nullptr;
  return CustomParamOf(target, p[0]);
}

// The state of one of the labels of the actor's thing type.
template <int32_t L>
std::string AF_Label(void* object, const TEvalParams&) {
  const int32_t type = Field(object, AF_TYPE);
  // The type indexes mobjinfo, so a value outside the table must be stopped here.
  if (type < 0 || type >= nummobjtypes) return "0";
  const mobjinfo_t& info = mobjinfo[type];
  // The order must match the numbers of AF_Label in actorfuncs: MISSILE is AF_Label<3> and reads
  // missilestate. A new label needs an entry in both places, since L is not checked against the
  // array size.
  const int32_t labels[] = {info.spawnstate,  info.seestate,   info.meleestate, info.missilestate,
                            info.painstate,   info.deathstate, info.xdeathstate, info.healstate,
                            info.crashstate, info.interactstate, info.raisestate};
  return IntToText(labels[L]);
}

struct actorfunc_t {
  const char* name;
  int32_t count;
  TEvalMethod method;
};

// Read by the constructor to register the functions and by IsZeroParamActorFunction to look up
// names. Names must be upper case for that lookup and must be unique, as registering a used name
// is fatal. Aliases such as VELX and MOMX are separate rows with the same method.
const actorfunc_t actorfuncs[] = {
    {"RAND", 0, AF_Rand},
    {"SYSRAND", -1, AF_SysRand},
    {"RANDOM", -1, AF_Random},
    {"RANDOM2", -1, AF_Random2},
    {"FLOATRANDOM", -1, AF_FloatRandom},
    {"FRANDOM", -1, AF_FloatRandom},
    {"RANDOMPICK", -1, AF_RandomPick},
    {"FRANDOMPICK", -1, AF_RandomPick},
    {"X", 0, AF_Fixed<AF_X>},
    {"Y", 0, AF_Fixed<AF_Y>},
    {"Z", 0, AF_Fixed<AF_Z>},
    {"MOMX", 0, AF_Fixed<AF_MOMX>},
    {"VELX", 0, AF_Fixed<AF_MOMX>},
    {"MOMY", 0, AF_Fixed<AF_MOMY>},
    {"VELY", 0, AF_Fixed<AF_MOMY>},
    {"MOMZ", 0, AF_Fixed<AF_MOMZ>},
    {"VELZ", 0, AF_Fixed<AF_MOMZ>},
    {"FLOORZ", 0, AF_Fixed<AF_FLOORZ>},
    {"CEILINGZ", 0, AF_Fixed<AF_CEILINGZ>},
    {"ANGLE", 0, AF_Angle},
    {"FLAG", 1, AF_Flag},
    {"RADIUS", 0, AF_Fixed<AF_RADIUS>},
    {"HEIGHT", 0, AF_Fixed<AF_HEIGHT>},
    {"ALPHA", 0, AF_Fixed<AF_ALPHA>},
    {"HEALTH", 0, AF_Integer<AF_HEALTH>},
    {"REACTIONTIME", 0, AF_Integer<AF_REACTIONTIME>},
    {"THRESHOLD", 0, AF_Integer<AF_THRESHOLD>},
    {"FASTCHASETICS", 0, AF_Integer<AF_FASTCHASETICS>},
    {"KEY", 0, AF_Integer<AF_KEY>},
    {"FLOORCLIP", 0, AF_Fixed<AF_FLOORCLIP>},
    {"GRAVITY", 0, AF_Fixed<AF_GRAVITY>},
    {"PUSHFACTOR", 0, AF_Fixed<AF_PUSHFACTOR>},
    {"SCALE", 0, AF_Fixed<AF_SCALE>},
    {"MAPSTR", 1, AF_MapStr},
    {"WORLDSTR", 1, AF_WorldStr},
    {"MAPINT", 1, AF_MapInt},
    {"WORLDINT", 1, AF_WorldInt},
    {"MAPFLOAT", 1, AF_MapFloat},
    {"WORLDFLOAT", 1, AF_WorldFloat},
    {"CUSTOMPARAM", 1, AF_CustomParam},
    {"PARAM", 1, AF_CustomParam},
    {"TARGETCUSTOMPARAM", 1, AF_TargetCustomParam},
    {"TARGETPARAM", 1, AF_TargetCustomParam},
    {"SPAWN", 0, AF_Label<0>},
    {"SEE", 0, AF_Label<1>},
    {"MELEE", 0, AF_Label<2>},
    {"MISSILE", 0, AF_Label<3>},
    {"PAIN", 0, AF_Label<4>},
    {"DEATH", 0, AF_Label<5>},
    {"XDEATH", 0, AF_Label<6>},
    {"HEAL", 0, AF_Label<7>},
    {"CRASH", 0, AF_Label<8>},
    {"INTERACT", 0, AF_Label<9>},
    {"RAISE", 0, AF_Label<10>},
};

// The names without parameters, also while the evaluator does not exist
// (patches read before the script engine starts name them too).
bool IsZeroParamActorFunction(const std::string& upper) {
  for (const actorfunc_t& f : actorfuncs)
    if (f.count == 0 && upper == f.name) return true;
  return false;
}

}  // namespace

// Within this constructor AddFunc resolves to the overrides below, so names without parameters are
// noted if the list exists already. Functions registered by the base constructor do not pass
// through the overrides and are not noted.
TActorEvaluator::TActorEvaluator() {
  for (const actorfunc_t& f : actorfuncs) AddFunc(f.name, f.count, f.method, this);
}

void TActorEvaluator::AddFunc(const std::string& name, int32_t paramcount, TEvalMethod method, void* object) {
  // The list is optional: without it the function is still registered, only its name is not noted.
  if (paramcount == 0 && actorfunctionnames != nullptr) actorfunctionnames->Add(UpperCaseAscii(name));
  TEvaluator::AddFunc(name, paramcount, method, object);
}

void TActorEvaluator::AddFunc(const std::string& name, int32_t paramcount, TEvalRoutine routine) {
  if (paramcount == 0 && actorfunctionnames != nullptr) actorfunctionnames->Add(UpperCaseAscii(name));
  TEvaluator::AddFunc(name, paramcount, routine);
}

void SC_InitActorEvaluator() {
  // The list must exist before the evaluator, whose constructor fills it. Repeated calls keep the
  // existing objects.
  if (actorfunctionnames == nullptr) actorfunctionnames = new TDStringList();
  if (actorevaluator == nullptr) actorevaluator = new TActorEvaluator();
}

void SC_ShutDownActorEvaluator() {
  delete actorevaluator;
  // Both pointers are reset so that a later SC_InitActorEvaluator builds them anew.
  actorevaluator = nullptr;
  delete actorfunctionnames;
  actorfunctionnames = nullptr;
}

std::string SC_EvaluateActorExpression(const mobj_t* actor, const std::string& expression) {
  if (actorevaluator == nullptr) SC_InitActorEvaluator();
  // Set before Evaluate because the functions read the actor through Self while the expression is
  // evaluated. With a null actor, "X+1" makes Field throw and comes back as "X+1".
  actorevaluator->actor = actor;
  try {
    std::string result = actorevaluator->Evaluate(expression);
    // Failure is taken from Failed() and not from an empty result, since an empty text can also be
    // a valid value.
    if (actorevaluator->Failed()) return expression;
    return result;
  } catch (const TActorFailure&) {
    return expression;
  }
}

bool SC_IsActorFunctionName(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  // The list also holds names added through AddFunc after construction; the table answers while
  // the list does not exist.
  if (actorfunctionnames != nullptr && actorfunctionnames->IndexOf(upper) >= 0) return true;
  return IsZeroParamActorFunction(upper);
}

}  // namespace quarn
