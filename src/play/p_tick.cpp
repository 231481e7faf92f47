#include "play/p_tick.h"

#include "play/g_demo.h"

namespace quarn {

bool freeze = false;

int32_t P_ToggleFreeze() {
  if (demoplayback || demorecording) return -1;
  freeze = !freeze;
  return freeze ? 1 : 0;
}

}  // namespace quarn
