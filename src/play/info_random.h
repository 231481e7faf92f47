#pragma once
// Random monster replacement: the monster types grouped by their starting
// health, built once at start-up, and the choice of a replacement of
// similar strength.
#include <cstdint>

namespace quarn {

// Builds the health classes from the thing types known now; a second call
// does nothing while they exist.
void Info_InitRandom();
void Info_ShutDownRandom();
// A placeable, shootable type that counts as a kill or can attack.
bool Info_IsRandomMonster(int32_t type);
// A type of the same health class drawn with the extra random generator;
// the type itself when its class holds no candidate.
int32_t Info_RandomMonsterForType(int32_t type);

}  // namespace quarn
