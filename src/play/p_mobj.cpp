#include "play/p_mobj.h"

namespace quarn {

int32_t spawnmask = 0xFFFF;

// The map objects come with the play simulation.
void MObj_Init() {}
void MObj_ShutDown() {}

}  // namespace quarn
