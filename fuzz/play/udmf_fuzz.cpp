// Any text map parses into records or stops with a warning; a texture name
// longer than eight characters is the one fatal error. The records are
// always whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "play/p_udmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  quarn::TUDMFManager manager;
  try {
    manager.LoadFromString(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const quarn::TFatalError&) {
    return 0;
  }
  if (manager.things.size() != static_cast<size_t>(manager.thingcount) * 10 ||
      manager.linedefs.size() != static_cast<size_t>(manager.linedefcount) * 14 ||
      manager.sidedefs.size() != static_cast<size_t>(manager.sidedefcount) * 30 ||
      manager.vertexes.size() != static_cast<size_t>(manager.vertexcount) * 4 ||
      manager.sectors.size() != static_cast<size_t>(manager.sectorcount) * 26)
    __builtin_trap();
  return 0;
}
