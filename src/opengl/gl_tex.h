#pragma once
// The texture cache: wall textures composed from their patches and flats
// become 32-bit OpenGL textures on first bind, one texture name per slot
// (slot 11 the plain picture, flat slots 16..47 the ripple phases); the
// texture filter settings.
#include <cstdint>
#include <string>

namespace quarn {

constexpr int32_t GLTEX_SLOTS = 48;
constexpr int32_t GLTEX_PLAIN = 11;

enum : uint8_t {
  GLTEX_EMPTY = 0,
  GLTEX_DESCRIBED = 1,
  GLTEX_SPRITE = 2,
  GLTEX_WALL = 3,
  GLTEX_FLAT = 4,
  GLTEX_SKY = 5,
  GLTEX_LIGHT = 6,
};

struct gltexinfo_t {
  int32_t source = 0;
  int32_t coordwidth = 0, coordheight = 0;
  int32_t leftoffset = 0, topoffset = 0;
  int32_t clampedwidth = 0, clampedheight = 0;
  int32_t realwidth = 0, realheight = 0;
  float texturescale = 1.0f;
  int32_t bufferwidth = 0, bufferheight = 0;
  int32_t bufferbytes = 0;
  float vextent = 1.0f;
  uint32_t names[GLTEX_SLOTS] = {};
  uint8_t kind = GLTEX_EMPTY;
  uint8_t mipmapped = 0;
};

// The implementation's largest texture side, read at renderer start-up.
extern int32_t glmaxtexturesize;
extern bool glusemipmaps;
extern uint32_t glnormalfilter;
extern uint32_t glmipmapfilter;

// The filter mode 0..5 of gl_tex_filter (upper-cased and stored back).
int32_t gly_ParseTextureFilter();
// Sets mipmapping and the two filters, prints the mode's lines and stores
// its canonical name in gl_tex_filter.
void gly_SetTextureFilter(int32_t mode);
// The menu's step: the next mode (5 is followed by 0), then an empty cache.
void gly_StepTextureFilter();
int32_t gly_ClampTextureSize(int32_t size);

gltexinfo_t* gly_GetWallTexture(int32_t texture, bool mipmapped);
void gly_BindWallTexture(gltexinfo_t* record);
gltexinfo_t* gly_GetFlatTexture(int32_t lump, bool mipmapped);
// phase -1 for the plain flat (slot 11), 0..31 for a ripple phase (slot
// 16 + phase).
void gly_BindFlatTexture(gltexinfo_t* record, int32_t phase);
void gly_ForgetBoundTexture();
// A sprite or patch lump through the sprite lump cache; nullptr when the
// lump cannot be had (tried again next time). release gives the lump back to
// the cache tag.
gltexinfo_t* gly_GetSpriteTexture(int32_t lump, bool release);
// translation 0..10 a colour range, 11 none (the plain picture, which an
// external picture may replace), 12.. the player translations; clamp wraps
// GL_CLAMP; blacktransparent makes opaque pure black transparent.
void gly_BindSpriteTexture(gltexinfo_t* record, int32_t translation, bool clamp, bool blacktransparent);

// Replaces the record's picture (slot 11, or 16 + phase) by the external
// true-colour picture of that name when useexternaltextures is on; false
// when there is none.
bool gly_UploadExternalTexture(gltexinfo_t* record, const std::string& name, int32_t phase);
// Whether the record's picture lets the background through somewhere.
bool gly_TextureHasHoles(const gltexinfo_t* record);
// An external picture as a new texture of its own for a model (0 when none
// is found), whatever useexternaltextures says.
uint32_t gly_LoadModelTexture(const std::string& name, bool transparent, int32_t wrapmode);
// Uploads the level's flats, wall textures and thing sprites in advance
// (not while a demo plays back).
void gly_PrecacheLevelTextures();

// Draws a column picture into a 32-bit R, G, B, A buffer (stride
// bufferwidth pixels) clipped to width x height, through a 256-byte
// translation (nullptr for none); offsets and posts outside the lump are
// not drawn.
void gly_DrawPatchToBuffer(const uint8_t* patch, int32_t patchlength, uint8_t* buffer, int32_t bufferwidth,
                           int32_t width, int32_t height, int32_t x, int32_t y, const uint8_t* translation);

// Sets the pixels of a width x height byte mask that the column picture at
// (x, y) covers, by the drawing's post rules.
void gly_MarkPatchCoverage(const uint8_t* patch, int32_t patchlength, uint8_t* mask, int32_t width, int32_t height,
                           int32_t x, int32_t y);

// Offsets every pixel of a 32-bit image by ripple phase p: output (x, y)
// takes input ((x + rx) mod W, (y + ry) mod H).
void gly_RippleBuffer(uint8_t* image, int32_t width, int32_t height, int32_t phase);

void gly_ClearWallTextureRecords();
void gly_ClearLumpRecords();
void gly_ClearTextureCache();
void gly_FreeTextureCache();

}  // namespace quarn
