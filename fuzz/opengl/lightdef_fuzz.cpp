// LIGHTDEF over any text, against the built-in state and thing tables: the
// light definitions, the bindings they hang on states, and the values of
// every light over a few level tics.
#include <string>

#include "base/m_defs.h"
#include "definitions/info.h"
#include "fuzz_support.h"
#include "opengl/r_dynlights.h"
#include "play/p_tick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  static bool started = false;
  if (!started) {
    I_InitInfo(false);
    started = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] { SC_ParceDynamicLight(text); });
  const int32_t lights = static_cast<int32_t>(dynamiclights.size());
  for (const dynamiclight_t& l : dynamiclights)
    if (l.name.size() > DYNLIGHTNAMESIZE || l.kind > DL_PULSE || l.colorchance < 0 || l.colorchance > 255 ||
        l.sizechance < 0 || l.sizechance > 255)
      __builtin_trap();
  // Every binding names a light of the table and a thing type or -1.
  for (int32_t i = 0; i < numstates; ++i) {
    if (states[i].dynamiclights == nullptr) continue;
    for (const auto& entry : *states[i].dynamiclights) {
      const auto* b = dynamic_cast<const TLightStateBinding*>(entry.get());
      if (b == nullptr || b->Light < 0 || b->Light >= lights || b->Type < -1 || b->Type >= nummobjtypes)
        __builtin_trap();
    }
  }
  for (leveltime = 0; leveltime < 80; leveltime += 7)
    for (int32_t i = 0; i < lights; ++i)
      if (R_GetLightDefState(i) == nullptr) __builtin_trap();
  leveltime = 0;
  R_ShutDownDynamicLights();
  return 0;
}
