// Any ANIMATED lump reads into rows with positive tics per frame, names of
// at most 8 characters and no more rows than whole 23-byte records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "play/p_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  const auto rows = quarn::P_ReadAnimatedRows(data, size);
  if (rows.size() > size / quarn::ANIMATEDROWSIZE) __builtin_trap();
  for (const quarn::animrow_t& r : rows) {
    if (r.speed <= 0 || r.startname.size() > 8 || r.endname.size() > 8) __builtin_trap();
    if (r.startname.find('\0') != std::string::npos || r.endname.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
