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

// The sprite lumps: the range between the sprite markers, and per lump of
// it (index lump - firstspritelump) the picture's width and left offset in
// 16.16 and whether it lies inside the markers.
extern int32_t firstspritelump;
extern int32_t lastspritelump;
extern int32_t numspritelumps;
extern std::vector<fixed_t> spritewidth;
extern std::vector<fixed_t> spriteoffset;
extern std::vector<uint8_t> spriteissprite;

// The COLORMAP lump as stored, every byte 0 replaced by blackindex (index 0
// means transparent); also the base colour map of 8-bit 2D drawing.
extern uint8_t* colormaps;
extern int32_t colormapslength;

// One frame of a sprite: rotation kind (-1 not set, 0 one view, 1 eight,
// 2 sixteen, 3 thirty-two views), the lump of each view relative to
// firstspritelump (-1 not set) and whether it is drawn mirrored.
struct spriteframeinfo_t {
  int32_t rotate = -1;
  int32_t lump[32];
  uint8_t flip[32];
  spriteframeinfo_t() {
    for (int32_t& l : lump) l = -1;
    for (uint8_t& f : flip) f = 0;
  }
};

// The frames of one sprite name, by sprite number.
struct spritedefinfo_t {
  std::vector<spriteframeinfo_t> spriteframes;
  int32_t NumFrames() const { return static_cast<int32_t>(spriteframes.size()); }
};

// The sprite definitions the level precaches read (filled by the sprite
// set-up of the renderer).
extern std::vector<spritedefinfo_t> sprites;

// The texture and flat steps of the renderer's data start-up.
void R_InitData();
void R_InitTextures();
void R_InitFlats();
void R_InitSpriteLumps();
void R_InitColormaps();
// Counts the posts of every texture column; under -devparm warns of columns
// no patch covers and of textures whose composite would exceed 64 KB.
void R_GenerateLookup(int32_t texture);
// Frees the directories (the sprite lump cache stays).
void R_FreeTextureDirectories();
// Frees the directories and the sprite lump cache; after a fatal error only
// the directories.
void R_FreeMemory();

// Reads the flats, the patches of the textures and the sprite lumps of the
// level's sectors, sides and things into the cache and prints how much.
void R_PrecacheLevel();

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
