#include "opengl/gl_tex.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "opengl/gl_render.h"
#include "opengl/r_data.h"
#include "opengl/r_ripple.h"
#include "racing/quarn_mapdata.h"

namespace quarn {

int32_t glmaxtexturesize = 1024;
bool glusemipmaps = false;
uint32_t glnormalfilter = GL_NEAREST;
uint32_t glmipmapfilter = GL_NEAREST;

namespace {

std::vector<gltexinfo_t*> walltexturerecords;
std::vector<gltexinfo_t*> lumprecords;

const gltexinfo_t* lastbound = nullptr;
int32_t lastslot = -1;
int32_t lastphase = -1;

struct filtermode_t {
  const char* name;
  bool mipmaps;
  GLenum normal;
  GLenum mipmap;
};

const filtermode_t filtermodes[6] = {
    {"GL_NEAREST", false, GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", false, GL_LINEAR, GL_LINEAR},
    {"GL_LINEAR_MIPMAP_NEAREST", true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
    {"GL_NEAREST_MIPMAP_NEAREST", true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {"GL_NEAREST_MIPMAP_LINEAR", true, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
    {"GL_LINEAR_MIPMAP_LINEAR", true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

// The first palette of PLAYPAL as R, G, B bytes (black for what a short
// lump lacks).
std::vector<uint8_t> PaletteBytes() {
  const int32_t lump = W_GetNumForName("PLAYPAL");
  const int32_t length = W_LumpLength(lump);
  std::vector<uint8_t> pal(768, 0);
  const auto* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  std::memcpy(pal.data(), data, static_cast<size_t>(std::min(length, 768)));
  return pal;
}

void SetUpSize(gltexinfo_t& r, bool mipmapped) {
  r.clampedwidth = gly_ClampTextureSize(r.realwidth);
  r.clampedheight = gly_ClampTextureSize(r.realheight);
  r.mipmapped = mipmapped ? 1 : 0;
  r.coordwidth = r.clampedwidth;
  r.coordheight = r.clampedheight;
  if (r.mipmapped && glusemipmaps) {
    r.bufferwidth = r.realwidth;
    r.bufferheight = r.realheight;
  } else {
    r.bufferwidth = r.clampedwidth;
    r.bufferheight = r.clampedheight;
  }
  r.bufferbytes = std::max(r.bufferwidth, 0) * std::max(r.bufferheight, 0) * 4;
  r.vextent = 1.0f;
}

bool Ready(const gltexinfo_t& r) {
  return r.realwidth > 0 && r.realheight > 0 && r.bufferwidth >= r.realwidth && r.bufferheight >= r.realheight;
}

void Upload(gltexinfo_t& r, int32_t slot, const std::vector<uint8_t>& buffer) {
  if (r.names[slot] == 0) glGenTextures(1, &r.names[slot]);
  glBindTexture(GL_TEXTURE_2D, r.names[slot]);
  if (r.mipmapped && glusemipmaps) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(gltextureformat), r.bufferwidth, r.bufferheight, GL_RGBA,
                      GL_UNSIGNED_BYTE, buffer.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glmipmapfilter));
    if (gl_texture_filter_anisotropic) glTexParameterf(GL_TEXTURE_2D, 0x84FE /* MAX_ANISOTROPY */, 2.0f);
  } else {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), r.bufferwidth, r.bufferheight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, buffer.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glnormalfilter));
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// True when the bind is the last one; else records it.
bool SameAsLast(const gltexinfo_t* r, int32_t slot, int32_t phase) {
  if (r == lastbound && slot == lastslot && phase == lastphase) return true;
  lastbound = r;
  lastslot = slot;
  lastphase = phase;
  return false;
}

void BindZero() {
  gly_ForgetBoundTexture();
  glBindTexture(GL_TEXTURE_2D, 0);
}

void DeleteRecords(std::vector<gltexinfo_t*>& records) {
  for (gltexinfo_t*& r : records) {
    if (r == nullptr) continue;
    for (uint32_t& name : r->names)
      if (name != 0) glDeleteTextures(1, &name);
    delete r;
    r = nullptr;
  }
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int32_t gly_ParseTextureFilter() {
  gl_tex_filter = UpperCaseAscii(gl_tex_filter);
  for (int32_t mode : {3, 2, 4, 5, 0})
    if (gl_tex_filter == filtermodes[mode].name) return mode;
  return 1;
}

void gly_SetTextureFilter(int32_t mode) {
  if (mode < 0 || mode > 5) mode = 1;
  const filtermode_t& f = filtermodes[mode];
  glusemipmaps = f.mipmaps;
  glnormalfilter = f.normal;
  glmipmapfilter = f.mipmap;
  const char* normal = f.normal == GL_LINEAR ? "GL_LINEAR" : "GL_NEAREST";
  if (!f.mipmaps) {
    PrintFormatted("Using %s for textures.\r\n", normal);
  } else {
    PrintFormatted("Using %s for normal textures.\r\n", normal);
    PrintFormatted("Using %s for mipmap textures.\r\n", f.name);
  }
  gl_tex_filter = f.name;
}

void gly_StepTextureFilter() {
  gly_SetTextureFilter((gly_ParseTextureFilter() + 1) % 6);
  gly_ClearTextureCache();
}

int32_t gly_ClampTextureSize(int32_t size) { return std::min(size, glmaxtexturesize); }

void gly_ForgetBoundTexture() {
  lastbound = nullptr;
  lastslot = -1;
  lastphase = -1;
}

void gly_DrawPatchToBuffer(const uint8_t* patch, int32_t patchlength, uint8_t* buffer, int32_t bufferwidth,
                           int32_t width, int32_t height, int32_t x, int32_t y, const uint8_t* translation) {
  if (patch == nullptr || patchlength < 8) return;
  const int32_t columns = static_cast<int16_t>(Word(patch));
  if (columns <= 0 || 8 + static_cast<int64_t>(columns) * 4 > patchlength) return;
  const std::vector<uint8_t> palette = PaletteBytes();
  for (int32_t col = 0; col < columns; col++) {
    const int32_t tx = x + col;
    if (tx < 0 || tx >= width) continue;
    const uint8_t* o = patch + 8 + col * 4;
    const int64_t offset = static_cast<int64_t>(static_cast<uint32_t>(o[0] | (o[1] << 8) | (o[2] << 16) | (o[3] << 24)));
    int64_t p = offset;
    int32_t sum = 0;
    bool absolute = true;
    while (p < patchlength && patch[p] != 0xFF) {
      if (p + 3 > patchlength) break;
      const int32_t topdelta = patch[p];
      const int32_t length = patch[p + 1];
      if (p + 3 + length > patchlength) break;  // post past the lump
      const uint8_t* data = patch + p + 3;
      const int64_t next = p + length + 4;
      sum += topdelta;
      const int32_t start = sum + y;
      if (start >= height || start + length <= 0) {
        sum = 0;
        p = next;
        continue;
      }
      for (int32_t i = 0; i < length; i++) {
        const int32_t ty = start + i;
        if (ty < 0 || ty >= height) continue;
        uint8_t index = data[i];
        if (translation != nullptr) index = translation[index];
        uint8_t* out = buffer + (static_cast<size_t>(ty) * bufferwidth + tx) * 4;
        out[0] = palette[index * 3];
        out[1] = palette[index * 3 + 1];
        out[2] = palette[index * 3 + 2];
        out[3] = 255;
      }
      if (absolute) {
        const int32_t nexttop = next < patchlength ? patch[next] : 0xFF;
        if (nexttop != 0xFF && nexttop > topdelta) {
          sum = 0;
        } else if (nexttop != 0xFF) {
          absolute = false;
        }
      }
      p = next;
    }
  }
}

gltexinfo_t* gly_GetWallTexture(int32_t texture, bool mipmapped) {
  if (texture < 0 || texture >= numtextures) return nullptr;
  if (walltexturerecords.size() < static_cast<size_t>(numtextures)) walltexturerecords.resize(numtextures, nullptr);
  gltexinfo_t*& r = walltexturerecords[texture];
  if (r != nullptr) return r;
  r = new gltexinfo_t;
  r->source = texture;
  r->realwidth = textures[texture].width;
  r->realheight = textures[texture].height;
  SetUpSize(*r, mipmapped);
  r->kind = Ready(*r) ? GLTEX_WALL : GLTEX_DESCRIBED;
  return r;
}

void gly_BindWallTexture(gltexinfo_t* r) {
  if (r == nullptr || (r->kind != GLTEX_WALL && r->kind != GLTEX_SKY)) {
    BindZero();
    return;
  }
  if (SameAsLast(r, GLTEX_PLAIN, -1)) return;
  if (r->names[GLTEX_PLAIN] != 0) {
    glBindTexture(GL_TEXTURE_2D, r->names[GLTEX_PLAIN]);
    return;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(r->bufferbytes), 0);
  if (r->source < numtextures) {
    for (const texpatch_t& patch : textures[r->source].patches) {
      if (patch.patch < 0 || patch.patch >= W_NumLumps()) continue;
      const auto* bytes = static_cast<const uint8_t*>(W_CacheLumpNum(patch.patch, ZT_CACHE));
      gly_DrawPatchToBuffer(bytes, W_LumpLength(patch.patch), buffer.data(), r->bufferwidth, r->realwidth,
                            r->realheight, patch.originx, patch.originy, nullptr);
    }
  }
  Upload(*r, GLTEX_PLAIN, buffer);
}

gltexinfo_t* gly_GetFlatTexture(int32_t lump, bool mipmapped) {
  if (lump < 0 || lump >= W_NumLumps()) return nullptr;
  if (lumprecords.size() < static_cast<size_t>(W_NumLumps())) lumprecords.resize(W_NumLumps(), nullptr);
  gltexinfo_t*& r = lumprecords[lump];
  if (r != nullptr) return r;
  r = new gltexinfo_t;
  r->source = lump;
  const int32_t length = W_LumpLength(lump);
  int32_t side = 64;
  if (length > 8192) side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(length))));
  r->realwidth = r->realheight = side;
  const int32_t worldsize = QB_GetFlatSize(char8tostring(W_GetNameForNum(lump)));
  r->texturescale = worldsize > 0 ? 64.0f / static_cast<float>(worldsize) : 1.0f;
  SetUpSize(*r, mipmapped);
  r->kind = Ready(*r) ? GLTEX_FLAT : GLTEX_DESCRIBED;
  return r;
}

void gly_BindFlatTexture(gltexinfo_t* r, int32_t phase) {
  if (r == nullptr) return;
  if (r->kind != GLTEX_FLAT) {
    BindZero();
    return;
  }
  const int32_t slot = phase >= 0 && phase < 32 ? 16 + phase : GLTEX_PLAIN;
  if (SameAsLast(r, slot, phase)) return;
  if (r->names[slot] != 0) {
    glBindTexture(GL_TEXTURE_2D, r->names[slot]);
    return;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(r->bufferbytes), 0);
  // A lump shorter than its square gives its bytes; the rest stays
  // transparent.
  const int32_t length = W_LumpLength(r->source);
  const int32_t pixels = std::min(length, r->realwidth * r->realheight);
  if (pixels > 0) {
    const auto* bytes = static_cast<const uint8_t*>(W_CacheLumpNum(r->source, ZT_CACHE));
    const std::vector<uint8_t> palette = PaletteBytes();
    for (int32_t i = 0; i < pixels; i++) {
      const int32_t px = i % r->realwidth;
      const int32_t py = i / r->realwidth;
      uint8_t* out = &buffer[(static_cast<size_t>(py) * r->bufferwidth + px) * 4];
      out[0] = palette[bytes[i] * 3];
      out[1] = palette[bytes[i] * 3 + 1];
      out[2] = palette[bytes[i] * 3 + 2];
      out[3] = 255;
    }
  }
  if (slot != GLTEX_PLAIN) gly_RippleBuffer(buffer.data(), r->bufferwidth, r->bufferheight, phase);
  Upload(*r, slot, buffer);
}

void gly_RippleBuffer(uint8_t* image, int32_t width, int32_t height, int32_t phase) {
  if (image == nullptr || width <= 0 || height <= 0 || phase < 0 || phase >= NUMRIPPLEPHASES) return;
  const fixed_t* row = rippletable[phase];
  std::vector<uint32_t> in(static_cast<size_t>(width) * height);
  std::memcpy(in.data(), image, in.size() * 4);
  auto* out = reinterpret_cast<uint32_t*>(image);
  std::vector<int32_t> rys(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; x++) {
    const int32_t i = static_cast<int32_t>(std::nearbyint(128.0 * x / width)) & 127;
    rys[x] = static_cast<int32_t>(std::nearbyint(row[i] / 65536.0 * width / 64));
  }
  for (int32_t y = 0; y < height; y++) {
    const int32_t i = static_cast<int32_t>(std::nearbyint(128.0 * y / height)) & 127;
    const int32_t rx = static_cast<int32_t>(std::nearbyint(row[i] / 65536.0 * height / 64));
    for (int32_t x = 0; x < width; x++) {
      int32_t sx = (x + rx) % width;
      if (sx < 0) sx += width;
      int32_t sy = (y + rys[x]) % height;
      if (sy < 0) sy += height;
      out[static_cast<size_t>(y) * width + x] = in[static_cast<size_t>(sy) * width + sx];
    }
  }
}

void gly_ClearWallTextureRecords() {
  DeleteRecords(walltexturerecords);
  gly_ForgetBoundTexture();
}

void gly_ClearLumpRecords() {
  DeleteRecords(lumprecords);
  gly_ForgetBoundTexture();
}

void gly_ClearTextureCache() {
  gly_ClearWallTextureRecords();
  gly_ClearLumpRecords();
}

void gly_FreeTextureCache() {
  gly_ClearTextureCache();
  walltexturerecords.clear();
  walltexturerecords.shrink_to_fit();
  lumprecords.clear();
  lumprecords.shrink_to_fit();
}

}  // namespace quarn
