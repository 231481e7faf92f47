/*
 * Computes a round fall-off of light around a centre point and turns it into a GL texture that can
 * be bound with a colour. R_InitLightBoost fills the table, and gly_GetLightBoostTexture makes the
 * texture from it on first use, building the table itself if there is none. Table and texture have
 * separate lifetimes: each has its own function to free it.
 */
#include "opengl/r_lightboost.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "opengl/gl_render.h"

namespace quarn {

int32_t* lightboosttable = nullptr;

namespace {

// The boost per step of the fall-off. The setting is range-checked and
// rebuilds the table, but the step stays at its default: the texture takes
// bits 8..15 of each boost, which a step above 257 would overflow.
constexpr int32_t LIGHTBOOSTSTEP = 192;

// Owns the memory that lightboosttable points into, so both must be set and cleared together.
std::unique_ptr<int32_t[]> tablestore;
std::unique_ptr<gltexinfo_t> texture;

void PrintCurrent() { PrintFormatted("Current setting: lightboostfactor = %d\r\n", lightboostfactor); }

}  // namespace

void R_InitLightBoost() {
  // A rebuild fills the same memory again, so pointers to the table stay valid until
  // R_ShutDownLightBoost.
  if (tablestore == nullptr) tablestore = std::make_unique<int32_t[]>(LIGHTBOOSTSIZE * LIGHTBOOSTSIZE);
  lightboosttable = tablestore.get();
  for (int32_t i = 0; i < LIGHTBOOSTSIZE; ++i)
    for (int32_t j = 0; j < LIGHTBOOSTSIZE; ++j) {
      const double d = std::sqrt(static_cast<double>((i - 128) * (i - 128) + (j - 128) * (j - 128)));
      // 0x10000 stands for no boost and becomes 0 in the texture.
      int32_t value = 0x10000;
      if (d <= 128.0) {
        // Counts half units of distance, so the boost reaches 0 at the rim. At i 128, j 192 the
        // distance is 64, k is 128 and v is 127, giving 0x10000 + 24384.
        const int32_t k = static_cast<int32_t>(std::nearbyint(2.0 * d));
        const int32_t v = k <= 255 ? 255 - k : 0;
        value = 0x10000 + v * LIGHTBOOSTSTEP;
      }
      lightboosttable[i * LIGHTBOOSTSIZE + j] = value;
    }
}

void R_ShutDownLightBoost() {
  tablestore.reset();
  lightboosttable = nullptr;
}

void C_CmdLightBoostFactor(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintCurrent();
    return;
  }
  const int32_t n = TextToIntDef(param1, lightboostfactor);
  if (n != lightboostfactor) {
    // As unsigned, a negative number becomes very large and fails the upper limit.
    const uint32_t u = static_cast<uint32_t>(n);
    if (u < MINLIGHTBOOSTFACTOR || u > MAXLIGHTBOOSTFACTOR) {
      PrintFormatted("Please specify a value in range [%d..%d]\r\n", MINLIGHTBOOSTFACTOR, MAXLIGHTBOOSTFACTOR);
      return;
    }
    lightboostfactor = n;
    R_InitLightBoost();
  }
  PrintCurrent();
}

void gly_GetLightBoostTexture() {
  // This binds on its own: the cache must not take its last record as bound.
  gly_ForgetBoundTexture();
  if (texture == nullptr) {
    texture = std::make_unique<gltexinfo_t>();
    gltexinfo_t& t = *texture;
    t.coordwidth = t.coordheight = LIGHTBOOSTSIZE;
    t.clampedwidth = t.clampedheight = LIGHTBOOSTSIZE;
    t.realwidth = t.realheight = LIGHTBOOSTSIZE;
    t.bufferwidth = t.bufferheight = LIGHTBOOSTSIZE;
    t.leftoffset = t.topoffset = 0;
    t.bufferbytes = LIGHTBOOSTSIZE * LIGHTBOOSTSIZE * 4;
    t.kind = GLTEX_LIGHT;
    // Read only when the texture is made; a later change of the setting shows after
    // gly_ForgetLightBoostTexture.
    t.mipmapped = glusemipmaps ? 1 : 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    t.names[GLTEX_PLAIN] = name;
    glBindTexture(GL_TEXTURE_2D, name);
    if (lightboosttable == nullptr) R_InitLightBoost();
    std::vector<uint8_t> image(static_cast<size_t>(t.bufferbytes));
    for (int32_t i = 0; i < LIGHTBOOSTSIZE * LIGHTBOOSTSIZE; ++i) {
      // The centre, 255 steps of 192, gives 48960 and so byte 191; the boost of 24384 gives 95.
      const uint8_t b = static_cast<uint8_t>((static_cast<uint32_t>(lightboosttable[i] - 0x10000) >> 8) & 0xFF);
      image[static_cast<size_t>(i) * 4] = b;
      image[static_cast<size_t>(i) * 4 + 1] = b;
      image[static_cast<size_t>(i) * 4 + 2] = b;
      // Alpha carries the same fall-off as the colour, so the texture fades out towards its rim.
      image[static_cast<size_t>(i) * 4 + 3] = b;
    }
    if (t.mipmapped) {
      gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(gltextureformat), LIGHTBOOSTSIZE, LIGHTBOOSTSIZE, GL_RGBA,
                        GL_UNSIGNED_BYTE, image.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glmipmapfilter));
      if (gl_texture_filter_anisotropic) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), LIGHTBOOSTSIZE, LIGHTBOOSTSIZE, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, image.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
      // Only level 0 was uploaded here, so a mipmap filter would leave the texture incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glnormalfilter));
    }
  }
  // Also needed on later calls, when the texture exists but another may be bound.
  glBindTexture(GL_TEXTURE_2D, texture->names[GLTEX_PLAIN]);
}

// Blend function, alpha function and colour stay set afterwards. Blending and the alpha test are
// not enabled here, so that is up to the caller.
void gly_BindLightBoostTexture(float red, float green, float blue) {
  gly_GetLightBoostTexture();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glAlphaFunc(GL_GEQUAL, 0.01f);
  glColor4f(red, green, blue, 0.5f);
}

// Null until the texture is first made, and the pointer is dead once gly_ForgetLightBoostTexture
// has run.
const gltexinfo_t* gly_LightBoostTextureRecord() { return texture.get(); }

// Needs the GL context current for the delete. The next bind makes a new texture with the settings
// of that time.
void gly_ForgetLightBoostTexture() {
  if (texture != nullptr && texture->names[GLTEX_PLAIN] != 0) {
    const GLuint name = texture->names[GLTEX_PLAIN];
    glDeleteTextures(1, &name);
  }
  texture.reset();
}

}  // namespace quarn
