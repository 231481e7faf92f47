// The bulk of 2D work: a full-screen 320x200 picture scaled onto the layer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "racing/quarn_pictures.h"
#include "video/v_video.h"

namespace {

using namespace quarn;

// SetUp refills both vectors for every benchmark, so a reference into picture has to be taken
// after it.
std::vector<uint8_t> playpal(768 * 14);
std::vector<uint8_t> picture;

int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : (name == "PICTURE" ? 1 : -1); }
// Number 0 is the palette and any other number gives the picture, so callers depend on NumForName
// for telling a missing name.
patchref_t CacheLumpNum(int32_t lump) {
  const std::vector<uint8_t>& b = lump == 0 ? playpal : picture;
  return {b.data(), static_cast<int32_t>(b.size())};
}

// A layer for a display, screen 3 and a 320x200 column picture with a few holes.
void SetUp(int32_t displaywidth, int32_t displayheight) {
  for (int32_t i = 0; i < 768; ++i) playpal[i] = static_cast<uint8_t>(i * 7);
  // Stored column by column, at x * 200 + y. Colours stay within 16 to 239 and never meet the hole
  // value 255: x = 1, y = 2 gives 16 + 7 = 23. As 97 is prime, columns 0, 97, 194 and 291 are all
  // holes, and the other columns split into rows 1 to 96, 98 to 193 and 195 to 199.
  std::vector<uint8_t> columns(320 * 200);
  for (int32_t x = 0; x < 320; ++x)
    for (int32_t y = 0; y < 200; ++y)
      columns[x * 200 + y] = (x * y) % 97 == 0 ? 255 : static_cast<uint8_t>(16 + (x + 3 * y) % 224);
  picture = QB_EncodePatch(columns.data(), 320, 200, false, 0, 0);
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(displaywidth, displayheight);
  // Comes after V_Init, which sets up the screens. The period of 251 does not divide the width of
  // 320, so the pattern shifts from row to row.
  for (int32_t i = 0; i < 64000; ++i) V_Screens[3][i] = static_cast<uint8_t>(i % 251);
}

void BM_CopyScreenRectScaled(benchmark::State& state) {
  SetUp(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    V_CopyScreenRect(0, 0, 3, 320, 200, 0, 0, 0, true);
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
  // The label gives the layer's real size, which can differ from the display size asked for, and
  // is read before V_ShutDown.
  state.SetLabel(std::to_string(V_LayerWidth) + "x" + std::to_string(V_LayerHeight));
  V_ShutDown();
}
BENCHMARK(BM_CopyScreenRectScaled)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_CopyScreenRectMaskedScaled(benchmark::State& state) {
  SetUp(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Zeroes every third byte. Since 320 leaves 2 when divided by 3, the gaps shift along: they
  // start at x = 0 in row 0, x = 1 in row 1 and x = 2 in row 2.
  for (int32_t i = 0; i < 64000; i += 3) V_Screens[3][i] = 0;
  for (auto _ : state) {
    V_CopyScreenRectMasked(0, 0, 3, 320, 200, 0, 0, 0, true);
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
  state.SetLabel(std::to_string(V_LayerWidth) + "x" + std::to_string(V_LayerHeight));
  V_ShutDown();
}
BENCHMARK(BM_CopyScreenRectMaskedScaled)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_DrawPatchScaledFullScreen(benchmark::State& state) {
  SetUp(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Built once outside the loop, so the time holds the drawing and no look-up by name.
  const patchref_t ref = {picture.data(), static_cast<int32_t>(picture.size())};
  for (auto _ : state) {
    V_DrawPatchAt(0, 0, 0, ref, true);
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
  state.SetLabel(std::to_string(V_LayerWidth) + "x" + std::to_string(V_LayerHeight));
  V_ShutDown();
}
BENCHMARK(BM_DrawPatchScaledFullScreen)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_DrawBackground(benchmark::State& state) {
  SetUp(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Keeps the run on the lump picture from SetUp. Unlike the patch benchmark, each call here
  // starts from the name.
  useexternaltextures = false;
  for (auto _ : state) {
    V_DrawBackground("PICTURE");
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
  state.SetLabel(std::to_string(V_LayerWidth) + "x" + std::to_string(V_LayerHeight));
  V_ShutDown();
}
BENCHMARK(BM_DrawBackground)->Args({1920, 1080})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

}  // namespace

