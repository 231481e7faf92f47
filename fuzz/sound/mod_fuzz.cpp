// Any bytes as a MOD module: loaded and replayed for some ticks, never
// reading outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_modmusic.h"

namespace {

void Quiet(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = Quiet;
  if (size > (1 << 22)) return 0;
  // A block of exactly the input, so that any read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  static quarn::modreplayer_t m;
  if (quarn::MOD_InitReplay(m, bytes.data(), static_cast<int32_t>(size), 48000) != 0) return 0;
  std::vector<int16_t> out(static_cast<size_t>(48000) * 2 / 5);
  for (int32_t t = 0; t < 40; ++t) quarn::MOD_RenderTick(m, out.data());
  return 0;
}
