/*
 * Reads and writes single slots of a table that is addressed by a name's hash; the two free
 * functions work on the one shared table.
 */
#include "base/m_hash.h"

namespace quarn {

// Zeroed before the program starts; no constructor runs for it.
constinit TSDBMHash SDBMHash;

uint32_t TSDBMHash::Hash(std::string_view name) {
  uint32_t h = 0;
  // "ab" gives 97, then 98 + 6208 + 6356992 - 97 = 6363201, so slot 6209.
  for (const char ch : name) h = static_cast<uint8_t>(ch) + (h << 6) + (h << 16) - h;
  return h;
}

int32_t TSDBMHash::Get(std::string_view name) const { return slots_[Hash(name) & 0xFFFF]; }

void TSDBMHash::Put(std::string_view name, int32_t value) { slots_[Hash(name) & 0xFFFF] = value; }

int32_t M_SDBMHashGet(std::string_view name) { return SDBMHash.Get(name); }

void M_SDBMHashPut(std::string_view name, int32_t value) { SDBMHash.Put(name, value); }

}  // namespace quarn
