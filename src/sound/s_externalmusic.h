#pragma once
// Tracker files that replace a music lump: D_E1M1.MOD, .S3M, .IT or .XM in
// a game directory plays instead of the lump D_E1M1. Each file is read once
// and kept for the whole run, keyed by the lump's name.
#include <cstdint>
#include <string>

namespace quarn {

struct musicinfo_t;

void S_InitExternalMusic();
void S_ShutDownExternalMusic();
// The cached or newly read tracker file of the row's lump; its data stays
// the cache's. False when none exists (or the row has no lump).
bool S_FindExternalTrackerMusic(const musicinfo_t& row, const uint8_t*& data, int32_t& size);
// Files read so far (each at most once).
int32_t S_ExternalMusicReads();

}  // namespace quarn
