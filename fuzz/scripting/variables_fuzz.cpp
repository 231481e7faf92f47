// Any byte string read as a saved scope of map or world variables is either
// taken whole, never past its bytes, or refused with the scope unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scripting/psi_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::TGlobalVariablesList scope;
  scope.SetInteger("KEEP", 1);
  const int32_t n = size > 1 << 20 ? 1 << 20 : static_cast<int32_t>(size);
  const int32_t read = scope.LoadFromBuffer(data, n);
  if (read < 0) {
    if (scope.GetInteger("KEEP") != 1) std::abort();
    return 0;
  }
  if (read > n) std::abort();
  std::vector<uint8_t> out(static_cast<size_t>(scope.DataSize()));
  if (scope.SaveToBuffer(out.data()) != scope.DataSize()) std::abort();
  return 0;
}
