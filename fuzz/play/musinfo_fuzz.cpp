// Any MUSINFO text adds at most 1024 entries, each with a map name and an
// id in 0..64, and never stops the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "play/p_levelinfo.h"
#include "play/p_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  quarn::P_Sound.S_GetMusicNumForName = [](const std::string& name) { return static_cast<int32_t>(name.size()); };
  quarn::nummusinfo = 0;
  quarn::P_ParseMusInfo(std::string(reinterpret_cast<const char*>(data), size));
  if (quarn::nummusinfo < 0 || quarn::nummusinfo > quarn::MAXMUSINFO) __builtin_trap();
  for (int32_t i = 0; i < quarn::nummusinfo; i++) {
    const quarn::musinfo_t& e = quarn::musinfo[i];
    if (e.id < 0 || e.id > quarn::MAXMUSINFOID || e.mapname[0] == 0) __builtin_trap();
  }
  return 0;
}
