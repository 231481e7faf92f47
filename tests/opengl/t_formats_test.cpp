// Each format's own rules on small built files, and the damaged files each
// must refuse without reading or writing outside its buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "opengl/t_jpeg.h"
#include "opengl/t_pcx.h"
#include "opengl/t_pcx4.h"
#include "opengl/t_png.h"
#include "picture_builders.h"
#include "video/v_video.h"

namespace quarn {
namespace {

using namespace test;

// Returns one row as 32-bit values. The buffer must hold GetWidth() entries, because that is the
// count handed to GetRow32. Row 0 is the top of the picture, whatever order the file stores its
// rows in, and palette pictures come back as colours, not indices, so one comparison serves every
// pixel size.
std::vector<uint32_t> Row(const TTexture& t, int32_t y) {
  std::vector<uint32_t> out(static_cast<size_t>(t.GetWidth()));
  t.GetRow32(y, t.GetWidth(), out.data());
  return out;
}

// ---- BMP ----

TEST(BMPFormat, RowsArePaddedAndStoredBottomUp) {
  TPictureFolder folder;
  // 3 x 2 at 24 bits: rows of 9 bytes of pixels and 3 of padding.
  const bytes_t pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,
                          0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xEE, 0xEE, 0xEE};
  // The arguments are bits per pixel, width, height, compression, colour table and pixel data. A
  // seventh, used further down, sets the offset of the pixels.
  std::unique_ptr<TTexture> t = DecodeAs(".BMP", MakeBMP(24, 3, 2, 0, {}, pixels));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  // Bytes 1, 2, 3 are blue, green, red and so read as 0x030201. The first stored row must land on
  // row 1, the bottom. A reader that stepped 9 bytes instead of 12 would begin the next row in the
  // padding and show 0xEEEEEE.
  EXPECT_EQ(Row(*t, 1), (std::vector<uint32_t>{0x030201, 0x060504, 0x090807}));
  EXPECT_EQ(Row(*t, 0), (std::vector<uint32_t>{0x302010, 0x605040, 0x908070}));

  // A negative height stores the top row first.
  std::unique_ptr<TTexture> down = DecodeAs(".BMP", MakeBMP(24, 3, -2, 0, {}, pixels));
  ASSERT_NE(down, nullptr);
  // These are the same bytes as above, so only the sign of the height can account for the changed
  // row order.
  EXPECT_EQ(Row(*down, 0), (std::vector<uint32_t>{0x030201, 0x060504, 0x090807}));
}

TEST(BMPFormat, PalettePicturesKeepTheirIndices) {
  TPictureFolder folder;
  std::vector<uint32_t> table(256, 0);
  table[1] = 0x00302010;  // stored B 0x10, G 0x20, R 0x30
  table[2] = 0x00FFFFFF;
  bytes_t row8 = {1, 2, 0, 0};
  std::unique_ptr<TTexture> t = DecodeAs(".BMP", MakeBMP(8, 2, 1, 0, table, row8));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 1);
  // GetPixels gives the raw index, while Row looks it up in the palette. Checking both shows that
  // the picture was neither expanded to colours nor renumbered.
  EXPECT_EQ(t->GetPixels()[0], 1);
  EXPECT_EQ(Row(*t, 0), (std::vector<uint32_t>{0x302010, 0xFFFFFF}));

  // 33 pixels at 1 bit need 8 bytes a row (the padded 5); the colour table of
  // two entries is read and the indices stay.
  bytes_t rows1 = {0x80, 0x00, 0x00, 0x00, 0x80, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0};
  // The row size is 33 bits rounded up to 64, which is 8 bytes. The first stored row is y = 1: its
  // 0x80 in bytes 0 and 4 sets pixels 0 and 32. The second row is y = 0 with pixels 0 to 31 set
  // and 32 clear. Pixel 32 is the one that shows whether the fifth byte is read, and the 0xEE
  // bytes are padding.
  std::unique_ptr<TTexture> mono = DecodeAs(".BMP", MakeBMP(1, 33, 2, 0, {0x00000000, 0x00ABCDEF}, rows1));
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->GetBytesPerPixel(), 1);
  EXPECT_EQ(PixelAt(*mono, 0, 1), 0xABCDEFu);
  EXPECT_EQ(PixelAt(*mono, 1, 1), 0u);
  EXPECT_EQ(PixelAt(*mono, 32, 1), 0xABCDEFu);
  EXPECT_EQ(PixelAt(*mono, 31, 0), 0xABCDEFu);
  EXPECT_EQ(PixelAt(*mono, 32, 0), 0u);

  // The high half of each byte is the left pixel: 0x12 gives indices 1 and 2, and the third pixel
  // is the high half of the next byte, 0.
  bytes_t rows4 = {0x12, 0x00, 0x00, 0x00};
  std::unique_ptr<TTexture> sixteen =
      DecodeAs(".BMP", MakeBMP(4, 3, 1, 0, {0x000000, 0x0000FF, 0x00FF00}, rows4));
  ASSERT_NE(sixteen, nullptr);
  EXPECT_EQ(sixteen->GetPixels()[0], 1);
  EXPECT_EQ(sixteen->GetPixels()[1], 2);
  EXPECT_EQ(Row(*sixteen, 0), (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0x000000}));

  // An offset inside the headers gives no table, and the pixels follow the
  // headers.
  std::unique_ptr<TTexture> low = DecodeAs(".BMP", MakeBMP(8, 2, 1, 0, {}, {1, 2, 0, 0}, 10));
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(Row(*low, 0), (std::vector<uint32_t>{0, 0}));
  // Both colours are black without a table, so only the raw index shows that the pixels were read
  // from the right place.
  EXPECT_EQ(low->GetPixels()[1], 2);
}

// In the run-length data a pair (n, v) repeats v n times. A leading zero is a command: (0, 0) ends
// the row, (0, 1) ends the picture, (0, 2, dx, dy) moves, and (0, n) with n of 3 or more
// introduces n literal bytes padded to an even count.
TEST(BMPFormat, RunLengthRowsAreCutAtTheirEnd) {
  TPictureFolder folder;
  std::vector<uint32_t> table(256, 0);
  table[7] = 0x070707;
  table[9] = 0x090909;
  table[4] = 0x040404;
  // (3, 7), (0, 0), (2, 9), (0, 1) on a 4 x 3 picture.
  std::unique_ptr<TTexture> t = DecodeAs(".BMP", MakeBMP(8, 4, 3, 1, table, {3, 7, 0, 0, 2, 9, 0, 1}));
  ASSERT_NE(t, nullptr);
  // The data starts at the bottom row, y = 2, which begins at byte 2 * 4 = 8 of the top-down
  // buffer. After the end of that row the run of 9s goes to y = 1, at byte 4.
  const uint8_t* p = t->GetPixels();
  EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 11), (bytes_t{7, 7, 7}));
  EXPECT_EQ(std::vector<uint8_t>(p + 4, p + 6), (bytes_t{9, 9}));

  // A run of 9 on a row of 4, a move, and a literal run of three (padded).
  std::unique_ptr<TTexture> cut =
      DecodeAs(".BMP", MakeBMP(8, 4, 3, 1, table, {9, 4, 0, 0, 0, 2, 1, 0, 0, 3, 7, 9, 7, 0, 0, 1}));
  ASSERT_NE(cut, nullptr);
  p = cut->GetPixels();
  // The run of 9 fills bytes 8 to 11 and its other five pixels are dropped; they must not spill
  // into the next row. The move (1, 0) then puts the literals at x = 1 of row y = 1, which are
  // bytes 5 to 7. The zero after them is padding and has to be skipped, or the closing (0, 1)
  // would be read out of step.
  EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 12), (bytes_t{4, 4, 4, 4}));
  EXPECT_EQ(std::vector<uint8_t>(p + 5, p + 8), (bytes_t{7, 9, 7}));
}

TEST(BMPFormat, DamagedFilesFail) {
  TPictureFolder folder;
  const bytes_t row = {1, 2, 3, 0};
  struct Case { const char* what; bytes_t file; };
  // The header promises a 4 x 4 picture, but no pixel bytes follow it.
  bytes_t header_only = MakeBMP(24, 4, 4, 0, {}, {});
  // One pixel at 24 bits takes a 4-byte row, so four rows need 16 bytes and this file has 12: the
  // last row is absent.
  bytes_t cut = MakeBMP(24, 1, 4, 0, {}, bytes_t(12, 0));
  // The size and depth cases carry pixel data, so it is the header value that must be refused. In
  // the run-length cases, the first fills the only row, ends it and then draws again; the second
  // moves 5 rows on a picture of 2; the third stops without (0, 1); the fourth announces 8
  // literals and supplies 2. Unlike a run that is too long for its row, which is cut, these fail
  // the whole file.
  const Case cases[] = {
      {"width 0", MakeBMP(24, 0, 1, 0, {}, row)},
      {"width -5", MakeBMP(24, -5, 1, 0, {}, row)},
      {"width 70000", MakeBMP(24, 70000, 1, 0, {}, row)},
      {"height 0", MakeBMP(24, 1, 0, 0, {}, row)},
      {"16 bits", MakeBMP(16, 1, 1, 0, {}, row)},
      {"32 bits", MakeBMP(32, 1, 1, 0, {}, row)},
      {"cut in the header", bytes_t(header_only.begin(), header_only.begin() + 30)},
      {"cut after the header", header_only},
      {"cut in the data", cut},
      {"RLE past the last row", MakeBMP(8, 2, 1, 1, {}, {2, 1, 0, 0, 2, 1, 0, 1})},
      {"RLE moved past the bottom", MakeBMP(8, 2, 2, 1, {}, {0, 2, 0, 5, 1, 1, 0, 1})},
      {"RLE without its end", MakeBMP(8, 2, 2, 1, {}, {2, 1, 0, 0})},
      {"RLE literal cut", MakeBMP(8, 8, 1, 1, {}, {0, 8, 1, 2})},
      {"empty", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAs(".BMP", c.file), nullptr) << c.what;
}

// ---- TGA ----

TEST(TGAFormat, ColourMapsRunLengthAndBottomUpRows) {
  TPictureFolder folder;
  // A 16-bit map entry 0x7C00 is pure red in the top five bits.
  std::unique_ptr<TTexture> mapped = DecodeAs(".TGA", MakeTGA(1, 2, 1, 8, 2, 16, {0x00, 0x7C, 0xE0, 0x03}, {1, 0}));
  // The arguments are image type, width, height, bits per pixel, map length, bits per map entry,
  // map, pixel data and an optional ID string.
  ASSERT_NE(mapped, nullptr);
  ASSERT_TRUE(mapped->HasPalette());
  // Five-bit channels are shifted up by three with the low bits left zero: 31 becomes 0xF8, not
  // 0xFF. The second entry, 0x03E0, is green in the same way, and the pixels {1, 0} pick green
  // first.
  EXPECT_EQ(mapped->GetPalette()[0], 0x00F80000u);
  EXPECT_EQ(Row(*mapped, 0), (std::vector<uint32_t>{0x00F800, 0xF80000}));

  // Type 10: 0x82 repeats one pixel three times, across a row boundary.
  std::unique_ptr<TTexture> rle =
      DecodeAs(".TGA", MakeTGA(10, 2, 2, 24, 0, 0, {}, {0x82, 0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60}));
  ASSERT_NE(rle, nullptr);
  // The low seven bits of a packet byte hold the count less one, so 0x82 is a run of 3 and 0x00 a
  // single literal pixel. The run fills the bottom row, stored first, and goes on into the first
  // pixel of the top row, so the decoder must keep its packet state from row to row.
  EXPECT_EQ(Row(*rle, 1), (std::vector<uint32_t>{0x302010, 0x302010}));
  EXPECT_EQ(Row(*rle, 0), (std::vector<uint32_t>{0x302010, 0x605040}));

  // 16-bit true colour stays 2 bytes and reads as colours; 32 bits keep alpha.
  std::unique_ptr<TTexture> high = DecodeAs(".TGA", MakeTGA(2, 1, 2, 16, 0, 0, {}, {0x1F, 0x00, 0x00, 0x7C}));
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->GetBytesPerPixel(), 2);
  // The first stored word, 0x001F, is blue and belongs to the bottom row, while 0x7C00 is red and
  // ends up on top.
  EXPECT_EQ(Row(*high, 0), (std::vector<uint32_t>{0xF80000}));
  EXPECT_EQ(Row(*high, 1), (std::vector<uint32_t>{0x0000F8}));
  std::unique_ptr<TTexture> alpha = DecodeAs(".TGA", MakeTGA(2, 1, 1, 32, 0, 0, {}, {1, 2, 3, 0x80}, "ID"));
  ASSERT_NE(alpha, nullptr);
  // The two ID bytes stand between the header and the pixels and must be skipped. Bytes 1, 2, 3,
  // 0x80 are blue, green, red and alpha, with alpha in the top byte of the result.
  EXPECT_EQ(PixelAt(*alpha, 0, 0), 0x80030201u);

  // A map of 300 entries keeps 256 and the pixels after the whole map.
  bytes_t map(300 * 3, 0);
  // This is the red byte of entry 255, the last entry that is kept.
  map[255 * 3 + 2] = 0x77;
  std::unique_ptr<TTexture> longmap = DecodeAs(".TGA", MakeTGA(1, 1, 1, 8, 300, 24, map, {255}));
  ASSERT_NE(longmap, nullptr);
  // The whole map is 900 bytes. A reader that skipped just the 256 kept entries would take a zero
  // from the map's tail as the pixel and return black instead of entry 255.
  EXPECT_EQ(PixelAt(*longmap, 0, 0), 0x770000u);
}

TEST(TGAFormat, DamagedFilesFail) {
  TPictureFolder folder;
  const bytes_t two = {1, 2, 3, 4, 5, 6};
  // The complete file is an 18-byte header and 2 * 2 * 3 = 12 bytes of pixels, which the three
  // cuts below shorten at different places.
  bytes_t full = MakeTGA(2, 2, 2, 24, 0, 0, {}, bytes_t(12, 1));
  struct Case { const char* what; bytes_t file; };
  // A map of 300 entries must be present in full even though 256 are kept: 900 bytes are due and
  // 100 are there. In the last case 0x81 fills two of the four pixels, then 0x05 announces six
  // literals with bytes for just one, so the data runs out before the picture is full.
  const Case cases[] = {
      {"0 x 0", MakeTGA(2, 0, 0, 24, 0, 0, {}, two)},
      {"grey", MakeTGA(3, 2, 1, 8, 0, 0, {}, {1, 2})},
      {"15-bit pixels", MakeTGA(2, 1, 1, 15, 0, 0, {}, {1, 2})},
      {"mapped without a usable map", MakeTGA(1, 1, 1, 8, 1, 8, {1}, {0})},
      {"cut in the header", bytes_t(full.begin(), full.begin() + 10)},
      {"cut after the header", bytes_t(full.begin(), full.begin() + 18)},
      {"cut in the data", bytes_t(full.begin(), full.end() - 1)},
      {"map of 300 cut", MakeTGA(1, 1, 1, 8, 300, 24, bytes_t(100, 0), {})},
      {"RLE past the end", MakeTGA(10, 2, 2, 24, 0, 0, {}, {0x81, 1, 2, 3, 0x05, 1, 2, 3})},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAs(".TGA", c.file), nullptr) << c.what;
  // A packet running past the last pixel is cut.
  EXPECT_NE(DecodeAs(".TGA", MakeTGA(10, 1, 1, 24, 0, 0, {}, {0xFF, 1, 2, 3})), nullptr);
}

// ---- Column pictures ----

class PatchFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    // Red is one more than green and blue, so a red and blue exchange shows in every index the
    // tests draw (1 to 7). The palette is global and is filled before each test of this fixture.
    for (int32_t i = 0; i < 256; ++i) V_RawPalette32[i] = static_cast<uint32_t>(i) * 0x010101u + 0x010000u;
  }
  TPictureFolder folder;
};

// MakePatch takes width, height, left and top offset, then for each column its posts as a delta
// and pixels. In column 0 the third delta, 50, is less than the previous top of 100, so it is
// added to it and the post lands on row 150. The deltas of column 1 keep rising and are taken as
// rows directly.
TEST_F(PatchFormat, PostsStartAbsoluteThenRelative) {
  // Column 0: deltas 0, 100, 50 (relative from the third post); column 1:
  // 10, 20, 30 (all absolute); nothing else drawn.
  bytes_t patch = MakePatch(2, 200, 3, -4,
                            {{{0, {1}}, {100, {2}}, {50, {3}}}, {{10, {4}}, {20, {5}}, {30, {6, 7}}}});
  std::unique_ptr<TTexture> t = DecodeAs(".PATCH", patch);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLeftOffset(), 3);
  EXPECT_EQ(t->GetTopOffset(), -4);
  EXPECT_FALSE(t->NeedsRGBSwap());
  // Colour i is (i + 1, i, i); stored with red and blue swapped.
  auto stored = [](int32_t i) { return 0xFF000000u + static_cast<uint32_t>(i) * 0x010101u + 1u; };
  struct Case { int32_t x, y; uint32_t want; };
  // The zeros matter as much as the colours. Row 50 of column 0 would be drawn if the third delta
  // were taken as absolute, and row 60 of column 1 if its deltas were summed (10 + 20 + 30).
  // Undrawn pixels are 0 with no alpha, while drawn ones have alpha 0xFF.
  const Case cases[] = {
      {0, 0, stored(1)},   {0, 100, stored(2)}, {0, 150, stored(3)}, {0, 50, 0},
      {1, 10, stored(4)},  {1, 20, stored(5)},  {1, 30, stored(6)},  {1, 31, stored(7)},
      {1, 60, 0},          {0, 199, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelAt(*t, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(PatchFormat, SizesAndDamagedFiles) {
  // Width 8192 and height 1024 are the largest sizes accepted; the table below has the next value
  // of each, which must fail. Columns without posts are valid and leave the picture clear.
  bytes_t wide = MakePatch(8192, 1, 0, 0, std::vector<std::vector<post_t>>(8192));
  std::unique_ptr<TTexture> t = DecodeAs(".PATCH", wide);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 8192);
  EXPECT_NE(DecodeAs(".PATCH", MakePatch(1, 1024, 0, 0, {{{0, {1}}}})), nullptr);

  bytes_t good = MakePatch(2, 4, 0, 0, {{{0, {1, 2}}}, {{1, {3}}}});
  bytes_t offsetpast = good;
  // The header is 8 bytes and each column offset 4, so byte 12 holds the offset of column 1. The
  // value 5000 points far outside the file.
  PutLE(offsetpast, 12, 5000, 4);
  bytes_t postpast = good;
  // The two offsets end at byte 16, where the first post starts with its delta; its length is the
  // byte after.
  postpast[16 + 1] = 200;  // the first post claims 200 pixels
  struct Case { const char* what; bytes_t file; };
  const Case cases[] = {
      {"width 8193", MakePatch(8193, 1, 0, 0, std::vector<std::vector<post_t>>(8193))},
      {"height 1025", MakePatch(1, 1025, 0, 0, {{}})},
      {"offset past the end", offsetpast},
      {"post past the end", postpast},
      {"cut in the header", bytes_t(good.begin(), good.begin() + 6)},
      {"cut in the columns", bytes_t(good.begin(), good.end() - 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAs(".PATCH", c.file), nullptr) << c.what;
}

// ---- PNG ----

TEST(PNGFormat, BlackKeyColourAndAlphaRules) {
  TPictureFolder folder;
  const std::vector<uint32_t> colours = {0x000000, 0xFF00FF, 0x123456};
  struct Case {
    const char* what;
    int32_t colortype;
    bytes_t trns;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> want;
  };
  // In a picture with transparency 0 means a clear pixel, so opaque black is lifted to 0x010100;
  // without transparency it stays 0. The tRNS samples are 16 bits each, so {0, 255, 0, 0, 0, 255}
  // names magenta, yet magenta pixels keep their colour and the chunk's effect here is the lifted
  // black. For RGBA, alpha 0 clears the pixel whatever its colour, while alpha 1 already counts as
  // opaque.
  const Case cases[] = {
      {"RGB", 2, {}, colours, {0, 0xFF00FF, 0x123456}},
      {"RGB keyed magenta", 2, {0, 255, 0, 0, 0, 255}, colours, {0x010100, 0xFF00FF, 0x123456}},
      {"RGBA", 6, {}, {0xFF000000, 0x00FF00FF, 0x01123456}, {0x010100, 0, 0x123456}},
  };
  for (const Case& c : cases) {
    pngspec_t s;
    s.width = 3;
    s.colortype = c.colortype;
    s.trns = c.trns;
    s.rows = PNGRows(3, 1, c.colortype == 6 ? 4 : 3, c.pixels);
    std::unique_ptr<TTexture> t = DecodeAs(".PNG", MakePNG(s));
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_EQ(t->GetBytesPerPixel(), 4) << c.what;
    EXPECT_EQ(Row(*t, 0), c.want) << c.what;
    EXPECT_EQ(t->GetLeftOffset(), 0) << c.what;
    EXPECT_EQ(t->GetTopOffset(), 0) << c.what;
    // A file without a grAb chunk still reports offsets, both of them zero.
    EXPECT_TRUE(t->HasOffsets()) << c.what;
  }
}

TEST(PNGFormat, PalettePicturesAndOffsets) {
  TPictureFolder folder;
  pngspec_t s;
  s.width = 3;
  s.colortype = 3;
  s.palette = {0, 0, 0, 255, 0, 255, 1, 2, 3};
  s.rows = PNGRows(3, 1, 1, {0, 1, 2});
  // The grAb chunk supplies the offsets expected below, 12 to the left and 40 to the top.
  s.grab = true;
  s.grabx = 12;
  s.graby = 40;
  std::unique_ptr<TTexture> plain = DecodeAs(".PNG", MakePNG(s));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetBytesPerPixel(), 1);
  EXPECT_EQ(plain->GetPixels()[2], 2);
  EXPECT_EQ(Row(*plain, 0), (std::vector<uint32_t>{0, 0xFF00FF, 0x010203}));  // black stays 0
  EXPECT_EQ(plain->GetLeftOffset(), 12);
  EXPECT_EQ(plain->GetTopOffset(), 40);

  // With tRNS: 32 bits; index 1 transparent (its colour is the key).
  s.trns = {255, 0, 255};
  s.grab = false;
  std::unique_ptr<TTexture> keyed = DecodeAs(".PNG", MakePNG(s));
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->GetBytesPerPixel(), 4);
  // Each tRNS byte is the alpha of the palette index at its position. Index 1 becomes 0, and since
  // 0 now means clear, the opaque black of index 0 has to move to 0x010100. The one-byte picture
  // above needed no such change.
  EXPECT_EQ(Row(*keyed, 0), (std::vector<uint32_t>{0x010100, 0, 0x010203}));
}

TEST(PNGFormat, DamagedFilesWarnAndFail) {
  TPictureFolder folder;
  pngspec_t s;
  s.width = 2;
  s.height = 2;
  s.rows = PNGRows(2, 2, 3, {1, 2, 3, 4});
  const bytes_t good = MakePNG(s);
  // The undamaged file must load first; otherwise the failures below would prove nothing about the
  // damage.
  ASSERT_NE(DecodeAs(".PNG", good), nullptr);

  bytes_t badcrc = good;
  // The signature is 8 bytes, the chunk's length and type 8 and the IHDR data 13, so this flips
  // the first CRC byte, at 29.
  badcrc[8 + 8 + 13] ^= 0xFF;  // IHDR's CRC
  // The first 33 bytes are the signature and the complete IHDR chunk, so the new chunk goes in
  // right after it. The capital first letter of its type marks it as critical, which means that a
  // reader that does not know it may not skip it.
  bytes_t unknown(good.begin(), good.begin() + 33);
  AppendChunk(unknown, "CRIT", {1, 2, 3});
  unknown.insert(unknown.end(), good.begin() + 33, good.end());
  pngspec_t huge = s;
  // Only the header's size changes; the pixel data is still that of the 2 x 2 picture.
  huge.width = huge.height = 100000;
  bytes_t idat = good;
  // The IDAT chunk cut to half its data, the rest of the file dropped.
  const size_t idatstart = 33;
  // A chunk starts with its length as four bytes, high byte first. This relies on IDAT coming
  // directly after IHDR in the built file.
  const uint32_t idatlength = (static_cast<uint32_t>(good[idatstart]) << 24) | (good[idatstart + 1] << 16) |
                              (good[idatstart + 2] << 8) | good[idatstart + 3];
  // The 8 bytes are the chunk's length and type. The length still states the full size, so the
  // reader meets the end of the file in the middle of the chunk.
  bytes_t truncated(good.begin(), good.begin() + idatstart + 8 + idatlength / 2);
  struct Case { const char* what; bytes_t file; };
  const Case cases[] = {
      {"bad CRC", badcrc},
      {"unknown critical chunk", unknown},
      {"100000 x 100000", MakePNG(huge)},
      {"truncated IDAT", truncated},
      {"cut after the header", bytes_t(good.begin(), good.begin() + 33)},
      {"cut in the signature", bytes_t(good.begin(), good.begin() + 5)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    folder.ClearPrinted();
    EXPECT_EQ(DecodeAs(".PNG", c.file), nullptr) << c.what;
    // Just the prefix is compared, so the wording of the reason is left open.
    EXPECT_NE(folder.Printed().find("TPNGTextureManager(): "), std::string::npos) << c.what << folder.Printed();
  }
}

// Plain 8-bit true-colour pictures are decoded past libpng: every filter
// type, both colour types, the data spread over several IDAT chunks, a key
// colour and a grAb after the pixels give what libpng gives; the files the
// direct path does not take load, or fail with the same warning, as libpng
// alone makes them.
TEST(PNGFormat, TheDirectPathGivesWhatLibpngGives) {
  TPictureFolder folder;
  struct made_t {
    int32_t width;
    int32_t height;
    int32_t colortype;
    std::vector<uint8_t> filters;  // one a row, repeated
    size_t split;                  // bytes of compressed data an IDAT chunk
    bytes_t trns;
    bool grabafter;
    bytes_t extra;                 // a chunk's bytes before IEND ("tEXt" ...)
    bool streamtail;               // bytes after the zlib stream in the last IDAT
    bool badcrc;                   // the second IDAT's CRC wrong
    bool cut;                      // no IEND
  };
  // Builds the file by hand, because the cases need control over filter bytes, IDAT sizes and
  // broken chunks. The random bytes stand for data that is already filtered, so any value is valid
  // and the decoder has to undo the filters to get the pixels.
  auto make = [](const made_t& m) {
    const int32_t bpp = m.colortype == 6 ? 4 : 3;
    bytes_t rows;
    // The fixed seed gives the same bytes in every run, and the unsigned arithmetic wraps without
    // harm.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < m.height; ++y) {
      // Each row opens with its filter type, and the list is repeated down the picture: {3, 4}
      // gives 3, 4, 3, 4 and so on.
      rows.push_back(m.filters[static_cast<size_t>(y) % m.filters.size()]);
      for (int32_t i = 0; i < m.width * bpp; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Runs of black and clear pixels among the noise.
        rows.push_back((y + i / bpp) % 7 == 0 ? 0 : static_cast<uint8_t>(seed >> 16));
      }
    }
    // compressBound gives the largest size the stream can need. compress2 then stores the real
    // length in size, and the buffer is trimmed to it.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    bytes_t z(size);
    compress2(z.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6);
    z.resize(size);
    // This byte comes after the end of the zlib stream but is still counted in the last IDAT
    // chunk.
    if (m.streamtail) z.push_back(0);
    bytes_t b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes_t ihdr;
    AppendBE(ihdr, static_cast<uint32_t>(m.width));
    AppendBE(ihdr, static_cast<uint32_t>(m.height));
    // Bit depth 8, the colour type, then compression, filter method and interlacing, all zero.
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(m.colortype), 0, 0, 0});
    AppendChunk(b, "IHDR", ihdr);
    // PNG requires tRNS to come before the first IDAT chunk.
    if (!m.trns.empty()) AppendChunk(b, "tRNS", m.trns);
    int32_t chunk = 0;
    // The split must be above zero or the loop would not advance. A split of 1 << 20 puts these
    // small streams in a single chunk. The wrong CRC goes to chunk 1, so that case needs a split
    // smaller than its data.
    for (size_t at = 0; at < z.size(); at += m.split, ++chunk)
      AppendChunk(b, "IDAT", bytes_t(z.begin() + at, z.begin() + std::min(z.size(), at + m.split)),
                  m.badcrc && chunk == 1);
    // The two values are signed and stored high byte first: 7 and -3.
    if (m.grabafter) AppendChunk(b, "grAb", {0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFD});
    if (!m.extra.empty()) AppendChunk(b, "tEXt", m.extra);
    if (!m.cut) AppendChunk(b, "IEND", {});
    return b;
  };
  const bytes_t none;
  // The first six cases must load. They put different filters on the first row, which has nothing
  // above it, use a width of 1, where no pixel has a left neighbour, and cut the stream every 97
  // or 5 bytes so that chunk borders fall inside rows. In the last five, filter 5 is a type PNG
  // does not define.
  const made_t cases[] = {
      {33, 9, 2, {0, 1, 2, 3, 4}, 1 << 20, none, false, none, false, false, false},
      {33, 9, 6, {4, 3, 2, 1, 0}, 1 << 20, none, false, none, false, false, false},
      {1, 6, 6, {4, 1, 3, 2}, 1 << 20, none, false, none, false, false, false},
      {64, 64, 6, {4}, 97, none, true, none, false, false, false},
      {17, 20, 2, {3, 4}, 5, {0, 0, 0, 0, 0, 0}, true, none, false, false, false},
      {17, 20, 2, {2, 4}, 1 << 20, {0, 200, 0, 17, 0, 3}, false, none, false, false, false},
      // Declined by the direct path: libpng decides.
      {17, 5, 6, {4}, 1 << 20, none, false, {'a', 0, 'b'}, false, false, false},
      {17, 5, 6, {4}, 1 << 20, none, false, none, true, false, false},
      {17, 5, 6, {5, 4}, 1 << 20, none, false, none, false, false, false},
      {40, 40, 2, {4}, 50, none, false, none, false, true, false},
      {17, 5, 6, {1}, 1 << 20, none, false, none, false, false, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const bytes_t file = make(cases[i]);
    folder.ClearPrinted();
    std::unique_ptr<TTexture> direct = DecodeAs(".PNG", file);
    const std::string directwarnings = folder.Printed();
    // The switch is global, so it is set back right after the second decode and before any ASSERT
    // can leave the test; later tests would otherwise run without the direct path.
    T_PNGDirectPath = false;
    folder.ClearPrinted();
    std::unique_ptr<TTexture> through = DecodeAs(".PNG", file);
    T_PNGDirectPath = true;
    EXPECT_EQ(directwarnings, folder.Printed()) << "case " << i;
    // The two paths must agree on success or failure; which of the two it is stays open for the
    // last five cases.
    ASSERT_EQ(direct != nullptr, through != nullptr) << "case " << i;
    // The bound is the number of cases before the declined ones, so a new case in the first group
    // has to raise it.
    if (i < 6) {
      ASSERT_NE(direct, nullptr) << "case " << i;
    }
    // Both decodes failed with equal warnings, so there are no pixels to compare.
    if (direct == nullptr) continue;
    ASSERT_EQ(direct->GetWidth(), through->GetWidth()) << "case " << i;
    ASSERT_EQ(direct->GetHeight(), through->GetHeight()) << "case " << i;
    ASSERT_EQ(direct->GetBytesPerPixel(), through->GetBytesPerPixel()) << "case " << i;
    EXPECT_EQ(direct->GetLeftOffset(), through->GetLeftOffset()) << "case " << i;
    EXPECT_EQ(direct->GetTopOffset(), through->GetTopOffset()) << "case " << i;
    // The last four bytes counted by GetDataSize are left out of the comparison.
    const size_t bytes = static_cast<size_t>(direct->GetDataSize() - 4);
    EXPECT_EQ(0, std::memcmp(direct->GetPixels(), through->GetPixels(), bytes)) << "case " << i;
  }
}

// ---- JPEG ----

TEST(JPEGFormat, EmptyAndDamagedFilesWarnWithTheLibraryCode) {
  TPictureFolder folder;
  struct Case { const char* what; bytes_t file; int32_t code; };
  // The expected codes are the constants of jerror.h, so the numbers follow the library's own
  // header. A file with no bytes has its own code, distinct from one that runs out after the SOI
  // marker. The garbage holds no 0xFF, so the search for the next marker also reaches the end of
  // the file.
  const Case cases[] = {
      {"empty", {}, JERR_INPUT_EMPTY},
      {"SOI alone", {0xFF, 0xD8}, JERR_INPUT_EOF},
      {"garbage after SOI", {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8}, JERR_INPUT_EOF},
      {"no SOI", {0x12, 0x34, 0x56}, JERR_NO_SOI},
  };
  for (const Case& c : cases) {
    folder.ClearPrinted();
    EXPECT_EQ(DecodeAs(".JPG", c.file), nullptr) << c.what;
    EXPECT_NE(folder.Printed().find(FormatText("TJPGTextureManager(): JPEG ERROR -- #%d", c.code)),
              std::string::npos)
        << c.what << ": " << folder.Printed();
  }
}

// ---- PCX ----

bytes_t Grey768() {
  bytes_t p(768);
  // Index i becomes grey (i, i, i), so a colour read back shows its index: 9 reads as 0x090909.
  for (int32_t i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<uint8_t>(i);
  return p;
}

TEST(PCXFormat, MainReaderAndFallback) {
  TPictureFolder folder;
  // Odd width 3 with 4 bytes a line: the fourth byte of each line is skipped,
  // and a run crossing the line's end is cut there.
  const bytes_t data = {0xC5, 9, 1, 2, 3, 4};
  // The arguments are version, bits per plane, planes, width, height, bytes per line, data,
  // trailing palette and header palette. A byte with its top two bits set is a run with the count
  // in the low six, so 0xC5, 9 is five 9s. Four fill the first line, the fifth is dropped, and the
  // second line starts at the byte 1.
  std::unique_ptr<TTexture> eight = DecodeAs(".PCX", MakePCX(5, 8, 1, 3, 2, 4, data, Grey768()));
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(Row(*eight, 0), (std::vector<uint32_t>{0x090909, 0x090909, 0x090909}));
  EXPECT_EQ(Row(*eight, 1), (std::vector<uint32_t>{0x010101, 0x020202, 0x030303}));
  EXPECT_EQ(folder.Printed().find("TPCXTextureManager"), std::string::npos);

  // 24 bits: red, green and blue planes of each line.
  std::unique_ptr<TTexture> rgb = DecodeAs(".PCX", MakePCX(5, 8, 3, 2, 1, 2, {10, 11, 20, 21, 30, 31}));
  ASSERT_NE(rgb, nullptr);
  // Pixel 0 takes the first byte of each plane: 10, 20 and 30 make 0x0A141E.
  EXPECT_EQ(Row(*rgb, 0), (std::vector<uint32_t>{0x0A141E, 0x0B151F}));

  // 16 colours in 4 planes go to the fallback reader with the header's
  // palette in 6 bits, lifted 4c + 3.
  bytes_t header16(48, 0);
  header16[5 * 3] = 0xFF;  // index 5 red
  const bytes_t planes = {0x80, 0x00, 0x80, 0x00};  // pixel 0: planes 0 and 2 -> index 5
  std::unique_ptr<TTexture> sixteen = DecodeAs(".PCX", MakePCX(5, 1, 4, 2, 1, 1, planes, {}, header16));
  ASSERT_NE(sixteen, nullptr);
  // The header's 0xFF becomes 63 in 6 bits, and 4 * 63 + 3 = 255. A zero becomes 3, so black comes
  // out as 0x030303.
  EXPECT_EQ(Row(*sixteen, 0), (std::vector<uint32_t>{0xFF0303, 0x030303}));
  EXPECT_EQ(folder.Printed().find("TPCXTextureManager"), std::string::npos);

  // Version 3 uses the built-in 16 colours; index 9 is (0, 0, 63).
  std::unique_ptr<TTexture> v3 = DecodeAs(".PCX", MakePCX(3, 1, 4, 1, 1, 1, {0x80, 0x00, 0x00, 0x80}));
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(PixelAt(*v3, 0, 0), 0x0303FFu);

  // Monochrome without a trailer: black (3, 3, 3) and white.
  std::unique_ptr<TTexture> mono = DecodeAs(".PCX", MakePCX(5, 1, 1, 2, 1, 2, {0x40, 0x00}));
  ASSERT_NE(mono, nullptr);
  // The bits of 0x40 are 0 then 1 from the left, so the first pixel is black and the second white.
  EXPECT_EQ(Row(*mono, 0), (std::vector<uint32_t>{0x030303, 0xFFFFFF}));

  // Data that ends early leaves the rest black.
  std::unique_ptr<TTexture> shortdata = DecodeAs(".PCX", MakePCX(5, 8, 3, 2, 2, 2, {10, 11, 20, 21, 30, 31, 40}));
  ASSERT_NE(shortdata, nullptr);
  // The second line gets a single byte, 40, of the six it needs. Not even that one shows: an
  // incomplete line stays black as a whole.
  EXPECT_EQ(Row(*shortdata, 1), (std::vector<uint32_t>{0, 0}));
}

TEST(PCXFormat, DamagedFilesWarnAndFail) {
  TPictureFolder folder;
  bytes_t good = MakePCX(5, 8, 1, 2, 2, 2, {1, 2, 3, 4}, Grey768());
  ASSERT_NE(DecodeAs(".PCX", good), nullptr);
  bytes_t wideline = MakePCX(5, 8, 1, 2, 2, 65535, {1, 2, 3, 4}, Grey768());
  bytes_t tall = MakePCX(5, 8, 1, 2, 60000, 2, {1, 2, 3, 4}, Grey768());
  bytes_t narrowline = MakePCX(5, 8, 1, 8, 1, 2, {1, 2, 3, 4}, Grey768());
  struct Case { const char* what; bytes_t file; const char* reason; };
  // Each reason must match the printed text, so these strings change together with the reader's
  // messages. The file of 600 bytes still has its header and pixels but is shorter than the 769
  // bytes of palette marker and colours, so the check of the marker fails. The one of 100 bytes
  // ends inside the 128-byte header.
  const Case cases[] = {
      {"bytes per line 65535", wideline, "Illegal bytes per line entry in PCX file header"},
      {"height 60000", tall, "Illegal height entry in PCX file header"},
      {"lines narrower than the width", narrowline, "Illegal bytes per line entry in PCX file header"},
      {"shorter than its trailer", bytes_t(good.begin(), good.begin() + 600), "Invalid palette signature found"},
      {"planes 4 x bits 8", MakePCX(5, 8, 4, 2, 2, 2, {1, 2, 3, 4}), "Unsupported PCX format"},
      {"not a PCX", {1, 2, 3}, "Unexpected end of PCX file"},
      {"cut in the header", bytes_t(good.begin(), good.begin() + 100), "Unexpected end of PCX file"},
      {"bad manufacturer", [&] { bytes_t b = good; b[0] = 9; return b; }(),
       "Illegal identification byte in PCX file header"},
  };
  for (const Case& c : cases) {
    folder.ClearPrinted();
    EXPECT_EQ(DecodeAs(".PCX", c.file), nullptr) << c.what;
    EXPECT_NE(folder.Printed().find(std::string("TPCXTextureManager(): ") + c.reason), std::string::npos)
        << c.what << ": " << folder.Printed();
  }
}

}  // namespace
}  // namespace quarn
