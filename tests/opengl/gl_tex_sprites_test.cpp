// Sprites uploaded through their translations, external true-colour
// pictures in place of the game's own, the sky's single patch, model
// textures, the console's cache commands and a level's textures uploaded
// in advance; everything read back from the headless context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <utility>
#include <vector>

#include "base/c_cmds.h"
#include "base/m_defs.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "gl_fixture.h"
#include "opengl/gl_tex.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "opengl/r_sky.h"
#include "opengl/w_sprite.h"
#include "picture_builders.h"
#include "pictures_fixture.h"
#include "play/g_demo.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "support/map_level.h"
#include "racing/quarn_mapdata.h"

namespace quarn {
namespace {

using namespace test;

// Palette index i is (i, 255 - i, i / 2), except index 7, pure black.
uint32_t Colour(int32_t i) {
  // Red equals the index, so each colour differs from the others and a read-back pixel tells which
  // index was drawn. Index 7 alone gives 0: index 0 still has green 255.
  if (i == 7) return 0;
  return (static_cast<uint32_t>(i) << 16) | (static_cast<uint32_t>(255 - i) << 8) | static_cast<uint32_t>(i / 2);
}

// 256 triples in the order red, green, blue, 768 bytes in all; each cast keeps just the low byte
// of the shifted word.
std::string Palette() {
  std::string pal;
  for (int32_t i = 0; i < 256; i++) {
    const uint32_t c = Colour(i);
    pal += static_cast<char>(c >> 16);
    pal += static_cast<char>(c >> 8);
    pal += static_cast<char>(c);
  }
  return pal;
}

std::string Bytes(const bytes_t& b) { return std::string(b.begin(), b.end()); }

// Low byte first. Negative values keep their two's complement bits, so -1 is written as FF FF.
void Put16(std::string& s, int32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, int32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}

// A w x h column picture whose pixel (x, y) is index(x, y), -1 a hole.
template <class F>
std::string Picture(int32_t w, int32_t h, int32_t left, int32_t top, F index) {
  // Each column is split into posts, one for each unbroken run of drawn pixels. Column 2 of
  // SpritePixel at height 3 has its hole in row 0, so it becomes a single post that starts at row
  // 1 with two pixels.
  std::vector<std::vector<post_t>> columns(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; x++) {
    int32_t y = 0;
    while (y < h) {
      if (index(x, y) < 0) {
        y++;
        continue;
      }
      // The start row is stored in one byte, which is enough for the pictures here, at most 16
      // rows high.
      post_t p{static_cast<uint8_t>(y), {}};
      while (y < h && index(x, y) >= 0) p.pixels.push_back(static_cast<uint8_t>(index(x, y++)));
      columns[static_cast<size_t>(x)].push_back(p);
    }
  }
  return Bytes(MakePatch(w, h, left, top, columns));
}

// Writes a texture directory: the count, one offset for each definition, then the records. Every
// texture gets exactly one patch.
std::string Texture1(const std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>>& defs) {
  std::string head, body;
  Put32(head, static_cast<int32_t>(defs.size()));
  // Offsets count from the start of the lump, past the count and the offset table. Five
  // definitions give a start of 24, and as a record takes 32 bytes the second lies at 56.
  const int32_t start = 4 + 4 * static_cast<int32_t>(defs.size());
  for (const auto& [name, w, h, ox, oy] : defs) {
    // Taken before the record is appended, while the body's size is still the record's own start.
    Put32(head, start + static_cast<int32_t>(body.size()));
    std::string n = name;
    // Pads the name with zeros to the fixed eight bytes; a longer name would be cut.
    n.resize(8, '\0');
    body += n;
    Put32(body, 0);
    Put16(body, w);
    Put16(body, h);
    Put32(body, 0);
    Put16(body, 1);
    // Patch origin, patch number and two unused words. The number is always 0, so every texture
    // draws PATCHA, 16 x 16, whatever its own size: HOLED, 24 wide, is left with columns 16 to 23
    // uncovered.
    for (int32_t v : {ox, oy, 0, 0, 0}) Put16(body, v);
  }
  return head + body;
}

// Texture level 0 as 0xRRGGBBAA words, rows from the top.
std::vector<uint32_t> ReadBack(uint32_t name, int32_t& width, int32_t& height) {
  // Binds through GL directly, unseen by the texture cache. Tests that look at the current binding
  // have to allow for this.
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < out.size(); i++)
    out[i] = (static_cast<uint32_t>(bytes[i * 4]) << 24) | (static_cast<uint32_t>(bytes[i * 4 + 1]) << 16) |
             (static_cast<uint32_t>(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
  return out;
}

// Moves the colour up to make room for full alpha: index 30 is (30, 225, 15) and gives 0x1EE10FFF.
uint32_t Opaque(int32_t index) { return (Colour(index) << 8) | 0xFF; }

GLint Bound() {
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  return bound;
}

// The sprite's pixel: index 112 + (x + y) mod 16 on the player ramp, black
// (index 7) at (1, 1), a hole at (2, 0).
int32_t SpritePixel(int32_t x, int32_t y) {
  if (x == 2 && y == 0) return -1;
  if (x == 1 && y == 1) return 7;
  // Over the 4 x 3 sprite the sum reaches 5, so the indices run from 112 to 117.
  return 112 + (x + y) % 16;
}

// Writes a small WAD with known pixels for each test and mounts it, so that expected colours can
// be computed from the builders above.
class SpriteTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console commands must be registered before a test can run clearcache or resetcache.
    RegisterRendererCommands();
    Z_Init();
    TWadWriter writer;
    writer.AddString("PLAYPAL", Palette());
    // Indices run from 20 to 50, so the patch has neither holes nor the black index 7.
    writer.AddString("PATCHA", Picture(16, 16, 0, 0, [](int32_t x, int32_t y) { return 20 + x + y; }));
    writer.AddString("PATCHB", Picture(24, 8, 0, 0, [](int32_t x, int32_t) { return x < 20 ? 60 + x : -1; }));
    std::string pnames;
    Put32(pnames, 2);
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first name.
    pnames += std::string("PATCHA\0\0PATCHB\0\0", 16);
    writer.AddString("PNAMES", pnames);
    writer.AddString("TEXTURE1", Texture1({{"NOWALL", 16, 16, 0, 0},
                                           {"SKY1", 16, 16, 5, 3},
                                           {"TALLWALL", 64, 128, 0, 0},
                                           {"HOLED", 24, 8, 0, 0},
                                           {"WHOLE", 16, 16, 0, 0}}));
    writer.AddSeparator("F_START");
    std::string flat(4096, '\0');
    // Indices repeat every 50 pixels while a row has 64, so the second row starts at 44, not 30,
    // and a shifted row would show. The first pixel is index 30.
    for (size_t i = 0; i < flat.size(); i++) flat[i] = static_cast<char>(30 + i % 50);
    writer.AddString("FLAT1", flat);
    writer.AddString("FLAT2", flat);
    writer.AddSeparator("F_END");
    writer.AddSeparator("S_START");
    writer.AddString("SPRTA0", Picture(4, 3, 2, 3, SpritePixel));
    writer.AddString("SPRTB0", Picture(2, 2, 1, 2, [](int32_t, int32_t) { return 40; }));
    writer.AddSeparator("S_END");
    writer.AddString("COLORMAP", std::string(256, '\x01'));
    writer.AddSeparator("CR_START");
    for (int32_t k = 0; k < NUMCOLORRANGES; k++) {
      std::string range(256, '\0');
      // Each range shifts the index by a different amount, 3k + 1: range 0 turns 40 into 41 and
      // range 2 turns it into 47. No range leaves an index as it was, so a missing translation
      // shows up.
      for (int32_t i = 0; i < 256; i++) range[static_cast<size_t>(i)] = static_cast<char>((i + 3 * k + 1) % 256);
      writer.AddString("CR" + IntToText(k), range);
    }
    const std::string path = pictures_.Path() + "/sprites.wad";
    ASSERT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
    R_InitData();
    {
      // Captures printed text for the length of this block, as the console test does to check a
      // command's output.
      TPrintedText quiet;
      R_InitTranslationsTables();
    }
    glmaxtexturesize = 1024;
    useexternaltextures = true;
    gl_tex_filter = "GL_NEAREST";
    TPrintedText quiet;
    gly_SetTextureFilter(0);
  }
  // Resets globals that single tests change, among them the sky number, the sprite table and the
  // demo flag, so that no test inherits them. Textures are dropped while the window still exists.
  void TearDown() override {
    gly_ClearTextureCache();
    QB_ShutDownFlatSize();
    skytexture = -1;
    sprites.clear();
    useexternaltextures = true;
    demoplayback = false;
    R_FreeSpriteLumpCache();
    R_FreeTextureDirectories();
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }

  TWindowFixture window_{64, 48};
  TPictureFolder pictures_;
  TDStringList files_;
};

TEST_F(SpriteTextures, EachTranslationOwnsItsSlotAndBlackCanBeTransparent) {
  const int32_t lump = W_GetNumForName("SPRTA0");
  gltexinfo_t* r = gly_GetSpriteTexture(lump, true);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->kind, GLTEX_SPRITE);
  EXPECT_EQ(r->realwidth, 4);
  EXPECT_EQ(r->realheight, 3);
  EXPECT_EQ(r->leftoffset, 2);
  EXPECT_EQ(r->topoffset, 3);
  EXPECT_EQ(r->mipmapped, 0);
  // A second lookup must return the same record, or the names already uploaded would be lost to
  // it.
  EXPECT_EQ(gly_GetSpriteTexture(lump, true), r);

  struct Case {
    int32_t slot;
    bool black;
    const uint8_t* table;  // nullptr: none
  };
  // Slots 0 and 3 go with the colour range of the same number, while slots 12 and 14 go with
  // player tables 0 and 2, that is 12 plus the table's number.
  const Case cases[] = {
      {GLTEX_PLAIN, false, nullptr},
      {3, false, colorrangetranslations[3]},
      {0, true, colorrangetranslations[0]},
      {12, false, translationtables[0]},
      {14, true, translationtables[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    gly_BindSpriteTexture(r, c.slot, true, c.black);
    ASSERT_NE(r->names[c.slot], 0u);
    EXPECT_EQ(static_cast<uint32_t>(Bound()), r->names[c.slot]);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // Clamped, so a sprite's edge does not blend with its opposite side.
    EXPECT_EQ(wrap, GL_CLAMP);
    int32_t w, h;
    const std::vector<uint32_t> got = ReadBack(r->names[c.slot], w, h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    for (int32_t y = 0; y < 3; y++)
      for (int32_t x = 0; x < 4; x++) {
        const int32_t index = SpritePixel(x, y);
        uint32_t want = 0;
        if (index >= 0) {
          const int32_t shown = c.table != nullptr ? c.table[index] : index;
          // Black is judged after translation: a pixel becomes transparent when the colour shown
          // is black and the case asks for it, whatever index the picture stores. Without the
          // flag, black stays opaque.
          want = Colour(shown) == 0 && c.black ? 0 : Opaque(shown);
        }
        EXPECT_EQ(got[static_cast<size_t>(y) * 4 + x], want) << x << "," << y;
      }
    // Forgetting the binding forces the next case to issue its own GL call, which Bound() then
    // confirms.
    gly_ForgetBoundTexture();
  }
  // The player tables map the ramp: 112 shows as 0x60 in the first table.
  EXPECT_EQ(translationtables[0][112], 0x60);
  // Every translation kept its own name.
  EXPECT_NE(r->names[3], r->names[GLTEX_PLAIN]);

  // Binding the same record and slot again issues no call: what was bound
  // behind the cache's back stays bound.
  gly_BindSpriteTexture(r, 3, true, false);
  // GL now has nothing bound while the cache still remembers slot 3, so a redundant call would
  // show as a name other than 0.
  glBindTexture(GL_TEXTURE_2D, 0);
  gly_BindSpriteTexture(r, 3, true, false);
  EXPECT_EQ(Bound(), 0);
  // A different slot of the same record must not be mistaken for the one remembered.
  gly_BindSpriteTexture(r, GLTEX_PLAIN, true, false);
  EXPECT_EQ(static_cast<uint32_t>(Bound()), r->names[GLTEX_PLAIN]);

  // A sprite bind of a flat record binds nothing; a lump that is no
  // picture at all gives no record.
  gltexinfo_t* flat = gly_GetFlatTexture(W_GetNumForName("FLAT1"), false);
  // The sprite is bound first so that the 0 read below shows the flat's bind took it away, and did
  // not merely leave an empty binding alone.
  gly_BindSpriteTexture(r, GLTEX_PLAIN, false, false);
  gly_BindSpriteTexture(flat, GLTEX_PLAIN, false, false);
  EXPECT_EQ(Bound(), 0);
  // Lump numbers start at 0, so the count is one past the last valid lump.
  EXPECT_EQ(gly_GetSpriteTexture(W_NumLumps(), true), nullptr);
}

TEST_F(SpriteTextures, TheSkysSinglePatchIsDrawnAtTheOrigin) {
  const int32_t sky = R_TextureNumForName("SKY1");
  for (int32_t asky : {-1, sky}) {
    SCOPED_TRACE(asky);
    // The composed pixels depend on skytexture, so a texture kept from the first pass would hide
    // the change.
    gly_ClearTextureCache();
    skytexture = asky;
    gltexinfo_t* r = gly_GetWallTexture(sky, false);
    gly_BindWallTexture(r);
    int32_t w, h;
    const std::vector<uint32_t> got = ReadBack(r->names[GLTEX_PLAIN], w, h);
    ASSERT_EQ(w, 16);
    // SKY1 places its patch at (5, 3), and this offset is dropped only while the texture is the
    // current sky. Pixel (5, 3) is index 20 in the first pass and 28 in the second.
    const int32_t ox = asky == sky ? 0 : 5, oy = asky == sky ? 0 : 3;
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 0; x < 16; x++) {
        const bool covered = x >= ox && y >= oy;
        EXPECT_EQ(got[static_cast<size_t>(y) * 16 + x], covered ? Opaque(20 + (x - ox) + (y - oy)) : 0u)
            << x << "," << y;
      }
    // The shifted patch leaves columns 0 to 4 and rows 0 to 2 empty; at the origin, 16 x 16 covers
    // everything.
    EXPECT_EQ(gly_TextureHasHoles(r), asky != sky);
  }
}

TEST_F(SpriteTextures, ExternalPicturesReplaceTheGamesOwnAtTheirScale) {
  // 256 x 256, black in the top-left corner, a transparent pixel at (1, 0).
  std::vector<uint32_t> pixels(256 * 256, 0xFF336699u);
  // Source words carry alpha in the top byte, while ReadBack puts it in the lowest: 0xFF336699
  // comes back as 0x336699FF.
  pixels[0] = 0xFF000000u;
  pixels[1] = 0x00FFFFFFu;
  pngspec_t rgba;
  rgba.width = rgba.height = 256;
  // PNG colour type 6 is RGB with alpha, which matches the four channels passed to PNGRows.
  rgba.colortype = 6;
  rgba.rows = PNGRows(256, 256, 4, pixels);
  // The same picture serves a flat, two walls, a sprite and a model skin, each found by its name,
  // so differences in the results come from how each kind treats it.
  for (const char* name : {"FLAT1.PNG", "TALLWALL.PNG", "HOLED.PNG", "SPRTB0.PNG", "SKIN.PNG"})
    pictures_.Write(name, MakePNG(rgba));

  // A 64 x 64 flat: 2^2 x 64; made opaque, black as (1, 1, 1). (The PNG
  // reader itself gives opaque black as 0x010100 and the transparent pixel
  // as black.)
  gltexinfo_t* flat = gly_GetFlatTexture(W_GetNumForName("FLAT1"), false);
  gly_BindFlatTexture(flat, -1);
  int32_t w, h;
  std::vector<uint32_t> got = ReadBack(flat->names[GLTEX_PLAIN], w, h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(got[0], 0x010100FFu);
  EXPECT_EQ(got[1], 0x010101FFu);
  EXPECT_EQ(got[2], 0x336699FFu);
  // A ripple phase of the external picture has a slot of its own.
  gly_BindFlatTexture(flat, 5);
  // Phase 5 belongs in slot 21; the flat's ripple slots follow the first 16.
  EXPECT_NE(flat->names[16 + 5], 0u);
  ReadBack(flat->names[16 + 5], w, h);
  EXPECT_EQ(w, 256);

  // A 64 x 128 wall with a maximum of 256: ratio 2, so 128 x 256.
  glmaxtexturesize = 256;
  gltexinfo_t* wall = gly_GetWallTexture(R_TextureNumForName("TALLWALL"), false);
  gly_BindWallTexture(wall);
  got = ReadBack(wall->names[GLTEX_PLAIN], w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 256);
  // Its own alpha is kept: the transparent pixel stays so.
  EXPECT_EQ(got[0] & 0xFF, 0xFFu);
  // Put back at once, so the remaining checks run under the usual limit.
  glmaxtexturesize = 1024;

  // A wall whose patch leaves columns uncovered has holes; one fully
  // covered has none.
  EXPECT_TRUE(gly_TextureHasHoles(gly_GetWallTexture(R_TextureNumForName("HOLED"), false)));
  // Neither of these two walls has been bound in this test, so the answer must not rely on an
  // earlier upload.
  EXPECT_FALSE(gly_TextureHasHoles(gly_GetWallTexture(R_TextureNumForName("WHOLE"), false)));

  // Sprites take the picture only untranslated.
  gltexinfo_t* sprite = gly_GetSpriteTexture(W_GetNumForName("SPRTB0"), true);
  gly_BindSpriteTexture(sprite, GLTEX_PLAIN, false, false);
  ReadBack(sprite->names[GLTEX_PLAIN], w, h);
  EXPECT_EQ(w, 256);
  // Slot 2 is a translation, so the 2 x 2 lump is used although SPRTB0.PNG exists; index 40 is
  // then looked up in that range.
  gly_BindSpriteTexture(sprite, 2, false, false);
  got = ReadBack(sprite->names[2], w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(got[0], Opaque(colorrangetranslations[2][40]));

  // A model texture, whatever the setting.
  useexternaltextures = false;
  // The lower-case name still finds SKIN.PNG. The texture belongs to the caller, which is why the
  // test deletes it itself, and 0 means no picture was found.
  const uint32_t skin = gly_LoadModelTexture("skin", false, GL_CLAMP);
  ASSERT_NE(skin, 0u);
  got = ReadBack(skin, w, h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(got[2], 0x336699FFu);
  glDeleteTextures(1, &skin);
  EXPECT_EQ(gly_LoadModelTexture("NOSKIN", true, GL_REPEAT), 0u);

  // Off: the game's own pictures.
  gly_ClearTextureCache();
  flat = gly_GetFlatTexture(W_GetNumForName("FLAT1"), false);
  gly_BindFlatTexture(flat, -1);
  got = ReadBack(flat->names[GLTEX_PLAIN], w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(got[0], Opaque(30));
}

TEST_F(SpriteTextures, TheConsoleClearsAndResetsTheCache) {
  gltexinfo_t* r = gly_GetWallTexture(R_TextureNumForName("WHOLE"), false);
  gly_BindWallTexture(r);
  // WHOLE is composed from PATCHA, so binding the wall must have left that lump in the cache. Its
  // pointer then tells whether a command freed it.
  const int32_t lump = W_GetNumForName("PATCHA");
  ASSERT_NE(lumpcache[lump], nullptr);
  {
    TPrintedText printed;
    ASSERT_TRUE(C_ExecuteCmd("clearcache"));
    EXPECT_EQ(printed.Take(), "Texture cache clear\r\n");
  }
  EXPECT_EQ(lumpcache[lump], nullptr) << "the zone's cache tag is freed";
  gltexinfo_t* again = gly_GetWallTexture(R_TextureNumForName("WHOLE"), false);
  // The lookup alone uploads nothing: the name stays 0 until the bind.
  EXPECT_EQ(again->names[GLTEX_PLAIN], 0u);
  gly_BindWallTexture(again);
  EXPECT_NE(again->names[GLTEX_PLAIN], 0u) << "the next bind rebuilds";
  EXPECT_NE(lumpcache[lump], nullptr);
  {
    TPrintedText printed;
    ASSERT_TRUE(C_ExecuteCmd("resetcache"));
    EXPECT_EQ(printed.Take(), "Texture cache reset\r\n");
  }
  EXPECT_EQ(lumpcache[lump], nullptr);
  // The same pointer as before the command, so a reset frees the cached lumps without replacing
  // the records.
  EXPECT_EQ(gly_GetWallTexture(R_TextureNumForName("WHOLE"), false), again) << "the records stay";
}

TEST_F(SpriteTextures, ALevelsTexturesAreUploadedInAdvance) {
  test::TMapLevel level;
  sector_t& sector = level.BlankSector();
  // Flat 1 is the second in the range, FLAT2. FLAT1 is left unused on purpose so the test can see
  // that unreferenced flats are not uploaded.
  sector.floorpic = 1;
  sector.ceilingpic = 1;
  level.Side().toptexture = static_cast<int16_t>(R_TextureNumForName("WHOLE"));
  level.Thing().sprite = 0;
  sprites.resize(1);
  sprites[0].spriteframes.resize(2);
  sprites[0].spriteframes[0].rotate = 0;
  // Sprite frames store numbers counted from firstspritelump, not lump numbers, hence the
  // subtraction.
  sprites[0].spriteframes[0].lump[0] = W_GetNumForName("SPRTA0") - firstspritelump;
  sprites[0].spriteframes[1].lump[0] = W_GetNumForName("SPRTB0") - firstspritelump;  // kind -1: skipped
  skytexture = R_TextureNumForName("SKY1");

  level.Publish(test::ml_sectors | test::ml_sides);

  demoplayback = true;
  gly_PrecacheLevelTextures();
  EXPECT_EQ(gly_GetFlatTexture(W_GetNumForName("FLAT2"), true)->names[GLTEX_PLAIN], 0u) << "not during a demo";
  // The lookup in the check above may have made a record, so the second run starts from an empty
  // cache.
  gly_ClearTextureCache();
  demoplayback = false;
  // Expected now are the sector's flat, the side's wall, the sky, the thing's sprite and also
  // NOWALL, which this test never assigns by name.
  gly_PrecacheLevelTextures();
  EXPECT_NE(gly_GetFlatTexture(W_GetNumForName("FLAT2"), true)->names[GLTEX_PLAIN], 0u);
  EXPECT_EQ(gly_GetFlatTexture(W_GetNumForName("FLAT1"), true)->names[GLTEX_PLAIN], 0u);
  for (const char* name : {"WHOLE", "SKY1", "NOWALL"})
    EXPECT_NE(gly_GetWallTexture(R_TextureNumForName(name), true)->names[GLTEX_PLAIN], 0u) << name;
  // No side refers to HOLED, so it shows that only textures in use are uploaded, as FLAT1 does for
  // flats.
  EXPECT_EQ(gly_GetWallTexture(R_TextureNumForName("HOLED"), true)->names[GLTEX_PLAIN], 0u);
  EXPECT_NE(gly_GetSpriteTexture(W_GetNumForName("SPRTA0"), true)->names[GLTEX_PLAIN], 0u);
  EXPECT_EQ(gly_GetSpriteTexture(W_GetNumForName("SPRTB0"), true)->names[GLTEX_PLAIN], 0u);
}

}  // namespace
}  // namespace quarn
