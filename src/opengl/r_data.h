#pragma once
// The texture and flat directories: wall textures from PNAMES and
// TEXTURE1..3, flats between the flat markers, and the look-ups by which
// the rest of the system turns picture names into numbers (0 = none; a
// negative texture number -n names custom colour map n).
#include <cstdint>
#include <string>
#include <vector>

#include "base/m_fixed.h"
#include "base/w_wad.h"

namespace quarn {

struct texpatch_t {
  int32_t originx;
  int32_t originy;
  int32_t patch;  // lump number
};

struct walltexture_t {
  lumpname8_t name;
  int16_t width;
  int16_t height;
  std::vector<texpatch_t> patches;
};

struct flatinfo_t {
  lumpname8_t name;
  int32_t terraintype;
  int32_t translation;  // the flat drawn instead
  int32_t lump;
};

extern std::vector<walltexture_t> textures;
extern int32_t numtextures;
// numtextures + 1 entries, the identity at first.
extern std::vector<int32_t> texturetranslation;
extern std::vector<fixed_t> textureheight;
extern std::vector<flatinfo_t> flats;
extern int32_t numflats;
extern int32_t firstflat;
extern int32_t lastflat;
// The names of the custom colour maps, by number.
extern std::vector<std::string> customcolormapnames;

// The texture and flat steps of the renderer's data start-up.
void R_InitData();
void R_InitTextures();
void R_InitFlats();
// Frees the directories.
void R_FreeTextureDirectories();

int32_t R_TextureNumForName(const std::string& name);
int32_t R_FindTextureNumForName(const std::string& name);
int32_t R_SafeTextureNumForName(const std::string& name);
lumpname8_t R_TextureNameForNum(int32_t number);
int32_t R_FlatNumForName(const std::string& name);
int32_t R_FindFlatNumForName(const std::string& name);
int32_t R_FlatNumForLump(int32_t lump);
int32_t R_FlatTranslatedLump(int32_t flat);
// The custom colour map of that name (upper case), -1 when none.
int32_t R_CustomColormapForName(const std::string& name);

}  // namespace quarn
