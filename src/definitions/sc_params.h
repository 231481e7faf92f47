#pragma once
// The parameters of one state's action, as written after the action's name
// in DeHackEd text or an actor definition, and the random forms of labels.
//
// A list is made from the parameter text once, when the action is bound to
// the state; the actions read it through typed getters each time they run.
// Literals (numbers, quoted texts, single words) are converted once; map and
// world variables, custom parameters, random ranges and expressions are
// computed at every read, for the actor the action runs for:
//
//   TCustomParamList p("MyBall, 5, RANDOM(10, 20), HEALTH / 2");
//   p.StrVal(0);    // "MyBall"
//   p.IntVal(1);    // 5
//   p.IntVal(2);    // 10..20, a new draw of P_ExtRandom at each read
//   p.actor = mo;   // set by the state machine before the call
//   p.IntVal(3);    // half the actor's health
//
// An index outside the list reads 0, false or an empty text; the setters
// then do nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;

enum customparamkind_t : int32_t {
  cp_literal = 0,
  cp_mapstr = 1,
  cp_mapint = 2,
  cp_mapfloat = 3,
  cp_worldstr = 4,
  cp_worldint = 5,
  cp_worldfloat = 6,
  cp_customparam = 7,
  cp_targetcustomparam = 8,
  cp_random = 9,
  cp_floatrandom = 10,
  cp_expression = 11,
};

struct customparamitem_t {
  std::string text;  // at most 255 characters
  int32_t intvalue = 0;
  int32_t intmin = 0;
  int32_t intmax = 0;
  float floatvalue = 0;
  float floatmin = 0;
  float floatmax = 0;
  fixed_t fixedvalue = 0;
  customparamkind_t kind = cp_literal;
  // A literal whose integer value is final and may be used directly.
  bool computed = false;
};

class TCustomParamList {
 public:
  // Splits the parameter text (its parentheses balanced) into items.
  explicit TCustomParamList(const std::string& text);
  virtual ~TCustomParamList() = default;
  TCustomParamList(const TCustomParamList&) = delete;
  TCustomParamList& operator=(const TCustomParamList&) = delete;

  virtual bool IsComputed(int32_t index) const;
  virtual int32_t IntVal(int32_t index) const;
  // Marks a literal computed: an action resolves a label once and keeps the
  // state number here.
  virtual void SetIntVal(int32_t index, int32_t value);
  virtual float FloatVal(int32_t index) const;
  virtual void SetFloatVal(int32_t index, float value);
  virtual fixed_t FixedVal(int32_t index) const;
  // The item's text evaluated for the actor: true when it gives TRUE.
  virtual bool BoolVal(int32_t index) const;
  // Variables and custom parameters as text; every other kind its text
  // unchanged (an expression unevaluated, a random range empty).
  virtual std::string StrVal(int32_t index) const;
  // As StrVal, with an expression evaluated and its quotes removed.
  virtual std::string EvaluatedStrVal(int32_t index) const;
  // Appends one item of that kind from its item text ("RANDOM 1 6",
  // "MAPINT name", or the literal or expression text).
  virtual void Add(customparamkind_t kind, const std::string& text);

  int32_t count = 0;
  // The map object the action runs for; set just before each call.
  const mobj_t* actor = nullptr;
  // The whole parameter text as given; the writers print it back.
  std::string declaration;

  const customparamitem_t* Item(int32_t index) const;

 private:
  std::vector<customparamitem_t> items_;
};

// A label text with its random form resolved: RANDOMPICK(a, b, ...) gives
// one of the names, RANDOM(max) or RANDOM(min, max) a number in decimal
// (drawn with P_ExtRandom); any other text comes back without its quotes.
std::string SC_EvalRandomText(const std::string& text);

}  // namespace quarn
