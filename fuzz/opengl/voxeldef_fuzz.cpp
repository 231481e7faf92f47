// VOXELDEF texts: the grammar, the tables and the state binding lists. No
// voxel file exists here; unknown extensions end in the fatal path.
#include <string>

#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "fuzz_support.h"
#include "opengl/vx_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  static bool started = false;
  if (!started) {
    I_InitInfo(false);
    SC_InitStateNames();
    started = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] { SC_ParseVoxelDefinition(text); });
  // Every binding reaches its state's list, and every list entry a binding.
  int32_t listed = 0;
  for (int32_t i = 0; i < numstates; ++i) {
    if (states[i].voxels == nullptr) continue;
    for (const auto& entry : *states[i].voxels) {
      const auto* b = dynamic_cast<const TVoxelStateBinding*>(entry.get());
      if (b == nullptr || b->Binding < 0 || b->Binding >= numvoxelstates ||
          voxelstates[static_cast<size_t>(b->Binding)].state != i)
        __builtin_trap();
      ++listed;
    }
    states[i].voxels.reset();
  }
  if (listed > numvoxelstates) __builtin_trap();
  for (const voxelinfo_t& v : voxelinfo)
    if (v.name.size() > 64 || v.scale < 0.01f) __builtin_trap();
  VX_FreeVoxelDefs();
  return 0;
}
