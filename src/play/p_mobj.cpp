#include "play/p_mobj.h"

namespace quarn {

int32_t spawnmask = 0xFFFF;

// The map objects come with the play simulation.
void MObj_Init() {}
void MObj_ShutDown() {}
void P_RunMobj(thinker_t*) {}
mobj_t* P_SpawnMapThing(const mapthing_t&) { return nullptr; }

}  // namespace quarn
