// The software rasterizer on small devices: the matrix helpers against
// rotations, cameras and projections worked out by hand, triangles given
// straight in clip space (the combined matrix left the identity), the view
// volume, the fills, the depth test, the texture wrap and the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "opengl/r_soft3d.h"

namespace quarn {
namespace {

constexpr float kPi = 3.14159265358979323846f;

TEST(SoftMatrices, RotationsLookAtAndPerspectiveGiveTheirPoints) {
  struct Case {
    const char* what;
    srmatrix_t m;
    srvector4_t in, want;
  };
  const Case cases[] = {
      {"quarter turn about z", SR_MatrixRotation(0, 0, 1, kPi / 2), {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"axis normalized", SR_MatrixRotation(0, 0, 5, kPi / 2), {0, 1, 0, 1}, {-1, 0, 0, 1}},
      {"quarter turn about y", SR_MatrixRotation(0, 1, 0, kPi / 2), {1, 0, 0, 1}, {0, 0, -1, 1}},
      {"half turn about x", SR_MatrixRotation(1, 0, 0, kPi), {0, 2, 3, 1}, {0, -2, -3, 1}},
      {"rotation keeps w and the translation row", SR_MatrixRotation(1, 1, 1, 2 * kPi / 3), {1, 0, 0, 7},
       {0, 1, 0, 7}},
      // The eye at the origin of the view, the target straight ahead on +z,
      // world up (z) becoming the view's up (y).
      {"eye", SR_MatrixLookAt({80, 0.5f, 0}, {0, 0, 0}, {0, 0, 1}), {80, 0.5f, 0, 1}, {0, 0, 0, 1}},
      {"target", SR_MatrixLookAt({80, 0, 0}, {0, 0, 0}, {0, 0, 1}), {0, 0, 0, 1}, {0, 0, 80, 1}},
      {"up", SR_MatrixLookAt({80, 0, 0}, {0, 0, 0}, {0, 0, 1}), {0, 0, 10, 1}, {0, 10, 80, 1}},
      // Looking down -x with z up, world +y lies to the left.
      {"side", SR_MatrixLookAt({80, 0, 0}, {0, 0, 0}, {0, 0, 1}), {0, 10, 0, 1}, {-10, 0, 80, 1}},
      // 90 degrees, aspect 2: depth 0 at near, w at far.
      {"near", SR_MatrixPerspective(kPi / 2, 2, 1, 500), {2, 1, 1, 1}, {1, 1, 0, 1}},
      {"far", SR_MatrixPerspective(kPi / 2, 2, 1, 500), {0, 0, 500, 1}, {0, 0, 500, 500}},
      {"identity", SR_MatrixIdentity(), {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"product applies the left one first",
       SR_MatrixMultiply(SR_MatrixRotation(0, 0, 1, kPi / 2), SR_MatrixRotation(1, 0, 0, kPi / 2)),
       {1, 0, 0, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const srvector4_t got = SR_TransformVector(c.in, c.m);
    EXPECT_NEAR(got.x, c.want.x, 1e-4) << c.what;
    EXPECT_NEAR(got.y, c.want.y, 1e-4) << c.what;
    EXPECT_NEAR(got.z, c.want.z, 1e-3) << c.what;
    EXPECT_NEAR(got.w, c.want.w, 1e-4) << c.what;
  }
  const srmatrix_t p = SR_MatrixPerspective(kPi / 2, 2, 1, 500);
  EXPECT_NEAR(p.m[0][0], 0.5f, 1e-6);
  EXPECT_NEAR(p.m[2][2], 500.0f / 499.0f, 1e-6);
  EXPECT_NEAR(p.m[3][2], -500.0f / 499.0f, 1e-6);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
}

TEST(SoftMatrices, VectorHelpersAndTheCheckedConversion) {
  const srvector_t zero = SR_Normalize({0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  const srvector_t n = SR_Normalize({3, 0, 4});
  EXPECT_NEAR(n.x, 0.6f, 1e-6);
  EXPECT_NEAR(n.z, 0.8f, 1e-6);
  const srvector_t x = SR_CrossProduct({0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(x.x, 1.0f);
  EXPECT_EQ(SR_DotProduct({1, 2, 3}, {4, -5, 6}), 12.0f);
  EXPECT_EQ(SR_Lerp(2, 6, 0.25f), 3.0f);

  struct Case {
    float in;
    int32_t want;
  };
  const Case cases[] = {{2.99f, 2},
                        {-1.5f, -1},
                        {-0.5f, 0},
                        {3e9f, INT32_MAX},
                        {-3e9f, INT32_MIN},
                        {std::numeric_limits<float>::infinity(), INT32_MAX},
                        {-std::numeric_limits<float>::infinity(), INT32_MIN},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(SR_Trunc(c.in), c.want) << c.in;
}

// A device whose combined matrix is the identity, so that vertices are
// given in clip space: x and y -1..1 (y up), depth z 0..w.
class SoftDevice : public ::testing::Test {
 protected:
  void Make(int32_t w, int32_t h) {
    SR_InitDevice(d, w, h);
    d.combined = SR_MatrixIdentity();
    SR_Clear(d);
  }
  void TearDown() override { SR_FreeDevice(d); }
  // A vertex at screen position (sx, sy) (pixels, y down), depth z, w.
  softvertex_t At(float sx, float sy, float z = 0.5f, float w = 1) const {
    softvertex_t v;
    v.x = (sx / d.fwidth * 2 - 1) * w;
    v.y = (1 - sy / d.fheight * 2) * w;
    v.z = z * w;
    v.w = w;
    return v;
  }
  int32_t Covered(uint32_t colour) const {
    int32_t n = 0;
    for (uint32_t p : d.colour) n += p == colour;
    return n;
  }
  uint32_t Pixel(int32_t x, int32_t y) const { return d.colour[static_cast<size_t>(y) * d.width + x]; }
  void SolidTexture(uint32_t colour) {
    tbitmap32_t t;
    t.width = t.height = 1;
    t.pixels = {colour | 0xFF000000u};
    SR_SetTexture(d, t);
  }

  softdevice_t d;
};

TEST_F(SoftDevice, TrianglesCoverThePixelsWhoseCentresTheyHold) {
  Make(8, 8);
  SolidTexture(0x123456);
  // Half of the square, the long edge from (8, 0) to (0, 8): row i holds
  // columns 0 .. 7 - i.
  SR_DrawTriangle(d, At(0, 0), At(8, 0), At(0, 8));
  EXPECT_EQ(Covered(0x123456), 36);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, y) == 0x123456, x <= 7 - y) << x << "," << y;
  // The other half, given in another order, fills the rest exactly once.
  SolidTexture(0x654321);
  SR_DrawTriangle(d, At(0, 8), At(8, 8), At(8, 0));
  EXPECT_EQ(Covered(0x654321), 28);
  EXPECT_EQ(Covered(0), 0);

  // A triangle with its middle corner on either side, split in two.
  for (bool right : {false, true}) {
    Make(16, 16);
    SolidTexture(0xFFFFFF);
    SR_DrawTriangle(d, At(8, 0), At(right ? 16 : 0, 8), At(8, 16));
    // A pixel is covered when its centre lies right of the left edge and
    // not right of the right edge: the long edge at x 8 keeps column 7's
    // centres on the left and column 8's on the right.
    EXPECT_EQ(Covered(0xFFFFFF), right ? 72 : 56) << right;
    EXPECT_EQ(Pixel(right ? 8 : 7, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(right ? 7 : 8, 8), 0u);
  }
}

TEST_F(SoftDevice, TrianglesLeavingTheViewVolumeOrOfNoAreaDrawNothing) {
  struct Case {
    const char* what;
    softvertex_t a, b, c;
  };
  Make(16, 16);
  const softvertex_t inside[3] = {At(2, 2), At(14, 2), At(2, 14)};
  softvertex_t behind = inside[1];
  behind.z = -0.01f;
  softvertex_t beyond = inside[1];
  beyond.z = 1.01f;
  softvertex_t left = inside[1];
  left.x = -1.01f;
  softvertex_t below = inside[2];
  below.y = -1.01f;
  softvertex_t wzero = inside[0];
  wzero.x = wzero.y = wzero.z = wzero.w = 0;
  softvertex_t nan = inside[0];
  nan.x = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"a corner behind the near plane", inside[0], behind, inside[2]},
      {"a corner past the far plane", inside[0], beyond, inside[2]},
      {"a corner left of the view", inside[0], left, inside[2]},
      {"a corner below the view", inside[0], inside[1], below},
      {"a corner at w 0", wzero, inside[1], inside[2]},
      {"a corner not a number", nan, inside[1], inside[2]},
      {"all on one row", At(2, 5), At(9, 5), At(14, 5)},
      {"all on one column", At(5, 2), At(5, 9), At(5, 14)},
  };
  for (const Case& c : cases) {
    Make(16, 16);
    SolidTexture(0xFFFFFF);
    d.flags = SR_TEXTURED | SR_EDGES;
    d.linecolour = 0x00FF00;
    SR_DrawTriangle(d, c.a, c.b, c.c);
    if (std::string(c.what).rfind("all on", 0) == 0) {
      EXPECT_EQ(Covered(0xFFFFFF), 0) << c.what;  // only its outline
    } else {
      EXPECT_EQ(Covered(0), 256) << c.what;
    }
  }
  // The same triangle inside is drawn.
  Make(16, 16);
  SolidTexture(0xFFFFFF);
  SR_DrawTriangle(d, inside[0], inside[1], inside[2]);
  EXPECT_GT(Covered(0xFFFFFF), 50);
}

TEST_F(SoftDevice, NearerWinsAndEqualDepthGoesToTheLaterFace) {
  struct Case {
    const char* what;
    float firstw, secondw;
    uint32_t want;
  };
  // Depth is 1/w: the smaller w is nearer.
  const Case cases[] = {
      {"equal depth: the later one", 2, 2, 0x0000FF},
      {"the second nearer", 3, 2, 0x0000FF},
      {"the first nearer", 2, 3, 0xFF0000},
  };
  for (const Case& c : cases) {
    Make(16, 16);
    SolidTexture(0xFF0000);
    SR_DrawTriangle(d, At(0, 0, 0.5f, c.firstw), At(16, 0, 0.5f, c.firstw), At(0, 16, 0.5f, c.firstw));
    SolidTexture(0x0000FF);
    SR_DrawTriangle(d, At(0, 0, 0.5f, c.secondw), At(16, 0, 0.5f, c.secondw), At(0, 16, 0.5f, c.secondw));
    EXPECT_EQ(Pixel(3, 3), c.want) << c.what;
    EXPECT_FLOAT_EQ(d.depth[3 * 16 + 3], 1.0f / std::min(c.firstw, c.secondw)) << c.what;
  }
}

TEST_F(SoftDevice, FlagsChooseColourTextureHolesAndEdges) {
  // A 2 x 2 texture: black top left, so that the holes show.
  tbitmap32_t texture;
  texture.width = texture.height = 2;
  texture.pixels = {0xFF000000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  auto quad = [&](int32_t flags) {
    Make(8, 8);
    d.clearcolour = 0x111111;
    SR_Clear(d);
    d.flags = flags;
    d.linecolour = 0xABCDEF;
    SR_SetTexture(d, texture);
    softvertex_t v[4] = {At(0, 0), At(8, 0), At(8, 8), At(0, 8)};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < 4; ++i) {
      v[i].s = st[i][0];
      v[i].t = st[i][1];
      v[i].red = 1;
      v[i].green = 0.5f;
      v[i].blue = 0;
    }
    SR_DrawTriangle(d, v[0], v[1], v[2]);
    SR_DrawTriangle(d, v[0], v[2], v[3]);
  };
  quad(SR_VERTEXCOLOUR);
  EXPECT_EQ(Covered(0xFF7F00), 64);

  quad(SR_TEXTURED);
  EXPECT_EQ(Pixel(1, 1), 0u) << "a black texel is drawn as 0";
  EXPECT_EQ(Pixel(6, 1), 0x00FF00u);
  EXPECT_EQ(Pixel(1, 6), 0x0000FFu);
  EXPECT_EQ(Pixel(6, 6), 0xFFFFFFu);

  quad(SR_VERTEXCOLOUR | SR_TEXTURED);
  EXPECT_EQ(Pixel(6, 6), 0xFFFFFFu) << "the texture overwrites the colour";

  quad(SR_TEXTUREDHOLES);
  EXPECT_EQ(Pixel(1, 1), 0x111111u) << "texel 0 leaves the pixel";
  EXPECT_EQ(d.depth[1 * 8 + 1], 0.0f);
  EXPECT_EQ(Pixel(6, 6), 0xFFFFFFu);

  quad(SR_EDGES);
  EXPECT_EQ(Pixel(3, 3), 0xABCDEFu) << "the diagonal";
  EXPECT_EQ(Pixel(0, 0), 0xABCDEFu);
  EXPECT_EQ(Pixel(5, 1), 0x111111u);
  EXPECT_EQ(Covered(0x111111) + Covered(0xABCDEF), 64);

  quad(SR_EDGES | SR_VERTEXCOLOUR);
  EXPECT_EQ(Pixel(5, 1), 0xFF7F00u);
  EXPECT_EQ(Pixel(3, 3), 0xABCDEFu) << "edges over the fill";
}

TEST_F(SoftDevice, TexturesInterpolateWithPerspective) {
  // A strip leaning away: the left end at w 1, the right at w 3. Halfway
  // across the screen lies a quarter of the way along the texture.
  Make(64, 4);
  tbitmap32_t ramp;
  ramp.width = 64;
  ramp.height = 1;
  for (int32_t i = 0; i < 64; ++i) ramp.pixels.push_back(static_cast<uint32_t>(i + 1));
  SR_SetTexture(d, ramp);
  d.wrapmode = 0;
  softvertex_t v[4] = {At(0, 0, 0.5f, 1), At(64, 0, 0.5f, 3), At(64, 4, 0.5f, 3), At(0, 4, 0.5f, 1)};
  v[1].s = v[2].s = 1;
  SR_DrawTriangle(d, v[0], v[1], v[2]);
  SR_DrawTriangle(d, v[0], v[2], v[3]);
  // Column 32 starts at x 32: screen fraction 0.5 is texture fraction
  // 0.5 / (3 - 2 x 0.5) = 0.25, texel trunc(0.25 x 63 + 0.5) = 16.
  EXPECT_EQ(Pixel(32, 1), 17u);
  EXPECT_EQ(Pixel(0, 1), 1u);
}

TEST_F(SoftDevice, SamplingWrapsMirroredOrClampsAndNeverReadsAnEmptyTexture) {
  Make(4, 4);
  tbitmap32_t t;
  t.width = 64;
  t.height = 1;
  for (int32_t i = 0; i < 64; ++i) t.pixels.push_back(static_cast<uint32_t>(i));
  SR_SetTexture(d, t);
  struct Case {
    int32_t wrap;
    float s;
    uint32_t column;
  };
  const Case cases[] = {{1, 0.25f, 16}, {1, -0.25f, 15}, {1, 1.5f, 31}, {1, 0, 0},     {1, 1, 63},
                        {0, 0.25f, 16}, {0, -0.25f, 0},  {0, 1.5f, 63}, {2, -0.25f, 0}, {1, 3e9f, 63}};
  for (const Case& c : cases) {
    d.wrapmode = c.wrap;
    EXPECT_EQ(SR_SampleTexture(d, c.s, 0), c.column) << c.wrap << " " << c.s;
  }
  d.wrapmode = 1;
  EXPECT_EQ(SR_SampleTexture(d, -3e9f, 0), 0u) << "the largest negative column wraps like any other";

  SR_SetTexture(d, tbitmap32_t());
  EXPECT_EQ(d.texturewidth, 0);
  EXPECT_EQ(SR_SampleTexture(d, 0.5f, 0.5f), 0u);
  d.clearcolour = 0x222222;
  SR_Clear(d);
  SR_DrawTriangle(d, At(0, 0), At(4, 0), At(0, 4));
  EXPECT_EQ(Covered(0x222222), 16) << "an empty texture draws nothing";
  EXPECT_EQ(d.depth[0], 0.0f);

  // A device of no size draws nothing.
  for (const auto& side : {std::array<int32_t, 2>{0, 10}, {10, 0}, {-5, 5}, {5000, 5}}) {
    softdevice_t empty;
    SR_InitDevice(empty, side[0], side[1]);
    EXPECT_EQ(empty.width, 0);
    EXPECT_TRUE(empty.colour.empty());
    SR_Clear(empty);
    SR_DrawTriangle(empty, At(0, 0), At(4, 0), At(0, 4));
    SR_PutPixel(empty, 0, 0, 1);
    SR_DrawLine(empty, 0, 0, 1, 3, 3);
  }
}

TEST_F(SoftDevice, LinesIncludeBothEndsAndFillTheirCorners) {
  struct Case {
    int32_t x0, y0, x1, y1;
    std::vector<std::pair<int32_t, int32_t>> want;
  };
  const Case cases[] = {
      {1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {4, 2, 1, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {2, 2, 2, 2, {{2, 2}}},
      {0, 0, 2, 2, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}},
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}}},
      // Off the device at one end: the part inside is drawn.
      {-2, 0, 1, 0, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    Make(6, 6);
    SR_DrawLine(d, c.x0, c.y0, 0xFFFFFF, c.x1, c.y1);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x)
        if (Pixel(x, y) != 0) got.emplace_back(x, y);
    std::sort(got.begin(), got.end());
    std::vector<std::pair<int32_t, int32_t>> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

}  // namespace
}  // namespace quarn
