// Any bytes as an S3M module: loaded and replayed for some rows, never
// reading outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/libs3m.h"

namespace {

void Quiet(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = Quiet;
  if (size > (1 << 22)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  static quarn::s3mreplayer_t s;
  quarn::S3M_Init(s, 48000);
  if (quarn::S3M_Load(s, bytes.data(), static_cast<int32_t>(size)) != 0) return 0;
  // A fast tempo and speed cover many rows in few frames.
  quarn::S3M_Start(s);
  quarn::S3M_SetTempo(s, 255);
  s.ticksperrow = 1;
  std::vector<uint8_t> out(4 * 471 * 8);
  for (int32_t i = 0; i < 24; ++i) quarn::S3M_Render(s, out.data(), static_cast<int32_t>(out.size()));
  return 0;
}
