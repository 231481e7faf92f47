/*
 * Answers every registry look-up with failure and an emptied text.
 */
#include "platform/sys_registry.h"

namespace quarn {

bool Sys_RegistryReadMachineText(int32_t, const std::string&, const std::string&, std::string& text) {
  text.clear();
  return false;
}

}  // namespace quarn
