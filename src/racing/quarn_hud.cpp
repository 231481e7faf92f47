#include "racing/quarn_hud.h"

namespace quarn {

// The HUD comes with the race screens.
void QB_InitQuarnHud() {}
void QB_ShutDownQuarnHud() {}
void QB_DrawQuarnHud() {}

}  // namespace quarn
