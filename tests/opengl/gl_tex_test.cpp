// Wall textures composed from their patches and flats, uploaded into the
// headless context and read back; the texture filter table.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/m_defs.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "gl_fixture.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_ripple.h"
#include "racing/quarn_mapdata.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// A picture of palette indices, -1 for a hole.
struct grid_t {
  // Rows run from the top and pixels lie row after row, so pixels must hold width * height entries
  // for At to stay inside the vector. At checks no range; its callers loop within width and
  // height.
  int32_t width, height;
  std::vector<int32_t> pixels;
  int32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Builds a repeatable pattern with scattered holes. With seed 1, pixel (0, 0) gives v = 31 and
// index 1 + 32 = 33, while (10, 0) gives 101 % 97 = 4, which is below 12 and so a hole. A drawn
// pixel gets at least index 1, so it cannot be taken for -1. Going down a column v moves by 13
// modulo 97, so two holes are not adjacent there and the columns break into many short posts.
grid_t MakeGrid(int32_t width, int32_t height, int32_t seed) {
  grid_t g{width, height, std::vector<int32_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      const int32_t v = (x * 7 + y * 13 + seed * 31) % 97;
      g.pixels[static_cast<size_t>(y) * width + x] = v < 12 ? -1 : 1 + (v + seed) % 250;
    }
  return g;
}

// Low byte first. Masking after the shift makes negative values come out in two's complement,
// which the patch origins need: -4 is written as FC FF.
void Put16(std::string& s, int32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, int32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}

// A column picture of the grid: runs of at most 128 pixels; rows from 255
// on are reached by a zero-length post at 254, after which deltas count
// from the previous post's start.
std::string EncodePatch(const grid_t& g) {
  std::string header, columns;
  Put16(header, g.width);
  Put16(header, g.height);
  Put16(header, 0);
  Put16(header, 0);
  // Column offsets count from the start of the lump, so they must allow for the 8 header bytes and
  // the whole offset table: a 16-pixel-wide grid has its first column at 8 + 64 = 72.
  const int32_t base = 8 + 4 * g.width;
  for (int32_t x = 0; x < g.width; x++) {
    Put32(header, base + static_cast<int32_t>(columns.size()));
    bool relative = false;
    int32_t last = -1;  // the previous post's start
    // Writes one post: the delta, the length, a filler byte, the pixels and another filler byte.
    // The length counts the pixels alone, so a reader has to step over 4 more bytes than it says.
    auto post = [&](int32_t start, const std::vector<uint8_t>& data) {
      // The switch to relative deltas happens once per column. For posts at 250, 260 and 267, the
      // second first writes the empty post at 254 and then delta 6, and the third writes delta 7.
      // If a real post already started at 254, it serves as the marker and no empty one is added.
      if (!relative && start > 254) {
        if (last < 254) {
          columns += static_cast<char>(254);
          columns += '\0';
          columns += '\0';
          columns += '\0';
        }
        relative = true;
        last = 254;
      }
      // The delta has to fit in one byte and must not be 255, because that value ends the column.
      // Absolute starts stop at 254 for this reason.
      const int32_t delta = relative ? start - last : start;
      columns += static_cast<char>(delta);
      columns += static_cast<char>(data.size());
      columns += '\0';
      for (uint8_t b : data) columns += static_cast<char>(b);
      columns += '\0';
      last = start;
    };
    int32_t y = 0;
    while (y < g.height) {
      if (g.At(x, y) < 0) {
        y++;
        continue;
      }
      // Holes are skipped and have no post of their own. An unbroken column of 300 rows would be
      // cut into posts starting at 0, 128 and 256.
      std::vector<uint8_t> run;
      const int32_t start = y;
      while (y < g.height && g.At(x, y) >= 0 && run.size() < 128) run.push_back(static_cast<uint8_t>(g.At(x, y++)));
      post(start, run);
    }
    // Ends the column. A column made only of holes consists of this byte alone.
    columns += static_cast<char>(0xFF);
  }
  return header + columns;
}

// The expected colour of a palette index, which must stay in step with Palette(). Index 33 gives
// 0x21DE10FF: red 33, green 222, blue 16, opaque. Red is the index itself, so no two indices share
// a colour and a wrong index cannot pass, and the alpha of 255 keeps a drawn pixel apart from 0,
// the value of a hole.
uint32_t PaletteColour(int32_t i) {
  return (static_cast<uint32_t>(i) << 24) | (static_cast<uint32_t>(255 - i) << 16) |
         (static_cast<uint32_t>(i / 2) << 8) | 0xFFu;
}

// 256 entries of R, G and B bytes, 768 in all, by the same formula as PaletteColour.
std::string Palette() {
  std::string pal;
  for (int32_t i = 0; i < 256; i++) {
    pal += static_cast<char>(i);
    pal += static_cast<char>(255 - i);
    pal += static_cast<char>(i / 2);
  }
  return pal;
}

// The patch number is used twice: as a place in PNAMES by the code under test and as an index into
// the grids by Compose. x and y are where the patch's top left corner lands and may be negative.
struct placed_t {
  int32_t patch, x, y;
};
struct texdef_t {
  const char* name;
  int32_t width, height;
  std::vector<placed_t> patches;
};

// Writes the count, then one offset per texture, then the records. A record takes 22 bytes plus 10
// per patch, so with the six textures of Defs() the first record starts at 4 + 24 = 28 and the
// second at 28 + 32 = 60.
std::string Texture1(const std::vector<texdef_t>& defs) {
  std::string head, body;
  Put32(head, static_cast<int32_t>(defs.size()));
  const int32_t start = 4 + 4 * static_cast<int32_t>(defs.size());
  for (const texdef_t& d : defs) {
    Put32(head, start + static_cast<int32_t>(body.size()));
    std::string name(d.name);
    // Names fill exactly 8 bytes, padded with zeros; a longer one would be cut.
    name.resize(8, '\0');
    body += name;
    Put32(body, 0);
    Put16(body, d.width);
    Put16(body, d.height);
    Put32(body, 0);
    Put16(body, static_cast<int32_t>(d.patches.size()));
    for (const placed_t& p : d.patches) {
      Put16(body, p.x);
      Put16(body, p.y);
      Put16(body, p.patch);
      Put16(body, 0);
      Put16(body, 0);
    }
  }
  return head + body;
}

// Pixels as R, G, B, A words (R in the top byte), rows from the top.
std::vector<uint32_t> Compose(const texdef_t& d, const std::vector<grid_t>& grids) {
  std::vector<uint32_t> out(static_cast<size_t>(d.width) * d.height, 0);
  // Patches are laid down in order, so a later one covers an earlier one, but its holes let the
  // earlier pixels show. What no patch covers stays 0, which is fully transparent.
  for (const placed_t& p : d.patches) {
    const grid_t& g = grids[static_cast<size_t>(p.patch)];
    for (int32_t y = 0; y < g.height; y++)
      for (int32_t x = 0; x < g.width; x++) {
        const int32_t tx = p.x + x, ty = p.y + y;
        // Clips to the texture. The first patch of OVERLAP sits at (-4, -3), so its pixel (4, 3)
        // becomes the texture's (0, 0), and the one at x 20 is cut after 12 columns.
        if (tx < 0 || ty < 0 || tx >= d.width || ty >= d.height || g.At(x, y) < 0) continue;
        out[static_cast<size_t>(ty) * d.width + tx] = PaletteColour(g.At(x, y));
      }
  }
  return out;
}

// Binds through OpenGL directly and leaves the texture bound, so the cache's own idea of the
// current texture is not updated by a call to this.
std::vector<uint32_t> ReadBack(uint32_t name, int32_t& width, int32_t& height) {
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  // Packs the bytes with red on top, the layout of PaletteColour, so that one comparison covers
  // all four channels.
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < out.size(); i++)
    out[i] = (static_cast<uint32_t>(bytes[i * 4]) << 24) | (static_cast<uint32_t>(bytes[i * 4 + 1]) << 16) |
             (static_cast<uint32_t>(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
  return out;
}

// One list serves both the TEXTURE1 lump and the expected pictures. In TALLOFS the tall patch
// starts 40 rows above the texture and ends at row 259, so below it only the small patch at rows
// 280 to 295 shows and the remaining rows must come out transparent.
const std::vector<texdef_t>& Defs() {
  static const std::vector<texdef_t> defs = {
      {"NOWALL", 8, 8, {{0, 0, 0}}},
      // Overlapping patches, a negative origin, a patch wider and taller
      // than the texture.
      {"OVERLAP", 32, 32, {{0, -4, -3}, {1, 20, 5}, {0, 10, 10}}},
      // Posts beyond row 254 in relative mode.
      {"TALL", 4, 300, {{2, 0, 0}}},
      {"TALLOFS", 4, 300, {{2, 0, -40}, {0, 1, 280}}},
      {"WIDE", 512, 8, {{0, 0, 0}}},
      {"ZERO", 0, 8, {{0, 0, 0}}},
  };
  return defs;
}

// Every test gets its own wad, texture directories and OpenGL context, so records and texture
// names do not carry over from one test to the next.
class TextureCache : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    // The order must match PATCHA, PATCHB and PATCHC below, since a patch number picks from both
    // lists.
    grids_ = {MakeGrid(16, 16, 1), MakeGrid(40, 40, 2), MakeGrid(4, 300, 3)};
    TWadWriter writer;
    writer.AddString("PLAYPAL", Palette());
    const char* names[3] = {"PATCHA", "PATCHB", "PATCHC"};
    std::string pnames;
    Put32(pnames, 3);
    for (int32_t i = 0; i < 3; i++) {
      writer.AddString(names[i], EncodePatch(grids_[static_cast<size_t>(i)]));
      std::string n(names[i]);
      n.resize(8, '\0');
      pnames += n;
    }
    writer.AddString("PNAMES", pnames);
    writer.AddString("TEXTURE1", Texture1(Defs()));
    writer.AddSeparator("F_START");
    std::string f64(4096, '\0'), f128(16384, '\0');
    // Steps by 5 here and by 3 below, so that neighbouring pixels differ and the two flats cannot
    // be mistaken for each other.
    for (size_t i = 0; i < f64.size(); i++) f64[i] = static_cast<char>(i * 5 % 256);
    for (size_t i = 0; i < f128.size(); i++) f128[i] = static_cast<char>(i * 3 % 256);
    writer.AddString("F64", f64);
    // Twice the size of a 64 x 64 flat but short of 128 x 128; the flat test expects only its
    // first 4096 bytes to be used.
    writer.AddString("F8K", f64 + f64);
    writer.AddString("F128", f128);
    writer.AddString("FSHORT", f128.substr(0, 16383));
    writer.AddString("FEMPTY", "");
    writer.AddString("FONE", std::string(1, '\x09'));
    // Over a megabyte as R, G, B, A: sent to the driver in bands of rows.
    std::string f1k(1024 * 1024, '\0');
    // Adding the row number is what makes rows differ: 1024 * 7 is a multiple of 256, so without
    // it all rows would be alike and a band put at the wrong height could go unnoticed. Row 1
    // starts with 1 where row 0 starts with 0.
    for (size_t i = 0; i < f1k.size(); i++) f1k[i] = static_cast<char>((i * 7 + i / 1024) % 256);
    writer.AddString("F1K", f1k);
    // Lacks 1000 bytes, so the last row keeps its first 24 pixels and should be transparent after
    // them.
    writer.AddString("F1KSHORT", f1k.substr(0, 1024 * 1024 - 1000));
    writer.AddSeparator("F_END");
    const std::string path = folder_.Path() + "/tex.wad";
    ASSERT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
    R_InitTextures();
    R_InitFlats();
    // Set for each test because tests change it, as they do the filter. 1024 is just enough for
    // the side of F1K.
    glmaxtexturesize = 1024;
    gl_tex_filter = "GL_NEAREST";
    test::TPrintedText quiet;
    gly_SetTextureFilter(0);
  }
  // Runs before the fixture's members are destroyed, so the texture names are still deleted with
  // the context of window_ in place.
  void TearDown() override {
    QB_ShutDownFlatSize();
    gly_ClearTextureCache();
    R_FreeTextureDirectories();
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }

  test::TWindowFixture window_{64, 48};
  test::TTempFolder folder_;
  TDStringList files_;
  std::vector<grid_t> grids_;
};

TEST_F(TextureCache, WallTexturesEqualTheirCompositionByteForByte) {
  for (const texdef_t& d : Defs()) {
    // Leaves out ZERO, which has no pixels, and WIDE, which the next test covers.
    if (d.width <= 0 || d.width > 256) continue;
    SCOPED_TRACE(d.name);
    const int32_t n = R_TextureNumForName(d.name);
    gltexinfo_t* r = gly_GetWallTexture(n, false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->kind, GLTEX_WALL);
    EXPECT_EQ(r->realwidth, d.width);
    EXPECT_EQ(r->realheight, d.height);
    // A second look-up has to find the same record instead of composing a new one.
    EXPECT_EQ(gly_GetWallTexture(n, false), r);
    // The look-up alone leaves the texture name at 0; binding is what uploads the picture.
    gly_BindWallTexture(r);
    ASSERT_NE(r->names[GLTEX_PLAIN], 0u);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> got = ReadBack(r->names[GLTEX_PLAIN], w, h);
    // The size must be settled before the pixels, because the loop below runs over the expected
    // picture and indexes the one read back.
    ASSERT_EQ(w, d.width);
    ASSERT_EQ(h, d.height);
    const std::vector<uint32_t> want = Compose(d, grids_);
    for (size_t i = 0; i < want.size(); i++)
      ASSERT_EQ(got[i], want[i]) << "pixel " << i % d.width << "," << i / d.width;
  }
}

TEST_F(TextureCache, SizesTheMaximumCannotHoldStayUndrawable) {
  glmaxtexturesize = 256;
  gltexinfo_t* wide = gly_GetWallTexture(R_TextureNumForName("WIDE"), true);
  EXPECT_EQ(wide->kind, GLTEX_DESCRIBED);
  EXPECT_EQ(wide->clampedwidth, 256);
  gly_BindWallTexture(wide);
  // Starts at a value that no query returns, so that a query which wrote nothing cannot pass for
  // an unbound texture.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // The look-up would otherwise hand back the record described under the old filter. The old
  // pointer is not used after this.
  gly_ClearTextureCache();
  // With mipmaps the whole picture is the buffer.
  {
    test::TPrintedText quiet;
    // The maximum is still 256, yet with this filter the same texture becomes drawable at its full
    // width of 512.
    gly_SetTextureFilter(5);
  }
  wide = gly_GetWallTexture(R_TextureNumForName("WIDE"), true);
  ASSERT_EQ(wide->kind, GLTEX_WALL);
  gly_BindWallTexture(wide);
  int32_t w = 0, h = 0;
  ReadBack(wide->names[GLTEX_PLAIN], w, h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 8);
  // Not positive: described, never drawn.
  EXPECT_EQ(gly_GetWallTexture(R_TextureNumForName("ZERO"), false)->kind, GLTEX_DESCRIBED);
}

TEST_F(TextureCache, FlatsTakeTheirSquareAndShortLumpsStayTransparentBeyondTheirBytes) {
  struct Case {
    const char* name;
    int32_t side;
    int32_t bytes;
  };
  // Must come before the look-ups. The scale is 64 divided by the given size: 64 / 128 = 0.5 for
  // F64 and 64 / 8192 for F128, whatever the lump's own side. Flats not listed keep 1.
  QB_AddFlatSizeText("F64=128\r\nF128=8192\r\n");
  for (const Case& c : std::vector<Case>{{"F64", 64, 4096},
                                         {"F8K", 64, 4096},
                                         {"F128", 128, 16384},
                                         {"FSHORT", 128, 16383},
                                         {"FEMPTY", 64, 0},
                                         {"FONE", 64, 1},
                                         {"F1K", 1024, 1024 * 1024},
                                         {"F1KSHORT", 1024, 1024 * 1024 - 1000}}) {
    SCOPED_TRACE(c.name);
    const int32_t lump = W_GetNumForName(c.name);
    gltexinfo_t* r = gly_GetFlatTexture(lump, false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->kind, GLTEX_FLAT);
    EXPECT_EQ(r->realwidth, c.side);
    EXPECT_EQ(r->realheight, c.side);
    const float scale = std::string(c.name) == "F64" ? 0.5f : std::string(c.name) == "F128" ? 64.0f / 8192 : 1.0f;
    EXPECT_FLOAT_EQ(r->texturescale, scale);
    // -1 asks for the flat without a ripple, which goes to the plain slot; phases from 0 up have
    // slots of their own.
    gly_BindFlatTexture(r, -1);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> got = ReadBack(r->names[GLTEX_PLAIN], w, h);
    ASSERT_EQ(w, c.side);
    ASSERT_EQ(h, c.side);
    const auto* raw = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
    // raw is read only below c.bytes, so nothing is read through it for FEMPTY, and the short
    // lumps are not read past their end.
    for (int32_t i = 0; i < c.side * c.side; i++)
      ASSERT_EQ(got[static_cast<size_t>(i)], i < c.bytes ? PaletteColour(raw[i]) : 0u) << "pixel " << i;
  }
}

TEST_F(TextureCache, BindsOfTheWrongKindBindNothingAndClearingRebuilds) {
  gltexinfo_t* flat = gly_GetFlatTexture(W_GetNumForName("F64"), false);
  gltexinfo_t* wall = gly_GetWallTexture(R_TextureNumForName("OVERLAP"), false);
  // Binds something real first, so that the 0 after the next call proves the wrong kind unbinds
  // it.
  gly_BindWallTexture(wall);
  gly_BindWallTexture(flat);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  gly_BindFlatTexture(wall, -1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // The same bind again after something else bound a texture by itself is
  // skipped until the cache forgets it.
  gly_BindFlatTexture(flat, -1);
  // Kept in a variable because the name is needed after the cache, and the record with it, has
  // been cleared.
  const uint32_t name = flat->names[GLTEX_PLAIN];
  ASSERT_NE(name, 0u);
  // Changes the binding without the cache knowing, which is why the next bind has no effect.
  glBindTexture(GL_TEXTURE_2D, 0);
  gly_BindFlatTexture(flat, -1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  gly_ForgetBoundTexture();
  gly_BindFlatTexture(flat, -1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), name);
  // Clearing deletes the names; the next look-up makes a new record.
  gly_ClearTextureCache();
  EXPECT_FALSE(glIsTexture(name));
  gltexinfo_t* again = gly_GetFlatTexture(W_GetNumForName("F64"), false);
  EXPECT_EQ(again->names[GLTEX_PLAIN], 0u);
  gly_BindFlatTexture(again, -1);
  EXPECT_NE(again->names[GLTEX_PLAIN], 0u);
}

// An entry is the sine of i / 128 + j / 32 turns, times 262144. Row 4 at entry 0 is an eighth of a
// turn, and 262144 * 0.70711 rounds to 185364.
TEST(Ripple, TableRowsAreQuarterPeriodsApart) {
  R_InitRippleEffects();
  struct Case {
    int32_t row, entry, want;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {8, 0, 262144}, {0, 32, 262144}, {16, 0, 0}, {24, 0, -262144},
                                         {4, 0, 185364}, {0, 16, 185364}, {31, 127, -63696}})
    EXPECT_EQ(rippletable[c.row][c.entry], c.want) << c.row << "/" << c.entry;
  // Eight rows on is a quarter of a turn and 96 entries on is three quarters; together they make a
  // whole turn, so the value must repeat exactly.
  for (int32_t j = 0; j < NUMRIPPLEPHASES; j++)
    for (int32_t i = 0; i < RIPPLEROWLENGTH; i++)
      ASSERT_EQ(rippletable[j][i], rippletable[(j + 8) % 32][(i + 96) % 128]) << j << "/" << i;
}

TEST_F(TextureCache, RipplePhasesFillSlotsSixteenOnAsTheirOffsetsSay) {
  R_InitRippleEffects();
  const int32_t lump = W_GetNumForName("F128");
  gltexinfo_t* r = gly_GetFlatTexture(lump, false);
  const auto* raw = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  const int32_t n = 128;
  for (int32_t phase : {0, 5, 31}) {
    SCOPED_TRACE(phase);
    gly_BindFlatTexture(r, phase);
    ASSERT_NE(r->names[16 + phase], 0u);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> got = ReadBack(r->names[16 + phase], w, h);
    ASSERT_EQ(w, n);
    // Works the shift out from the sine instead of reading rippletable, so a wrong table shows up.
    // For phase 0 at row 32 the sine is 1, v is 262144, and the shift is 4 * 128 / 64 = 8 pixels.
    auto offset = [&](int32_t at) {
      const int32_t i = static_cast<int32_t>(std::nearbyint(128.0 * at / n)) & 127;
      const double v = std::nearbyint(std::sin((i / 128.0 + phase / 32.0) * 2 * M_PI) * 262144.0);
      return static_cast<int32_t>(std::nearbyint(v / 65536.0 * n / 64));
    };
    for (int32_t y = 0; y < n; y++)
      for (int32_t x = 0; x < n; x++) {
        // The remainder of a negative number is negative in C++, hence the second wrap: -8 becomes
        // 120. The row decides the shift in x and the column the shift in y.
        const int32_t sx = ((x + offset(y)) % n + n) % n;
        const int32_t sy = ((y + offset(x)) % n + n) % n;
        ASSERT_EQ(got[static_cast<size_t>(y) * n + x], PaletteColour(raw[sy * n + sx])) << x << "," << y;
      }
  }
  // Binding a phase makes that phase's texture alone: neither the plain one nor the phases not
  // asked for.
  EXPECT_EQ(r->names[GLTEX_PLAIN], 0u);
  int32_t owned = 0;
  for (uint32_t name : r->names) owned += name != 0;
  EXPECT_EQ(owned, 3);
}

TEST(TextureFilter, ModesTheirLinesAndTheStoredName) {
  struct Case {
    const char* text;
    int32_t mode;
    const char* stored;
    bool mipmaps;
    uint32_t normal, mipmap;
    const char* lines;
  };
  const std::vector<Case> cases = {
      {"GL_NEAREST", 0, "GL_NEAREST", false, GL_NEAREST, GL_NEAREST, "Using GL_NEAREST for textures.\r\n"},
      {"gl_linear", 1, "GL_LINEAR", false, GL_LINEAR, GL_LINEAR, "Using GL_LINEAR for textures.\r\n"},
      {"GL_LINAER", 1, "GL_LINEAR", false, GL_LINEAR, GL_LINEAR, "Using GL_LINEAR for textures.\r\n"},
      {"GL_LINEAR_MIPMAP_NEAREST", 2, "GL_LINEAR_MIPMAP_NEAREST", true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
       "Using GL_LINEAR for normal textures.\r\nUsing GL_LINEAR_MIPMAP_NEAREST for mipmap textures.\r\n"},
      {"GL_NEAREST_MIPMAP_NEAREST", 3, "GL_NEAREST_MIPMAP_NEAREST", true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST,
       "Using GL_NEAREST for normal textures.\r\nUsing GL_NEAREST_MIPMAP_NEAREST for mipmap textures.\r\n"},
      {"GL_NEAREST_MIPMAP_LINEAR", 4, "GL_NEAREST_MIPMAP_LINEAR", true, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
       "Using GL_NEAREST for normal textures.\r\nUsing GL_NEAREST_MIPMAP_LINEAR for mipmap textures.\r\n"},
      {"gl_linear_mipmap_linear", 5, "GL_LINEAR_MIPMAP_LINEAR", true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR,
       "Using GL_LINEAR for normal textures.\r\nUsing GL_LINEAR_MIPMAP_LINEAR for mipmap textures.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gl_tex_filter = c.text;
    const int32_t mode = gly_ParseTextureFilter();
    EXPECT_EQ(mode, c.mode);
    // Parsing only turns the setting to upper case, so GL_LINAER is still misspelt here. Setting
    // the filter then replaces it with the proper name.
    EXPECT_EQ(gl_tex_filter, UpperCaseAscii(c.text));
    test::TPrintedText printed;
    gly_SetTextureFilter(mode);
    EXPECT_EQ(printed.Take(), c.lines);
    EXPECT_EQ(gl_tex_filter, c.stored);
    EXPECT_EQ(glusemipmaps, c.mipmaps);
    EXPECT_EQ(glnormalfilter, c.normal);
    EXPECT_EQ(glmipmapfilter, c.mipmap);
  }
  // The menu's step: 5 is followed by 0, a misspelt value (1) by 2.
  struct Step {
    const char* from;
    const char* to;
  };
  for (const Step& s : std::vector<Step>{{"GL_LINEAR_MIPMAP_LINEAR", "GL_NEAREST"},
                                         {"GL_LINAER", "GL_LINEAR_MIPMAP_NEAREST"},
                                         {"GL_NEAREST", "GL_LINEAR"}}) {
    gl_tex_filter = s.from;
    test::TPrintedText quiet;
    gly_StepTextureFilter();
    EXPECT_EQ(gl_tex_filter, s.to) << s.from;
  }
}

}  // namespace
}  // namespace quarn
