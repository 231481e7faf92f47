// The car page's copy of the renderer's car picture into menu screen 3: the
// nearest palette index among 16..239, black pixels left out, and the
// parts of the picture that fall off the screen dropped instead of running
// into the next row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/d_morvel.h"
#include "screens/mn_drawmodel.h"
#include "screens_fixture.h"
#include "video/v_video.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

using test::TLayerFixture;

// What the fake renderer was asked for and gives back.
struct request_t {
  int32_t car = 0, width = 0, height = 0;
  float distance = 0, spin = 0, tilt = 0;
  int32_t calls = 0;
};
request_t asked;
bool answer = true;
int32_t shortby = 0;

// Column c, row r of the picture: 0 on every seventh pixel, else a colour
// that is exactly palette index 5 (outside the range) on odd rows and
// exactly index 240 on even ones.
uint32_t PictureAt(int32_t c, int32_t r) {
  if ((c + 3 * r) % 7 == 0) return 0;
  return (r & 1) != 0 ? 0x0A0B0Cu : 0xF0F1F2u;
}

bool FakeRender(int32_t car, int32_t width, int32_t height, float distance, float spin, float tilt,
                std::vector<uint32_t>& pixels) {
  asked = {car, width, height, distance, spin, tilt, asked.calls + 1};
  pixels.assign(static_cast<size_t>(width) * height - static_cast<size_t>(shortby), 0);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      if (static_cast<size_t>(r) * width + c < pixels.size()) pixels[static_cast<size_t>(r) * width + c] = PictureAt(c, r);
  return answer;
}

class CarCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Indices 5 and 240 hold the picture's colours exactly; 100 and 200 lie
    // near them inside the range.
    V_Palette32[5] = 0x0A0B0C;
    V_Palette32[240] = 0xF0F1F2;
    V_Palette32[100] = 0x0C0B0C;
    V_Palette32[200] = 0xF0F1F0;
    M_Renderer.M_RenderCarModel = FakeRender;
    asked = request_t();
    answer = true;
    shortby = 0;
    FillBytes(V_Screens[3], 9, 320 * 200);
  }
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  uint8_t S3(int32_t x, int32_t y) const { return V_Screens[3][y * 320 + x]; }

  TLayerFixture layer_{640, 480};
};

TEST_F(CarCopy, PixelsBecomeTheNearestIndexInsideTheRangeAndBlackOnesAreLeftOut) {
  M_DrawCarModel(20, 30, 50, 40, 17, 80.0f, 1.5f, 0.5236f);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(asked.car, 17);
  EXPECT_EQ(asked.width, 50);
  EXPECT_EQ(asked.height, 40);
  EXPECT_EQ(asked.distance, 80.0f);
  EXPECT_EQ(asked.spin, 1.5f);
  EXPECT_EQ(asked.tilt, 0.5236f);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const int32_t c = x - 20, r = y - 30;
      uint8_t want = 9;
      if (c >= 0 && r >= 0 && c < 50 && r < 40 && PictureAt(c, r) != 0) want = (r & 1) != 0 ? 100 : 200;
      ASSERT_EQ(S3(x, y), want) << x << "," << y;
    }
}

TEST_F(CarCopy, PartsOffTheScreenAreDropped) {
  // The page's own place reaches column 323; the others leave each edge.
  struct Case {
    int32_t x, y, w, h;
  };
  const Case cases[] = {{180, 50, 144, 144}, {250, 190, 144, 20}, {-10, -5, 30, 20}, {300, 195, 40, 40},
                        {-200, 0, 100, 10},  {0, 200, 10, 10},    {320, 0, 10, 10}};
  for (const Case& k : cases) {
    FillBytes(V_Screens[3], 9, 320 * 200);
    M_DrawCarModel(k.x, k.y, k.w, k.h, 0, 80.0f, 0, 0);
    int64_t wrong = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        const int32_t c = x - k.x, r = y - k.y;
        uint8_t want = 9;
        if (c >= 0 && r >= 0 && c < k.w && r < k.h && PictureAt(c, r) != 0) want = (r & 1) != 0 ? 100 : 200;
        wrong += S3(x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << k.x << "," << k.y << " " << k.w << "x" << k.h;
  }
}

TEST_F(CarCopy, NothingIsCopiedWhenTheRendererDrewNothing) {
  struct Case {
    const char* what;
    bool hook, answer;
    int32_t shortby, w, h;
    int32_t calls;
  };
  const Case cases[] = {
      {"no renderer", false, true, 0, 10, 10, 0},
      {"the renderer refused", true, false, 0, 10, 10, 1},
      {"a picture short of its size", true, true, 1, 10, 10, 1},
      {"no width", true, true, 0, 0, 10, 0},
      {"a negative height", true, true, 0, 10, -3, 0},
  };
  for (const Case& c : cases) {
    M_Renderer.M_RenderCarModel = c.hook ? FakeRender : DefaultServices<m_rendererservices_t>().M_RenderCarModel;
    answer = c.answer;
    shortby = c.shortby;
    asked = request_t();
    FillBytes(V_Screens[3], 9, 320 * 200);
    M_DrawCarModel(5, 5, c.w, c.h, 0, 80.0f, 0, 0);
    EXPECT_EQ(asked.calls, c.calls) << c.what;
    int64_t changed = 0;
    for (int32_t i = 0; i < 320 * 200; ++i) changed += V_Screens[3][i] != 9;
    EXPECT_EQ(changed, 0) << c.what;
  }
}

}  // namespace
}  // namespace quarn
