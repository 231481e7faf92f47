// The include preprocessor over a text and the texts it may include: the
// input is cut at each "\n@@\n" into the main text and up to three files A,
// B and C of the private folder, which the pak file system finds by name.
// Includes nest, repeat and recurse as the texts say; the run must stay
// bounded by its budget, not by the input's luck.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/w_pak.h"
#include "definitions/sc_actordef.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  const std::vector<std::string_view> parts =
      fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\n@@\n", 4);
  fuzz::ClearFolder();
  static const char* const kNames[] = {"A", "B", "C"};
  for (size_t i = 1; i < parts.size(); ++i) fuzz::WriteInput(kNames[i - 1], parts[i]);
  fuzz::Guarded([&] {
    PAK_InitFileSystem();
    SC_Preprocess(std::string(parts[0]), (size & 1) != 0);
  });
  PAK_ShutDown();
  return 0;
}
