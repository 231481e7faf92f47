#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacydata/ld_legacy.h"
#include "patch_reader.h"
#include "racing/quarn_palette.h"
#include "racing/quarn_pictures.h"

namespace quarn {

namespace {

std::vector<uint8_t> ToColumns(const ldpicture_t& p) {
  std::vector<uint8_t> c(p.pixels.size());
  for (int32_t x = 0; x < p.width; ++x)
    for (int32_t y = 0; y < p.height; ++y) c[static_cast<size_t>(x) * p.height + y] = p.At(x, y);
  return c;
}

}  // namespace

TEST(ColumnPictures, EncodeThePostsOfAColumn) {
  const uint8_t column[3] = {5, 255, 7};
  const std::vector<uint8_t> masked = QB_EncodePatch(column, 1, 3, false);
  const std::vector<uint8_t> wantmasked = {1, 0, 3, 0, 0, 0, 3, 0,  // header, default offsets (0, 3)
                                           12, 0, 0, 0,             // column offset
                                           0, 1, 0, 5, 0, 2, 1, 0, 7, 0, 0xFF, 0x00};
  EXPECT_EQ(masked, wantmasked);
  const std::vector<uint8_t> opaque = QB_EncodePatch(column, 1, 3, true);
  const std::vector<uint8_t> wantopaque = {1, 0, 3, 0, 0, 0, 3, 0, 12, 0, 0, 0, 0, 3, 0, 5, 255, 7, 0, 0xFF, 0x00};
  EXPECT_EQ(opaque, wantopaque);

  std::vector<uint8_t> wide(255 * 64, 20);
  const test::readpatch_t p = test::ReadPatch(QB_EncodePatch(wide.data(), 255, 64, true));
  EXPECT_EQ(p.left, 127);
  EXPECT_EQ(p.top, 64);
  const test::readpatch_t given = test::ReadPatch(QB_EncodePatch(wide.data(), 255, 64, true, -3, 7));
  EXPECT_EQ(given.left, -3);
  EXPECT_EQ(given.top, 7);
}

TEST(ColumnPictures, DecodeBackToTheSamePixelsAtEveryHeight) {
  struct Case {
    const char* picture;
    int32_t w, h;
    bool opaque;
  };
  // Heights past 254 need relative posts; 255-row runs and long gaps test the
  // edges of the post bytes.
  const Case cases[] = {
      {"noise", 37, 23, false},     {"rings", 64, 64, false},    {"gradient", 5, 254, true},
      {"gradient", 5, 255, true},   {"gradient", 3, 256, true},  {"gradient", 2, 1000, true},
      {"stripes", 4, 600, false},   {"sparse", 3, 3000, false},  {"rings", 3, 700, false},
      {"noise", 2, 2000, false},    {"checker", 1, 1, false},    {"sprite", 40, 300, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.picture) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
    ldpicture_t picture;
    ASSERT_TRUE(LD_DrawPicture(c.picture, c.w, c.h, picture));
    const std::vector<uint8_t> columns = ToColumns(picture);
    const test::readpatch_t p = test::ReadPatch(QB_EncodePatch(columns.data(), c.w, c.h, c.opaque, 11, -4));
    ASSERT_TRUE(p.ok) << what;
    EXPECT_EQ(p.width, c.w) << what;
    EXPECT_EQ(p.height, c.h) << what;
    EXPECT_EQ(p.left, 11) << what;
    EXPECT_EQ(p.top, -4) << what;
    EXPECT_EQ(p.pixels, columns) << what;
  }
}

TEST(ColumnPictures, RowPicturesAndTransposition) {
  // 3 wide, 2 high, by rows.
  uint8_t rows[6] = {1, 2, 3, 4, 5, 6};
  QB_TransposeBytes(rows, 3, 2);
  const uint8_t want[6] = {1, 4, 2, 5, 3, 6};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(rows[i], want[i]) << i;

  const std::vector<uint8_t> picture = {3, 0, 2, 0, 1, 255, 3, 4, 5, 6};
  const test::readpatch_t p = test::ReadPatch(QB_EncodeRowPatch(picture.data(), static_cast<int32_t>(picture.size()), false));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.top, 0);
  EXPECT_EQ(p.pixels, std::vector<uint8_t>({1, 4, 255, 5, 3, 6}));
  // A buffer shorter than its size says gives an empty picture.
  EXPECT_EQ(QB_EncodeRowPatch(picture.data(), 9, false).size(), 8u);
}

TEST(LegacyPIX, WithoutPaletteKeepsReservedColoursOut) {
  // 64001 bytes: a 320x200 picture and one byte that is not part of it.
  std::vector<uint8_t> pix(64001, 100);
  pix[0] = 5;        // the first pixel is kept as it is
  pix[1] = 3;        // below 16: takes the pixel before it
  pix[2] = 250;      // above 239: takes the replaced pixel before it
  pix[10] = 0;       // 0 is never replaced; transparent unless opaque
  pix[11] = 191;     // 191 becomes 190 unless opaque
  pix[12] = 240;     // replaced by the 191 before it
  pix[320] = 7;      // first pixel of the second row: takes the last of the first
  pix[64000] = 77;
  std::vector<uint8_t> want = std::vector<uint8_t>(pix.begin(), pix.begin() + 64000);
  want[1] = 5;
  want[2] = 5;
  want[12] = 191;
  want[320] = 100;
  for (const bool opaque : {true, false}) {
    const std::vector<uint8_t> lump = QB_ConvertPIXPicture(pix.data(), 64001, nullptr, 0, opaque, nullptr);
    const test::readpatch_t p = test::ReadPatch(lump);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    EXPECT_EQ(p.left, 0);
    for (int32_t i : {0, 1, 2, 10, 11, 12, 13, 320, 63999}) {
      uint8_t w = want[i];
      if (!opaque && w == 0) w = 255;
      if (!opaque && w == 191) w = 190;
      EXPECT_EQ(p.pixels[static_cast<size_t>(i % 320) * 200 + i / 320], w) << "pixel " << i << (opaque ? " opaque" : "");
    }
  }
}

TEST(LegacyPIX, WithPaletteTakesTheNearestPlayColour) {
  uint8_t palette[768];
  LD_MakePalette(palette);
  uint32_t table[256];
  QB_PaletteColorTable(palette, table);
  // The picture's own 6-bit palette: index 1 is an exact play colour, index 2
  // black (nearest among 16..239 only), index 3 the brightest 6-bit white (252).
  std::vector<uint8_t> pal(768, 0);
  pal[3] = static_cast<uint8_t>(palette[3 * 100] / 4);
  pal[4] = static_cast<uint8_t>(palette[3 * 100 + 1] / 4);
  pal[5] = static_cast<uint8_t>(palette[3 * 100 + 2] / 4);
  pal[9] = pal[10] = pal[11] = 63;
  std::vector<uint8_t> pix(320 * 2, 1);
  pix[1] = 2;
  pix[2] = 3;
  const test::readpatch_t p =
      test::ReadPatch(QB_ConvertPIXPicture(pix.data(), 640, pal.data(), 768, true, table));
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.height, 2);
  // A 6-bit colour times 4 loses the low bits of the play colour, so the
  // answer is whichever play colour is nearest to that.
  const auto nearest = [&](uint32_t colour) {
    int32_t best = 16, bestd = 1 << 30;
    for (int32_t i = 16; i <= 239; ++i) {
      const int32_t dr = int32_t((table[i] >> 16) & 255) - int32_t((colour >> 16) & 255);
      const int32_t dg = int32_t((table[i] >> 8) & 255) - int32_t((colour >> 8) & 255);
      const int32_t db = int32_t(table[i] & 255) - int32_t(colour & 255);
      if (dr * dr + dg * dg + db * db < bestd) bestd = dr * dr + dg * dg + db * db, best = i;
    }
    return best;
  };
  const uint32_t c1 = (uint32_t(pal[3] * 4) << 16) | (uint32_t(pal[4] * 4) << 8) | uint32_t(pal[5] * 4);
  EXPECT_EQ(p.pixels[0], nearest(c1));
  EXPECT_EQ(p.pixels[2], nearest(0));
  EXPECT_EQ(p.pixels[4], nearest(0xFCFCFC));
  for (uint8_t b : p.pixels) {
    EXPECT_GE(b, 16);
    EXPECT_LE(b, 239);
  }
}

}  // namespace quarn
