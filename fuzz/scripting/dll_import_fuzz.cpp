// Import texts of native library routines as a compiled image holds them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scripting/ps_dll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::psdllimport_t imp;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (quarn::PS_ParseDllImport(text, imp, error)) {
    if (imp.convention > 3) __builtin_trap();
  }
  return 0;
}
