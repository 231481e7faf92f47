// Model scripts of any text, compiled and run under a small instruction
// budget and command ceiling, recording into a loader.
#include <string>

#include "fuzz_support.h"
#include "opengl/mdl_script.h"
#include "opengl/mdl_script_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::QuietOutput();
  mdlscriptbudget = 20000;
  mdlcommandceiling = 4096;
  TVZModelLoader loader;
  loader.LoadFromScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz.vzmodel");
  return loader.Frames().size() == 12345 ? 1 : 0;
}
