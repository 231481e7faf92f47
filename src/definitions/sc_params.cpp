#include "definitions/sc_params.h"

#include "base/d_morvel.h"
#include "base/m_rnd.h"

namespace quarn {

TCustomParamList::TCustomParamList(const std::string& text) : declaration(text) {}

std::string SC_EvalRandomText(const std::string& text) {
  if (text.empty()) return std::string();
  if (CharUpperAscii(text[0]) == 'R') {
    std::unique_ptr<TDStringList> tokens = SplitByChars(text, " (),[]");
    const int32_t n = tokens->Count();
    if (n > 1) {
      const std::string first = UpperCaseAscii(tokens->Get(0));
      if (first == "RANDOMPICK") {
        const int32_t r = P_ExtRandom();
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
        return IntToText(static_cast<int32_t>(lo + span * r / 256));
      }
    }
  }
  return RemoveQuotes(text);
}

}  // namespace quarn
