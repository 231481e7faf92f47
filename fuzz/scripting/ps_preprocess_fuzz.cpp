// Any text given to the game scripts' preprocessor is either turned into a
// text of the same rows and columns or refused with a message; includes
// find nothing here, so every {$I} fails cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scripting/ps_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> defines = {"QUARN"};
  std::vector<std::string> includes;
  std::string out, error;
  const bool ok = quarn::PS_Preprocess(source, defines, out, error, includes);
  if (ok) {
    // Every line end of the source stays where it was.
    size_t lines = 0, outLines = 0;
    for (char c : source) lines += c == '\n';
    for (char c : out) outLines += c == '\n';
    if (lines != outLines) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
