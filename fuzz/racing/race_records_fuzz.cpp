// The racing game's stored records and course text: the first byte picks the
// reader, the rest is its input. A course text goes into a race info; the
// savegame blocks (race set-up, race info, a path point) are decoded and
// encoded again, which must give the decoded bytes back where the block
// keeps them whole (the car fields are the savegame target's); PATH lump
// records are read for their pace.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "play/p_mobj.h"
#include "racing/quarn_path.h"
#include "racing/quarn_race.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 5;
  const uint8_t* in = data + 1;
  const size_t n = size - 1;
  switch (kind) {
    case 0: {
      raceinfo_t info;
      QB_ApplyRaceText(std::string(reinterpret_cast<const char*>(in), n), info);
      if (info.title.size() > 64 || info.sky.size() > 8 || info.ground.size() > 8) __builtin_trap();
      break;
    }
    case 1: {
      if (n < static_cast<size_t>(RACESETUPSIZE)) return 0;
      racesetup_t s;
      QB_DecodeRaceSetup(in, s);
      uint8_t out[RACESETUPSIZE];
      QB_EncodeRaceSetup(s, out);
      if (std::memcmp(out, in, 6) != 0 || std::memcmp(out + 8, in + 8, 16) != 0) __builtin_trap();
      break;
    }
    case 2: {
      if (n < static_cast<size_t>(RACEINFOSIZE)) return 0;
      raceinfo_t r;
      QB_DecodeRaceInfo(in, r);
      uint8_t out[RACEINFOSIZE];
      QB_EncodeRaceInfo(r, out);
      if (std::memcmp(out + 4, in + 4, 8) != 0 || std::memcmp(out + 136, in + 136, 4) != 0) __builtin_trap();
      break;
    }
    case 3: {
      if (n < static_cast<size_t>(RACEPATHSIZE)) return 0;
      std::vector<racepath_t> point(1);
      uint32_t key = 0;
      QB_DecodeRacePath(in, point[0], key);
      std::vector<uint8_t> out(RACEPATHSIZE);
      mobj_t node{};
      node.key = key;
      point[0].node = &node;
      QB_EncodeRacePath(point[0], out.data());
      if (std::memcmp(out.data(), in, RACEPATHSIZE) != 0) __builtin_trap();
      break;
    }
    default: {
      const int32_t count = QB_PathLumpCount(static_cast<int32_t>(n));
      int64_t sum = 0;
      for (int32_t i = 0; i < count; ++i) sum += QB_PathLumpPace(in + 16 * i);
      if (count * 16 > static_cast<int32_t>(n)) __builtin_trap();
      (void)sum;
      break;
    }
  }
  return 0;
}
