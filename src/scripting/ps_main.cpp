#include "scripting/ps_main.h"

namespace quarn {

// The script manager comes with the script integration.
void PS_Init() {}
void PS_ShutDown() {}
void PS_CompileAllScripts() {}
void PS_DrawOverlay() {}
void PS_NewWorld() {}
void PS_NewMap() {}

}  // namespace quarn
