// The MD2 reader over any bytes: every count, offset and index it follows
// must be checked first; a loaded file's frames are then read whole, as
// drawing reads them.
#include <string>

#include "fuzz_support.h"
#include "opengl/mdl_md2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::QuietOutput();
  md2modeldata_t out;
  int32_t magic;
  std::string reason;
  const md2result_t r = MD2_ParseModel(data, static_cast<int32_t>(size), md2placement_t(), out, magic, reason);
  if (r != MD2_LOADED) return 0;
  float sum = 0;
  for (const auto& f : out.frames)
    for (int32_t c = 0; c < out.numcorners; ++c) sum += f[static_cast<size_t>(3 * c + 2)];
  for (int32_t c = 0; c < out.numcorners; ++c) sum += out.texcoords[static_cast<size_t>(2 * c + 1)];
  for (const md2group_t& g : out.groups) sum += static_cast<float>(g.info.EndFrame - g.info.StartFrame);
  return sum == 1234.5f ? 1 : 0;
}
