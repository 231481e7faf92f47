// An expression of an action parameter as the evaluator takes it: parsed
// and evaluated by the plain evaluator, then by the actor evaluator for no
// map object (its functions read neutral values then).
#include <cstddef>
#include <cstdint>
#include <string>

#include "definitions/sc_evaluate.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    SC_InitActorEvaluator();
  }
  fuzz::QuietOutput();
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] {
    TEvaluator ev;
    ev.Evaluate(text);
  });
  fuzz::Guarded([&] { SC_EvaluateActorExpression(nullptr, text); });
  return 0;
}
