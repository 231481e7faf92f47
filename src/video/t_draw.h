#pragma once
// External full-screen pictures: high-colour pictures that replace a
// full-screen picture lump, drawn stretched over the whole 2D layer.
#include <cstdint>
#include <memory>
#include <string>

namespace quarn {

// An external picture as the full-screen drawing reads it; the texture
// manager's pictures stand behind this.
class TScreenPicture {
 public:
  virtual ~TScreenPicture() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // 1 for paletted pictures.
  virtual int32_t BytesPerPixel() const = 0;
  // Row y as Width() colours 0x00RRGGBB; a paletted picture adds tint to each
  // channel with saturation, other pictures are given a tint of 0.
  virtual void ReadRow(int32_t y, uint32_t* row, uint32_t tint) const = 0;
};

// Loads the external picture of a lump name; nullptr when there is none.
// Wired to the texture manager's external-picture search at start-up.
using TScreenPictureLoader = std::unique_ptr<TScreenPicture> (*)(const std::string& name);
extern TScreenPictureLoader T_ScreenPictureLoader;

// Empties the cache of tried lumps (texture-manager start).
void T_InitScreenPictures();
// Frees every loaded picture (texture-manager shut-down).
void T_ShutDownScreenPictures();

// Draws the external picture that replaces lump name over the whole layer
// (layer pixels of V_LayerWidth x V_LayerHeight); false when there is none.
// A lump without one is looked for only once.
bool T_DrawScreenPicture(const std::string& name, uint32_t* layer);

}  // namespace quarn
