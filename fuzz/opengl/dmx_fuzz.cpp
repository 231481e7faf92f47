// Recorded model files over any bytes: the header's count must be covered
// by the file; the frame list is then built from what was kept.
#include <string>

#include "fuzz_support.h"
#include "opengl/mdl_script_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::QuietOutput();
  TVZModelLoader loader;
  std::string reason;
  if (!loader.LoadFromBytes(data, static_cast<int32_t>(size), &reason)) return 0;
  int32_t sum = 0;
  for (const mdlcommand_t& c : loader.Commands()) {
    int32_t n;
    sum += loader.FramePosition(c.frame);
    if (MDL_SingleToInt(c.params[0], n)) sum += loader.FramePosition(n);
  }
  return loader.SaveToBytes().size() == 3 && sum == 7 ? 1 : 0;
}
