// Any bytes as the names of the sprite lumps between the sprite markers:
// every 8 bytes name one lump (a one-pixel picture), the first four of each
// are also a sprite name. The definitions either build or end with their
// fatal message, with and without -devparm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "opengl/r_data.h"
#include "opengl/r_things.h"
#include "opengl/w_sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  static bool ready = false;
  if (!ready) {
    OutputHook = [](const std::string&) {};
    Z_Init();
    ready = true;
  }
  if (size < 9 || size > 8 * 256 + 1) return 0;
  devparm = (data[0] & 1) != 0;
  const std::string picture("\x01\0\x01\0\0\0\0\0\x0C\0\0\0\0\x01\0\x05\0\xFF", 18);
  TWadWriter writer;
  writer.AddString("PLAYPAL", std::string(768, '\x11'));
  writer.AddSeparator("S_START");
  std::vector<int32_t> names;
  for (size_t at = 1; at + 8 <= size; at += 8) {
    std::string name(reinterpret_cast<const char*>(data) + at, 8);
    writer.AddString(name, picture);
    const int32_t packed = Info_PackSpriteName(name.substr(0, 4));
    if (packed != 0) names.push_back(packed);
  }
  names.push_back(0);
  writer.AddSeparator("S_END");
  if (!writer.SaveToFile("r_things_fuzz.wad")) return 0;
  TDStringList files;
  files.Add("r_things_fuzz.wad");
  W_InitMultipleFiles(files);
  try {
    R_InitSpriteLumps();
    R_InitSprites(names.data());
  } catch (const TFatalError&) {
  }
  sprites.clear();
  R_ShutDownSprites();
  R_FreeTextureDirectories();
  R_FreeSpriteLumpCache();
  Z_FreeTags(ZT_STATIC, ZT_CACHE);
  W_FreeFileStreams(files);
  W_ShutDown();
  devparm = false;
  return 0;
}
