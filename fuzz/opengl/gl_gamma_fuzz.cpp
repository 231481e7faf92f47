// Any GLGAMMA text gives a gamma table of 5 x 256 values within 0..1; the
// tokenizer's warnings are printed nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/d_morvel.h"
#include "opengl/gl_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = [](const std::string&) {};
  quarn::gly_BuildGammaTable(std::string(reinterpret_cast<const char*>(data), size));
  for (const auto& row : quarn::glgammatable)
    for (const float v : row)
      if (!(v >= 0.0f && v <= 1.0f)) std::abort();
  return 0;
}
