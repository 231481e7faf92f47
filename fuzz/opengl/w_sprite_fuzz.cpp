// Any bytes as a sprite lump: W_CacheSpriteNum returns nothing or a column
// picture, whose every offset and post lies inside it, and the picture
// draws into a buffer of its size; a purge and a second request give the
// same picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "opengl/gl_tex.h"
#include "opengl/t_main.h"
#include "opengl/w_sprite.h"

namespace {

using namespace quarn;

// Every column's offset and posts inside the picture.
bool ColumnsInside(const uint8_t* p, int32_t length) {
  if (length < 8) return false;
  const int32_t width = static_cast<int16_t>(p[0] | (p[1] << 8));
  // The table of 4-byte column offsets starts at byte 8, so a width of 2 needs at least 16 bytes.
  // A width of 0 passes with no column to walk.
  if (width < 0 || 8 + static_cast<int64_t>(width) * 4 > length) return false;
  for (int32_t x = 0; x < width; x++) {
    uint32_t at;
    std::memcpy(&at, p + 8 + x * 4, 4);
    while (true) {
      if (at >= static_cast<uint32_t>(length)) return false;
      if (p[at] == 0xFF) break;
      if (at + 1 >= static_cast<uint32_t>(length)) return false;
      // A post is its pixel count plus 4 bytes: a one-pixel post at 12 moves on to 17, where
      // another post or the 0xFF end mark must still lie inside the picture. Each step moves
      // forward, so the walk ends.
      at += p[at + 1] + 4u;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    OutputHook = [](const std::string&) {};
    T_MaxPicturePixels = 1 << 18;
    T_Init();
    Z_Init();
    ready = true;
  }
  if (size > 1 << 20) return 0;
  TWadWriter writer;
  std::string palette(768, '\0');
  for (size_t i = 0; i < palette.size(); i++) palette[i] = static_cast<char>(i * 7);
  writer.AddString("PLAYPAL", palette);
  writer.AddString("FUZZA0", std::string(reinterpret_cast<const char*>(data), size));
  if (!writer.SaveToFile("w_sprite_fuzz.wad")) return 0;
  TDStringList files;
  files.Add("w_sprite_fuzz.wad");
  W_InitMultipleFiles(files);
  R_CreateSpriteLumpCache();
  const int32_t lump = W_CheckNumForName("FUZZA0");
  const auto* picture = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_CACHE));
  if (picture != nullptr) {
    const int32_t length = W_SpriteLumpLength(lump);
    // Plain lumps skip the column check and the second request, but are still drawn.
    const bool converted = *spritelumpcache->Entry(lump) != SPRITELUMP_PLAIN;
    if (converted && !ColumnsInside(picture, length)) __builtin_trap();
    // Pictures under 8 bytes get a size of 0 and are not drawn. The sizes are signed, so 0xFFFF
    // reads as -1 and is skipped too.
    const int32_t w = length >= 8 ? static_cast<int16_t>(picture[0] | (picture[1] << 8)) : 0;
    const int32_t h = length >= 8 ? static_cast<int16_t>(picture[2] | (picture[3] << 8)) : 0;
    if (w > 0 && h > 0 && static_cast<int64_t>(w) * h <= 1 << 20) {
      std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4);
      gly_DrawPatchToBuffer(picture, length, buffer.data(), w, w, h, 0, 0, nullptr);
    }
    if (converted) {
      // The copy is needed because freeing the ZT_CACHE blocks leaves picture dangling; only first
      // may be compared after that.
      const std::vector<uint8_t> first(picture, picture + length);
      Z_FreeTags(ZT_CACHE, ZT_CACHE);
      const auto* again = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_CACHE));
      if (again == nullptr || W_SpriteLumpLength(lump) != length || std::memcmp(again, first.data(), first.size()) != 0)
        __builtin_trap();
    }
  }
  // Each run mounts its own WAD under the same file name, so nothing cached from this one may stay
  // for the next.
  R_FreeSpriteLumpCache();
  Z_FreeTags(ZT_STATIC, ZT_CACHE);
  W_FreeFileStreams(files);
  W_ShutDown();
  return 0;
}
