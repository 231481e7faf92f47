#include "racing/quarn_path.h"

namespace quarn {

namespace {

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void PutInt32(uint8_t* p, int32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

int32_t QB_PathLumpCount(int32_t lumpsize) { return lumpsize > 0 ? lumpsize / PATHLUMPRECORDSIZE : 0; }

pathlumprecord_t QB_ReadPathLumpRecord(const uint8_t* record) {
  return {GetInt32(record), GetInt32(record + 4), GetInt32(record + 8), GetInt32(record + 12)};
}

void QB_WritePathLumpRecord(const pathlumprecord_t& record, uint8_t* out) {
  PutInt32(out, record.first);
  PutInt32(out + 4, record.second);
  PutInt32(out + 8, record.angle);
  PutInt32(out + 12, record.pace);
}

int32_t QB_PathLumpPace(const uint8_t* record) { return GetInt32(record + 12) / PATHPACESCALE; }

}  // namespace quarn
