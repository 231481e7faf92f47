#pragma once
#include <cstdint>
#include <string>

// The read-only machine registry of the original platform, where storefront
// applications record their install folders. This system keeps no such
// registry: every key is absent, so look-ups find nothing and callers go on
// without the folder.

namespace quarn {

// Access masks of the three registry views: the default view, the 64-bit
// view and the 32-bit view, each read-only.
constexpr int32_t SYS_REG_READ = 0x20019;
constexpr int32_t SYS_REG_READ_64 = 0x20119;
constexpr int32_t SYS_REG_READ_32 = 0x20219;

// Reads the string value of a key below the machine root in one view; false
// when the key cannot be opened or holds no such value.
bool Sys_RegistryReadMachineText(int32_t access, const std::string& key, const std::string& value, std::string& text);

}  // namespace quarn
