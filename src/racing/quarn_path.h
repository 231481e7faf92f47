#pragma once
// The race path's PATH lump: one 16-byte record per path-node thing, in the
// order those things appear in the map's THINGS lump. The track conversion
// copies the records unchanged from the legacy path files; the race path
// reads the target pace of each point from them.
#include <cstdint>

namespace quarn {

constexpr int32_t PATHLUMPRECORDSIZE = 16;
// The stored pace is the target pace in pace units times this.
constexpr int32_t PATHPACESCALE = 10240;
// Editor number of the path-node things.
constexpr int32_t PATHNODETHINGTYPE = 512;

// One record, little-endian int32 fields.
struct pathlumprecord_t {
  int32_t first;   // legacy track coordinate, 20 fraction bits: y = 4096 - (first >> 20)
  int32_t second;  // the same for x = 4096 - (second >> 20)
  int32_t angle;   // heading as a fraction of a full turn, 16.16
  int32_t pace;    // target pace x PATHPACESCALE
};

// Records in a lump of that size: size div 16 (0 for a negative size).
int32_t QB_PathLumpCount(int32_t lumpsize);
pathlumprecord_t QB_ReadPathLumpRecord(const uint8_t* record);
void QB_WritePathLumpRecord(const pathlumprecord_t& record, uint8_t* out);
// The target pace of a record in pace units (integer division).
int32_t QB_PathLumpPace(const uint8_t* record);

}  // namespace quarn
