// A WAD file as start-up mounts it: the lump directory built from the file,
// the name hash, then every lump read and cached once. The file either
// mounts or is refused with a warning or a fatal error; nothing reads or
// writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  fuzz::WriteInput("FUZZ.WAD", data, size);
  Z_Init();
  TDStringList list;
  fuzz::Guarded([&] {
    list.Add("FUZZ.WAD");
    W_InitMultipleFiles(list);
    std::vector<uint8_t> bytes;
    for (int32_t lump = 0; lump < W_NumLumps(); ++lump) {
      const int32_t length = W_LumpLength(lump);
      bytes.resize(static_cast<size_t>(length > 0 ? length : 0) + 1);
      W_ReadLump(lump, bytes.data());
      W_CacheLumpNum(lump, ZT_CACHE);
      W_TextLumpNum(lump);
      W_CheckNumForName(char8tostring(W_GetNameForNum(lump)));
    }
  });
  W_FreeFileStreams(list);
  W_ShutDown();
  PAK_ShutDown();
  Z_ShutDown();
  return 0;
}
