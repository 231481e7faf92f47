// The screen wipe's step at 640x400 (alone and over the worker pool) and
// 1920x1080 (alone and over the pool), a wipe frame drawn on a headless OpenGL context at 640x400,
// a finale text frame and a scroller frame, and the screenshots of a
// 640x400 frame as TGA, PNG and TGA converted to JPEG.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/mt_utils.h"
#include "opengl/gl_main.h"
#include "play/g_game.h"
#include "screens/f_finale.h"
#include "screens/f_wipe.h"
#include "screens/m_tga.h"
#include "video/m_fonts.h"
#include "video/v_video.h"
#include "base/d_services.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace {

using namespace quarn;

// Contents of the screen, kept as two images of one 32-bit value per pixel. The pointer served
// picks which vector Serve hands out, so it has to be set before each grab or screenshot; it owns
// nothing, and the vector behind it must stay alive and keep its size.
std::vector<uint32_t> startframe, endframe;
const std::vector<uint32_t>* served = nullptr;

// Stands in for the read-back of the screen. It copies the whole of *served, four bytes a pixel,
// so the buffer must be that large: gl_screenwidth and gl_screenheight have to match the served
// image, 640 x 400 needing 1,024,000 bytes.
bool Serve(void* buffer) {
  std::memcpy(buffer, served->data(), served->size() * 4);
  return true;
}

// Leaves a wipe of the given size ready to step. The screen size and both images come first, then
// the hooks, then the two grabs, and Wipe_Run last, once both ends of the wipe are there.
void Frames(int32_t w, int32_t h) {
  gl_screenwidth = w;
  gl_screenheight = h;
  startframe.resize(static_cast<size_t>(w) * h);
  endframe.resize(startframe.size());
  for (size_t i = 0; i < startframe.size(); ++i) {
    // The two multipliers scatter the colours so that neighbouring pixels differ and the two
    // images are unlike each other; the OR keeps the top byte at 255 whatever the product is.
    startframe[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    endframe[i] = 0xFF000000u | static_cast<uint32_t>(i * 40503u);
  }
  D_Renderer.GL_ReadScreenPixels = Serve;
  // A value-initialised table supplies the default entry, which undoes any hook that was put in
  // here before.
  M_Renderer.Wipe_ReadDrawnFrame = m_rendererservices_t{}.Wipe_ReadDrawnFrame;
  served = &startframe;
  Wipe_GrabStartFrame();
  // served moves to the second image only after the first grab, since Serve copies whatever it
  // points to at the time of the call.
  served = &endframe;
  Wipe_GrabEndFrame();
  Wipe_Run(1);
}

void BM_WipeStep(benchmark::State& state) {
  const bool pool = state.range(2) != 0;
  // The pool is left up after the first run that needs it, so later runs find it ready, and
  // usemultithread is what tells the single-thread runs apart.
  if (pool && !MT_Ready()) MT_Init(0);
  usemultithread = pool;
  Frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    // A step somewhere in the middle (the fade stays above 0) and the
    // whole image blended, in the frame code's bands.
    wipefade = 40000;
    benchmark::DoNotOptimize(Wipe_Step(1));
    int32_t w = 0, h = 0;
    // A request for no rows fetches just the image size, from which the bands are worked out.
    Wipe_ImageRows(0, 0, w, h);
    // Bands hold about 65536 pixels: 640 wide gives 102 rows and four calls for 400 rows, 1920
    // wide gives 34 rows and 32 calls for 1080. The two max calls rule out a division by zero and
    // a loop that never advances.
    const int32_t rows = std::max(1, 65536 / std::max(w, 1));
    for (int32_t first = 0; first < h; first += rows) benchmark::DoNotOptimize(Wipe_ImageRows(first, rows, w, h));
  }
  Wipe_FreeTexture();
  usemultithread = false;
}
BENCHMARK(BM_WipeStep)
    ->Args({640, 400, 0})
    ->Args({640, 400, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);

// ---- Pictures in memory for the layer and the finale ----

std::vector<std::string> names;
// Runs parallel to names: a lump's number is its index in both, so the two may only grow together,
// through Add.
std::vector<std::vector<uint8_t>> lumps;

// Linear search in which the first of two equal names wins; an unknown name gives -1.
int32_t NumForName(const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int32_t>(i);
  return -1;
}
// The result points into the stored bytes without a copy, and the number is not checked, so it has
// to be one that NumForName found.
patchref_t CacheLumpNum(int32_t lump) {
  return {lumps[static_cast<size_t>(lump)].data(), static_cast<int32_t>(lumps[static_cast<size_t>(lump)].size())};
}
std::string NameOfNum(int32_t lump) { return names[static_cast<size_t>(lump)]; }

// A column picture, every column one post per 200 rows.
std::vector<uint8_t> Picture(int32_t w, int32_t h, uint8_t index) {
  // Eight header bytes: width and height with the low byte first, then zero offsets. The height
  // and the post length take one byte each, so h must stay below 256.
  std::vector<uint8_t> out = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h), 0, 0, 0,
                              0, 0};
  out.resize(8 + 4 * static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) {
    // Taken before the column is appended, as this is where the column will start. For 320 x 200
    // the first is at 8 + 1280 = 1288, and each column takes 3 + 200 + 2 = 205 bytes, so the
    // second is at 1493.
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int32_t i = 0; i < 4; ++i) out[8 + 4 * x + i] = static_cast<uint8_t>(at >> (8 * i));
    out.insert(out.end(), {0, static_cast<uint8_t>(h), 0});
    for (int32_t y = 0; y < h; ++y) out.push_back(static_cast<uint8_t>(index + x + y));
    out.insert(out.end(), {0, 0xFF});
  }
  return out;
}

void Add(const std::string& name, std::vector<uint8_t> bytes) {
  names.push_back(name);
  lumps.push_back(std::move(bytes));
}

// Runs once per process, because a second pass would add every lump again. The lumps and the
// source come before V_Init.
void SetUpLayer() {
  static bool done = false;
  if (done) return;
  done = true;
  std::vector<uint8_t> playpal(768 * 14);
  for (int32_t i = 0; i < 768; ++i) playpal[i] = static_cast<uint8_t>(i * 7);
  Add("PLAYPAL", playpal);
  std::vector<uint8_t> flat(4096);
  for (int32_t i = 0; i < 4096; ++i) flat[i] = static_cast<uint8_t>(i * 13);
  Add("FLOOR4_8", flat);
  Add("PFUB1", Picture(320, 200, 10));
  Add("PFUB2", Picture(320, 200, 90));
  for (int32_t n = 0; n <= 6; ++n) Add("END" + std::to_string(n), Picture(100, 60, static_cast<uint8_t>(n)));
  Add("GLYPH", Picture(6, 8, 150));
  V_LumpSource = {NumForName, CacheLumpNum, NameOfNum};
  V_Init(640, 400);
  // GLYPH was added last, so lumps.back() is its data. Further lumps may move the outer vector,
  // but the glyph's bytes stay where they are and these pointers hold.
  for (auto& glyph : HU_Fonts[0]) glyph = {lumps.back().data(), static_cast<int32_t>(lumps.back().size())};
  M_Renderer.F_FlatLumpForName = NumForName;
}

void BM_FinaleText(benchmark::State& state) {
  SetUpLayer();
  gameepisode = 1;
  finalestage = 0;
  finaleflat = "FLOOR4_8";
  finaletext.clear();
  for (int32_t line = 0; line < 15; ++line) finaletext += std::string(45, 'A' + line) + "\r\n";
  // The text has 15 x (45 + 2) = 705 characters, so this count lies far beyond its end.
  finalecount = 10000;
  for (auto _ : state) F_Draw();
}
BENCHMARK(BM_FinaleText)->Unit(benchmark::kMicrosecond);

void BM_FinaleScroller(benchmark::State& state) {
  SetUpLayer();
  gameepisode = 3;
  finalestage = 1;
  finalecount = 1200;  // half of each picture and an END picture
  for (auto _ : state) F_Draw();
}
BENCHMARK(BM_FinaleScroller)->Unit(benchmark::kMicrosecond);

// ---- Screenshots ----

std::vector<uint32_t> shot;

// Makes a temporary folder the current directory, so the bare file names of the screenshot
// benchmarks land there. The change lasts for the rest of the process.
void ScreenshotFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarn-bench-frames";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  gl_screenwidth = 640;
  gl_screenheight = 400;
  shot.resize(640 * 400);
  // Blocks of colour, as a screen of menus and text is.
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 640; ++x)
      shot[static_cast<size_t>(y) * 640 + x] = 0xFF000000u | static_cast<uint32_t>((x / 20) * 0x0A0B07 + (y / 10) * 0x030507);
  served = &shot;
  D_Renderer.GL_ReadScreenPixels = Serve;
}

void BM_ScreenshotTGA(benchmark::State& state) {
  ScreenshotFolder();
  // ScreenshotFolder sets the size only on its first call, and a wipe run may have left another
  // one.
  gl_screenwidth = 640;
  gl_screenheight = 400;
  for (auto _ : state) benchmark::DoNotOptimize(M_WriteTGAScreenshot("bench.tga"));
}
BENCHMARK(BM_ScreenshotTGA)->Unit(benchmark::kMillisecond);

void BM_ScreenshotPNG(benchmark::State& state) {
  ScreenshotFolder();
  gl_screenwidth = 640;
  gl_screenheight = 400;
  for (auto _ : state) benchmark::DoNotOptimize(M_WritePNGScreenshot("bench.png"));
}
BENCHMARK(BM_ScreenshotPNG)->Unit(benchmark::kMillisecond);

void BM_ScreenshotTGAToJPEG(benchmark::State& state) {
  ScreenshotFolder();
  gl_screenwidth = 640;
  gl_screenheight = 400;
  // Written ahead of the loop so that the time covers the conversion alone.
  M_WriteTGAScreenshot("bench.tga");
  for (auto _ : state) benchmark::DoNotOptimize(M_SaveTGAAsJPEG("bench.tga", "bench.jpg", 100));
}
BENCHMARK(BM_ScreenshotTGAToJPEG)->Unit(benchmark::kMillisecond);

// ---- A wipe frame on the headless context ----

void BM_WipeFrameDrawn(benchmark::State& state) {
  // The final 0 keeps a value already present in the environment. Both variables must be set
  // before GL_InitGraphics brings up the video driver and the context.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  SetUpLayer();
  gl_screenwidth = 640;
  gl_screenheight = 400;
  gl_fullscreen = false;
  GL_InitGraphics();
  Frames(640, 400);
  // GL_DrawWipeFrame gets its image rows through this hook; the default goes back in after the
  // loop.
  P_FrontEnd.Wipe_ImageRows = Wipe_ImageRows;
  for (auto _ : state) {
    wipefade = 40000;
    Wipe_Step(1);
    GL_DrawWipeFrame();
  }
  P_FrontEnd.Wipe_ImageRows = p_frontendservices_t{}.Wipe_ImageRows;
  // Called before the graphics shut down, while the context still exists.
  Wipe_FreeTexture();
  I_ShutDownGraphics();
}
BENCHMARK(BM_WipeFrameDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
