// The overlay's per-frame costs: a full canvas (a 320x200 rectangle and 50
// texts) copied onto 1024x576 with one and two threads and onto 1920x1080,
// a redraw of 100 items, and a frame with nothing dirty.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "play/p_tick.h"
#include "scripting/psi_overlay.h"
#include "video/m_fonts.h"
#include "video/v_video.h"

namespace quarn {
namespace {

// Measures the overlay drawer on a layer held in memory, with no window and no game data.
// TOverlayScene builds a grey palette and a made-up font, points the global video layer at its own
// pixels and creates the drawer last. The copy benchmarks fill the canvas once and then time
// frames that only transfer it, while the others time a redraw of many items and a frame without
// items. Palette, fonts, layer and thread flag are globals, so only one scene may be alive at a
// time.
void Quiet(const std::string&) {}

// A solid glyph picture of w x 7 pixels.
std::string Glyph(int32_t w, uint8_t colour) {
  std::string s;
  // Stores the low byte first, as the picture format wants.
  auto put16 = [&s](int32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  put16(w);
  put16(7);
  put16(0);
  put16(0);
  // The pixel columns follow 8 bytes of header and one 4-byte offset per column. A column takes 12
  // bytes: three leading bytes, 7 pixels and two closing ones. For w = 3 the columns start at 20,
  // 32 and 44, and the picture is 56 bytes long.
  const int32_t start = 8 + 4 * w;
  for (int32_t x = 0; x < w; ++x) {
    const int32_t at = start + x * 12;
    for (int32_t k = 0; k < 4; ++k) s += static_cast<char>((at >> (8 * k)) & 0xFF);
  }
  for (int32_t x = 0; x < w; ++x) {
    s += '\0';
    s += '\x07';
    s += '\0';
    s += std::string(7, static_cast<char>(colour));
    s += '\0';
    // 0xFF ends the column; without it a reader would go on into the next column as if it were
    // another post.
    s += '\xFF';
  }
  return s;
}

class TOverlayScene {
 public:
  TOverlayScene(int32_t w, int32_t h) : layer_(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {
    OutputHook = Quiet;
    // Repeats the index in all three colour bytes, so entry 5 becomes 0x050505.
    for (int32_t i = 0; i < 256; ++i) V_Palette32[i] = static_cast<uint32_t>(i * 0x010101);
    // Widths run from 3 to 6. All glyphs are stored before the next loop takes pointers to their
    // bytes, because a growing vector may move its strings.
    for (int32_t c = 33; c <= 127; ++c) glyphs_.push_back(Glyph(c % 4 + 3, static_cast<uint8_t>(c)));
    for (int32_t c = 33; c <= 127; ++c) {
      const std::string& g = glyphs_[static_cast<size_t>(c - 33)];
      HU_Fonts[0][c - 33] = {reinterpret_cast<const uint8_t*>(g.data()), static_cast<int32_t>(g.size())};
    }
    V_Layer32 = layer_.data();
    V_LayerWidth = w;
    V_LayerHeight = h;
    leveltime = 0;
    drawer_ = new TOverlayDrawer();
  }
  ~TOverlayScene() {
    // The drawer goes first, while the layer and the glyphs it may use are still there; the
    // vectors are freed after this body.
    delete drawer_;
    V_Layer32 = nullptr;
    V_LayerWidth = V_LayerHeight = 0;
    OutputHook = nullptr;
  }
  void FullCanvas() {
    drawer_->AddRect(1000000, 200, 100, 50, 0, 0, 319, 199);
    // The texts are spread over the canvas: x stays below 250, and y runs from 0 to 196 in steps
    // of 4.
    for (int32_t i = 0; i < 50; ++i) drawer_->AddLeftText(1000000, "OVERLAY TEXT LINE", (i * 37) % 250, i * 4);
    // This first draw is made before any timing, so Copy measures only the frames after it.
    drawer_->DrawOnFrame(true);
  }
  TOverlayDrawer* drawer_;

 private:
  std::vector<uint32_t> layer_;
  std::vector<std::string> glyphs_;
};

void Copy(benchmark::State& state, int32_t w, int32_t h, bool threads) {
  TOverlayScene scene(w, h);
  scene.FullCanvas();
  // The flag and the worker threads are set up outside the loop and undone after it, so thread
  // start-up is not timed and the next benchmark begins single-threaded.
  usemultithread = threads;
  if (threads) MT_Init(2);
  for (auto _ : state) scene.drawer_->DrawOnFrame(false);
  if (threads) MT_ShutDown();
  usemultithread = false;
}

void BM_FullCanvasTo1024x576OneThread(benchmark::State& state) { Copy(state, 1024, 576, false); }
void BM_FullCanvasTo1024x576TwoThreads(benchmark::State& state) { Copy(state, 1024, 576, true); }
void BM_FullCanvasTo1920x1080OneThread(benchmark::State& state) { Copy(state, 1920, 1080, false); }
void BM_FullCanvasTo1920x1080TwoThreads(benchmark::State& state) { Copy(state, 1920, 1080, true); }

void BM_RedrawOf100Items(benchmark::State& state) {
  TOverlayScene scene(1024, 576);
  // Each pass adds one item of four kinds, 100 in all. The last pass puts its pixel at (168, 120)
  // and its line from (168, 0) to (295, 199), still inside 320x200.
  for (int32_t i = 0; i < 25; ++i) {
    scene.drawer_->AddPixel(1000000, 1, 2, 3, i * 7, i * 5);
    scene.drawer_->AddRect(1000000, 1, 2, 3, i * 7, i * 5, i * 7 + 10, i * 5 + 4);
    scene.drawer_->AddLine(1000000, 1, 2, 3, i * 7, 0, 319 - i, 199);
    scene.drawer_->AddLeftText(1000000, "SCORE", i * 9, i * 7);
  }
  for (auto _ : state) scene.drawer_->Redraw();
}

void BM_FrameWithNothingDirty(benchmark::State& state) {
  TOverlayScene scene(1024, 576);
  for (auto _ : state) {
    scene.drawer_->DrawOnFrame(false);
    benchmark::DoNotOptimize(scene.drawer_);
  }
}

BENCHMARK(BM_FullCanvasTo1024x576OneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCanvasTo1024x576TwoThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCanvasTo1920x1080OneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCanvasTo1920x1080TwoThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawOf100Items)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithNothingDirty)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace quarn
