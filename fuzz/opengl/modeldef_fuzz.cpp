// MODELDEF over any text: the grammar, the tables and the state binding
// lists. Model files that are not there end in the fatal path; the model
// kinds without a loader of their own are made and draw nothing.
#include <string>

#include "base/m_defs.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "fuzz_support.h"
#include "opengl/gl_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  static bool started = false;
  if (!started) {
    I_InitInfo(false);
    SC_InitStateNames();
    gl_precachemodeltextures = false;
    started = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] { SC_ParseModelDefinition(text); });
  // Every binding reaches its state's list, and every list entry a binding.
  int32_t listed = 0;
  for (int32_t i = 0; i < numstates; ++i) {
    if (states[i].models == nullptr) continue;
    for (const auto& entry : *states[i].models) {
      const auto* b = dynamic_cast<const TModelStateBinding*>(entry.get());
      if (b == nullptr || b->Binding < 0 || b->Binding >= nummodelstates || modelstates[static_cast<size_t>(b->Binding)].state != i)
        __builtin_trap();
      ++listed;
    }
    states[i].models.reset();
  }
  if (listed > nummodelstates) __builtin_trap();
  gly_FreeModelDefinitions();
  return 0;
}
