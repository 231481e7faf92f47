// Any byte string given to the game-script executor either loads, as a
// compiled-script container or as a plain image, or is refused; the
// container's header and unit list are never read past their bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"
#include "scripting/ps_import.h"
#include "scripting/ps_proclist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals warn; the text is not what is tested.
  quarn::OutputHook = [](const std::string&) {};
  quarn::PS_InitProcedureLists();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> units;
  std::string_view image;
  if (quarn::PS_SplitContainer(bytes, units, image)) {
    if (image.data() < bytes.data() || image.data() + image.size() > bytes.data() + bytes.size())
      __builtin_trap();
  }
  quarn::TZethExec exec;
  if (exec.LoadData(bytes)) exec.ResetGlobals();
  return 0;
}
