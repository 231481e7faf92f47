#pragma once
// A fast name-to-integer cache: 65,536 int32 slots addressed by the low 16
// bits of the SDBM hash of a name. Names that share a slot are not told
// apart; callers store something they can check (a flat number whose name
// they compare) and fall back to a full search when the check fails.
#include <array>
#include <cstdint>
#include <string_view>

namespace quarn {

class TSDBMHash {
 public:
  static constexpr int32_t SLOTS = 65536;

  // Every slot 0.
  constexpr TSDBMHash() = default;

  // h = byte + (h shl 6) + (h shl 16) - h over every byte as passed (no
  // case change), 32-bit, from 0.
  static uint32_t Hash(std::string_view name);

  // The value in the name's slot, 0 when nothing was stored there.
  int32_t Get(std::string_view name) const;
  // Stores the value in the name's slot, replacing what was there.
  void Put(std::string_view name, int32_t value);

 private:
  std::array<int32_t, SLOTS> slots_{};
};

// The one table of the program.
extern TSDBMHash SDBMHash;

int32_t M_SDBMHashGet(std::string_view name);
void M_SDBMHashPut(std::string_view name, int32_t value);

}  // namespace quarn
