// Any SWITCHES lump reads into rows whose names have at most 8 characters
// and no NUL, and no more rows than whole 20-byte records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "play/p_switch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  const auto rows = quarn::P_ReadSwitchRows(data, size);
  if (rows.size() > size / quarn::SWITCHROWSIZE) __builtin_trap();
  for (const quarn::switchrow_t& r : rows) {
    if (r.name1.empty() || r.name2.empty() || r.name1.size() > 8 || r.name2.size() > 8) __builtin_trap();
    if (r.name1.find('\0') != std::string::npos || r.name2.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
