// Any text map after a map marker goes through the level load: it is
// converted into the classic lumps, written as a WAD into the cache folder
// DATA/WADS and mounted, and the level is loaded from the converted map
// (which has no nodes: the node builder here is a program that is not
// there, so the load ends with the map refused after its vertexes, sectors,
// sides, lines and blockmap were read). The converted lumps hold whole
// records; a text that cannot be converted is refused with a message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "level_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > quarn::fuzz::MAXLEVELINPUT) return 0;
  const quarn::fuzz::TInputScope scope;
  const std::string text(reinterpret_cast<const char*>(data), size);
  quarn::fuzz::MountMap({{"E1M1", ""}, {"TEXTMAP", text}, {"ENDMAP", ""}});
  quarn::fuzz::LoadLevel();
  const int32_t marker = quarn::W_CheckNumForName("E1M1");
  if (marker < 0) __builtin_trap();
  if (quarn::W_NumLumps() > marker + 5 &&
      quarn::UpperCaseAscii(quarn::char8tostring(quarn::W_GetNameForNum(marker + 1))) == "THINGS") {
    if (quarn::W_LumpLength(marker + 1) % 10 != 0 || quarn::W_LumpLength(marker + 2) % 14 != 0 ||
        quarn::W_LumpLength(marker + 3) % 30 != 0 || quarn::W_LumpLength(marker + 4) % 4 != 0)
      __builtin_trap();
  }
  return 0;
}
