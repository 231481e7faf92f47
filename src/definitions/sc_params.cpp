/*
 * Splits the parameter text of a state's action into typed items, then hands those items out as
 * integer, float, fixed-point, boolean or text. The constructor classifies each part by its
 * spelling and passes it to Add, which works out the numbers of literals and the bounds of random
 * ranges. Literals are read from these stored numbers, while variables, custom parameters, random
 * ranges and expressions are resolved again at each numeric read, so two reads of one item can
 * differ. Custom parameters and expressions are read against the list's actor, so that has to be
 * set before such a read.
 */
#include "definitions/sc_params.h"

#include <cmath>
#include <memory>

#include "base/d_morvel.h"
#include "base/m_rnd.h"
#include "base/sc_engine.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_services.h"

namespace quarn {

namespace {

// Longer item texts are cut to this length without a warning. The declaration is kept whole.
constexpr size_t kMaxItemText = 255;

// Nearest integer, halves to even, low 32 bits; beyond the 64-bit range 0.
int32_t RoundInt32(long double value) {
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
  // limits lie just inside the 64-bit range, which keeps the cast below defined.
  if (!(value > -9.2e18L && value < 9.2e18L)) return 0;
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The step through uint32_t drops the
  // high bits, so 4294967297 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::nearbyintl(value))));
}

// The keywords of kinds 1..8, in kind order.
const char* const variablekeywords[] = {"MAPSTR",   "MAPINT",     "MAPFLOAT",    "WORLDSTR",
                                        "WORLDINT", "WORLDFLOAT", "CUSTOMPARAM", "TARGETCUSTOMPARAM"};

// The word must already be upper case, because the comparison is exact. cp_literal serves as the
// answer "not a variable", which the constructor tests for.
customparamkind_t VariableKind(const std::string& word) {
  for (int32_t k = 0; k < 8; ++k)
    if (word == variablekeywords[k]) return static_cast<customparamkind_t>(k + 1);
  return cp_literal;
}

// In this and the next two helpers any kind but the map one reads the world variable, so callers
// pass only the two kinds of the matching type.
std::string StringVariable(customparamkind_t kind, const std::string& name) {
  if (kind == cp_mapstr) return SC_Scripts.GetMapString(name);
  return SC_Scripts.GetWorldString(name);
}
int32_t IntegerVariable(customparamkind_t kind, const std::string& name) {
  if (kind == cp_mapint) return SC_Scripts.GetMapInteger(name);
  return SC_Scripts.GetWorldInteger(name);
}
float FloatVariable(customparamkind_t kind, const std::string& name) {
  if (kind == cp_mapfloat) return SC_Scripts.GetMapFloat(name);
  return SC_Scripts.GetWorldFloat(name);
}

// The custom parameter of the actor or of its target; false when the
// object, its target or the parameter is missing.
bool CustomParam(const mobj_t* actor, bool oftarget, const std::string& name, int32_t& value) {
  // The numeric getters ignore the result and use value directly, so each failing path has to
  // leave 0 in it.
  value = 0;
  if (actor != nullptr && oftarget) actor = SC_Play.P_MobjTarget(actor);
  if (actor == nullptr) return false;
  if (SC_Play.P_FindMobjCustomParam(actor, name, value)) return true;
  value = 0;
  return false;
}

// A new draw for each read of a random item.
int32_t RandomByte() { return P_ExtRandom(); }

}  // namespace

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

TCustomParamList::TCustomParamList(const std::string& text) : declaration(text) {
  std::unique_ptr<TDStringList> parts = SC_SplitParams(text);
  for (int32_t i = 0; i < parts->Count(); ++i) {
    const std::string& p = parts->Get(i);
    // Numbers keep their spelling as the item's text; Add derives the numeric fields from it.
    if (IsIntegerText(p) || IsFloatText(p)) {
      Add(cp_literal, p);
      continue;
    }
    // The kind is settled here, so a quoted "RANDOM 1 6" stays a plain text and draws nothing.
    if (SC_IsQuotedString(p)) {
      Add(cp_literal, p.substr(1, p.size() - 2));
      continue;
    }
    std::unique_ptr<TDStringList> tokens = SplitByChars(p, "\a\t\n\r ()[],");
    const int32_t n = tokens->Count();
    // A part without tokens adds no item, and the parts after it move down one index.
    if (n == 0) continue;
    const std::string w = UpperCaseAscii(tokens->Get(0));
    const std::string t2 = n > 1 ? tokens->Get(1) : std::string();
    const std::string t3 = n > 2 ? tokens->Get(2) : std::string();
    if (w == "RANDOM" || w == "FRANDOM" || w == "FLOATRANDOM") {
      const bool isint = w == "RANDOM";
      // Only constant bounds make a random item: RANDOM(1, 6) is stored as a range, while
      // RANDOM(1, x) or a third argument sends the whole part to the expression evaluator.
      bool bounds = n <= 3;
      for (int32_t k = 1; k < n && bounds; ++k)
        bounds = isint ? IsIntegerText(tokens->Get(k)) : IsFloatText(tokens->Get(k));
      if (!bounds)
        Add(cp_expression, p);
      else if (isint)
        Add(cp_random, "RANDOM " + t2 + " " + t3);
      else
        Add(cp_floatrandom, "FRANDOM " + t2 + " " + t3);
      continue;
    }
    const customparamkind_t variable = VariableKind(w);
    if (variable != cp_literal) {
      // The keyword stays in front of the unquoted name because Add checks it against the kind and
      // then splits it off. Anything but one quoted name is left to the evaluator.
      if (n == 2 && SC_IsQuotedString(t2))
        Add(variable, w + " " + t2.substr(1, t2.size() - 2));
      else
        Add(cp_expression, p);
      continue;
    }
    // The token is stored rather than the part, so brackets around a single word are dropped:
    // (FOO) becomes FOO. A word that names an actor function has to be evaluated instead.
    if (n == 1 && !SC_IsActorFunctionName(tokens->Get(0)))
      Add(cp_literal, tokens->Get(0));
    else
      Add(cp_expression, p);
  }
}

// Except for literals, the first word of the text must agree with the kind; a mismatch ends in the
// last branch and is stored as an expression.
void TCustomParamList::Add(customparamkind_t kind, const std::string& text) {
  customparamitem_t item;
  std::string word, rest;
  const size_t blank = text.find(' ');
  word = UpperCaseAscii(text.substr(0, blank));
  if (blank != std::string::npos) rest = text.substr(blank + 1);
  std::unique_ptr<TDStringList> values = SplitByChars(rest, " ");

  if (kind == cp_random && word == "RANDOM") {
    item.kind = cp_random;
    // Without values the range is 0 to 255, a single value replaces the maximum only, and two
    // values give minimum and maximum.
    item.intmin = 0;
    item.intmax = 255;
    if (values->Count() == 1) {
      item.intmax = TextToIntDef(values->Get(0), 255);
    } else if (values->Count() >= 2) {
      item.intmin = TextToIntDef(values->Get(0), 0);
      item.intmax = TextToIntDef(values->Get(1), 255);
    }
  } else if (kind == cp_floatrandom && (word == "FRANDOM" || word == "FLOATRANDOM")) {
    item.kind = cp_floatrandom;
    item.floatmin = 0;
    item.floatmax = 255.0f;
    if (values->Count() == 1) {
      item.floatmax = TextToFloatDef(values->Get(0), 255.0f);
    } else if (values->Count() >= 2) {
      item.floatmin = TextToFloatDef(values->Get(0), 0.0f);
      item.floatmax = TextToFloatDef(values->Get(1), 255.0f);
    }
  } else if (kind >= cp_mapstr && kind <= cp_targetcustomparam && word == variablekeywords[kind - 1]) {
    item.kind = kind;
    // Only the keyword was upper-cased; the variable's name keeps its case for the look-up.
    item.text = rest.substr(0, kMaxItemText);
  } else if (kind == cp_literal) {
    item.kind = cp_literal;
    item.text = text.substr(0, kMaxItemText);
    item.intvalue = TextToInt(item.text);
    // The text counts as an integer only if the number prints back to the same characters: 12
    // does, 012 and 1.5 do not and take the float path below.
    item.computed = IntToText(item.intvalue) == item.text;
    if (item.computed) {
      item.floatvalue = static_cast<float>(item.intvalue);
      // Shifting as unsigned keeps negative numbers defined, so -1 gives -65536. Integers outside
      // the 16-bit range wrap.
      item.fixedvalue = static_cast<fixed_t>(static_cast<uint32_t>(item.intvalue) << 16);
    } else {
      item.floatvalue = static_cast<float>(TextToFloat(item.text));
      item.fixedvalue = FloatToFixed(item.floatvalue);
      // A text with a real fraction, such as 1.5, leaves computed false, although floatvalue and
      // fixedvalue hold its value.
      item.computed = FloatToDotText(static_cast<float>(item.intvalue)) == item.text;
    }
  } else {
    item.kind = cp_expression;
    item.text = text.substr(0, kMaxItemText);
  }
  items_.push_back(std::move(item));
  // The bounds checks of Item and the setters use count, so it must grow together with items_.
  ++count;
}

// The getters turn the nullptr for an index out of range into 0, false or an empty text, so an
// action can read a parameter that was not given.
const customparamitem_t* TCustomParamList::Item(int32_t index) const {
  if (index < 0 || index >= count) return nullptr;
  return &items_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------

bool TCustomParamList::IsComputed(int32_t index) const {
  // Add and the setters raise this flag for literals only, as the value of the other kinds is not
  // fixed.
  const customparamitem_t* item = Item(index);
  return item != nullptr && item->computed;
}

int32_t TCustomParamList::IntVal(int32_t index) const {
  const customparamitem_t* item = Item(index);
  if (item == nullptr) return 0;
  int32_t value = 0;
  switch (item->kind) {
    case cp_literal:
      return item->intvalue;
    case cp_mapstr:
    case cp_worldstr:
      return TextToInt(StringVariable(item->kind, item->text));
    case cp_mapint:
    case cp_worldint:
      return IntegerVariable(item->kind, item->text);
    case cp_mapfloat:
    case cp_worldfloat:
      return RoundInt32(FloatVariable(item->kind, item->text));
    case cp_customparam:
    case cp_targetcustomparam:
      CustomParam(actor, item->kind == cp_targetcustomparam, item->text, value);
      return value;
    case cp_random: {
      // The span is 64-bit because the full int32_t range does not fit in 32 bits. For RANDOM 1 6
      // the span is 6: a draw of 0 gives 1, and a draw of 255 gives 1 + 1530 / 256 = 6.
      const int64_t span = static_cast<int64_t>(item->intmax) - item->intmin + 1;
      return static_cast<int32_t>(item->intmin + RandomByte() * span / 256);
    }
    case cp_floatrandom: {
      const float f = item->floatmin + static_cast<float>(RandomByte()) * (item->floatmax - item->floatmin + 1) / 256;
      return RoundInt32(f);
    }
    case cp_expression:
      // The evaluator answers in text, which passes through float before rounding, so integers
      // above 16777216 can lose their lowest bits.
      return RoundInt32(static_cast<float>(TextToFloat(SC_EvaluateActorExpression(actor, item->text))));
  }
  return 0;
}

float TCustomParamList::FloatVal(int32_t index) const {
  const customparamitem_t* item = Item(index);
  if (item == nullptr) return 0;
  int32_t value = 0;
  switch (item->kind) {
    case cp_literal:
      return item->floatvalue;
    case cp_mapstr:
    case cp_worldstr:
      return static_cast<float>(TextToFloat(StringVariable(item->kind, item->text)));
    case cp_mapint:
    case cp_worldint:
      return static_cast<float>(IntegerVariable(item->kind, item->text));
    case cp_mapfloat:
    case cp_worldfloat:
      return FloatVariable(item->kind, item->text);
    case cp_customparam:
    case cp_targetcustomparam:
      CustomParam(actor, item->kind == cp_targetcustomparam, item->text, value);
      return static_cast<float>(value);
    case cp_random: {
      const int64_t span = static_cast<int64_t>(item->intmax) - item->intmin + 1;
      // Computes in 16.16 fixed point and so keeps the fraction that IntVal drops. For 1 to 6 a
      // draw of 100 gives 153600 + 65536 = 219136, which is 3.34375, where IntVal gives 3.
      const int64_t fixed = RandomByte() * span * 256 + static_cast<int64_t>(item->intmin) * 65536;
      return static_cast<float>(static_cast<long double>(fixed) / 65536.0L);
    }
    case cp_floatrandom:
      return item->floatmin + static_cast<float>(RandomByte()) * (item->floatmax - item->floatmin + 1) / 256;
    case cp_expression:
      return static_cast<float>(TextToFloat(SC_EvaluateActorExpression(actor, item->text)));
  }
  return 0;
}

fixed_t TCustomParamList::FixedVal(int32_t index) const {
  const customparamitem_t* item = Item(index);
  if (item == nullptr) return 0;
  int32_t value = 0;
  switch (item->kind) {
    case cp_literal:
      return item->fixedvalue;
    case cp_mapstr:
    case cp_worldstr:
      return FloatToFixed(static_cast<float>(TextToFloat(StringVariable(item->kind, item->text))));
    case cp_mapint:
    case cp_worldint:
      return static_cast<fixed_t>(static_cast<uint32_t>(IntegerVariable(item->kind, item->text)) << 16);
    case cp_mapfloat:
    case cp_worldfloat:
      return FloatToFixed(FloatVariable(item->kind, item->text));
    case cp_customparam:
    case cp_targetcustomparam:
      CustomParam(actor, item->kind == cp_targetcustomparam, item->text, value);
      return static_cast<fixed_t>(static_cast<uint32_t>(value) << 16);
    case cp_random: {
      const int64_t span = static_cast<int64_t>(item->intmax) - item->intmin + 1;
      const int64_t fixed = RandomByte() * span * 256 + static_cast<int64_t>(item->intmin) * 65536;
      // The same value as in FloatVal before its division; only the low 32 bits are kept, so large
      // ranges wrap.
      return static_cast<fixed_t>(static_cast<uint32_t>(static_cast<uint64_t>(fixed)));
    }
    case cp_floatrandom: {
      const float r = static_cast<float>(RandomByte());
      // The factor 256 is the division by 256 and the scaling by 65536 in one step. For 0.5 to 1.5
      // a draw of 128 gives 65536 + 32768 = 98304, which is 1.5.
      return RoundInt32(static_cast<long double>(r) * (item->floatmax - item->floatmin + 1) * 256 +
                        static_cast<long double>(item->floatmin) * 65536);
    }
    case cp_expression:
      return FloatToFixed(static_cast<float>(TextToFloat(SC_EvaluateActorExpression(actor, item->text))));
  }
  return 0;
}

bool TCustomParamList::BoolVal(int32_t index) const {
  const customparamitem_t* item = Item(index);
  if (item == nullptr) return false;
  // The item's text is evaluated whatever its kind, and any result other than TRUE, in either
  // letter case and with or without quotes, reads as false.
  return UpperCaseAscii(RemoveQuotes(SC_EvaluateActorExpression(actor, item->text))) == "TRUE";
}

std::string TCustomParamList::StrVal(int32_t index) const {
  const customparamitem_t* item = Item(index);
  if (item == nullptr) return std::string();
  int32_t value = 0;
  switch (item->kind) {
    case cp_mapstr:
    case cp_worldstr:
      return StringVariable(item->kind, item->text);
    case cp_mapint:
    case cp_worldint:
      return IntToText(IntegerVariable(item->kind, item->text));
    case cp_mapfloat:
    case cp_worldfloat:
      return FloatToDotText(FloatVariable(item->kind, item->text));
    case cp_customparam:
    case cp_targetcustomparam:
      // Here a missing parameter can be told from one that holds 0: the first gives an empty text,
      // the second "0".
      if (!CustomParam(actor, item->kind == cp_targetcustomparam, item->text, value)) return std::string();
      return IntToText(value);
    default:
      // An expression comes back as written; EvaluatedStrVal is the getter that returns its
      // result.
      return item->text;
  }
}

std::string TCustomParamList::EvaluatedStrVal(int32_t index) const {
  const customparamitem_t* item = Item(index);
  if (item != nullptr && item->kind == cp_expression)
    return RemoveQuotes(SC_EvaluateActorExpression(actor, item->text));
  return StrVal(index);
}

void TCustomParamList::SetIntVal(int32_t index, int32_t value) {
  if (index < 0 || index >= count) return;
  customparamitem_t& item = items_[static_cast<size_t>(index)];
  // Only the integer is replaced. FloatVal, FixedVal and StrVal of a literal go on giving their
  // earlier values, and for other kinds the getters do not look at the stored number.
  item.intvalue = value;
  if (item.kind == cp_literal) item.computed = true;
}

void TCustomParamList::SetFloatVal(int32_t index, float value) {
  if (index < 0 || index >= count) return;
  customparamitem_t& item = items_[static_cast<size_t>(index)];
  // Float and fixed value change together here, while intvalue and the text stay as they were.
  item.floatvalue = value;
  item.fixedvalue = FloatToFixed(value);
  if (item.kind == cp_literal) item.computed = true;
}

// ---------------------------------------------------------------------------
// Random labels
// ---------------------------------------------------------------------------

std::string SC_EvalRandomText(const std::string& text) {
  if (text.empty()) return std::string();
  // The first letter decides whether splitting is worth it; other labels go straight to the
  // removal of quotes.
  if (CharUpperAscii(text[0]) == 'R') {
    std::unique_ptr<TDStringList> tokens = SplitByChars(text, " (),[]");
    const int32_t n = tokens->Count();
    // A keyword without arguments is treated as an ordinary label. This also keeps the divisor n -
    // 1 below from being 0.
    if (n > 1) {
      const std::string first = UpperCaseAscii(tokens->Get(0));
      if (first == "RANDOMPICK") {
        const int32_t r = P_ExtRandom();
        // Token 0 is the keyword, so the names are tokens 1 to n - 1. With three names a draw of
        // 200 gives 200 % 3 = 2, hence token 3, the last name.
        return RemoveQuotes(tokens->Get(1 + r % (n - 1)));
      }
      if (first == "RANDOM") {
        int32_t lo = 0;
        int32_t hi = 0;
        if (n == 2) {
          hi = TextToInt(tokens->Get(1));
        } else {
          lo = TextToInt(tokens->Get(1));
          hi = TextToInt(tokens->Get(2));
        }
        const int32_t r = P_ExtRandom();
        const int64_t span = static_cast<int64_t>(hi) - lo + 1;
        // RANDOM(2, 4) has a span of 3, and a draw of 128 gives 2 + 384 / 256 = 3.
        return IntToText(static_cast<int32_t>(lo + span * r / 256));
      }
    }
  }
  return RemoveQuotes(text);
}

}  // namespace quarn
