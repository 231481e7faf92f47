#pragma once
// Map objects.
#include <cstdint>

namespace quarn {

struct mobj_t;

// The options of map things are masked with it at spawn (all 16 bits kept
// by default); -spawnmask sets it.
extern int32_t spawnmask;

// The map-object console commands, and their release.
void MObj_Init();
void MObj_ShutDown();

}  // namespace quarn
