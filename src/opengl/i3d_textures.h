#pragma once
// The skin pictures of I3D car models: each picture uploaded once on first
// use and kept, under its name (case ignored), until the renderer shuts
// down. A picture that is missing is remembered as texture 0 and not looked
// for again.
#include <cstdint>
#include <string>

namespace quarn {

// Owns one GL texture name and deletes it when freed.
class TGLUintClass {
 public:
  explicit TGLUintClass(uint32_t name) : Name(name) {}
  ~TGLUintClass();
  TGLUintClass(const TGLUintClass&) = delete;
  TGLUintClass& operator=(const TGLUintClass&) = delete;
  uint32_t Name;
};

void I3D_InitSkinTextures();
void I3D_FreeSkinTextures();
// The GL texture of the skin picture; 0 when there is no such picture.
uint32_t I3D_GetSkinTexture(const std::string& name);
// The number of skins looked for so far (found or not).
int32_t I3D_NumSkinTextures();

}  // namespace quarn
