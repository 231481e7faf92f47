// One legacy track as the container conversion turns it into a map: the
// input holds the lengths of the DAT and SEC files (two bytes each), then the
// DAT, SEC and PTH files one after the other. Every lump the map gets is
// written to a sink that keeps only its size.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "racing/quarn_pictures.h"
#include "racing/quarn_trackmap.h"

using namespace quarn;

namespace {

class TCountingSink : public TQuarnLumpSink {
 public:
  void AddData(const std::string&, const uint8_t*, int32_t size) override {
    if (size < 0) __builtin_trap();
    bytes += size;
  }
  void AddSeparator(const std::string&) override {}
  int64_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietOutput();
  if (size < 5 || size > 0x7FFFFFFF) return 0;
  size_t rest = size - 5;
  const uint8_t* p = data + 5;
  const size_t datsize = std::min<size_t>(data[1] | (data[2] << 8), rest);
  const uint8_t* dat = p;
  p += datsize;
  rest -= datsize;
  const size_t secsize = std::min<size_t>(data[3] | (data[4] << 8), rest);
  const uint8_t* sec = p;
  p += secsize;
  rest -= secsize;
  const std::string nn = std::string("0") + static_cast<char>('0' + data[0] % 8);
  const std::string mapname = "E1M" + std::to_string(1 + data[0] % 8);
  fuzz::Guarded([&] {
    TCountingSink sink;
    QB_BuildTrackMap(nn, mapname, dat, static_cast<int32_t>(datsize), sec, static_cast<int32_t>(secsize), p,
                     static_cast<int32_t>(rest), sink, "FLAT0001", 1 + (data[0] >> 3) % 3);
  });
  return 0;
}
