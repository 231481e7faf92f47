// Any savegame bytes applied to a started level of two rooms: the savegame
// is refused before anything changes, or the level drops to the title pages
// with a warning, or it is applied; an applied savegame leaves the level
// consistent enough to run a second of tics and to be saved again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "level_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > quarn::fuzz::MAXLEVELINPUT) return 0;
  const quarn::fuzz::TInputScope scope;
  quarn::fuzz::MountRoom();
  if (!quarn::fuzz::StartGame()) __builtin_trap();
  const std::vector<uint8_t> bytes(data, data + size);
  bool applied = false;
  quarn::fuzz::Guarded([&] { applied = quarn::G_LoadGameIntoLevel(bytes, "fuzz.sav"); });
  if (!applied || quarn::gamestate != quarn::GS_LEVEL) return 0;
  quarn::fuzz::Guarded([] {
    for (int32_t t = 0; t < 35 && quarn::gamestate == quarn::GS_LEVEL; t++) {
      quarn::G_Ticker();
      ++quarn::gametic;
    }
  });
  if (quarn::gamestate == quarn::GS_LEVEL) quarn::fuzz::Guarded([] { quarn::P_BuildSaveGame("again"); });
  return 0;
}
