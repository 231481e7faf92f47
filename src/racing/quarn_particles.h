#pragma once
// Wheel particles: dirt off the track, sparks and smoke from spinning wheels
// on it, spawned 32 map units behind the car by the terrain there. They draw
// on the play random sequence, so every node and replay spawns the same.
#include <cstdint>

#include "base/m_fixed.h"

namespace quarn {

struct mobj_t;

// Called by the car physics before the velocity update: moved is the
// distance the car moved, velocity its wheels' velocity (16.16).
void QB_WheelParticles(mobj_t* car, fixed_t moved, fixed_t velocity);
// One of two thing types by P_Random (A below 128, else B) at (x, y, z);
// nullptr when that type does not exist. Types are looked up once per name.
mobj_t* QB_SpawnRandomOf(const char* typea, const char* typeb, fixed_t x, fixed_t y, fixed_t z);
// Forgets the particle types looked up by name.
void QB_ForgetParticleTypes();

}  // namespace quarn
