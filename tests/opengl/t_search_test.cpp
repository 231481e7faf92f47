// The external-picture search: the order of the extensions, the folders it
// looks in, the managers it finds, materials that combine pictures, and the
// full-screen pictures loaded through it.
#include <gtest/gtest.h>

#include "base/i_system.h"
#include "opengl/t_material.h"
#include "picture_builders.h"
#include "video/v_video.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

using namespace test;

// A w x h 24-bit BMP of one colour.
bytes_t PlainBMP(int32_t w, int32_t h, uint32_t colour) {
  // BMP rows are padded to a multiple of four bytes: a width of 1 needs 3 bytes and takes 4, a
  // width of 2 needs 6 and takes 8, and 64 fills its 192 exactly.
  const size_t rowbytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  bytes_t pixels(rowbytes * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The format stores blue first, so the low byte of 0xRRGGBB goes out first: 0x102030 becomes
      // 30 20 10.
      pixels[y * rowbytes + x * 3] = static_cast<uint8_t>(colour);
      pixels[y * rowbytes + x * 3 + 1] = static_cast<uint8_t>(colour >> 8);
      pixels[y * rowbytes + x * 3 + 2] = static_cast<uint8_t>(colour >> 16);
    }
  return MakeBMP(24, w, h, 0, {}, pixels);
}

// A w x h TGA whose left half is grey level a and right half level b.
bytes_t TwoGreys(int32_t w, int32_t h, uint8_t a, uint8_t b) {
  bytes_t pixels;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The split is at w / 2, rounded down: a width of 4 gives two columns of each level. All
      // rows are alike, so a picture read upside down would pass unnoticed.
      const uint8_t v = x < w / 2 ? a : b;
      pixels.insert(pixels.end(), {v, v, v});
    }
  return MakeTGA(2, w, h, 24, 0, 0, {}, pixels);
}

// The bytes of the string alone, with no terminating zero added.
bytes_t Text(const std::string& s) { return bytes_t(s.begin(), s.end()); }

TEST(ExternalTextures, ManagersAreRegisteredInTheirOrder) {
  TPictureFolder folder;
  ASSERT_NE(T_Extensions, nullptr);
  EXPECT_EQ(T_Extensions->GetTextStr(),
            ".PNG\r\n.PNGSPRITE\r\n.JPG\r\n.JPEG\r\n.PCX\r\n.TGA\r\n.BMP\r\n.MATERIAL\r\n.PATCH\r\n");
  struct Case { const char* asked; const char* found; };
  // The lookup ignores case. The manager found for .png gives .PNGSPRITE as its own extension, so
  // that field need not equal the extension asked for. An unknown extension gives null, which the
  // loop turns into an empty string.
  const Case cases[] = {
      {".png", ".PNGSPRITE"}, {".JPG", ".JPG"}, {".JPEG", ".JPEG"}, {".bmp", ".BMP"},
      {".PATCH", ".PATCH"},   {".GIF", ""},
  };
  for (const Case& c : cases) {
    TTextureManager* m = T_FindTextureManager(c.asked);
    EXPECT_EQ(m != nullptr ? T_Extensions->Get(m->extension) : std::string(), c.found) << c.asked;
  }
}

TEST(ExternalTextures, FirstExtensionThatOpensAndDecodesWins) {
  TPictureFolder folder;
  // Both files answer to FOO. The BMP is written first but .PNG stands earlier in the extension
  // list, so the green pixel of the PNG must come back, not the blue one.
  folder.Write("FOO.BMP", PlainBMP(2, 2, 0x0000FF));
  pngspec_t s;
  s.rows = PNGRows(1, 1, 3, {0x00FF00});
  folder.Write("FOO.PNG", MakePNG(s));
  std::unique_ptr<TTexture> t = T_FindExternalTexture("foo");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(*t, 0, 0), 0x00FF00u);
  EXPECT_NE(folder.Printed().find("  Found external texture FOO.PNG\r\n"), std::string::npos) << folder.Printed();

  // Only the BMP: seven extensions find nothing before it.
  TPictureFolder only;
  only.Write("FOO.BMP", PlainBMP(2, 2, 0x0000FF));
  t = T_FindExternalTexture("FOO");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(*t, 1, 1), 0x0000FFu);
  EXPECT_EQ(only.Printed(), "  Found external texture FOO.BMP\r\n");
  // Found again (the next slot of the same texture): announced once.
  only.ClearPrinted();
  // The picture itself is loaded again; only the line about it is left out.
  ASSERT_NE(T_FindExternalTexture("FOO"), nullptr);
  EXPECT_EQ(only.Printed(), "");

  // A PNG that does not decode is passed over for the next extension.
  TPictureFolder damaged;
  // The file opens but breaks off inside the PNG signature, so the manager prints its complaint
  // and the search has to go on to .TGA.
  damaged.Write("BAR.PNG", {0x89, 'P', 'N', 'G', 1, 2, 3});
  damaged.Write("BAR.TGA", TwoGreys(2, 1, 9, 9));
  t = T_FindExternalTexture("BAR");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(*t, 0, 0), 0x090909u);
  EXPECT_NE(damaged.Printed().find("TPNGTextureManager(): "), std::string::npos);
  EXPECT_NE(damaged.Printed().find("  Found external texture BAR.TGA\r\n"), std::string::npos);
}

TEST(ExternalTextures, NamesEndingInAnExtensionKeepIt) {
  TPictureFolder folder;
  // With no PIC.PNG in the folder, the extensions are appended to the whole name asked for; the
  // .png in it is not replaced.
  folder.Write("PIC.PNG.BMP", PlainBMP(1, 1, 0x123456));
  std::unique_ptr<TTexture> t = T_FindExternalTexture("pic.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(folder.Printed(), "  Found external texture PIC.PNG.BMP\r\n");

  pngspec_t s;
  s.rows = PNGRows(1, 1, 3, {0x654321});
  // PIC.PNG.BMP is still there, so this shows that a file with exactly the name asked for comes
  // first.
  folder.Write("PIC.PNG", MakePNG(s));
  folder.ClearPrinted();
  t = T_FindExternalTexture("PIC.PNG");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(*t, 0, 0), 0x654321u);
  EXPECT_EQ(folder.Printed(), "  Found external texture PIC.PNG\r\n");
}

TEST(ExternalTextures, MissingPicturesAndTheTexturesFolder) {
  TPictureFolder folder;
  // A picture that is not found is an ordinary result: null and no message, for an empty name too.
  // Callers that want a bitmap get one without pixels.
  EXPECT_EQ(T_FindExternalTexture("NOTHERE"), nullptr);
  EXPECT_EQ(T_FindExternalTexture(""), nullptr);
  EXPECT_EQ(folder.Printed(), "");
  EXPECT_EQ(T_TextureToBitmap("NOTHERE").pixels.size(), 0u);

  folder.Write("TEXTURES/WALL.TGA", TwoGreys(2, 1, 1, 2));
  // With this switch off, a file in the TEXTURES folder is still reached by its bare name.
  preferetexturesnamesingamedirectory = false;
  tbitmap32_t b = T_TextureToBitmap("WALL");
  ASSERT_EQ(b.width, 2);
  ASSERT_EQ(b.height, 1);
  EXPECT_EQ(b.pixels, (std::vector<uint32_t>{0x010101, 0x020202}));
}

TEST(ExternalTextures, MaterialsCombineColourAndAlpha) {
  TPictureFolder folder;
  folder.Write("WALL1.BMP", PlainBMP(64, 64, 0x102030));
  // The mask is half the size of the colour picture and is stretched over it: mask column 15
  // covers columns 30 and 31, column 16 covers 32 and 33. The alpha therefore changes from 0x40 to
  // 0xC0 exactly between the two pixels read below.
  folder.Write("MASK1.TGA", TwoGreys(32, 32, 0x40, 0xC0));
  folder.Write("BOTH.MATERIAL", Text("texture=WALL1\r\nALPHA=MASK1\r\n"));
  std::unique_ptr<TTexture> t = T_FindExternalTexture("BOTH");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->HasAlpha());
  ASSERT_EQ(t->GetWidth(), 64);
  EXPECT_EQ(PixelAt(*t, 31, 10), 0x40102030u);
  EXPECT_EQ(PixelAt(*t, 32, 63), 0xC0102030u);

  // The parser has to accept a comment line, spaces around the equals sign, keys in any case and
  // bare line feeds. Without an alpha line the picture is still 32-bit, but its top byte stays
  // zero.
  folder.Write("PLAIN.MATERIAL", Text("; a comment line\nTexture = WALL1\n"));
  t = T_FindExternalTexture("PLAIN");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->HasAlpha());
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  EXPECT_EQ(PixelAt(*t, 5, 5), 0x102030u);

  // A material of a material: the inner load leaves the outer one's picture.
  folder.Write("OUTER.MATERIAL", Text("texture=PLAIN\nalpha=MASK1\n"));
  t = T_FindExternalTexture("OUTER");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(*t, 63, 0), 0xC0102030u);
}

TEST(ExternalTextures, MaterialsThatCannotLoad) {
  TPictureFolder folder;
  folder.Write("WALL1.BMP", PlainBMP(2, 2, 0x102030));
  // A material that names itself would recurse without end; the nesting limit is what stops it.
  folder.Write("SELF.MATERIAL", Text("texture=SELF\n"));
  folder.Write("NOTEX.MATERIAL", Text("alpha=WALL1\n"));
  // An alpha picture that is missing fails the whole material. It does not fall back to the colour
  // picture alone.
  folder.Write("NOALPHA.MATERIAL", Text("texture=WALL1\nalpha=MISSING\n"));
  // CHAIN1 leads through CHAIN2 and so on to CHAIN9, which names the real picture. Starting at
  // CHAIN1 nests nine materials, one too many; starting at CHAIN2 nests eight, which just fits.
  for (int32_t i = 1; i <= 9; ++i)
    folder.Write(FormatText("CHAIN%d.MATERIAL", i), Text(i < 9 ? FormatText("texture=CHAIN%d\n", i + 1) : "texture=WALL1\n"));

  EXPECT_EQ(T_FindExternalTexture("SELF"), nullptr);
  EXPECT_NE(folder.Printed().find("TMaterialTextureManager(): SELF.MATERIAL nests materials deeper than 8 levels"),
            std::string::npos)
      << folder.Printed();
  EXPECT_EQ(T_FindExternalTexture("NOTEX"), nullptr);
  EXPECT_EQ(T_FindExternalTexture("NOALPHA"), nullptr);

  folder.ClearPrinted();
  EXPECT_EQ(T_FindExternalTexture("CHAIN1"), nullptr);  // nine levels
  // The message names the material that went over the limit, not the one asked for.
  EXPECT_NE(folder.Printed().find("CHAIN9.MATERIAL nests"), std::string::npos) << folder.Printed();
  // This load follows a failed one, so it also shows that the nesting count is back at zero after
  // a failure.
  std::unique_ptr<TTexture> eight = T_FindExternalTexture("CHAIN2");
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(PixelAt(*eight, 1, 1), 0x102030u);
}

TEST(ExternalTextures, FullScreenPicturesReadAsColours) {
  TPictureFolder folder;
  folder.Write("MBG_PRIN.TGA", TwoGreys(4, 2, 0x10, 0xF0));
  std::unique_ptr<TScreenPicture> p = T_LoadScreenPicture("MBG_PRIN");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Width(), 4);
  EXPECT_EQ(p->Height(), 2);
  std::vector<uint32_t> row(4);
  p->ReadRow(1, row.data(), 0);
  EXPECT_EQ(row, (std::vector<uint32_t>{0x101010, 0x101010, 0xF0F0F0, 0xF0F0F0}));
  EXPECT_EQ(T_LoadScreenPicture("MBG_NONE"), nullptr);

  // A palette picture takes the tint; a column picture, stored swapped for
  // the renderer, still reads red as red.
  pngspec_t s;
  s.width = 1;
  s.colortype = 3;
  s.palette = {0x10, 0x20, 0x30};
  s.rows = PNGRows(1, 1, 1, {0});
  folder.Write("PAL.PNG", MakePNG(s));
  p = T_LoadScreenPicture("PAL");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->BytesPerPixel(), 1);
  // The single palette entry is 0x102030, and the tint is added per channel: 10+01, 20+01 and
  // 30+01 give 0x112131. The picture is one pixel wide, so only row[0] is checked.
  p->ReadRow(0, row.data(), 0x00010101);
  EXPECT_EQ(row[0], 0x112131u);
}

TEST(ExternalTextures, TheTitleBackgroundIsDrawnFromItsExternalPicture) {
  TPictureFolder folder;
  folder.Write("MBG_PRIN.TGA", TwoGreys(4, 2, 0x10, 0xF0));
  // The lump the title screen names, and a small layer to draw it on.
  static const char* const names[] = {"PLAYPAL", "MBG_PRIN"};
  TSavedValue<vlumpsource_t> oldsource(V_LumpSource);
  const int32_t oldw = V_LayerWidth, oldh = V_LayerHeight;
  V_LumpSource.numforname = [](const std::string& n) { return n == "MBG_PRIN" ? 1 : (n == "PLAYPAL" ? 0 : -1); };
  V_LumpSource.nameofnum = [](int32_t lump) { return std::string(names[lump]); };
  V_LayerWidth = 8;
  V_LayerHeight = 4;
  usegamma = 0;
  // The drawing code reaches the external search through this pointer, so it is set before the
  // pictures are initialised and cleared only after they are shut down.
  T_ScreenPictureLoader = T_LoadScreenPicture;
  T_InitScreenPictures();
  std::vector<uint32_t> layer(32, 0);
  const bool drawn = T_DrawScreenPicture("MBG_PRIN", layer.data());
  // The globals are put back before the first assertion, because a failed ASSERT leaves the
  // function at once and would leave them changed for later tests.
  T_ShutDownScreenPictures();
  T_ScreenPictureLoader = nullptr;
  V_LayerWidth = oldw;
  V_LayerHeight = oldh;
  ASSERT_TRUE(drawn);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(layer[static_cast<size_t>(y) * 8 + x], x < 4 ? 0xFF101010u : 0xFFF0F0F0u) << x << "," << y;
}

}  // namespace
}  // namespace quarn
