// Any bytes as a WAD's texture directory: the input is cut into PNAMES,
// TEXTURE1 and one patch lump; the directory either loads or ends with its
// fatal message, and every texture's patches draw inside a buffer of the
// texture's size.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/w_sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  static bool ready = false;
  if (!ready) {
    OutputHook = [](const std::string&) {};
    Z_Init();
    ready = true;
  }
  if (size < 4 || size > 1 << 16) return 0;
  // The first two bytes give the length of PNAMES, the next two TEXTURE1's;
  // the rest is the patch.
  const std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  const size_t pnames = std::min<size_t>(data[0] | (data[1] << 8), bytes.size());
  const size_t texture1 = std::min<size_t>(data[2] | (data[3] << 8), bytes.size() - pnames);
  TWadWriter writer;
  writer.AddString("PLAYPAL", std::string(768, '\x11'));
  writer.AddString("PNAMES", bytes.substr(0, pnames));
  writer.AddString("TEXTURE1", bytes.substr(pnames, texture1));
  writer.AddString("PATCH", bytes.substr(pnames + texture1));
  writer.AddString("NULLA0", std::string("\x01\0\x01\0\0\0\0\0\x0C\0\0\0\0\x01\0\x05\0\xFF", 18));
  if (!writer.SaveToFile("r_data_fuzz.wad")) return 0;
  TDStringList files;
  files.Add("r_data_fuzz.wad");
  W_InitMultipleFiles(files);
  R_CreateSpriteLumpCache();
  bool loaded = true;
  try {
    R_InitTextures();
  } catch (const TFatalError&) {
    loaded = false;
  }
  if (loaded) {
    for (const walltexture_t& t : textures) {
      if (t.width <= 0 || t.height <= 0 || static_cast<int64_t>(t.width) * t.height > 1 << 20) continue;
      std::vector<uint8_t> buffer(static_cast<size_t>(t.width) * t.height * 4);
      for (const texpatch_t& p : t.patches) {
        const auto* patch = static_cast<const uint8_t*>(W_CacheSpriteNum(p.patch, ZT_CACHE));
        gly_DrawPatchToBuffer(patch, W_SpriteLumpLength(p.patch), buffer.data(), t.width, t.width, t.height,
                              p.originx, p.originy, nullptr);
      }
    }
  }
  R_FreeTextureDirectories();
  R_FreeSpriteLumpCache();
  Z_FreeTags(ZT_STATIC, ZT_CACHE);
  W_FreeFileStreams(files);
  W_ShutDown();
  return 0;
}
