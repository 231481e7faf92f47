// One menu frame of the Options page (clear, drawer, option lines, shading,
// masked scaled copy) on a 1024-wide layer, with one and with two shading
// threads; and 10 000 menu keys through the main loop's event dispatch.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/m_defs.h"
#include "glquarn/d_main.h"
#include "play/g_game.h"
#include "screens/m_menu.h"
#include "video/m_fonts.h"
#include "video/v_video.h"
#include "play/p_services.h"

namespace {

using namespace quarn;

// The lump source and the font table keep bare pointers into these two vectors, so neither may be
// resized once SetUp has run.
std::vector<uint8_t> playpal(768 * 14);
std::vector<uint8_t> glyph;

// The palette is the sole lump; every other name gives -1, for which CacheLumpNum returns an empty
// reference.
int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : -1; }
patchref_t CacheLumpNum(int32_t lump) {
  if (lump != 0) return {};
  return {playpal.data(), static_cast<int32_t>(playpal.size())};
}
std::string NameOfNum(int32_t) { return "PLAYPAL"; }

// A column picture of 6 x 8 opaque pixels: the glyph of every font.
std::vector<uint8_t> Block() {
  std::vector<uint8_t> out = {6, 0, 8, 0, 0, 0, 0, 0};
  out.resize(8 + 4 * 6);
  for (int32_t x = 0; x < 6; ++x) {
    // Column starts are stored low byte first. The first is 8 + 24 = 32 and each column takes 3 +
    // 8 + 2 = 13 bytes, so they run 32, 45, 58, 71, 84, 97 and the picture ends at 110.
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int32_t i = 0; i < 4; ++i) out[8 + 4 * x + i] = static_cast<uint8_t>(at >> (8 * i));
    out.insert(out.end(), {0, 8, 0});
    out.insert(out.end(), 8, 100);
    out.insert(out.end(), {0, 0xFF});
  }
  return out;
}

void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  D_WireServices();
  // Puts the default back for this one sound entry. It has to follow D_WireServices, or the wiring
  // could replace it again.
  P_Sound.S_PlayLocalSoundByName = p_soundservices_t{}.S_PlayLocalSoundByName;
  for (int32_t i = 0; i < 768; ++i) playpal[i] = static_cast<uint8_t>(i * 7);
  V_LumpSource = {NumForName, CacheLumpNum, NameOfNum};
  V_Init(1280, 1024);
  // Filled before the loop below takes its address; all glyphs of all fonts share this one
  // picture.
  glyph = Block();
  for (int32_t f = 0; f < NUMFONTS; ++f)
    for (int32_t g = 0; g < FONTGLYPHS; ++g) HU_Fonts[f][g] = {glyph.data(), static_cast<int32_t>(glyph.size())};
  gamestate = GS_DEMOSCREEN;
  shademenubackground = 1;
  M_InitMenus();
  M_Init();
}

void BM_MenuFrameOptions(benchmark::State& state) {
  SetUp();
  // Chosen before the loop and switched off after it, so the setting does not leak into the next
  // benchmark.
  usemultithread = state.range(0) != 0;
  M_OpenMenu(&OptionsDef);
  for (auto _ : state) {
    M_Draw();
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
  usemultithread = false;
  M_ClearMenus();
  state.SetLabel(std::to_string(V_LayerWidth) + "x" + std::to_string(V_LayerHeight) +
                 (state.range(0) != 0 ? " two threads" : " one thread"));
}
BENCHMARK(BM_MenuFrameOptions)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The shading alone, the part the second thread shares.
void BM_ShadeBackground(benchmark::State& state) {
  SetUp();
  usemultithread = state.range(0) != 0;
  for (auto _ : state) {
    M_ShadeBackground();
    benchmark::DoNotOptimize(V_Layer32[0]);
  }
  usemultithread = false;
  state.SetLabel(state.range(0) != 0 ? "two threads" : "one thread");
}
BENCHMARK(BM_ShadeBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Each iteration reopens the menu, so every run of keys starts from the same page.
void BM_DispatchMenuKeys(benchmark::State& state) {
  SetUp();
  static const int32_t keys[4] = {175, 175, 173, 115};  // down, down, up, "s"
  for (auto _ : state) {
    M_OpenMenu(&OpenGLDef);
    int32_t sent = 0;
    while (sent < 10000) {
      // Keys go in batches of 200, each dispatched before the next, so 50 batches make the 10 000
      // and no more than 200 of them wait at once. As 200 is a multiple of 4, every batch begins
      // with the first key of the cycle.
      for (int32_t i = 0; i < 200; ++i, ++sent) {
        event_t e;
        e.data1 = keys[sent & 3];
        D_QueueEvent(e);
      }
      D_DispatchEvents();
    }
    benchmark::DoNotOptimize(M_CurrentItem);
  }
  M_ClearMenus();
}
BENCHMARK(BM_DispatchMenuKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
