// The project's legacy container, converted and mounted as the program
// mounts it: every wall texture, flat and sprite lump uploads and equals
// what an independent reader of its lumps composes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/w_wad.h"
#include "base/z_zone.h"
#include "gl_fixture.h"
#include "opengl/gl_tex.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "opengl/w_sprite.h"
#include "pictures_fixture.h"
#include "platform/sys_process.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_xlat_wad.h"

namespace quarn {
namespace {

// Pixels as 0xRRGGBBAA words, rows from the top; 0 where nothing is drawn.
using image_t = std::vector<uint32_t>;

// Copies a whole lump. An empty one, such as a range marker, comes back as an empty vector with no
// read attempted, so there is no buffer pointer to worry about.
std::vector<uint8_t> Lump(int32_t lump) {
  std::vector<uint8_t> bytes(static_cast<size_t>(W_LumpLength(lump)));
  if (!bytes.empty()) W_ReadLump(lump, bytes.data());
  return bytes;
}

// Low byte first; the cast to int16_t restores the sign, so the bytes FF FF give -1 and not 65535.
// The two bytes must exist, because the index is not checked.
int32_t S16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }

// Pastes a column picture at (ox, oy) into an image of w x h, clipped; tall
// columns read the usual way (a delta not above the previous post's row
// counts from that row).
void Paste(const std::vector<uint8_t>& patch, const std::vector<uint8_t>& palette, image_t& image, int32_t w,
           int32_t h, int32_t ox, int32_t oy) {
  const int32_t width = S16(patch, 0);
  for (int32_t x = 0; x < width; x++) {
    // The table of column offsets starts at byte 8, four bytes a column, low byte first. Each
    // offset counts from the start of the lump.
    size_t at = static_cast<uint32_t>(patch[8 + x * 4] | (patch[9 + x * 4] << 8) | (patch[10 + x * 4] << 16) |
                                      (patch[11 + x * 4] << 24));
    int32_t top = -1;
    // A column is a chain of posts ended by 0xFF where the next row byte would be. The checked
    // at() throws when the chain runs past the lump, so a broken picture ends the test instead of
    // reading stray memory.
    while (patch.at(at) != 0xFF) {
      // Starting from -1 makes the first post's row absolute even when it is 0. For row bytes 0,
      // 200, 100 the tops become 0, 200 and then 300, since 100 is not above 200 and is added to
      // it.
      top = patch[at] <= top ? top + patch[at] : patch[at];
      for (int32_t i = 0; i < patch[at + 1]; i++) {
        const int32_t tx = ox + x, ty = oy + top + i;
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        // The pixels begin three bytes into the post, after the row, the length and one padding
        // byte. Opaque pixels overwrite what an earlier patch left here.
        const uint8_t index = patch.at(at + 3 + i);
        image[static_cast<size_t>(ty) * w + tx] = (static_cast<uint32_t>(palette[index * 3]) << 24) |
                                                  (static_cast<uint32_t>(palette[index * 3 + 1]) << 16) |
                                                  (static_cast<uint32_t>(palette[index * 3 + 2]) << 8) | 0xFF;
      }
      // Four bytes besides the pixels: row, length and a padding byte on either side of the data.
      at += patch[at + 1] + 4;
    }
  }
}

// Binds the texture directly through GL, so the texture cache is not told. The words it returns
// have the same layout as those Paste writes, which lets the two images be compared as they are.
image_t ReadBack(uint32_t name, int32_t& width, int32_t& height) {
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  image_t out(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < out.size(); i++)
    out[i] = (static_cast<uint32_t>(bytes[i * 4]) << 24) | (static_cast<uint32_t>(bytes[i * 4 + 1]) << 16) |
             (static_cast<uint32_t>(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
  return out;
}

// Level 0 of the bound texture as R, G, B, A bytes.
std::vector<uint8_t> RawBack(uint32_t name) {
  GLint width = 0, height = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  return bytes;
}

// The first mismatching pixel, or -1.
int64_t FirstDifference(const image_t& a, const image_t& b) {
  // Images of different size count as differing at pixel 0, so a caller that expects -1 still
  // fails.
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  return -1;
}

// Builds the WAD from the container anew for each test and keeps its first palette for the
// independent composition.
class ConvertedContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"},
                                         pictures_.Path(), pictures_.Path() + "/legacydata.out");
    // These are fatal assertions: without the child's output there is nothing to convert, so SetUp
    // stops here.
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
    ASSERT_EQ(code, 0);
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    {
      // The inner scope closes the file, and so flushes it, before W_InitMultipleFiles opens it by
      // name.
      std::ofstream f(pictures_.Path() + "/tracks.wad", std::ios::binary);
      f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    }
    files_.Add(pictures_.Path() + "/tracks.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    QB_InitFlatSize();
    // Above 4096, the side of the map flats, which are expected back at full size.
    glmaxtexturesize = 8192;
    // With external pictures off, the lumps are the one source of what gets uploaded, and they are
    // what the tests compose from.
    useexternaltextures = false;
    palette_ = Lump(W_GetNumForName("PLAYPAL"));
    // Keeps one palette of 256 RGB triples. Resizing also pads a short lump with zeros, so index
    // 255 stays in range.
    palette_.resize(768, 0);
  }
  // Textures are cleared first, while the window member still exists, and the zone is shut down
  // last. The two settings are globals, so they are put back for later tests in the same process.
  void TearDown() override {
    gly_ClearTextureCache();
    useexternaltextures = true;
    glmaxtexturesize = 1024;
    QB_ShutDownFlatSize();
    R_FreeSpriteLumpCache();
    R_FreeTextureDirectories();
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }

  // Declared first, so the window is constructed before the other members and destroyed after
  // them.
  test::TWindowFixture window_{64, 48};
  test::TPictureFolder pictures_;
  TDStringList files_;
  std::vector<uint8_t> palette_;
};

TEST_F(ConvertedContainer, EveryTextureFlatAndSpriteEqualsItsIndependentComposition) {
  // Guards against an empty directory, with which the loop below would pass without checking
  // anything.
  ASSERT_GT(numtextures, 1);
  for (int32_t t = 0; t < numtextures; t++) {
    const walltexture_t& def = textures[static_cast<size_t>(t)];
    SCOPED_TRACE(char8tostring(def.name));
    gltexinfo_t* r = gly_GetWallTexture(t, false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->kind, GLTEX_WALL);
    gly_BindWallTexture(r);
    int32_t w, h;
    const image_t got = ReadBack(r->names[GLTEX_PLAIN], w, h);
    ASSERT_EQ(w, def.width);
    ASSERT_EQ(h, def.height);
    image_t want(static_cast<size_t>(w) * h, 0);
    // Patches are pasted in the definition's order, so a later one covers an earlier one; pixels
    // no patch reaches stay 0.
    for (const texpatch_t& p : def.patches) Paste(Lump(p.patch), palette_, want, w, h, p.originx, p.originy);
    // A failure prints the pixel's index: for a texture 64 wide, 130 is row 2, column 2.
    ASSERT_EQ(FirstDifference(got, want), -1);
  }

  // Two flat ranges: their inner markers are empty flats.
  int32_t emptyflats = 0;
  for (int32_t f = 0; f < numflats; f++) {
    const int32_t lump = flats[static_cast<size_t>(f)].lump;
    SCOPED_TRACE(char8tostring(W_GetNameForNum(lump)));
    gltexinfo_t* r = gly_GetFlatTexture(lump, false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->kind, GLTEX_FLAT);
    // With -1 the texture lands in the plain slot, which is the one read below.
    gly_BindFlatTexture(r, -1);
    int32_t w, h;
    glBindTexture(GL_TEXTURE_2D, r->names[GLTEX_PLAIN]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    const std::vector<uint8_t> bytes = Lump(lump);
    // Lumps up to 8192 bytes are taken as 64 x 64. A larger one is a square of its own size:
    // 16777216 bytes give a side of 4096. Rounding keeps a slightly low root from losing a row.
    const int32_t side = bytes.size() > 8192 ? static_cast<int32_t>(std::lround(std::sqrt(bytes.size()))) : 64;
    ASSERT_EQ(w, side);
    ASSERT_EQ(h, side);
    // Compared as bytes: the map flats have 16 million pixels.
    std::vector<uint8_t> want(static_cast<size_t>(side) * side * 4, 0);
    // A lump longer than the square is cut, a shorter one leaves the tail transparent. An empty
    // marker gives no pixels, so all 64 x 64 are expected as zero.
    const size_t pixels = std::min(bytes.size(), want.size() / 4);
    uint8_t* out = want.data();
    for (size_t i = 0; i < pixels; i++, out += 4) {
      std::memcpy(out, &palette_[bytes[i] * 3], 3);
      out[3] = 0xFF;
    }
    ASSERT_EQ(std::memcmp(RawBack(r->names[GLTEX_PLAIN]).data(), want.data(), want.size()), 0);
    if (bytes.empty()) emptyflats++;
    // The big map flats are dropped again as soon as they are checked.
    if (side > 64) gly_ClearLumpRecords();
  }
  EXPECT_EQ(emptyflats, 2);

  int32_t spritecount = 0;
  for (int32_t i = 0; i < numspritelumps; i++) {
    // The index i counts from firstspritelump and is shared by spriteissprite and spritewidth.
    if (!spriteissprite[static_cast<size_t>(i)]) continue;
    const int32_t lump = firstspritelump + i;
    SCOPED_TRACE(char8tostring(W_GetNameForNum(lump)));
    gltexinfo_t* r = gly_GetSpriteTexture(lump, true);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->kind, GLTEX_SPRITE);
    gly_BindSpriteTexture(r, GLTEX_PLAIN, true, false);
    int32_t w, h;
    const image_t got = ReadBack(r->names[GLTEX_PLAIN], w, h);
    const std::vector<uint8_t> bytes = Lump(lump);
    // The picture header holds width, height and left offset as 16-bit values at bytes 0, 2 and 4.
    ASSERT_EQ(w, S16(bytes, 0));
    ASSERT_EQ(h, S16(bytes, 2));
    EXPECT_EQ(r->leftoffset, S16(bytes, 4));
    EXPECT_EQ(spritewidth[static_cast<size_t>(i)], w * FRACUNIT);
    image_t want(static_cast<size_t>(w) * h, 0);
    Paste(bytes, palette_, want, w, h, 0, 0);
    ASSERT_EQ(FirstDifference(got, want), -1);
    spritecount++;
  }
  // Fails if the flags above skipped more or fewer lumps than expected, which the loop alone would
  // not show.
  EXPECT_EQ(spritecount, 46);
}

TEST_F(ConvertedContainer, MapFlatsAndTileFlatsTakeTheirWorldSizes) {
  struct Case {
    const char* name;
    int32_t side;
    float scale;
  };
  // The scales read as 64 over a world size: 64/8192 is 0.0078125, 0.5 is 64/128 and 1 is 64/64.
  // The last two flats share a side of 64, so the scale cannot follow from the side alone.
  const Case cases[] = {{"FMAP00", 4096, 64.0f / 8192}, {"FLAT0001", 64, 0.5f}, {"F_SKY1", 64, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing is bound in this test, so the lookup by itself must fill in the sizes and the scale.
    gltexinfo_t* r = gly_GetFlatTexture(W_GetNumForName(c.name), true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, GLTEX_FLAT);
    EXPECT_EQ(r->realwidth, c.side);
    EXPECT_EQ(r->realheight, c.side);
    EXPECT_FLOAT_EQ(r->texturescale, c.scale);
  }
}

}  // namespace
}  // namespace quarn
