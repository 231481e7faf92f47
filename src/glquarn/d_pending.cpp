// Stand-ins for routines being built on another branch: each does nothing
// and goes when its unit lands (see d_pending.h). The legacy container's
// converter has no stand-in: until it lands its hook stays null and a
// container is not mounted.
#include "glquarn/d_pending.h"

namespace quarn {

void QB_CheckMapFlats() {}
void QB_InitQuarnAlias() {}
void QB_ShutDownQuarnAlias() {}
void QB_InitFlatSize() {}
void QB_ShutDownFlatSize() {}
void QB_InitMapData() {}
void QB_ShutMapData() {}

}  // namespace quarn
