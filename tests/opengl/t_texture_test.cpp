// The in-memory picture: sizes and rescaling, palettes and tints, row and
// column readers, row writes from every source depth, and the conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "opengl/r_colormaps.h"
#include "opengl/t_colors.h"
#include "opengl/t_main.h"
#include "pictures_fixture.h"

namespace quarn {
namespace {

using test::PixelAt;

// Builds a 32-bit picture through the public calls, so most tests below also exercise WriteRow
// and, through Row, GetRow32. The depth is set before the size because the block's size depends on
// both, and pixels must hold w * h values, row after row from the top.
std::unique_ptr<TTexture> Picture32(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
  auto t = std::make_unique<TTexture>();
  t->SetBytesPerPixel(4);
  t->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) t->WriteRow(0, y, 32, pixels.data() + static_cast<size_t>(y) * w, w);
  return t;
}

// The count may be larger than the width; the reader then wraps, which the wrapping test uses.
std::vector<uint32_t> Row(const TTexture& t, int32_t y, int32_t count) {
  std::vector<uint32_t> out(static_cast<size_t>(count));
  t.GetRow32(y, count, out.data());
  return out;
}

TEST(ColourHelpers, SaturateAverageAndBlendPerChannel) {
  // Each channel is added by itself and stops at FF: F0+20 and 80+90 both overflow, while 10+10
  // gives 20. Nothing carries into the next channel, and the top byte is dropped.
  EXPECT_EQ(R_ColorAdd(0x00F01080, 0x00201090), 0x00FF20FFu);
  EXPECT_EQ(R_ColorAdd(0xFF000000, 0x00010203), 0x00010203u);
  // The halves are rounded down per channel: (3+0)/2 is 1 and (0+1)/2 is 0.
  EXPECT_EQ(R_ColorAverage(0x00FF0003, 0x00FF0100), 0x00FF0001u);
  // The weight runs to 0xFFFF but the division is by 0x10000, so even a full weight loses a
  // little: FF * FFFF / 10000 in hex is FE. The first colour loses the same at weight 0, where 80
  // becomes 7F.
  EXPECT_EQ(R_ColorBlend(0x00000000, 0x00FFFFFF, 0xFFFF), 0x00FEFEFEu);
  EXPECT_EQ(R_ColorBlend(0x00FF8000, 0x00000000, 0), 0x00FE7F00u);
  EXPECT_EQ(R_ColorBlend(0x00000000, 0x00808080, 0x8000), 0x00404040u);
}

TEST(ColourConverters, PackEachDepth) {
  // Five bits are kept per channel: FF gives 1F, 80 gives 10 and 40 gives 08 in hex, packed as
  // 7C00 + 0200 + 0008.
  EXPECT_EQ(T_ConvertColor15(0x00FF8040), 0x7E08u);
  EXPECT_EQ(T_ConvertColor15(0x00FFFFFF), 0x7FFFu);
  EXPECT_EQ(T_ConvertColor32(0xAB123456), 0x00123456u);
  // The cube from index 40: red is the most significant level.
  struct Case { uint32_t colour; uint32_t index; };
  // There are six levels per channel, with steps of 36 for red, 6 for green and 1 for blue, so
  // white is 40 + 180 + 30 + 5. A channel value of 0x30 already counts as level 1.
  const Case cases[] = {
      {0x000000, 40}, {0xFFFFFF, 40 + 215}, {0xFF0000, 40 + 5 * 36}, {0x00FF00, 40 + 5 * 6},
      {0x0000FF, 40 + 5}, {0x300000, 40 + 36}, {0x003000, 40 + 6}, {0x000030, 41},
  };
  for (const Case& c : cases) EXPECT_EQ(T_ConvertColor8(c.colour), c.index) << std::hex << c.colour;
}

TEST(Texture, OffsetsDefaultToTheBottomMiddle) {
  TTexture t;
  t.SetBytesPerPixel(1);
  // The width is odd so that the rounding shows: 65 / 2 gives 32.
  t.SetSize(65, 20);
  EXPECT_EQ(t.GetLeftOffset(), 32);
  EXPECT_EQ(t.GetTopOffset(), 20);
  EXPECT_FALSE(t.HasOffsets());
  t.SetLeftOffset(-3);
  // One offset is not enough; both must have been set. Zero and negative values count as set.
  EXPECT_FALSE(t.HasOffsets());
  t.SetTopOffset(0);
  EXPECT_TRUE(t.HasOffsets());
  EXPECT_EQ(t.GetLeftOffset(), -3);
  EXPECT_EQ(t.GetTopOffset(), 0);
}

TEST(Texture, RescalesByNearestNeighbour) {
  const uint32_t a = 0x0A, b = 0x0B, c = 0x0C, d = 0x0D;
  struct Case { int32_t w; std::vector<uint32_t> want; };
  // Target column x takes source column x * 4 / w, rounded down. For a width of 3 that is 0, 1 and
  // 2, so the last pixel is the one lost.
  const Case cases[] = {
      {2, {a, c}},
      {8, {a, a, b, b, c, c, d, d}},
      {3, {a, b, c}},
  };
  for (const Case& k : cases) {
    auto t = Picture32(4, 1, {a, b, c, d});
    t->SetSize(k.w, 1);
    EXPECT_EQ(Row(*t, 0, k.w), k.want) << k.w;
    // The data size counts four bytes more than the pixels, and the first element of the block has
    // to follow the new width.
    EXPECT_EQ(t->GetDataSize(), k.w * 4 + 4);
    EXPECT_EQ(t->GetBlock()[0], k.w);
  }
  // Two rows into four: each row twice.
  auto t = Picture32(1, 2, {a, b});
  t->SetSize(1, 4);
  EXPECT_EQ(PixelAt(*t, 0, 1), a);
  EXPECT_EQ(PixelAt(*t, 0, 2), b);
}

TEST(Texture, SizesThatDoNotFitAreRefused) {
  auto t = Picture32(2, 2, {1, 2, 3, 4});
  t->SetSize(0, 2);  // to nothing: no division, the block goes
  EXPECT_EQ(t->GetBlock(), nullptr);
  // The four extra bytes are counted even without a block, so a size above zero does not prove
  // that there is one.
  EXPECT_EQ(t->GetDataSize(), 4);

  // The first two exceed the limit of one side. In the third both sides are allowed, but the
  // pixels would take about 17 GB, far beyond a 32-bit size. The last is negative.
  const int32_t sizes[][2] = {{70000, 1}, {1, 65536}, {65535, 65535}, {-5, 3}};
  for (const auto& s : sizes) {
    TTexture big;
    big.SetBytesPerPixel(4);
    big.SetSize(s[0], s[1]);
    EXPECT_EQ(big.GetBlock(), nullptr) << s[0] << "x" << s[1];
    EXPECT_EQ(big.GetWidth() * big.GetHeight(), 0);
  }
  TTexture three;
  three.SetBytesPerPixel(3);
  // Depths of 3 and 5 bytes are not taken, and the new picture stays without a depth.
  EXPECT_EQ(three.GetBytesPerPixel(), 0);
  three.SetBytesPerPixel(5);
  EXPECT_EQ(three.GetBytesPerPixel(), 0);
}

TEST(Texture, WidthAndHeightKeepTheTopLeftPart) {
  auto t = Picture32(3, 2, {1, 2, 3, 4, 5, 6});
  // Unlike SetSize, this cuts instead of rescaling. The rows must be moved together: the second
  // has to start with 4, not with the 3 that was cut from the first.
  t->SetWidth(2);
  EXPECT_EQ(Row(*t, 0, 2), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Row(*t, 1, 2), (std::vector<uint32_t>{4, 5}));
  t->SetHeight(1);
  EXPECT_EQ(t->GetDataSize(), 2 * 1 * 4 + 4);
  EXPECT_EQ(Row(*t, 0, 2), (std::vector<uint32_t>{1, 2}));
}

TEST(Texture, RowsAndColumnsWrap) {
  auto t = Picture32(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Row 4 of three is row 1 again. Columns wrap likewise: column 4 is column 1, which gives 2, 5,
  // 8 and then starts over at the top.
  EXPECT_EQ(Row(*t, 3 + 1, 3), (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(Row(*t, 2, 6), (std::vector<uint32_t>{7, 8, 9, 7, 8, 9}));
  std::vector<uint32_t> col(5);
  t->GetColumn32(4, 5, col.data());
  EXPECT_EQ(col, (std::vector<uint32_t>{2, 5, 8, 2, 5}));
}

TEST(Texture, PaletteLayouts) {
  struct Case { std::vector<uint8_t> entry; int32_t stride; int32_t layout; uint32_t want; };
  // The third field is the number of bytes per entry. Two-byte entries are read low byte first, so
  // FF 7F is 0x7FFF, and each five-bit channel is moved up by three bits: 1F becomes F8, not FF.
  // Layout 0 takes the four bytes as a finished colour.
  const Case cases[] = {
      {{0x56, 0x34, 0x12, 0x00}, 4, 0x00081008, 0x123456},  // B G R 0
      {{0x56, 0x34, 0x12}, 3, 0x00081008, 0x123456},
      {{0xFF, 0x7F}, 2, 0x00050A05, 0xF8F8F8},
      {{0x00, 0x7C}, 2, 0x00050A05, 0xF80000},
      {{0xE0, 0x03}, 2, 0x00050A05, 0x00F800},
      {{0x1F, 0x00}, 2, 0x00050A05, 0x0000F8},
      {{0x21, 0x43, 0x65, 0x00}, 4, 0, 0x654321},
  };
  for (const Case& c : cases) {
    TTexture t;
    t.SetPalette(c.entry.data(), 1, c.stride, c.layout);
    ASSERT_TRUE(t.HasPalette());
    EXPECT_EQ(t.GetPalette()[0], c.want) << std::hex << c.layout;
  }
}

TEST(Texture, PalettePicturesReadThroughTheirPaletteAndTint) {
  TTexture t;
  t.SetBytesPerPixel(1);
  t.SetSize(2, 1);
  const uint32_t palette[2] = {0x00102030, 0x00F0F0F0};
  t.SetPalette(palette, 2, 4, 0);
  const uint8_t indices[2] = {1, 0};
  t.WriteRow(0, 0, 8, indices, 2);
  EXPECT_EQ(Row(t, 0, 2), (std::vector<uint32_t>{0xF0F0F0, 0x102030}));
  std::vector<uint32_t> out(2);
  // The tint is added to the palette colour with saturation: F0+20 stops at FF, and 10, 20, 30
  // become 30, 40, 50.
  ASSERT_TRUE(t.GetRow32Tinted(0, 2, 0x00202020, out.data()));
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFFFFFF, 0x304050}));
  ASSERT_TRUE(t.GetRow32Tinted(0, 2, 0, out.data()));
  EXPECT_EQ(out, (std::vector<uint32_t>{0xF0F0F0, 0x102030}));
  auto rgb = Picture32(1, 1, {5});
  // Without a palette the tinted reader declines, and the caller has to read the row another way.
  EXPECT_FALSE(rgb->GetRow32Tinted(0, 1, 0x101010, out.data()));
}

TEST(Texture, WriteRowConvertsEverySourceDepth) {
  const uint32_t palette[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0,
                                0,        0,        0,        0,        0, 0, 0, 0x123456};
  struct Case { int32_t bits; std::vector<uint8_t> data; std::vector<uint32_t> want; };
  // Packed pixels start at the high bits: 0x40 is the indices 0, 1, 0, and 0x1F 0x30 is 1, 15, 3
  // with the last half byte unused. The 24-bit source has blue first, and the 32-bit one keeps its
  // alpha.
  const Case cases[] = {
      {1, {0x40}, {0x000000, 0xFF0000, 0x000000}},
      {4, {0x1F, 0x30}, {0xFF0000, 0x123456, 0x0000FF}},
      {8, {2, 1, 3}, {0x00FF00, 0xFF0000, 0x0000FF}},
      {15, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, {0xF80000, 0x00F800, 0x0000F8}},
      {24, {0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07}, {0x010203, 0x040506, 0x070809}},
      {32, {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF}, {0xFF030201, 0xFF060504, 0xFF090807}},
  };
  for (const Case& c : cases) {
    TTexture t;
    t.SetBytesPerPixel(2);
    t.SetSize(3, 1);
    t.SetPalette(palette, 16, 4, 0);
    // The depth grows from 2 to 4 after the size and palette are set. The block has to grow with
    // it, and the palette has to survive for the 1, 4 and 8-bit sources.
    t.SetBytesPerPixel(4);
    t.WriteRow(0, 0, c.bits, c.data.data(), 3);
    EXPECT_EQ(Row(t, 0, 3), c.want) << c.bits;
  }
  // Source bits the picture has are copied, alpha included; a write past the
  // row's end is cut.
  auto t = Picture32(2, 1, {0, 0});
  const uint32_t three[3] = {0xAA000001, 0xAA000002, 0xAA000003};
  // The write starts at column 1 of two, so only the first of the three pixels fits.
  t->WriteRow(1, 0, 32, three, 3);
  EXPECT_EQ(Row(*t, 0, 2), (std::vector<uint32_t>{0, 0xAA000001}));
  // Writes do not wrap as reads do: row 5 of a one-row picture is ignored, and so is the unknown
  // depth of 12 bits. Pixel 0 stays untouched by both.
  t->WriteRow(0, 5, 32, three, 1);
  t->WriteRow(0, 0, 12, three, 1);
  EXPECT_EQ(PixelAt(*t, 0, 0), 0u);
}

TEST(Texture, SixteenBitPixelsReadAsColours) {
  TTexture t;
  t.SetBytesPerPixel(2);
  t.SetSize(2, 1);
  const uint8_t raw[4] = {0x00, 0xFC, 0xFF, 0x7F};  // the top bit is not colour
  t.WriteRow(0, 0, 16, raw, 2);
  EXPECT_EQ(Row(t, 0, 2), (std::vector<uint32_t>{0xF80000, 0xF8F8F8}));
  t.ConvertTo32();
  EXPECT_EQ(t.GetBytesPerPixel(), 4);
  EXPECT_EQ(PixelAt(t, 1, 0), 0xF8F8F8u);
}

TEST(Texture, ConversionsKeepEveryPixel) {
  auto t = Picture32(3, 1, {0x00102030, 0x00000000, 0x00FFFFFF});
  // Every conversion works in place, so each gets a clone of its own.
  auto mirrored = t->Clone();
  mirrored->ConvertTo32Mirrored();
  EXPECT_EQ(Row(*mirrored, 0, 3), (std::vector<uint32_t>{0x00FFFFFF, 0, 0x00102030}));

  auto opaque = t->Clone();
  opaque->MakeOpaque();
  // Black is raised to 0x010101 here, whereas ApplyTransparentColours below keeps it at zero with
  // full alpha.
  EXPECT_EQ(Row(*opaque, 0, 3), (std::vector<uint32_t>{0xFF102030, 0xFF010101, 0xFFFFFFFF}));

  auto grey = t->Clone();
  grey->ConvertToGrey();
  EXPECT_EQ(grey->GetBytesPerPixel(), 1);
  // Grey is the plain average of the channels: (10+20+30) / 3 is 20 in hex.
  EXPECT_EQ(Row(*grey, 0, 3), (std::vector<uint32_t>{0x202020, 0, 0xFFFFFF}));

  auto swapped = t->Clone();
  swapped->FixRGBOrder();
  EXPECT_EQ(PixelAt(*swapped, 0, 0), 0x00302010u);
  // The picture remembers that red and blue were swapped; a second call must not swap them back.
  swapped->FixRGBOrder();  // only once
  EXPECT_EQ(PixelAt(*swapped, 0, 0), 0x00302010u);

  auto keyed = t->Clone();
  keyed->SetTransparentColor(2, 0x00FFFFFF);
  // Applying makes the key colour zero and every other pixel opaque. Clearing, further down, only
  // zeroes the key colour and leaves the alpha of the others alone.
  keyed->ApplyTransparentColours();
  EXPECT_EQ(Row(*keyed, 0, 3), (std::vector<uint32_t>{0xFF102030, 0xFF000000, 0}));

  auto cleared = t->Clone();
  cleared->SetTransparentColor(1, 0x00102030);
  cleared->ClearTransparentColours();
  EXPECT_EQ(Row(*cleared, 0, 3), (std::vector<uint32_t>{0, 0, 0x00FFFFFF}));

  auto all = t->Clone();
  all->SetAlphaAll(0x80);
  EXPECT_EQ(PixelAt(*all, 2, 0), 0x80FFFFFFu);
}

TEST(Texture, AlphaFromAnotherPictureIsRescaledGrey) {
  auto colour = Picture32(4, 2, std::vector<uint32_t>(8, 0x00112233));
  // The mask is stretched to 4 x 2, so each of its pixels covers two columns and both rows. Its
  // averaged grey becomes the alpha: pure red gives FF / 3, which is 0x55.
  auto mask = Picture32(2, 1, {0x00303030, 0x00FF0000});
  colour->SetAlphaFrom(*mask);
  EXPECT_TRUE(colour->HasAlpha());
  EXPECT_EQ(Row(*colour, 1, 4), (std::vector<uint32_t>{0x30112233, 0x30112233, 0x55112233, 0x55112233}));
}

TEST(Texture, CloneCopiesDepthPaletteAndAlpha) {
  TTexture t;
  t.SetBytesPerPixel(1);
  t.SetSize(2, 2);
  const uint32_t palette[1] = {0x00ABCDEF};
  t.SetPalette(palette, 1, 4, 0);
  const uint8_t zeros[2] = {0, 0};
  t.WriteRow(0, 0, 8, zeros, 2);
  t.WriteRow(0, 1, 8, zeros, 2);
  t.SetHasAlpha(true);
  std::unique_ptr<TTexture> c = t.Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetBytesPerPixel(), 1);
  EXPECT_TRUE(c->HasAlpha());
  EXPECT_EQ(PixelAt(*c, 1, 1), 0x00ABCDEFu);
  // The copy must own its pixels, or the in-place conversions tested above would change the
  // original as well.
  EXPECT_NE(c->GetBlock(), t.GetBlock());
}

}  // namespace
}  // namespace quarn
