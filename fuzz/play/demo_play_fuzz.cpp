// Any demo bytes played back whole in a level of two rooms: the demo is
// refused with a warning, or it plays tic by tic until its end marker, the
// end of its bytes or the budget of tics (no more tics than the demo has
// bytes, at most two minutes of play), and then ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "level_harness.h"

namespace {

constexpr int32_t MAXTICS = 35 * 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > quarn::fuzz::MAXLEVELINPUT) return 0;
  const quarn::fuzz::TInputScope scope;
  quarn::fuzz::MountRoom();
  for (bool& p : quarn::playeringame) p = false;
  quarn::playeringame[0] = true;
  quarn::consoleplayer = quarn::displayplayer = 0;
  quarn::netgame = false;
  quarn::demoplayback = quarn::demorecording = false;
  quarn::gametic = 0;
  quarn::ticdup = 1;
  const std::vector<uint8_t> bytes(data, data + size);
  bool playing = false;
  quarn::fuzz::Guarded([&] { playing = quarn::G_PlayDemoBytes(bytes, "fuzz.lmp"); });
  const int32_t budget = static_cast<int32_t>(size < MAXTICS ? size : MAXTICS);
  quarn::fuzz::Guarded([&] {
    for (int32_t t = 0; playing && quarn::demoplayback && t < budget; t++) {
      quarn::G_Ticker();
      ++quarn::gametic;
    }
  });
  if (quarn::demoplayback) quarn::fuzz::Guarded([] { quarn::G_CheckDemoStatus(); });
  quarn::demoplayback = false;
  return 0;
}
