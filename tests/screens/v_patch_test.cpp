// Column pictures on the screens and the layer: placement by offsets, clipping
// at every edge, scaling, the tall-picture rule, translucency, mirroring.
#include <gtest/gtest.h>

#include <vector>

#include "screens_fixture.h"
#include "video/v_video.h"

namespace quarn {

using test::MakePatch;
using test::Ref;
using test::TLayerFixture;

namespace {

// 12 x 10, every pixel its own index 16 + 10x + y; holes where hole(x, y).
struct TPicture {
  static constexpr int32_t w = 12, h = 10;
  std::vector<uint8_t> columns = std::vector<uint8_t>(w * h);
  std::vector<uint8_t> lump;
  explicit TPicture(bool holes, int32_t left = 2, int32_t top = 1) {
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y)
        columns[x * h + y] = holes && (x * 3 + y) % 7 == 0 ? 255 : static_cast<uint8_t>(16 + 10 * x + y);
    lump = MakePatch(columns, w, h, left, top);
  }
  uint8_t At(int32_t x, int32_t y) const { return columns[x * h + y]; }
};

// A column of hand-written posts: (top delta, pixels...), 1 column, height h.
std::vector<uint8_t> PostColumn(int32_t h, const std::vector<std::vector<uint8_t>>& posts) {
  std::vector<uint8_t> b = {1, 0, static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 0, 0, 0, 0, 12, 0, 0, 0};
  for (const std::vector<uint8_t>& p : posts) {
    b.push_back(p[0]);
    b.push_back(static_cast<uint8_t>(p.size() - 1));
    b.push_back(0);
    b.insert(b.end(), p.begin() + 1, p.end());
    b.push_back(0);
  }
  b.push_back(255);
  b.push_back(0);
  return b;
}

}  // namespace

TEST(Patches, UnscaledPicturesLandByTheirOffsetsAndClipAtEveryEdge) {
  TLayerFixture f(800, 600);
  const TPicture pic(true);
  uint8_t inverse[256];
  for (int32_t i = 0; i < 256; ++i) inverse[i] = static_cast<uint8_t>(255 - i);
  struct Case {
    int32_t x, y;
  };
  const Case cases[] = {{2, 1}, {0, 0}, {-3, -2}, {315, 195}, {-20, 5}, {100, 300}, {321, 0}, {160, -9}};
  for (const bool mapped : {false, true}) {
    V_SetBaseColormap(mapped ? inverse : nullptr);
    for (const Case& c : cases) {
      f.FillScreen(3, 7);
      V_DrawPatchAt(c.x, c.y, 3, Ref(pic.lump), true);  // screen 3 is never scaled
      for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
          const int32_t px = x - (c.x - 2), py = y - (c.y - 1);
          uint8_t want = 7;
          if (px >= 0 && px < pic.w && py >= 0 && py < pic.h && pic.At(px, py) != 255)
            want = mapped ? inverse[pic.At(px, py)] : pic.At(px, py);
          ASSERT_EQ(f.Screen(3, x, y), want) << c.x << "," << c.y << " at " << x << "," << y;
        }
    }
  }
  V_SetBaseColormap(nullptr);
  // Onto the layer unscaled, through the palette.
  f.FillLayer(0);
  V_DrawPatchAt(500, 300, 0, Ref(pic.lump), false);
  EXPECT_EQ(f.Layer(499, 299), V_Palette32[pic.At(1, 0)]);
  EXPECT_EQ(f.Layer(501, 300), V_Palette32[pic.At(3, 1)]);
  EXPECT_EQ(f.Layer(498, 299), 0u);  // a hole
}

TEST(Patches, ScaledPicturesStretchOntoTheLayer) {
  TLayerFixture f(1920, 1080);
  const TPicture pic(false, 0, 0);
  struct Case {
    int32_t x, y;
  };
  // Inside, at the right and bottom edges (squeezed into what is left), and
  // before the left edge (virtual positions below 1 map to 0).
  const Case cases[] = {{100, 50}, {0, 0}, {314, 194}, {310, 195}, {-5, -3}};
  for (const Case& c : cases) {
    f.FillLayer(0x11111111u);
    V_DrawPatchAt(c.x, c.y, 0, Ref(pic.lump), true);
    const int32_t ox = V_VirtualToScreenX(c.x), oy = V_VirtualToScreenY(c.y);
    const int32_t cols = V_ScaledWidth(c.x, pic.w), rows = V_ScaledHeight(c.y, pic.h);
    const int64_t xstep = (int64_t{pic.w} << 16) / cols, ystep = (int64_t{pic.h} << 16) / rows;
    for (int32_t k = 0; k < 576; ++k)
      for (int32_t j = 0; j < 1024; ++j) {
        uint32_t want = 0x11111111u;
        const int64_t i = j - ox, r = k - oy;
        if (i >= 0 && i < cols && r >= 0 && ((r * ystep) >> 16) < pic.h)
          want = V_Palette32[pic.At(static_cast<int32_t>((i * xstep) >> 16), static_cast<int32_t>((r * ystep) >> 16))];
        ASSERT_EQ(f.Layer(j, k), want) << c.x << "," << c.y << " at " << j << "," << k;
      }
  }
  // A later post starts at its own scaled row, not where the first one ended.
  const std::vector<uint8_t> posts = PostColumn(40, {{0, 20, 21}, {30, 22}});
  f.FillLayer(0);
  V_DrawPatchAt(10, 10, 0, Ref(posts), true);
  const int32_t oy = V_VirtualToScreenY(10);
  const int32_t second = oy + 576 * 30 / 200;
  EXPECT_EQ(f.Layer(V_VirtualToScreenX(10), second), V_Palette32[22]);
  EXPECT_EQ(f.Layer(V_VirtualToScreenX(10), second - 1), 0u);
  EXPECT_EQ(f.Layer(V_VirtualToScreenX(10), oy), V_Palette32[20]);
}

TEST(Patches, ScaledPicturesWithHolesStartEachPostAtItsScaledRow) {
  TLayerFixture f(1920, 1080);
  const TPicture pic(true, 3, 2);
  for (const int32_t x : {100, 3, 312}) {
    const uint32_t ground = 0x22222222u;
    f.FillLayer(ground);
    V_DrawPatchAt(x, 150, 0, Ref(pic.lump), true);
    const int32_t left = x - 3, top = 148;
    const int32_t ox = V_VirtualToScreenX(left), oy = V_VirtualToScreenY(top);
    const int32_t cols = V_ScaledWidth(left, pic.w), rows = V_ScaledHeight(top, pic.h);
    const int64_t xstep = (int64_t{pic.w} << 16) / cols, ystep = (int64_t{pic.h} << 16) / rows;
    std::vector<uint32_t> want(1024 * 576, ground);
    for (int32_t j = 0; j < cols && ox + j < 1024; ++j) {
      const int32_t c = static_cast<int32_t>((j * xstep) >> 16);
      // Each run of the column is one post, stretched from its own start row.
      for (int32_t r = 0; r < pic.h;) {
        if (pic.At(c, r) == 255) {
          ++r;
          continue;
        }
        int32_t n = 0;
        while (r + n < pic.h && pic.At(c, r + n) != 255) ++n;
        int64_t dy = oy + 576 * r / 200, acc = 0;
        for (int32_t cur = 0; cur < n && dy < 576; ++dy) {
          want[dy * 1024 + ox + j] = V_Palette32[pic.At(c, r + cur)];
          acc += ystep;
          cur = static_cast<int32_t>(acc >> 16);
        }
        r += n;
      }
    }
    for (int32_t k = 0; k < 576; ++k)
      for (int32_t j = 0; j < 1024; ++j) ASSERT_EQ(f.Layer(j, k), want[k * 1024 + j]) << x << ": " << j << "," << k;
  }
}

TEST(Patches, TallPictureRuleForPostStarts) {
  TLayerFixture f(1024, 1024);
  struct Case {
    std::vector<std::vector<uint8_t>> posts;
    std::vector<int32_t> rows;  // where each post's first pixel lands
  };
  const Case cases[] = {
      {{{0, 31, 32}, {100, 33, 34}, {50, 35, 36}}, {0, 100, 150}},
      {{{10, 31}, {20, 32}, {30, 33}}, {10, 20, 30}},
      {{{40, 31}, {40, 32}}, {40, 80}},  // the second post is not above the first: relative
      {{{200, 31}, {254, 32}, {254, 33}, {254, 34}}, {200, 254, 508, 762}},
      {{{0, 31}, {0}, {254}, {10, 32}}, {0, 0, 254, 264}},  // empty posts only move the row
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> lump = PostColumn(1000, c.posts);
    f.FillScreen(1, 0);
    V_DrawPatchAt(5, 0, 1, Ref(lump), false);
    int32_t drawn = 0;
    for (int32_t y = 0; y < 1024; ++y) drawn += f.Screen(1, 5, y) != 0 ? 1 : 0;
    int32_t want = 0;
    for (size_t i = 0; i < c.posts.size(); ++i) {
      want += static_cast<int32_t>(c.posts[i].size()) - 1;
      if (c.posts[i].size() > 1) {
        EXPECT_EQ(f.Screen(1, 5, c.rows[i]), c.posts[i][1]) << "post " << i;
      }
    }
    EXPECT_EQ(drawn, want);
  }
}

TEST(Patches, DamagedPicturesDrawOnlyWhatTheirBytesHold) {
  TLayerFixture f(800, 600);
  const TPicture pic(false, 0, 0);
  std::vector<std::vector<uint8_t>> damaged;
  std::vector<uint8_t> b = pic.lump;
  b[8] = 0xF0;  // first column offset far past the end
  b[11] = 0x7F;
  damaged.push_back(b);
  b = pic.lump;
  b[0] = 0xFF;  // width 255: the column table runs past the end
  damaged.push_back(b);
  b = pic.lump;
  b.resize(b.size() - 20);  // the last column is cut
  damaged.push_back(b);
  b = PostColumn(50, {{0, 1, 2, 3}});
  b[13] = 200;  // a post longer than the bytes that follow
  damaged.push_back(b);
  damaged.push_back(std::vector<uint8_t>(pic.lump.begin(), pic.lump.begin() + 7));
  b = pic.lump;
  b[2] = 0;  // height 0
  damaged.push_back(b);
  for (const std::vector<uint8_t>& d : damaged) {
    f.FillScreen(3, 0);
    V_DrawPatchAt(300, 190, 3, Ref(d), false);
    V_DrawPatchAt(0, 0, 0, Ref(d), true);
    V_DrawPatchTranslucent(0, 0, 0, Ref(d), true);
    V_DrawPatchMirrored(310, 195, 3, Ref(d));
  }
  // The cut picture still draws its whole columns.
  f.FillScreen(3, 0);
  V_DrawPatchAt(0, 0, 3, Ref(damaged[2]), false);
  EXPECT_EQ(f.Screen(3, 0, 0), pic.At(0, 0));
  EXPECT_EQ(f.Screen(3, pic.w - 1, pic.h - 1), 0);
}

TEST(Patches, TranslucentAndMirroredPictures) {
  TLayerFixture f(1024, 768);
  const TPicture pic(true, 0, 0);
  const uint32_t ground = 0xFF204060u;
  f.FillLayer(ground);
  V_DrawPatchTranslucent(0, 0, 0, Ref(pic.lump), false);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 14; ++x) {
      uint32_t want = ground;
      if (x < pic.w && y < pic.h && pic.At(x, y) != 255) {
        const uint32_t p = V_Palette32[pic.At(x, y)];
        want = 0x80000000u;
        for (int32_t shift : {16, 8, 0}) want |= ((((p >> shift) & 255) + ((ground >> shift) & 255)) >> 1) << shift;
      }
      ASSERT_EQ(f.Layer(x, y), want) << x << "," << y;
    }
  // Onto an 8-bit screen translucency is an ordinary draw.
  f.FillScreen(3, 0);
  V_DrawPatchTranslucent(0, 0, 3, Ref(pic.lump), false);
  EXPECT_EQ(f.Screen(3, 1, 1), pic.At(1, 1));

  const TPicture offset(true, 3, 2);
  for (const int32_t x0 : {50, 3, 318}) {
    f.FillScreen(3, 0);
    V_DrawPatchMirrored(x0, 10, 3, Ref(offset.lump));
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        const int32_t i = x - (x0 - 3), py = y - 8;
        uint8_t want = 0;
        if (i >= 0 && i < offset.w && py >= 0 && py < offset.h && offset.At(offset.w - 1 - i, py) != 255)
          want = offset.At(offset.w - 1 - i, py);
        ASSERT_EQ(f.Screen(3, x, y), want) << x0 << ": " << x << "," << y;
      }
  }
  // Mirrored pictures go onto 8-bit screens only.
  f.FillLayer(ground);
  V_DrawPatchMirrored(10, 10, 0, Ref(pic.lump));
  EXPECT_EQ(f.Layer(10, 10), ground);
}

TEST(Patches, ByNameFromTheLumps) {
  TLayerFixture f(800, 600);
  const TPicture pic(false, 0, 0);
  f.lumps.Add("TITLEPIC", pic.lump);
  f.FillScreen(4, 0);
  V_DrawPatchByName(20, 30, 4, "TITLEPIC", true);
  EXPECT_EQ(f.Screen(4, 20, 30), pic.At(0, 0));
  EXPECT_EQ(f.Screen(4, 31, 39), pic.At(11, 9));
}

}  // namespace quarn
