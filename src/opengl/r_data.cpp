#include "opengl/r_data.h"

#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_hash.h"
#include "base/z_zone.h"
#include "play/p_terrain.h"

namespace quarn {

std::vector<walltexture_t> textures;
int32_t numtextures = 0;
std::vector<int32_t> texturetranslation;
std::vector<fixed_t> textureheight;
std::vector<flatinfo_t> flats;
int32_t numflats = 0;
int32_t firstflat = 0;
int32_t lastflat = -1;
std::vector<std::string> customcolormapnames;

namespace {

int32_t S32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

std::vector<uint8_t> LumpBytes(int32_t lump) {
  std::vector<uint8_t> bytes(static_cast<size_t>(W_LumpLength(lump)));
  if (!bytes.empty()) W_ReadLump(lump, bytes.data());
  return bytes;
}

std::string Name8Upper(const uint8_t* p) {
  size_t n = 0;
  while (n < 8 && p[n] != 0) n++;
  return UpperCaseAscii(std::string(reinterpret_cast<const char*>(p), n));
}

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

void ReadTextureLump(int32_t lump, const std::vector<int32_t>& patchlumps) {
  const std::vector<uint8_t> data = LumpBytes(lump);
  if (data.size() < 4) I_Error("R_InitTextures(): bad texture directory");
  const int32_t count = S32(data.data());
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
      const int32_t patch = index >= 0 && index < static_cast<int32_t>(patchlumps.size()) ? patchlumps[index] : -1;
      if (patch == -1) I_Error("R_InitTextures(): Missing patch in texture %s", char8tostring(t.name));
      t.patches.push_back({S16(q), S16(q + 2), patch});
    }
    textures.push_back(std::move(t));
  }
}

}  // namespace

void R_InitTextures() {
  textures.clear();
  const int32_t pnameslump = W_GetNumForName("PNAMES");
  const std::vector<uint8_t> pnames = LumpBytes(pnameslump);
  std::vector<int32_t> patchlumps;
  const int32_t count = pnames.size() >= 4 ? S32(pnames.data()) : 0;
  for (int32_t i = 0; i < count && 4 + static_cast<size_t>(i + 1) * 8 <= pnames.size(); i++) {
    const std::string name = TrimText(Name8Upper(&pnames[4 + static_cast<size_t>(i) * 8]));
    int32_t lump = W_CheckNumForName(name, NS_SPRITES | NS_PATCHES);
    if (lump < 0) {
      I_WarningIfDevparm("R_InitTextures(): Can not find patch \"%s\" inside patch or sprite markers, retrying...\r\n",
                         name);
      lump = W_CheckNumForName(name);
      if (lump < 0) {
        I_WarningFmt("R_InitTextures(): Can not find patch \"%s\"\r\n", name);
        lump = W_CheckNumForName("NULLA0");
      }
    }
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
  texturetranslation.resize(static_cast<size_t>(numtextures) + 1);
  for (int32_t i = 0; i <= numtextures; i++) texturetranslation[i] = i;
}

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
    flats.push_back({name, P_TerrainTypeForFlatName(text), i, W_GetNumForName(text)});
  }
}

void R_InitData() {
  // The light-boost table comes with the scene renderer; sprite lumps and
  // colour maps with the texture cache.
  R_InitTextures();
  R_InitFlats();
}

void R_FreeTextureDirectories() {
  textures.clear();
  textureheight.clear();
  texturetranslation.clear();
  flats.clear();
  numtextures = numflats = 0;
}

int32_t R_FindTextureNumForName(const std::string& name) {
  if (name.empty()) return -1;
  if (name[0] == '-') return 0;
  const lumpname8_t key = stringtochar8(UpperCaseAscii(name));
  const std::string upper = char8tostring(key);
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

int32_t R_SafeTextureNumForName(const std::string& name) {
  if (name.empty()) {
    I_Warning("R_SafeTextureNumForName(): Texture name is null.\r\n");
    return 0;
  }
  const int32_t i = R_FindTextureNumForName(name);
  if (i >= 0) return i;
  if (R_CustomColormapForName(name) < 0) I_WarningFmt("R_SafeTextureNumForName(): %s not found.\r\n", name);
  return 0;
}

lumpname8_t R_TextureNameForNum(int32_t number) {
  const int16_t n = static_cast<int16_t>(number);
  if (n > 0 && n < numtextures) return textures[n].name;
  if (n < 0 && -n <= static_cast<int32_t>(customcolormapnames.size()))
    return stringtochar8(customcolormapnames[static_cast<size_t>(-n - 1)]);
  return stringtochar8("-");
}

namespace {

int32_t AppendFlat(int32_t lump) {
  const lumpname8_t name = W_GetNameForNum(lump);
  const int32_t number = static_cast<int32_t>(flats.size());
  flats.push_back({name, P_TerrainTypeForFlatName(char8tostring(name)), number, lump});
  return number;
}

int32_t FlatLookUp(const std::string& name, bool substitute) {
  const std::string upper = UpperCaseAscii(name);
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

int32_t R_FlatNumForName(const std::string& name) { return FlatLookUp(name, true); }
int32_t R_FindFlatNumForName(const std::string& name) { return FlatLookUp(name, false); }

int32_t R_FlatNumForLump(int32_t lump) {
  if (lump >= firstflat && lump <= lastflat) return lump - firstflat;
  if (lump < 0 || lump >= W_NumLumps()) I_Error("R_FlatNumForLump(): Invalid lump = %d", lump);
  return AppendFlat(lump);
}

int32_t R_FlatTranslatedLump(int32_t flat) {
  if (flat < 0 || flat >= static_cast<int32_t>(flats.size())) return -1;
  const int32_t t = flats[flat].translation;
  if (t < 0 || t >= static_cast<int32_t>(flats.size())) return flats[flat].lump;
  return flats[t].lump;
}

int32_t R_CustomColormapForName(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  for (size_t i = 0; i < customcolormapnames.size(); i++)
    if (UpperCaseAscii(customcolormapnames[i]) == upper) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace quarn
