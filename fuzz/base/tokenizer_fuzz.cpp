// The shared text tokenizer over any text: the first bytes choose the calls
// a reader makes (strings, numbers, the rest of a line, raw lines, compares
// and take-backs), the rest is the text. The text helpers of the unit run
// over the same text. No call reads past the text or runs without end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/sc_engine.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietOutput();
  const size_t ops = size < 8 ? size : 8;
  const std::string_view text(reinterpret_cast<const char*>(data) + ops, size - ops);
  fuzz::Guarded([&] {
    TScriptEngine sc(text);
    sc.AddSkipWord("skip");
    sc.AddAlias("alias", "value");
    // Each call moves on by at least one token or ends at the text's end,
    // so a pass bounded by the text's length sees every token.
    for (size_t step = 0; step <= text.size() + 1 && !sc.AtEnd; ++step) {
      switch (ops == 0 ? 0 : data[step % ops] % 9) {
        case 0: sc.GetString(); break;
        case 1: sc.GetInteger(); break;
        case 2: sc.GetFloat(); break;
        case 3: sc.GetStringEOL(); break;
        case 4: sc.GetStringEOLWithQuotes(); break;
        case 5: sc.GetTokensEOL(); break;
        case 6: sc.GetRawLine(); break;
        case 7:
          if (sc.GetString()) {
            sc.MatchString("value");
            sc.UnGet();
            sc.GetString();
          }
          break;
        default:
          sc.GetString();
          sc.PrintContext(sc.Line, 2);
          break;
      }
    }
  });
  fuzz::Guarded([&] {
    SC_RemoveComments(text);
    SC_RemoveLineComment(text);
    SC_FixParenthesis(text);
    SC_SplitParams(text);
    SC_IsQuotedString(text);
  });
  return 0;
}
