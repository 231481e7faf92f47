#include "definitions/sc_actordef.h"

namespace quarn {

// Actor definitions come with their language.
void SC_Init() {}
void SC_ShutDown() {}
void SC_ParseActordefLumps() {}

}  // namespace quarn
