/*
 * Builds the renderer's directories of wall textures, flats, sprite sizes and the COLORMAP from
 * the WAD lumps, and turns picture names into numbers and back. R_InitData runs the set-up steps;
 * the look-ups and R_PrecacheLevel then read the tables those steps filled. Texture and flat
 * look-ups share one hash of name hints, so each checks a hint against its own table before using
 * it. The flat table can still grow after start-up, when a flat outside the marker range is asked
 * for. R_FreeTextureDirectories empties the tables and detaches the base colour map from the
 * memory it releases.
 */
#include "opengl/r_data.h"

#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_hash.h"
#include "base/z_zone.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_sky.h"
#include "opengl/vx_sprites.h"
#include "opengl/w_sprite.h"
#include "opengl/r_lightboost.h"
#include "play/p_mobj.h"
#include "play/p_terrain.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "video/v_video.h"

namespace quarn {

std::vector<walltexture_t> textures;
int32_t numtextures = 0;
std::vector<int32_t> texturetranslation;
std::vector<fixed_t> textureheight;
std::vector<flatinfo_t> flats;
int32_t numflats = 0;
int32_t firstflat = 0;
// Starts below firstflat, which makes the range empty: a look-up made before R_InitFlats skips its
// search loop.
int32_t lastflat = -1;
std::vector<std::string> customcolormapnames;
int32_t firstspritelump = 0;
int32_t lastspritelump = -1;
int32_t numspritelumps = 0;
std::vector<fixed_t> spritewidth;
std::vector<fixed_t> spriteoffset;
std::vector<uint8_t> spriteissprite;
uint8_t* colormaps = nullptr;
int32_t colormapslength = 0;
std::vector<spritedefinfo_t> sprites;

namespace {

// Reads a little-endian value byte by byte, so p needs no alignment. The parts are unsigned
// because shifting a byte of 128 or more into the sign bit of an int could overflow.
int32_t S32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
// The cast brings the sign back: the bytes F8 FF give 0xFFF8, which is -8, as patch origins left
// of the texture need.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// An empty lump gives an empty vector, so callers test the size before they read a header from it.
std::vector<uint8_t> LumpBytes(int32_t lump) {
  std::vector<uint8_t> bytes(static_cast<size_t>(W_LumpLength(lump)));
  if (!bytes.empty()) W_ReadLump(lump, bytes.data());
  return bytes;
}

// The COLORMAP bytes that colormaps points at.
std::vector<uint8_t> colormapdata;

// A name that fills all eight bytes has no terminator, hence the second limit on the loop.
std::string Name8Upper(const uint8_t* p) {
  size_t n = 0;
  while (n < 8 && p[n] != 0) n++;
  return UpperCaseAscii(std::string(reinterpret_cast<const char*>(p), n));
}

// Walks the whole lump directory, upward for the lowest match or downward for the highest. Marker
// ranges can so reach from the earliest start marker to the latest end marker. Returns -1 when no
// lump has the name.
int32_t FindLumpAll(const std::string& name, bool first) {
  const int32_t count = W_NumLumps();
  if (first) {
    for (int32_t i = 0; i < count; i++)
      if (char8tostring(W_GetNameForNum(i)) == name) return i;
  } else {
    for (int32_t i = count - 1; i >= 0; i--)
      if (char8tostring(W_GetNameForNum(i)) == name) return i;
  }
  return -1;
}

// Appends the textures of one directory lump, so numbers run on from TEXTURE1 into the later
// lumps. The lump holds a count, then one offset per texture; each offset leads to a record of 22
// bytes plus 10 per patch. Every extent is compared with the lump size before it is read.
void ReadTextureLump(int32_t lump, const std::vector<int32_t>& patchlumps) {
  const std::vector<uint8_t> data = LumpBytes(lump);
  if (data.size() < 4) I_Error("R_InitTextures(): bad texture directory");
  const int32_t count = S32(data.data());
  // Widened to 64 bits because the count comes from the file: 0x40000000 times 4 would overflow an
  // int32 and could pass the test.
  if (count < 0 || static_cast<int64_t>(count) * 4 + 4 > static_cast<int64_t>(data.size()))
    I_Error("R_InitTextures(): bad texture directory");
  for (int32_t i = 0; i < count; i++) {
    const int32_t offset = S32(&data[4 + static_cast<size_t>(i) * 4]);
    if (offset < 0 || static_cast<int64_t>(offset) + 22 > static_cast<int64_t>(data.size()))
      I_Error("R_InitTextures(): bad texture directory");
    const uint8_t* p = &data[static_cast<size_t>(offset)];
    walltexture_t t;
    t.name = stringtochar8(Name8Upper(p));
    t.width = S16(p + 12);
    t.height = S16(p + 14);
    const int32_t patchcount = S16(p + 20);
    if (patchcount < 0 || static_cast<int64_t>(offset) + 22 + static_cast<int64_t>(patchcount) * 10 >
                              static_cast<int64_t>(data.size()))
      I_Error("R_InitTextures(): bad texture directory");
    for (int32_t k = 0; k < patchcount; k++) {
      const uint8_t* q = p + 22 + k * 10;
      const int32_t index = S16(q + 4);
      // The record names its patch by position in PNAMES. A position outside the list and an entry
      // that found no lump both end up as -1.
      const int32_t patch = index >= 0 && index < static_cast<int32_t>(patchlumps.size()) ? patchlumps[index] : -1;
      if (patch == -1) I_Error("R_InitTextures(): Missing patch in texture %s", char8tostring(t.name));
      t.patches.push_back({S16(q), S16(q + 2), patch});
    }
    textures.push_back(std::move(t));
  }
}

// The posts of one column of a column picture; -1 when its offset or a
// post lies outside the lump.
int32_t ColumnPosts(const uint8_t* patch, int32_t length, int32_t column) {
  // The column offsets follow an 8-byte picture header, four bytes each: column 3 has its offset
  // at byte 20.
  const int64_t at = 8 + static_cast<int64_t>(column) * 4;
  if (at + 4 > length) return -1;
  // Taken as unsigned, so an offset with the top bit set becomes a large positive number and fails
  // the length test instead of indexing before the lump.
  int64_t p = static_cast<uint32_t>(S32(patch + at));
  int32_t posts = 0;
  while (true) {
    if (p >= length) return -1;
    if (patch[p] == 0xFF) return posts;
    if (p + 2 > length) return -1;
    // A post is its top row, its length, a pad byte, the pixels and another pad byte, so one of 10
    // pixels takes 14 bytes. The step is always at least 4, which guarantees that the loop ends.
    p += static_cast<int64_t>(patch[p + 1]) + 4;
    posts++;
  }
}

}  // namespace

// The counts live only for this call: its results are the warnings and the patches it leaves in
// the cache, which R_InitTextures then drops.
void R_GenerateLookup(int32_t texture) {
  if (texture < 0 || texture >= static_cast<int32_t>(textures.size())) return;
  const walltexture_t& t = textures[static_cast<size_t>(texture)];
  if (t.width <= 0) return;
  std::vector<int32_t> patchcount(static_cast<size_t>(t.width), 0);
  std::vector<int32_t> postcount(static_cast<size_t>(t.width), 0);
  for (const texpatch_t& patch : t.patches) {
    const auto* data = static_cast<const uint8_t*>(W_CacheSpriteNum(patch.patch, ZT_CACHE));
    const int32_t length = W_SpriteLumpLength(patch.patch);
    if (data == nullptr || length < 8) continue;
    const int32_t width = S16(data);
    if (width <= 0 || 8 + static_cast<int64_t>(width) * 4 > length) continue;
    // Clips the patch to the texture, as origins may be negative. A patch 32 wide at origin -8
    // covers texture columns 0 to 23, read from its own columns 8 to 31.
    const int32_t x1 = std::max(0, patch.originx);
    const int32_t x2 = std::min<int32_t>(t.width, patch.originx + width);
    for (int32_t x = x1; x < x2; x++) {
      const int32_t posts = ColumnPosts(data, length, x - patch.originx);
      if (posts < 0) continue;  // a damaged column covers nothing
      patchcount[static_cast<size_t>(x)]++;
      postcount[static_cast<size_t>(x)] += posts;
    }
  }
  const std::string name = char8tostring(t.name);
  const bool composite = t.patches.size() >= 2;
  int64_t size = 0;
  for (int32_t x = 0; x < t.width; x++) {
    if (patchcount[static_cast<size_t>(x)] == 0) {
      if (!composite) {
        I_WarningIfDevparm("R_GenerateLookup(): column (%d) without a patch (%s)\r\n", x, name);
      } else {
        I_WarningIfDevparm("R_GenerateLookup(): column (%d) without a patch (%s, column=%d)\r\n", x, name, x);
        size += t.height;
      }
    } else if (composite) {
      // A composite column needs 4 bytes around each post, one end byte and a full column of
      // pixels: 3 posts at height 128 make 12 + 1 + 128 = 141.
      size += 4 * postcount[static_cast<size_t>(x)] + 1 + t.height;
    }
  }
  if (size > 65536 - t.height) I_WarningIfDevparm("R_GenerateLookup(): texture %d is > 64k\r\n", texture);
}

// Resolves PNAMES first, because the texture records refer to patches by their position in that
// list. Heights, lookups and translations come last, since they need the final number of textures.
void R_InitTextures() {
  textures.clear();
  const int32_t pnameslump = W_GetNumForName("PNAMES");
  const std::vector<uint8_t> pnames = LumpBytes(pnameslump);
  std::vector<int32_t> patchlumps;
  const int32_t count = pnames.size() >= 4 ? S32(pnames.data()) : 0;
  // Stops at the last whole 8-byte entry when the stored count promises more names than the lump
  // holds.
  for (int32_t i = 0; i < count && 4 + static_cast<size_t>(i + 1) * 8 <= pnames.size(); i++) {
    const std::string name = TrimText(Name8Upper(&pnames[4 + static_cast<size_t>(i) * 8]));
    int32_t lump = W_CheckNumForName(name, NS_SPRITES | NS_PATCHES);
    if (lump < 0) {
      I_WarningIfDevparm("R_InitTextures(): Can not find patch \"%s\" inside patch or sprite markers, retrying...\r\n",
                         name);
      lump = W_CheckNumForName(name);
      if (lump < 0) {
        I_WarningFmt("R_InitTextures(): Can not find patch \"%s\"\r\n", name);
        // Stands in for a missing patch. If it is missing too, -1 is stored, which is fatal only
        // when a texture uses that entry.
        lump = W_CheckNumForName("NULLA0");
      }
    }
    // Pushed even when nothing was found: leaving an entry out would shift the position of every
    // later patch.
    patchlumps.push_back(lump);
  }
  ReadTextureLump(W_GetNumForName("TEXTURE1"), patchlumps);
  for (const char* more : {"TEXTURE2", "TEXTURE3"}) {
    const int32_t lump = W_CheckNumForName(more);
    if (lump >= 0) ReadTextureLump(lump, patchlumps);
  }
  numtextures = static_cast<int32_t>(textures.size());
  textureheight.assign(static_cast<size_t>(numtextures), 0);
  for (int32_t i = 0; i < numtextures; i++) textureheight[i] = textures[i].height * FRACUNIT;
  // The lookups read every patch of every texture. Those not held before
  // are dropped after (10 MB of a full IWAD's walls): a level's precache
  // reads again only the ones it draws.
  std::vector<int32_t> brought;
  // Gathered before the first lookup, because the lookups cache patches themselves and would make
  // every patch look as if it had been held.
  for (const walltexture_t& t : textures)
    for (const texpatch_t& patch : t.patches)
      if (!W_LumpIsCached(patch.patch)) brought.push_back(patch.patch);
  for (int32_t i = 0; i < numtextures; i++) R_GenerateLookup(i);
  for (const int32_t lump : brought) W_UncacheLump(lump);
  texturetranslation.resize(static_cast<size_t>(numtextures) + 1);
  for (int32_t i = 0; i <= numtextures; i++) texturetranslation[i] = i;
}

// Takes the widest range that the F_ and FF_ markers span. With F_START at lump 100 and FF_START
// at 90, firstflat is 91. Each lump in the range gets an entry, markers included, so that a flat's
// number stays lump - firstflat.
void R_InitFlats() {
  flats.clear();
  int32_t start = FindLumpAll("F_START", true);
  if (start < 0) start = W_GetNumForName("F_START");
  firstflat = start + 1;
  const int32_t ffstart = FindLumpAll("FF_START", true);
  if (ffstart >= 0 && ffstart + 1 < firstflat) firstflat = ffstart + 1;
  int32_t end = FindLumpAll("F_END", false);
  if (end < 0) end = W_GetNumForName("F_END");
  lastflat = end - 1;
  const int32_t ffend = FindLumpAll("FF_END", false);
  if (ffend >= 0 && ffend - 1 > lastflat) lastflat = ffend - 1;
  numflats = lastflat - firstflat + 1;
  if (numflats < 0) numflats = 0;
  for (int32_t i = 0; i < numflats; i++) {
    const lumpname8_t name = W_GetNameForNum(firstflat + i);
    const std::string text = char8tostring(name);
    // The lump is found by name, so when a name occurs twice in the range, both entries carry the
    // same lump, which need not be firstflat + i.
    flats.push_back({name, P_TerrainTypeForFlatName(text), i, W_GetNumForName(text)});
  }
}

void R_InitData() {
  R_InitLightBoost();
  R_InitTextures();
  R_InitFlats();
  R_InitSpriteLumps();
  R_InitColormaps();
}

void R_FreeTextureDirectories() {
  textures.clear();
  textureheight.clear();
  texturetranslation.clear();
  flats.clear();
  numtextures = numflats = 0;
  spritewidth.clear();
  spriteoffset.clear();
  spriteissprite.clear();
  numspritelumps = 0;
  firstspritelump = 0;
  lastspritelump = -1;
  // Must come before the bytes are released, or 2D drawing would keep a dangling pointer. A base
  // map set from elsewhere is left in place.
  if (V_BaseColormapTable == colormaps) V_SetBaseColormap(nullptr);
  colormapdata.clear();
  // clear() alone keeps the capacity; this asks for the memory back.
  colormapdata.shrink_to_fit();
  colormaps = nullptr;
  colormapslength = 0;
}

void R_FreeMemory() {
  R_FreeTextureDirectories();
  if (!I_ErrorInProgress()) R_FreeSpriteLumpCache();
}

// Settles the sprite range from the outermost markers, then notes width and left offset for each
// lump in it. The arrays are indexed by lump - firstspritelump, so lumps that are no sprites keep
// a slot with zeros.
void R_InitSpriteLumps() {
  // Frames that come only as voxel files get their pictures first.
  R_MakeVoxelSprites();
  const int32_t count = W_NumLumps();
  firstspritelump = 0;
  for (int32_t i = 0; i < count; i++) {
    const std::string name = char8tostring(W_GetNameForNum(i));
    if (name == "S_START" || name == "SS_START") {
      firstspritelump = i + 1;
      break;
    }
  }
  int32_t end = FindLumpAll("S_END", false);
  if (end < 0) end = W_GetNumForName("S_END");
  lastspritelump = end - 1;
  const int32_t ssend = FindLumpAll("SS_END", false);
  if (ssend > 0 && ssend - 1 > lastspritelump) lastspritelump = ssend - 1;
  // Markers in the wrong order would give a negative count for the arrays below; the range then
  // runs to the last lump instead.
  if (lastspritelump < firstspritelump) {
    I_WarningFmt("R_InitSpriteLumps(): WAD files have missplaced sprite markers (start=%d, end=%d)\r\n",
                 firstspritelump, lastspritelump);
    lastspritelump = count - 1;
  }
  R_CreateSpriteLumpCache();
  numspritelumps = lastspritelump - firstspritelump + 1;
  spritewidth.assign(static_cast<size_t>(numspritelumps), 0);
  spriteoffset.assign(static_cast<size_t>(numspritelumps), 0);
  spriteissprite.assign(static_cast<size_t>(numspritelumps), 0);
  // The range can span several marker pairs. Lumps between an end marker and the next start marker
  // are not sprites, and spriteissprite stays 0 for them.
  bool inside = true;
  for (int32_t i = 0; i < numspritelumps; i++) {
    const int32_t lump = firstspritelump + i;
    const std::string name = char8tostring(W_GetNameForNum(lump));
    if (name == "S_START" || name == "SS_START") {
      inside = true;
      continue;
    }
    if (name == "S_END" || name == "SS_END") {
      inside = false;
      continue;
    }
    if (!inside) continue;
    // Only the sizes are kept: a sprite's bytes this read brought in are
    // dropped after, and a level's precache reads the ones it draws.
    const bool held = W_LumpIsCached(lump);
    const auto* patch = static_cast<const uint8_t*>(W_CacheSpriteNum(lump, ZT_STATIC));
    spriteissprite[i] = 1;
    if (patch == nullptr) {
      // Not a picture that decodes: nothing is drawn for it.
      I_WarningFmt("R_InitSpriteLumps(): Can not decode sprite lump %s\r\n", name);
      continue;
    }
    if (W_SpriteLumpLength(lump) >= 8) {
      // The picture header has the width at byte 0 and the left offset at byte 4. A width of 64 is
      // stored as 64 x 65536; a lump shorter than the header keeps 0.
      spritewidth[i] = S16(patch) * FRACUNIT;
      spriteoffset[i] = S16(patch + 4) * FRACUNIT;
    }
    // The static tag kept the picture in memory while its header was read; with the cache tag the
    // zone may reclaim it.
    Z_ChangeTag(const_cast<uint8_t*>(patch), ZT_CACHE);
    if (!held) W_UncacheLump(lump);
  }
}

void R_InitColormaps() {
  uint32_t palette[256];
  const int32_t pallump = W_GetNumForName("PLAYPAL");
  // At least 768 bytes, so that a short PLAYPAL leaves its last colours black instead of being
  // read past its end.
  std::vector<uint8_t> pal(static_cast<size_t>(std::max(W_LumpLength(pallump), 768)), 0);
  if (W_LumpLength(pallump) > 0) W_ReadLump(pallump, pal.data());
  for (int32_t i = 0; i < 256; i++)
    palette[i] = (static_cast<uint32_t>(pal[i * 3]) << 16) | (static_cast<uint32_t>(pal[i * 3 + 1]) << 8) |
                 pal[i * 3 + 2];
  // Needed before the loop below, which writes blackindex over every 0 in the map.
  blackindex = R_NearestBlackIndex(palette);
  const int32_t lump = W_GetNumForName("COLORMAP");
  colormapslength = W_LumpLength(lump);
  // One byte at least, so that colormaps is not null even for an empty COLORMAP.
  colormapdata.assign(static_cast<size_t>(std::max(colormapslength, 1)), 0);
  if (colormapslength > 0) W_ReadLump(lump, colormapdata.data());
  for (uint8_t& b : colormapdata)
    if (b == 0) b = blackindex;
  // Borrows the vector's storage: any later change to the size of colormapdata must set this
  // pointer again.
  colormaps = colormapdata.data();
  // A map shorter than one row would let 2D drawing read past it.
  if (colormapslength >= 256) V_SetBaseColormap(colormaps);
}

// Returns -1 for an empty or unknown name and 0 for any name that begins with '-', which stands
// for no texture. The scan takes the lowest number among duplicates.
int32_t R_FindTextureNumForName(const std::string& name) {
  if (name.empty()) return -1;
  if (name[0] == '-') return 0;
  const lumpname8_t key = stringtochar8(UpperCaseAscii(name));
  const std::string upper = char8tostring(key);
  // Only a hint: FlatLookUp files its numbers in the same hash, so a flat and a texture of one
  // name overwrite each other's entry. The name comparison below rejects a foreign number.
  const int32_t hint = M_SDBMHashGet(upper);
  if (hint >= 0 && hint < numtextures && textures[hint].name == key) return hint;
  for (int32_t i = 0; i < numtextures; i++) {
    if (textures[i].name == key) {
      M_SDBMHashPut(upper, i);
      return i;
    }
  }
  return -1;
}

int32_t R_TextureNumForName(const std::string& name) {
  const int32_t i = R_FindTextureNumForName(name);
  if (i == -1) I_Error("R_TextureNumForName(): %s not found!", name);
  return i;
}

// Unlike R_TextureNumForName it never stops the program: an unknown name becomes 0, no texture.
int32_t R_SafeTextureNumForName(const std::string& name) {
  if (name.empty()) {
    I_Warning("R_SafeTextureNumForName(): Texture name is null.\r\n");
    return 0;
  }
  const int32_t i = R_FindTextureNumForName(name);
  if (i >= 0) return i;
  // The name of a custom colour map is not expected to match a texture, so it gives 0 without a
  // warning.
  if (R_CustomColormapForName(name) < 0) I_WarningFmt("R_SafeTextureNumForName(): %s not found.\r\n", name);
  return 0;
}

lumpname8_t R_TextureNameForNum(int32_t number) {
  // Keeps the low 16 bits as a signed number: 65535 becomes -1 and so selects the first custom
  // colour map, at index 0.
  const int16_t n = static_cast<int16_t>(number);
  if (n > 0 && n < numtextures) return textures[n].name;
  if (n < 0 && -n <= static_cast<int32_t>(customcolormapnames.size()))
    return stringtochar8(customcolormapnames[static_cast<size_t>(-n - 1)]);
  return stringtochar8("-");
}

namespace {

// Adds a flat that lies outside the marker range, translated to itself. numflats keeps its
// start-up value, so code that walks the whole table must use flats.size().
int32_t AppendFlat(int32_t lump) {
  const lumpname8_t name = W_GetNameForNum(lump);
  const int32_t number = static_cast<int32_t>(flats.size());
  flats.push_back({name, P_TerrainTypeForFlatName(char8tostring(name)), number, lump});
  return number;
}

int32_t FlatLookUp(const std::string& name, bool substitute) {
  const std::string upper = UpperCaseAscii(name);
  // Runs downward so that the last flat of a name wins over earlier ones.
  for (int32_t lump = lastflat; lump >= firstflat && lump >= 0; lump--)
    if (char8tostring(W_GetNameForNum(lump)) == char8tostring(stringtochar8(upper))) return lump - firstflat;
  int32_t lump = W_CheckNumForName(upper);
  if (lump < 0) {
    if (!substitute) return -1;
    lump = W_CheckNumForName("-NO-FLAT");
    if (lump < 0) I_Error("R_FlatNumForName(): %s not found!", name);
  }
  const int32_t hint = M_SDBMHashGet(upper);
  if (hint >= 0 && hint < static_cast<int32_t>(flats.size()) && flats[hint].lump == lump) return hint;
  for (int32_t i = static_cast<int32_t>(flats.size()) - 1; i >= 0; i--) {
    if (flats[i].lump == lump) {
      M_SDBMHashPut(upper, i);
      return i;
    }
  }
  const int32_t number = AppendFlat(lump);
  M_SDBMHashPut(upper, number);
  return number;
}

}  // namespace

// Uses -NO-FLAT for an unknown name and raises an error without it, where R_FindFlatNumForName
// returns -1.
int32_t R_FlatNumForName(const std::string& name) { return FlatLookUp(name, true); }
int32_t R_FindFlatNumForName(const std::string& name) { return FlatLookUp(name, false); }

// Within the range the number is plain subtraction: with firstflat 500, lump 512 is flat 12.
int32_t R_FlatNumForLump(int32_t lump) {
  if (lump >= firstflat && lump <= lastflat) return lump - firstflat;
  if (lump < 0 || lump >= W_NumLumps()) I_Error("R_FlatNumForLump(): Invalid lump = %d", lump);
  return AppendFlat(lump);
}

int32_t R_FlatTranslatedLump(int32_t flat) {
  if (flat < 0 || flat >= static_cast<int32_t>(flats.size())) return -1;
  const int32_t t = flats[flat].translation;
  // A translation outside the table falls back to the flat's own lump. Only one step is followed,
  // so a translated flat's own translation is not applied.
  if (t < 0 || t >= static_cast<int32_t>(flats.size())) return flats[flat].lump;
  return flats[t].lump;
}

// Gives the index from 0; R_TextureNameForNum reaches the same map through the texture number
// -(index + 1).
int32_t R_CustomColormapForName(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  for (size_t i = 0; i < customcolormapnames.size(); i++)
    if (UpperCaseAscii(customcolormapnames[i]) == upper) return static_cast<int32_t>(i);
  return -1;
}

namespace {

// The bytes of every zone block: what a precache step grew the memory by.
int64_t ZoneBytes() {
  if (memmanager == nullptr) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < memmanager->Count(); i++) total += memmanager->Block(i)->size;
  return total;
}

// Returns the lump's length for the caller's total, or 0 for a number outside the directory and
// for a picture that does not decode. The -1 of R_FlatTranslatedLump is therefore harmless here.
int32_t PrecacheLump(int32_t lump, bool picture) {
  if (lump < 0 || lump >= W_NumLumps()) return 0;
  if (picture) {
    if (W_CacheSpriteNum(lump, ZT_CACHE) == nullptr) return 0;
  } else if (!W_LumpIsGenerated(lump)) {
    // A lump made when read (a 16 MB map flat of the converted container)
    // is not held: its readers, the ground texture and the car physics,
    // make the parts they need.
    W_CacheLumpNum(lump, ZT_CACHE);
  }
  return W_LumpLength(lump);
}

void PrintUsage(const char* what, int64_t lumpbytes, int64_t before) {
  // The zone can shrink during a step when cached blocks are purged, and negative growth counts as
  // 0. Lump bytes of 204800 and growth of 102400 print as 300 KB.
  const int64_t grown = std::max<int64_t>(0, ZoneBytes() - before);
  PrintFormatted("%6d KB memory usage for %s\r\n", static_cast<int32_t>((lumpbytes + grown) / 1024), what);
}

}  // namespace

// Each of the three passes marks what the level uses and then loads it, so a picture shared by
// many sectors, sides or things is visited once.
void R_PrecacheLevel() {
  PrintText("R_PrecacheLevel()\r\n");
  // Not numflats, because flats appended by later look-ups may be in use by the level too.
  const int32_t flatcount = static_cast<int32_t>(flats.size());
  std::vector<uint8_t> flatpresent(static_cast<size_t>(flatcount), 0);
  for (int32_t i = 0; i < numsectors; i++)
    for (int32_t flat : {static_cast<int32_t>(sectors[i].floorpic), static_cast<int32_t>(sectors[i].ceilingpic)})
      if (flat >= 0 && flat < flatcount) flatpresent[static_cast<size_t>(flat)] = 1;
  PrintText(" Precaching flats\r\n");
  int64_t before = ZoneBytes();
  int64_t bytes = 0;
  for (int32_t i = 0; i < flatcount; i++)
    if (flatpresent[static_cast<size_t>(i)]) bytes += PrecacheLump(R_FlatTranslatedLump(i), false);
  PrintUsage("flats", bytes, before);

  std::vector<uint8_t> texturepresent(static_cast<size_t>(std::max(numtextures, 0)), 0);
  auto marktexture = [&](int32_t t) {
    // Negative numbers, which name custom colour maps, are passed over here.
    if (t >= 0 && t < numtextures) texturepresent[static_cast<size_t>(t)] = 1;
  };
  for (int32_t i = 0; i < numsides; i++) {
    marktexture(sides[i].toptexture);
    marktexture(sides[i].bottomtexture);
    marktexture(sides[i].midtexture);
  }
  marktexture(skytexture);
  PrintText(" Precaching textures\r\n");
  before = ZoneBytes();
  bytes = 0;
  for (int32_t i = 0; i < numtextures; i++)
    if (texturepresent[static_cast<size_t>(i)])
      for (const texpatch_t& patch : textures[static_cast<size_t>(i)].patches) bytes += PrecacheLump(patch.patch, true);
  PrintUsage("textures", bytes, before);

  const int32_t spritecount = static_cast<int32_t>(sprites.size());
  std::vector<uint8_t> spritepresent(static_cast<size_t>(spritecount), 0);
  // The thinker list is a ring closed by thinkercap; the null test covers a list that has not been
  // linked yet.
  for (thinker_t* th = thinkercap.next; th != nullptr && th != &thinkercap; th = th->next) {
    // The function pointer tells map objects from other thinkers; without this test the cast below
    // would read a different structure.
    if (th->function != P_RunMobj) continue;
    const int32_t sprite = reinterpret_cast<mobj_t*>(th)->sprite;
    if (sprite >= 0 && sprite < spritecount) spritepresent[static_cast<size_t>(sprite)] = 1;
  }
  PrintText(" Precaching sprites\r\n");
  before = ZoneBytes();
  bytes = 0;
  for (int32_t i = 0; i < spritecount; i++) {
    if (!spritepresent[static_cast<size_t>(i)]) continue;
    // Looks at the first eight of a frame's 32 view slots; unset slots hold -1. The stored lumps
    // count from firstspritelump, which is added back.
    for (const spriteframeinfo_t& frame : sprites[static_cast<size_t>(i)].spriteframes)
      for (int32_t k = 0; k < 8; k++)
        if (frame.lump[k] >= 0) bytes += PrecacheLump(firstspritelump + frame.lump[k], true);
  }
  PrintUsage("sprites", bytes, before);
}

}  // namespace quarn
