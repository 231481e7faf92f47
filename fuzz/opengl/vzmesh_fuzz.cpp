// VZMESH voxel files: the model reader with the fast optimiser pass, and the
// voxel sprite loader's cube with the picture made from it. Every cell
// written stays inside the cube (the sanitizers see the rest).
#include <string_view>

#include "fuzz_support.h"
#include "opengl/vx_models.h"
#include "opengl/vx_sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  using namespace quarn;
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  static TVoxelImageLoader* loader_ = nullptr;
  if (loader_ == nullptr) loader_ = new TVoxelImageLoader;
  TVoxelImageLoader& loader = *loader_;
  if (length > (1u << 24)) return 0;
  const uint8_t* data = bytes;
  const int32_t size = static_cast<int32_t>(length);
  fuzz::Guarded([&] {
    auto opt = VX_BuildVZMESHMesh("F.VZMESH", data, size, 4.0f, 1.0f);
    if (opt != nullptr) {
      opt->FastOptimize();
      for (const voxelquad_t& q : opt->Quads)
        if (q.alive == 0) __builtin_trap();
    }
    if (loader.LoadVZMESHData("F.VZMESH", data, size)) {
      if (loader.N < 1 || loader.N > 256) __builtin_trap();
      loader.MakePatch();
    }
  });
  return 0;
}
