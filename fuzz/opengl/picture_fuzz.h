// Any bytes given to a picture format's manager either decode or fail; a
// decoded picture is converted and read whole, and nothing may read or
// write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "opengl/t_main.h"

namespace quarn::fuzz {

inline int FuzzPicture(const char* ext, const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    OutputHook = [](const std::string&) {};
    // Large pictures are refused before memory is taken for them, so that
    // each run stays short; the readers' paths are the same.
    T_MaxPicturePixels = 1 << 18;
    T_Init();
    ready = true;
  }
  if (size > 1 << 20) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  TTextureManager* manager = T_FindTextureManager(ext);
  if (manager == nullptr) __builtin_trap();
  TTexture texture;
  TAttachableMemoryStream stream;
  stream.Attach(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  manager->target = &texture;
  manager->filename = std::string("FUZZ") + ext;
  const bool loaded = manager->Load(stream);
  manager->target = nullptr;
  if (!loaded) return 0;
  if (texture.GetPixels() == nullptr) __builtin_trap();  // a load that succeeds gives pixels
  std::vector<uint32_t> row(static_cast<size_t>(texture.GetWidth()) * 2);
  for (int32_t y = 0; y < texture.GetHeight(); ++y) texture.GetRow32(y, texture.GetWidth() * 2, row.data());
  texture.ConvertTo32Mirrored();
  texture.FixRGBOrder();
  texture.MakeOpaque();
  return 0;
}

}  // namespace quarn::fuzz
