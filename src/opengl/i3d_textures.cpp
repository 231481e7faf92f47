/*
 * Keeps skin textures in one heap-allocated map that lookups create on demand, so a lookup after a
 * free starts a fresh cache. The map's entries own their GL names, so deleting the map deletes the
 * textures.
 */
#include "opengl/i3d_textures.h"

#include <GL/gl.h>

#include <memory>
#include <unordered_map>

#include "base/d_morvel.h"
#include "opengl/gl_tex.h"

namespace quarn {

namespace {

using skinlist_t = std::unordered_map<std::string, std::unique_ptr<TGLUintClass>>;
skinlist_t* i3dskintextures = nullptr;

}  // namespace

TGLUintClass::~TGLUintClass() {
  if (Name != 0) glDeleteTextures(1, &Name);
}

void I3D_InitSkinTextures() {
  if (i3dskintextures == nullptr) i3dskintextures = new skinlist_t();
}

void I3D_FreeSkinTextures() {
  // Entry destructors call glDeleteTextures, so a GL context must still be current.
  delete i3dskintextures;
  i3dskintextures = nullptr;
}

uint32_t I3D_GetSkinTexture(const std::string& name) {
  I3D_InitSkinTextures();
  const std::string key = UpperCaseAscii(name);
  auto at = i3dskintextures->find(key);
  if (at != i3dskintextures->end()) return at->second->Name;
  const uint32_t texture = gly_LoadModelTexture(name, false, GL_REPEAT);
  i3dskintextures->emplace(key, std::make_unique<TGLUintClass>(texture));
  return texture;
}

int32_t I3D_NumSkinTextures() {
  return i3dskintextures != nullptr ? static_cast<int32_t>(i3dskintextures->size()) : 0;
}

}  // namespace quarn
