/*
 * Turns sky lumps into GL textures on first use and draws both layers with them. gly_DrawSkyLayers
 * picks the names, Bind finds the lump and SkyPicture returns its cached upload or makes one; a
 * layer whose picture fails is left out and the other is still drawn. It needs a current context
 * and glcamera.yaw set for the scene.
 */
#include "opengl/gl_scrollingsky.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "platform/sys_video.h"

namespace quarn {

std::string glskycloudname;
std::string glskymountainname;

namespace {

struct skypicture_t {
  int32_t lump = -1;
  bool transparentblack = false;
  GLuint name = 0;
  int32_t width = 0;
  int32_t height = 0;
};
// Failed lumps stay here too, with name 0, so they are not decoded again at each draw. SkyPicture
// returns pointers into this vector, which hold only until its next push_back.
std::vector<skypicture_t> skypictures;

std::string DefaultName(const char* stem, int32_t map) {
  const int32_t n = (map - 1) % 8;
  return stem + std::to_string(n);
}

// The uploaded picture of a lump; nullptr for a lump that is no usable
// picture (a width of 0 included).
const skypicture_t* SkyPicture(int32_t lump, bool transparentblack) {
  for (const skypicture_t& p : skypictures)
    if (p.lump == lump && p.transparentblack == transparentblack) return p.name != 0 ? &p : nullptr;
  skypicture_t p;
  p.lump = lump;
  p.transparentblack = transparentblack;
  const int32_t length = W_LumpLength(lump);
  const auto* bytes = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  if (bytes != nullptr && length >= 8) {
    const int32_t width = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    const int32_t height = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
    // A patch has an 8-byte header and a 4-byte offset per column, so width 256 needs at least
    // 1032 bytes.
    if (width > 0 && height > 0 && width <= 8192 && height <= 8192 && 8 + width * 4 <= length) {
      std::vector<uint8_t> buffer(static_cast<size_t>(width) * height * 4, 0);
      gly_DrawPatchToBuffer(bytes, length, buffer.data(), width, width, height, 0, 0, nullptr);
      if (transparentblack)
        for (size_t i = 0; i < buffer.size(); i += 4)
          if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 0) buffer[i + 3] = 0;
      glGenTextures(1, &p.name);
      glBindTexture(GL_TEXTURE_2D, p.name);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), width, height, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, buffer.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glnormalfilter));
      // u runs past 1 as the yaw turns, so it must wrap; v must not, or linear filtering would mix
      // the bottom row into the top edge.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      p.width = width;
      p.height = height;
    }
  }
  skypictures.push_back(p);
  return p.name != 0 ? &skypictures.back() : nullptr;
}

const skypicture_t* Bind(const std::string& name, bool transparentblack) {
  const int32_t lump = W_CheckNumForName(name);
  if (lump < 0) return nullptr;
  const skypicture_t* p = SkyPicture(lump, transparentblack);
  if (p == nullptr) return nullptr;
  glBindTexture(GL_TEXTURE_2D, p->name);
  // The texture cache's idea of what is bound is no longer true.
  gly_ForgetBoundTexture();
  return p;
}

}  // namespace

std::string gly_SkyCloudName(int32_t map) {
  return glskycloudname.empty() ? DefaultName("NUBES", map) : glskycloudname;
}

std::string gly_SkyMountainName(int32_t map) {
  return glskymountainname.empty() ? DefaultName("MOUNT", map) : glskymountainname;
}

void gly_DrawSkyLayers(int32_t map) {
  glColor4f(1, 1, 1, 1);
  glDisable(GL_DEPTH_TEST);
  const float yaw = glcamera.yaw;
  if (const skypicture_t* p = Bind(gly_SkyCloudName(map), false)) {
    const float W = 2097152.0f, D = 1048576.0f;
    // The quad is 2 * W wide and holds two repeats, so this height keeps the picture's
    // proportions: 256 by 128 gives 1048576, half the 2097152 that one repeat spans.
    const float H = (static_cast<float>(p->height) * 16384.0f / static_cast<float>(p->width)) * 128.0f;
    // Three whole repeats a turn, so the picture shows no jump when the yaw wraps from 360 to 0.
    const float u = 3.0f * yaw / 360.0f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(180.0f - yaw, 0, 1, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(u, 1);
    glVertex3f(W, 0, D);
    glTexCoord2f(u, 0);
    glVertex3f(W, H, D);
    glTexCoord2f(u + 2, 0);
    glVertex3f(-W, H, D);
    glTexCoord2f(u + 2, 1);
    glVertex3f(-W, 0, D);
    // The lid over the cloud band.
    glTexCoord2f(0, 0);
    // The texture coordinate stays at (0, 0) for all four corners, which gives the lid one flat
    // colour.
    glVertex3f(W, H, D);
    glVertex3f(-W, H, D);
    glVertex3f(-W, H, -D);
    glVertex3f(W, H, -D);
    glEnd();
    glPopMatrix();
  }
  if (const skypicture_t* p = Bind(gly_SkyMountainName(map), true)) {
    glEnable(GL_BLEND);
    const float W = 1048576.0f, D = 524288.0f;
    const float top = (static_cast<float>(p->height) * 8192.0f / static_cast<float>(p->width)) * 128.0f;
    const float bottom = static_cast<float>(p->height) * -819.2f / static_cast<float>(p->width) * 128.0f;
    // Two repeats a turn with one across the quad: the mountains shift by two quad widths a turn,
    // the clouds by 1.5, so the layers slide against each other.
    const float u = 2.0f * yaw / 360.0f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(180.0f - yaw, 0, 1, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(u, 1);
    glVertex3f(W, bottom, D);
    glTexCoord2f(u, 0);
    glVertex3f(W, top, D);
    glTexCoord2f(u + 1, 0);
    glVertex3f(-W, top, D);
    glTexCoord2f(u + 1, 1);
    glVertex3f(-W, bottom, D);
    glEnd();
    glPopMatrix();
  }
  glEnable(GL_DEPTH_TEST);
}

// The list is emptied even without a window, so the next draw uploads again.
void gly_FreeSkyTextures() {
  if (Sys_GLWindowExists())
    for (skypicture_t& p : skypictures)
      if (p.name != 0) glDeleteTextures(1, &p.name);
  skypictures.clear();
}

}  // namespace quarn
