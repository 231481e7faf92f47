#pragma once
// The parameters of one state's action, as written after the action's name
// in DeHackEd text or an actor definition, and the random forms of labels.
//
// The list keeps the whole parameter text as its declaration, which the
// writers print back after the action's name. Splitting the text into typed
// items (literals, variables, random ranges, expressions) and the getters the
// actions read them with are still to come; until then a list holds its
// declaration and no items.
#include <cstdint>
#include <string>

namespace quarn {

class TCustomParamList {
 public:
  // The parameter text with its parentheses balanced.
  explicit TCustomParamList(const std::string& text);
  virtual ~TCustomParamList() = default;
  TCustomParamList(const TCustomParamList&) = delete;
  TCustomParamList& operator=(const TCustomParamList&) = delete;

  int32_t count = 0;
  std::string declaration;
};

// A label text with its random form resolved: RANDOMPICK(a, b, ...) gives
// one of the names, RANDOM(max) or RANDOM(min, max) a number in decimal
// (drawn with P_ExtRandom); any other text comes back without its quotes.
std::string SC_EvalRandomText(const std::string& text);

}  // namespace quarn
