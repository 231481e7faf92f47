#pragma once
// Random numbers of the engine. Play must be reproducible (demos, network
// games, savegames), so every number comes from a stored table read
// through one index per kind of user: drawing for a sound or an effect
// never moves the numbers that steer play. The tables are part of the demo
// and network contract and never change.
#include <cstdint>

namespace quarn {

constexpr int32_t RNDTABLESIZE = 256;
constexpr int32_t SYSRNDTABLESIZE = 10007;  // a prime

// The byte table read by P_Random, P_ExtRandom, M_NonPlayRandom and
// M_RandomIndexed; it holds every value 0..255 once.
extern const uint8_t rndtable[RNDTABLESIZE];
// The large table walked by M_SysRandom.
extern const uint8_t sysrndtable[SYSRNDTABLESIZE];

// Indices, all 0 at program start and after M_ResetRandom.
extern int32_t rndindex;     // non-play: sound pitch, consistency of bodiless players
extern int32_t prndindex;    // play
extern int32_t extrndindex;  // added actor features
extern int32_t sysrndindex;  // large table
// Step of the large table, chosen at each level load (the random-monster
// seed): M_SystemRandomByte, or the byte a demo recorded. M_ResetRandom
// keeps it.
extern int32_t sysrndstep;

// Advance the play index by one (mod 256) and return its byte 0..255; the
// first call after a reset returns entry 1.
int32_t P_Random();
// The same with the non-play index.
int32_t M_NonPlayRandom();
// The same with the extended index.
int32_t P_ExtRandom();
// The same with a caller's own index variable.
int32_t M_RandomIndexed(int32_t& index);

// Large-table index += step + 1 (wrapping at 10007); returns its byte.
int32_t M_SysRandom();

// 0..255 from the system generator: the start-up seeds it from the clock
// (M_SeedSystemRandomFromClock) unless M_SeedSystemRandom seeded it before;
// never seeded, it starts from seed 0.
int32_t M_SystemRandomByte();
void M_SeedSystemRandom(uint64_t seed);
// Seeds the system generator from the clock when nothing seeded it yet.
void M_SeedSystemRandomFromClock();

// All four indices back to 0 and the save stack emptied; the step stays.
void M_ResetRandom();

// Push the play index / pop it back. Popping an empty stack is a
// development error and leaves the index as it was.
void P_SaveRandom();
void P_RestoreRandom();

// Receives the development error of P_RestoreRandom (the message ends in
// CR LF). Start-up points it at the system layer's development error;
// without it the message goes to standard error.
using TRandomErrorHook = void (*)(const char* message);

}  // namespace quarn
