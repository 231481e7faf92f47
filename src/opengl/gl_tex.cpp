/*
 * Makes OpenGL textures of wall textures, flats and sprites on demand and keeps them for reuse.
 * The getters return a record with the sizes and kind but upload nothing; the matching binder
 * builds the picture when its slot has no texture name yet, from an external picture if one is
 * found, else from the game's own data through the palette. The last bind is remembered so that a
 * repeat costs nothing, which is why code that binds by another way must call
 * gly_ForgetBoundTexture. Filter settings go into records and uploads when these are made, so a
 * change shows once the cache is cleared.
 */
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
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "opengl/r_sky.h"
#include "opengl/r_ripple.h"
#include "opengl/t_main.h"
#include "opengl/w_sprite.h"
#include "play/g_demo.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "racing/quarn_mapdata.h"

namespace quarn {

// The longest side uploaded at level 0 alone. A larger picture whose record is not mipmapped ends
// as GLTEX_DESCRIBED and binds as texture 0, since its upload image would be too small to hold it.
int32_t glmaxtexturesize = 1024;
bool glusemipmaps = false;
uint32_t glnormalfilter = GL_NEAREST;
uint32_t glmipmapfilter = GL_NEAREST;

namespace {

// Indexed by texture number; null until the texture is asked for. The array owns its records, and
// DeleteRecords frees them.
std::vector<gltexinfo_t*> walltexturerecords;
// Indexed by lump number and shared by flats and sprites: a lump first asked for as a flat keeps
// its flat record, which the sprite binder then answers with texture 0.
std::vector<gltexinfo_t*> lumprecords;

// Record, slot and phase of the last bind, kept in step with what OpenGL has bound so that
// SameAsLast may skip a call.
const gltexinfo_t* lastbound = nullptr;
int32_t lastslot = -1;
int32_t lastphase = -1;

// The normal filter serves magnification, and also minification where a texture has no mipmap
// levels; the mipmap filter serves minification of mipmapped textures.
struct filtermode_t {
  const char* name;
  bool mipmaps;
  GLenum normal;
  GLenum mipmap;
};

// The index is the mode number used by gly_ParseTextureFilter and gly_SetTextureFilter, and its
// order is the order of stepping.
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

// Needs the real size set beforehand. With mipmaps on, the image keeps the real size because GLU
// does the scaling; otherwise it has the clamped size. With a limit of 1024, a 2048 x 512 picture
// gets a 2048 x 512 image when mipmapped, but 1024 x 512 when not, and then fails Ready.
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
  // A negative side, possible from a picture header, counts as 0 here; a negative byte count would
  // become a huge size in UploadBuffer.
  r.bufferbytes = std::max(r.bufferwidth, 0) * std::max(r.bufferheight, 0) * 4;
  r.vextent = 1.0f;
}

// The picture has a real size and its upload image holds it whole, so drawing into the image
// cannot run past its end.
bool Ready(const gltexinfo_t& r) {
  return r.realwidth > 0 && r.realheight > 0 && r.bufferwidth >= r.realwidth && r.bufferheight >= r.realheight;
}

// Uploads an R, G, B, A image into the bound texture: mipmapped through
// GLU (the same levels on every machine) or level 0 alone.
void UploadImage(bool mipmapped, int32_t width, int32_t height, const void* pixels, GLint wrap) {
  // The alignment is global OpenGL state. Rows of four-byte pixels are multiples of 4 at any
  // width, so no padding is read between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (mipmapped) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(gltextureformat), width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glmipmapfilter));
    if (gl_texture_filter_anisotropic) glTexParameterf(GL_TEXTURE_2D, 0x84FE /* MAX_ANISOTROPY */, 2.0f);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
    // A minifying filter without mipmaps must be set here: OpenGL's default one expects mipmap
    // levels, and a texture with level 0 alone would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glnormalfilter));
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Creates the slot's name on first use and leaves the texture bound. A nonzero name is what tells
// the binders that the slot has been uploaded.
void UploadSlot(gltexinfo_t& r, int32_t slot, int32_t width, int32_t height, const void* pixels,
                GLint wrap = GL_REPEAT) {
  if (r.names[slot] == 0) glGenTextures(1, &r.names[slot]);
  glBindTexture(GL_TEXTURE_2D, r.names[slot]);
  UploadImage(r.mipmapped && glusemipmaps, width, height, pixels, wrap);
}

void Upload(gltexinfo_t& r, int32_t slot, const uint8_t* buffer, GLint wrap = GL_REPEAT) {
  UploadSlot(r, slot, r.bufferwidth, r.bufferheight, buffer, wrap);
}

// True when the bind is the last one; else records it.
bool SameAsLast(const gltexinfo_t* r, int32_t slot, int32_t phase) {
  // A false answer has already recorded the new bind, so the caller must go on to bind that
  // texture; stopping there would make the next call skip a bind that did not happen.
  if (r == lastbound && slot == lastslot && phase == lastphase) return true;
  lastbound = r;
  lastslot = slot;
  lastphase = phase;
  return false;
}

// The record of the last bind is dropped as well, or the next request for the former texture would
// be skipped with texture 0 still bound.
void BindZero() {
  gly_ForgetBoundTexture();
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Frees the OpenGL names before the record that holds them. The entries become null but the array
// keeps its length, and record pointers handed out earlier are no longer valid.
void DeleteRecords(std::vector<gltexinfo_t*>& records) {
  for (gltexinfo_t*& r : records) {
    if (r == nullptr) continue;
    for (uint32_t& name : r->names)
      if (name != 0) glDeleteTextures(1, &name);
    delete r;
    r = nullptr;
  }
}

// The upload image: one scratch block reused by every upload, so that
// building a texture does not fault in fresh pages each time; cleared to
// transparent black when asked. Released with the cache.
std::vector<uint8_t> scratch;

// The band of a large plain flat's upload.
constexpr int32_t FLATBANDBYTES = 1 << 20;

// The returned block stays valid until the next call or until the scratch is released. Without
// clear it may hold bytes of an earlier picture, so the caller must then write all of it.
uint8_t* UploadBuffer(int32_t bytes, bool clear) {
  if (scratch.size() < static_cast<size_t>(bytes)) {
    // The old block is given up before the larger one is allocated, so that the two are not held
    // together and no stale bytes are copied.
    scratch.clear();
    scratch.shrink_to_fit();
    scratch.resize(static_cast<size_t>(bytes));
  }
  if (clear && bytes > 0) std::memset(scratch.data(), 0, static_cast<size_t>(bytes));
  return scratch.data();
}

// Reads a little-endian word byte by byte, so that neither alignment nor the host's byte order
// matters. Callers cast to int16_t where the value is signed.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Puts the setting in upper case in place. An unknown name gives mode 1, GL_LINEAR, which is why
// that mode is not among those compared.
int32_t gly_ParseTextureFilter() {
  gl_tex_filter = UpperCaseAscii(gl_tex_filter);
  for (int32_t mode : {3, 2, 4, 5, 0})
    if (gl_tex_filter == filtermodes[mode].name) return mode;
  return 1;
}

// Changes the settings for later records and uploads; textures already made keep their filters.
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
  // Writes the table's own name back, so that the next parse finds the mode now in force, even
  // after an out-of-range mode became 1.
  gl_tex_filter = f.name;
}

// Mode 5 steps to 0, and an unknown setting counts as 1 and steps to 2. The cache has to go
// afterwards because its records hold image sizes chosen under the old mipmap setting.
void gly_StepTextureFilter() {
  gly_SetTextureFilter((gly_ParseTextureFilter() + 1) % 6);
  gly_ClearTextureCache();
}

int32_t gly_ClampTextureSize(int32_t size) { return std::min(size, glmaxtexturesize); }

// With a null record remembered, the next bind of a real record cannot match and goes through to
// OpenGL.
void gly_ForgetBoundTexture() {
  lastbound = nullptr;
  lastslot = -1;
  lastphase = -1;
}

namespace {

// Walks the posts of a column picture placed at (x, y) inside width x
// height and calls plot(tx, ty, index) for every pixel inside. Column
// offsets and posts outside the lump are not followed. Row positions follow
// the tall-picture rule: a column starts in absolute mode, where a post
// whose next post has a larger top delta resets the running sum; the first
// post that does not switches the column to relative mode for good.
template <class F>
void WalkPatch(const uint8_t* patch, int32_t patchlength, int32_t width, int32_t height, int32_t x, int32_t y,
               F plot) {
  if (patch == nullptr || patchlength < 8) return;
  const int32_t columns = static_cast<int16_t>(Word(patch));
  // The table of column offsets must lie inside the lump: 64 columns need 8 + 64 * 4 = 264 bytes.
  // The 64-bit sum cannot overflow.
  if (columns <= 0 || 8 + static_cast<int64_t>(columns) * 4 > patchlength) return;
  for (int32_t col = 0; col < columns; col++) {
    const int32_t tx = x + col;
    if (tx < 0 || tx >= width) continue;
    const uint8_t* o = patch + 8 + col * 4;
    // The offset is taken as unsigned and widened, so that one with its top bit set is a large
    // positive number that ends the loop, not a negative index.
    int64_t p = static_cast<uint32_t>(o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<uint32_t>(o[3]) << 24));
    int32_t sum = 0;
    bool absolute = true;
    while (p < patchlength && patch[p] != 0xFF) {
      // Top delta, length and one pad byte must be there before the post is read.
      if (p + 3 > patchlength) break;
      const int32_t topdelta = patch[p];
      const int32_t length = patch[p + 1];
      if (p + 3 + length > patchlength) break;  // post past the lump
      const uint8_t* data = patch + p + 3;
      // A post is three leading bytes, its pixels and one trailing pad byte.
      const int64_t next = p + length + 4;
      sum += topdelta;
      const int32_t start = sum + y;
      if (start >= height || start + length <= 0) {
        sum = 0;
        p = next;
        continue;
      }
      // Clips the post to the rows of the target. With start -5, length 12 and height 128, i runs
      // from 5 to 11 and rows 0 to 6 are plotted.
      const int32_t first = std::max(0, -start);
      const int32_t last = std::min(length, height - start);
      for (int32_t i = first; i < last; i++) plot(tx, start + i, data[i]);
      // Top deltas 0, 200, 100 show the rule in a target tall enough for them: 200 is larger than
      // 0, so the sum is reset and the second post starts at 200; 100 is not larger than 200, so
      // the sum stays and the third post starts at 300. An end mark changes nothing.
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

}  // namespace

// The buffer's rows are bufferwidth pixels apart, while width and height bound what is drawn;
// bufferwidth must be at least width and the buffer must hold height rows. Pixels under no post
// keep their content, so a caller who wants them transparent clears first, and a later patch
// covers an earlier one.
void gly_DrawPatchToBuffer(const uint8_t* patch, int32_t patchlength, uint8_t* buffer, int32_t bufferwidth,
                           int32_t width, int32_t height, int32_t x, int32_t y, const uint8_t* translation) {
  if (patch == nullptr || buffer == nullptr) return;
  const std::vector<uint8_t> palette = PaletteBytes();
  WalkPatch(patch, patchlength, width, height, x, y, [&](int32_t tx, int32_t ty, uint8_t index) {
    if (translation != nullptr) index = translation[index];
    // Four bytes a pixel: at a buffer width of 64, tx 3 and ty 2 give (2 * 64 + 3) * 4 = 524.
    uint8_t* out = buffer + (static_cast<size_t>(ty) * bufferwidth + tx) * 4;
    out[0] = palette[index * 3];
    out[1] = palette[index * 3 + 1];
    out[2] = palette[index * 3 + 2];
    out[3] = 255;
  });
}

// The mask has one byte a pixel in rows of exactly width. Marks are added and none removed, so
// several patches can be gathered in one mask.
void gly_MarkPatchCoverage(const uint8_t* patch, int32_t patchlength, uint8_t* mask, int32_t width, int32_t height,
                           int32_t x, int32_t y) {
  if (mask == nullptr) return;
  WalkPatch(patch, patchlength, width, height, x, y,
            [&](int32_t tx, int32_t ty, uint8_t) { mask[static_cast<size_t>(ty) * width + tx] = 1; });
}

namespace {

// The patch's column picture: through the sprite lump cache, so that PNG
// and BMP patches draw too.
const uint8_t* PatchData(int32_t lump, int32_t& length) {
  // Zeroed first, so that a bad lump number or a failed load gives null with length 0, which
  // WalkPatch takes as an empty picture.
  length = 0;
  if (lump < 0 || lump >= W_NumLumps()) return nullptr;
  const auto* data = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_CACHE));
  if (data != nullptr) length = W_SpriteLumpLength(lump);
  return data;
}

// The wall texture's patches with their origins; the sky texture of one
// patch placed elsewhere has it at (0, 0).
std::vector<texpatch_t> PlacedPatches(int32_t texture) {
  // A copy, so that moving the sky's patch leaves the texture table as it was.
  std::vector<texpatch_t> patches = textures[static_cast<size_t>(texture)].patches;
  if (texture == skytexture && patches.size() == 1) {
    patches[0].originx = 0;
    patches[0].originy = 0;
  }
  return patches;
}

// The name under which an external picture is looked up. A wall number out of range gives an empty
// name, which gly_UploadExternalTexture refuses.
std::string RecordName(const gltexinfo_t& r, bool wall) {
  if (wall) return r.source >= 0 && r.source < numtextures ? char8tostring(textures[r.source].name) : std::string();
  return char8tostring(W_GetNameForNum(r.source));
}

// The wall-texture records: a record is a wall texture's when it sits in
// that array (sprites and flats are lump records).
bool IsWallRecord(const gltexinfo_t* r) {
  // The pointers are compared because source may be a texture number or a lump number: a flat of
  // lump 20 is not wall texture 20, though the number fits both arrays.
  return r != nullptr && r->source >= 0 && static_cast<size_t>(r->source) < walltexturerecords.size() &&
         walltexturerecords[static_cast<size_t>(r->source)] == r;
}

}  // namespace

// The kind decides for sprites, lights, flats and skies; for a wall the patches are laid into a
// mask, and a pixel left at 0 is a hole. In a 64 x 128 wall whose patches cover columns 0 to 62,
// the last column leaves 128 such pixels. The answer is worked out anew on each call.
bool gly_TextureHasHoles(const gltexinfo_t* r) {
  if (r == nullptr) return false;
  if (r->kind == GLTEX_SPRITE || r->kind == GLTEX_LIGHT) return true;
  if (r->kind == GLTEX_FLAT || r->kind == GLTEX_SKY) return false;
  if (!IsWallRecord(r) || r->source == skytexture) return false;
  if (r->realwidth <= 0 || r->realheight <= 0) return false;
  std::vector<uint8_t> mask(static_cast<size_t>(r->realwidth) * r->realheight, 0);
  for (const texpatch_t& patch : PlacedPatches(r->source)) {
    int32_t length;
    const uint8_t* data = PatchData(patch.patch, length);
    gly_MarkPatchCoverage(data, length, mask.data(), r->realwidth, r->realheight, patch.originx, patch.originy);
  }
  return std::find(mask.begin(), mask.end(), 0) != mask.end();
}

namespace {

// The picture as R, G, B, A bytes, transparency set as the record needs.
void PreparePicture(TTexture& picture, const gltexinfo_t& r, bool holes) {
  // Conversion comes first because the steps below work on 32-bit pixels. Flats and skies become
  // opaque whatever alpha they bring; other pictures keep their own alpha, and those without any
  // get it from the transparent colours if the texture has holes, or 255 throughout.
  picture.ConvertTo32();
  if (r.kind == GLTEX_FLAT || r.kind == GLTEX_SKY) {
    picture.MakeOpaque();
  } else if (!picture.HasAlpha()) {
    if (holes) {
      picture.ApplyTransparentColours();
    } else {
      picture.ClearTransparentColours();
      picture.SetAlphaAll(255);
    }
  }
}

}  // namespace

// False means that nothing was uploaded and the caller has to build the picture itself; true
// leaves the new texture bound in its slot.
bool gly_UploadExternalTexture(gltexinfo_t* r, const std::string& name, int32_t phase) {
  if (r == nullptr || !useexternaltextures || name.empty()) return false;
  if (r->coordwidth <= 0 || r->coordheight <= 0) return false;
  std::unique_ptr<TTexture> picture = T_FindExternalTexture(name);
  if (picture == nullptr || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return false;
  PreparePicture(*picture, *r, gly_TextureHasHoles(r));
  if (picture->NeedsRGBSwap()) picture->FixRGBOrder();
  if (phase >= 0 && phase < NUMRIPPLEPHASES)
    gly_RippleBuffer(picture->GetPixels(), picture->GetWidth(), picture->GetHeight(), phase);
  const int32_t ratio = picture->GetHeight() / r->coordheight;
  // Finds the smallest power of two that reaches the whole-number ratio of the heights. For a
  // record of 64 x 128 and a picture 512 high the ratio is 4, b is 2 and the upload is 256 x 512.
  // A picture lower than the record has ratio 0 and is scaled up to the record's size.
  int32_t b = 0;
  while ((1 << b) < ratio && (1 << b) < glmaxtexturesize) b++;
  // Halves the size until both sides fit: with a limit of 1024, a 256 x 128 record and b = 3 would
  // be 2048 x 1024, so b falls to 2 and gives 1024 x 512.
  while (b > 0 && (static_cast<int64_t>(r->coordwidth) << b > glmaxtexturesize ||
                   static_cast<int64_t>(r->coordheight) << b > glmaxtexturesize))
    b--;
  picture->SetSize(r->coordwidth << b, r->coordheight << b);
  if (picture->GetPixels() == nullptr) return false;
  const int32_t slot = phase >= 0 && phase < NUMRIPPLEPHASES ? 16 + phase : GLTEX_PLAIN;
  UploadSlot(*r, slot, picture->GetWidth(), picture->GetHeight(), picture->GetPixels());
  return true;
}

// Gives a new texture name that the caller owns: it is in no record, so clearing the cache does
// not delete it. 0 means that no usable picture was found.
uint32_t gly_LoadModelTexture(const std::string& name, bool transparent, int32_t wrapmode) {
  std::unique_ptr<TTexture> picture = T_FindExternalTexture(name);
  if (picture == nullptr || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return 0;
  picture->ConvertTo32();
  if (!picture->HasAlpha()) {
    if (transparent) {
      picture->ApplyTransparentColours();
    } else {
      picture->ClearTransparentColours();
      picture->SetAlphaAll(255);
    }
  }
  if (picture->NeedsRGBSwap()) picture->FixRGBOrder();
  picture->SetSize(std::min(picture->GetWidth(), glmaxtexturesize), std::min(picture->GetHeight(), glmaxtexturesize));
  if (picture->GetPixels() == nullptr) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The bind above went past SameAsLast, so the remembered one no longer holds.
  gly_ForgetBoundTexture();
  UploadImage(glusemipmaps, picture->GetWidth(), picture->GetHeight(), picture->GetPixels(), wrapmode);
  return texture;
}

// The mipmapped wish counts when the record is made; later calls return that record unchanged. The
// pointer stays good while the array grows, until the records are cleared.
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
  // A null record binds texture 0 here, whereas the flat and sprite binders leave the binding
  // alone.
  if (r == nullptr || (r->kind != GLTEX_WALL && r->kind != GLTEX_SKY)) {
    BindZero();
    return;
  }
  if (SameAsLast(r, GLTEX_PLAIN, -1)) return;
  if (r->names[GLTEX_PLAIN] != 0) {
    glBindTexture(GL_TEXTURE_2D, r->names[GLTEX_PLAIN]);
    return;
  }
  if (gly_UploadExternalTexture(r, RecordName(*r, true), -1)) return;
  // Cleared because the patches need not cover the whole texture; what they leave stays
  // transparent.
  uint8_t* buffer = UploadBuffer(r->bufferbytes, true);
  if (r->source < numtextures) {
    for (const texpatch_t& patch : PlacedPatches(r->source)) {
      int32_t length;
      const uint8_t* bytes = PatchData(patch.patch, length);
      gly_DrawPatchToBuffer(bytes, length, buffer, r->bufferwidth, r->realwidth, r->realheight, patch.originx,
                            patch.originy, nullptr);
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
  // Lumps of up to 8192 bytes count as 64 x 64; a longer one is taken as a square, so 16384 bytes
  // give a side of 128.
  if (length > 8192) side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(length))));
  r->realwidth = r->realheight = side;
  const int32_t worldsize = QB_GetFlatSize(char8tostring(W_GetNameForNum(lump)));
  // A world size of 128 gives a scale of 0.5; a flat without a size of its own keeps 1.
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
  // Ripple phases 0 to 31 have slots 16 to 47, so phase 5 is kept in slot 21; any other phase
  // means the plain picture.
  const int32_t slot = phase >= 0 && phase < 32 ? 16 + phase : GLTEX_PLAIN;
  if (SameAsLast(r, slot, phase)) return;
  if (r->names[slot] != 0) {
    glBindTexture(GL_TEXTURE_2D, r->names[slot]);
    return;
  }
  if (gly_UploadExternalTexture(r, RecordName(*r, false), slot == GLTEX_PLAIN ? -1 : phase)) return;
  // A lump shorter than its square gives its bytes; the rest stays
  // transparent.
  const int32_t length = W_LumpLength(r->source);
  // The lump bytes used as pixels: 4160 bytes in a 64 x 64 flat give 4096, and 4000 bytes leave
  // the last 96 pixels unfilled.
  const int32_t pixels = std::max(0, std::min(length, r->realwidth * r->realheight));
  const bool mipmapped = r->mipmapped && glusemipmaps;
  // Rippling and mipmap building need the whole image at once, so neither goes in bands.
  const bool banded = slot == GLTEX_PLAIN && !mipmapped && r->bufferbytes > FLATBANDBYTES;
  // A banded flat made when read (a map flat of the converted container) is
  // read a band at a time, so that its 16 MB are never held whole; another
  // lump is the cache's copy. bytes[i - bandstart] is pixel i.
  const bool inparts = banded && pixels > 0 && W_LumpIsGenerated(r->source);
  std::vector<uint8_t> bandbytes;
  int64_t bandstart = 0;
  const uint8_t* bytes = nullptr;
  if (pixels > 0 && !inparts) bytes = static_cast<const uint8_t*>(W_CacheLumpNum(r->source, ZT_CACHE));
  // Each index's R, G, B, A bytes as one word, row by row: the map flats
  // have 16 million pixels.
  uint32_t words[256];
  if (pixels > 0) {
    const std::vector<uint8_t> palette = PaletteBytes();
    for (int32_t c = 0; c < 256; c++) {
      const uint8_t rgba[4] = {palette[c * 3], palette[c * 3 + 1], palette[c * 3 + 2], 255};
      std::memcpy(&words[c], rgba, 4);
    }
  }
  // Rows first .. first + rows - 1 of the image into out; only what the
  // lump does not fill needs clearing.
  auto expand = [&](int32_t first, int32_t rows) {
    const int32_t rowbytes = r->bufferwidth * 4;
    // Clearing is skipped when the copy below overwrites the whole block. With 4000 pixels for 64
    // rows of 64, 4000 < 4096 asks for it.
    const bool clear = pixels < (first + rows) * r->bufferwidth || r->realwidth < r->bufferwidth;
    uint8_t* out = UploadBuffer(rows * rowbytes, clear);
    if (inparts) {
      // The lump's pixels of these rows.
      bandstart = static_cast<int64_t>(first) * r->realwidth;
      // The clamp gives 0 for a band that starts past the lump's end; its rows then stay as
      // cleared.
      const int64_t count = std::clamp<int64_t>(pixels - bandstart, 0, static_cast<int64_t>(rows) * r->realwidth);
      bandbytes.resize(static_cast<size_t>(count));
      if (count > 0)
        W_ReadLumpPart(r->source, static_cast<int32_t>(bandstart), static_cast<int32_t>(count), bandbytes.data());
      bytes = bandbytes.data();
    }
    for (int32_t py = first; py < first + rows; py++) {
      const int64_t i = static_cast<int64_t>(py) * r->realwidth;
      // The last filled row may be partial: with 4000 pixels in rows of 64, row 62 starts at 3968
      // and gets 32, and row 63 gets none.
      const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(pixels - i, 0, r->realwidth));
      uint8_t* row = out + static_cast<size_t>(py - first) * rowbytes;
      if (count <= 0) continue;
      const uint8_t* from = bytes + (i - bandstart);
      for (int32_t px = 0; px < count; px++) std::memcpy(row + px * 4, &words[from[px]], 4);
    }
    return out;
  };
  if (banded) {
    // A large plain flat (a map flat is 64 MB as R, G, B, A) goes over in
    // bands of rows into the level allocated empty: the same texture, and
    // no whole expanded copy beside the driver's.
    if (r->names[slot] == 0) glGenTextures(1, &r->names[slot]);
    glBindTexture(GL_TEXTURE_2D, r->names[slot]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gltextureformat), r->bufferwidth, r->bufferheight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // A flat 4096 wide has 16384 bytes a row, hence 64 rows a band. At least one row is taken, or
    // the loop below would not advance.
    const int32_t band = std::max(1, FLATBANDBYTES / (r->bufferwidth * 4));
    for (int32_t first = 0; first < r->bufferheight; first += band) {
      const int32_t rows = std::min(band, r->bufferheight - first);
      // OpenGL has read the rows by the time the call returns, so the next band may reuse the same
      // scratch block.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, r->bufferwidth, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                      expand(first, rows));
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(glnormalfilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(glnormalfilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The band's megabyte is not kept for the uploads that follow.
    scratch.clear();
    scratch.shrink_to_fit();
    return;
  }
  uint8_t* buffer = expand(0, r->bufferheight);
  // Rippled after the palette lookup, in place, so the plain picture's slot is not touched.
  if (slot != GLTEX_PLAIN) gly_RippleBuffer(buffer, r->bufferwidth, r->bufferheight, phase);
  Upload(*r, slot, buffer);
}

gltexinfo_t* gly_GetSpriteTexture(int32_t lump, bool release) {
  if (lump < 0 || lump >= W_NumLumps()) return nullptr;
  if (lumprecords.size() < static_cast<size_t>(W_NumLumps())) lumprecords.resize(W_NumLumps(), nullptr);
  gltexinfo_t*& r = lumprecords[lump];
  // A record of kind GLTEX_EMPTY is filled in again in place, so pointers to it stay good.
  if (r != nullptr && r->kind != GLTEX_EMPTY) return r;
  // Held as static while the header is read; without release it keeps that tag after the return.
  const auto* patch = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_STATIC));
  // Nothing to be had: no record, so the next call tries again.
  if (patch == nullptr) return nullptr;
  const int32_t length = W_SpriteLumpLength(lump);
  if (r == nullptr) r = new gltexinfo_t;
  r->source = lump;
  if (length >= 8) {
    r->realwidth = static_cast<int16_t>(Word(patch));
    r->realheight = static_cast<int16_t>(Word(patch + 2));
    r->leftoffset = static_cast<int16_t>(Word(patch + 4));
    r->topoffset = static_cast<int16_t>(Word(patch + 6));
  }
  if (release) Z_ChangeTag(const_cast<uint8_t*>(patch), ZT_CACHE);
  SetUpSize(*r, false);
  r->kind = Ready(*r) ? GLTEX_SPRITE : GLTEX_DESCRIBED;
  return r;
}

// The translation number is also the slot, so each colouring is a texture of its own. The clamp
// and blacktransparent wishes take effect when the slot is first uploaded; a later call with other
// wishes gets the texture as it was made.
void gly_BindSpriteTexture(gltexinfo_t* r, int32_t translation, bool clamp, bool blacktransparent) {
  if (r == nullptr) return;
  if (r->kind != GLTEX_SPRITE || translation < 0 || translation >= GLTEX_SLOTS) {
    BindZero();
    return;
  }
  if (SameAsLast(r, translation, -1)) return;
  if (r->names[translation] != 0) {
    glBindTexture(GL_TEXTURE_2D, r->names[translation]);
    return;
  }
  if (translation == GLTEX_PLAIN && gly_UploadExternalTexture(r, RecordName(*r, false), -1)) return;
  // 0..10 the colour ranges, 11 none, 12.. the player translations (none
  // past the last one).
  const uint8_t* table = nullptr;
  // A number of 13 takes the second player table, translationtables[1]. With no table the indices
  // go to the palette unchanged.
  if (translation < NUMCOLORRANGES)
    table = colorrangetranslations[translation];
  else if (translation > GLTEX_PLAIN && translation - 12 < NUMPLAYERTRANSLATIONS)
    table = translationtables[translation - 12];
  uint8_t* buffer = UploadBuffer(r->bufferbytes, true);
  int32_t length;
  const uint8_t* patch = PatchData(r->source, length);
  gly_DrawPatchToBuffer(patch, length, buffer, r->bufferwidth, r->realwidth, r->realheight, 0, 0, table);
  // Tests the final colours, so an index that a translation turns into pure black becomes
  // transparent too.
  if (blacktransparent)
    for (size_t i = 0; i + 3 < static_cast<size_t>(r->bufferbytes); i += 4)
      if (buffer[i + 3] != 0 && buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 0) buffer[i + 3] = 0;
  Upload(*r, translation, buffer, clamp ? GL_CLAMP : GL_REPEAT);
}

// Marks what the level uses, then binds it, since binding is what uploads. One mark array, as long
// as the largest of the three lists, serves flats, textures and sprites in turn and must be zeroed
// between them.
void gly_PrecacheLevelTextures() {
  if (demoplayback) return;
  const int32_t flatcount = static_cast<int32_t>(flats.size());
  const int32_t spritecount = static_cast<int32_t>(sprites.size());
  std::vector<uint8_t> marks(static_cast<size_t>(std::max({flatcount, spritecount, numtextures, 0})), 0);

  for (int32_t i = 0; i < numsectors; i++)
    for (int32_t flat : {static_cast<int32_t>(sectors[i].floorpic), static_cast<int32_t>(sectors[i].ceilingpic)})
      if (flat >= 0 && flat < flatcount) marks[static_cast<size_t>(flat)] = 1;
  for (int32_t i = flatcount - 1; i >= 0; i--)
    if (marks[static_cast<size_t>(i)]) gly_BindFlatTexture(gly_GetFlatTexture(R_FlatTranslatedLump(i), true), -1);

  std::fill(marks.begin(), marks.end(), 0);
  auto marktexture = [&](int32_t t) {
    if (t >= 0 && t < numtextures) marks[static_cast<size_t>(t)] = 1;
  };
  for (int32_t i = 0; i < numsides; i++) {
    marktexture(sides[i].toptexture);
    marktexture(sides[i].bottomtexture);
    marktexture(sides[i].midtexture);
  }
  marktexture(skytexture);
  for (int32_t i = numtextures - 1; i >= 0; i--)
    if (marks[static_cast<size_t>(i)]) gly_BindWallTexture(gly_GetWallTexture(i, true));

  std::fill(marks.begin(), marks.end(), 0);
  // The thinker list is a ring closed by thinkercap. The function is checked before the cast
  // because other thinkers in the ring are not mobj_t.
  for (thinker_t* th = thinkercap.next; th != nullptr && th != &thinkercap; th = th->next) {
    if (th->function != P_RunMobj) continue;
    const int32_t sprite = reinterpret_cast<mobj_t*>(th)->sprite;
    if (sprite >= 0 && sprite < spritecount) marks[static_cast<size_t>(sprite)] = 1;
  }
  for (int32_t i = 0; i < spritecount; i++) {
    if (!marks[static_cast<size_t>(i)]) continue;
    const std::vector<spriteframeinfo_t>& frames = sprites[static_cast<size_t>(i)].spriteframes;
    for (int32_t f = static_cast<int32_t>(frames.size()) - 1; f >= 0; f--) {
      const spriteframeinfo_t& frame = frames[static_cast<size_t>(f)];
      if (frame.rotate < 0) continue;
      // A negative lump marks a missing view. Views that share a lump share its record, so the
      // picture is uploaded once.
      for (int32_t k = 7; k >= 0; k--)
        if (frame.lump[k] >= 0)
          gly_BindSpriteTexture(gly_GetSpriteTexture(firstspritelump + frame.lump[k], true), GLTEX_PLAIN, true, false);
    }
  }
}

// Shifts pixels along both axes by the phase's row of the ripple table, wrapping at the edges so
// that the result still tiles. It reads from a copy because the result is written over the source.
void gly_RippleBuffer(uint8_t* image, int32_t width, int32_t height, int32_t phase) {
  if (image == nullptr || width <= 0 || height <= 0 || phase < 0 || phase >= NUMRIPPLEPHASES) return;
  const fixed_t* row = rippletable[phase];
  std::vector<uint32_t> in(static_cast<size_t>(width) * height);
  std::memcpy(in.data(), image, in.size() * 4);
  auto* out = reinterpret_cast<uint32_t*>(image);
  std::vector<int32_t> rys(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; x++) {
    // Spreads the table's 128 entries over the width. The mask catches rounding up to 128: at
    // width 256, x = 255 gives 127.5, rounded to 128, and so entry 0.
    const int32_t i = static_cast<int32_t>(std::nearbyint(128.0 * x / width)) & 127;
    // Table values are fixed point in 64ths of the side: 65536 is 1.0, which at a width of 256
    // shifts by 4 pixels.
    rys[x] = static_cast<int32_t>(std::nearbyint(row[i] / 65536.0 * width / 64));
  }
  for (int32_t y = 0; y < height; y++) {
    const int32_t i = static_cast<int32_t>(std::nearbyint(128.0 * y / height)) & 127;
    const int32_t rx = static_cast<int32_t>(std::nearbyint(row[i] / 65536.0 * height / 64));
    for (int32_t x = 0; x < width; x++) {
      int32_t sx = (x + rx) % width;
      // The remainder of a negative number is negative or zero: x = 1 with a shift of -3 at width
      // 64 gives -2, which becomes 62.
      if (sx < 0) sx += width;
      int32_t sy = (y + rys[x]) % height;
      if (sy < 0) sy += height;
      out[static_cast<size_t>(y) * width + x] = in[static_cast<size_t>(sy) * width + sx];
    }
  }
}

void gly_ClearWallTextureRecords() {
  DeleteRecords(walltexturerecords);
  // A new record could get the address of a freed one, and SameAsLast would then take it for
  // bound.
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

// The records are deleted before the arrays are emptied, since the arrays hold the last pointers
// to them. The getters size the arrays again when next called.
void gly_FreeTextureCache() {
  gly_ClearTextureCache();
  scratch.clear();
  scratch.shrink_to_fit();
  walltexturerecords.clear();
  walltexturerecords.shrink_to_fit();
  lumprecords.clear();
  lumprecords.shrink_to_fit();
}

}  // namespace quarn
