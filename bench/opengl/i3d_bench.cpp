// I3D car models: the generator's twelve cars loaded with their textures,
// and what twenty cars drawn as racing cars (spinning and steering wheels,
// their skins) add to a finished 640 x 400 frame on the offscreen context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "legacydata/ld_game.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/i3d_model.h"
#include "opengl/i3d_textures.h"
#include "platform/sys_memory.h"
#include "play/p_mobj.h"
#include "video/v_video.h"

namespace {

using namespace quarn;

std::vector<uint8_t> playpal(768 * 14);

int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : -1; }
patchref_t CacheLumpNum(int32_t) { return {playpal.data(), static_cast<int32_t>(playpal.size())}; }

void OpenWindow() {
  static bool open = false;
  if (open) return;
  open = true;
  // The heap as the program keeps it from its start.
  Sys_KeepFreedHeap();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  OutputHook = [](const std::string&) {};
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(640, 400);
  gl_screenwidth = 640;
  gl_screenheight = 400;
  gl_fullscreen = false;
  gl_screensync = false;
  GL_InitGraphics();
}

const std::vector<ldentry_t>& Cars() {
  static const std::vector<ldentry_t> cars = LD_MakeCarModels();
  return cars;
}

bool Load(TI3DModelLoader& loader, const std::vector<uint8_t>& bytes) {
  TAttachableMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return loader.LoadFromStream(stream);
}

// All twelve files, read, checked and their 21 textures uploaded.
void BM_LoadGeneratedCars(benchmark::State& state) {
  OpenWindow();
  std::vector<std::unique_ptr<TI3DModelLoader>> loaders;
  for (size_t i = 0; i < Cars().size(); ++i) loaders.push_back(std::make_unique<TI3DModelLoader>());
  for (auto _ : state) {
    for (size_t i = 0; i < Cars().size(); ++i)
      if (!Load(*loaders[i], Cars()[i].data)) state.SkipWithError("a car did not load");
    glFinish();
  }
}
BENCHMARK(BM_LoadGeneratedCars)->Unit(benchmark::kMillisecond)->UseRealTime();

// A finished frame with range(0) cars of the first three models, each its
// own car-table row (skins of rows without a picture are looked for once),
// spread over the view with turning wheels. Each car changes texture or
// texturing a few times between its draws, which is what the driver pays
// for most.
void BM_FrameWithCars(benchmark::State& state) {
  OpenWindow();
  I3D_InitSkinTextures();
  std::vector<std::unique_ptr<TI3DModelLoader>> loaders;
  for (size_t i = 0; i < 3; ++i) {
    loaders.push_back(std::make_unique<TI3DModelLoader>());
    Load(*loaders.back(), Cars()[i].data);
  }
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<mobj_t> cars(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    cars[static_cast<size_t>(i)].carinfo = (i % 3) * 4 + (i / 3) % 3;
    cars[static_cast<size_t>(i)].carid = i;
  }
  const float s = 1.0f / 128.0f;
  int64_t frame = 0;
  int64_t triangles = 0;
  // The skins are looked for on the first drawing: a frame before timing.
  for (int32_t i = 0; i < count; ++i) loaders[static_cast<size_t>(i % 3)]->RenderCar(cars[static_cast<size_t>(i)], s, s, s, 0, 0, 0);
  glFinish();
  for (auto _ : state) {
    glViewport(0, 0, 640, 400);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.16, 0.16, -0.1, 0.1, 0.2, 20);
    glMatrixMode(GL_MODELVIEW);
    for (int32_t i = 0; i < count; ++i) {
      mobj_t& car = cars[static_cast<size_t>(i)];
      for (double& t : car.wheelturn) t = frame * 0.7 + i;
      car.steer = static_cast<int32_t>(((frame * 977 + i) << 20) % (1 << 29));
      glLoadIdentity();
      glTranslatef(static_cast<float>(i % 5) * 0.5f - 1.0f, -0.3f, -2.0f - static_cast<float>(i / 5) * 0.6f);
      glRotatef(static_cast<float>(frame + 40 * i), 0, 1, 0);
      triangles += loaders[static_cast<size_t>(i % 3)]->RenderCar(car, s, s, s, 0, 0, 0);
    }
    glFinish();
    ++frame;
  }
  state.counters["triangles"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kAvgIterations);
  I3D_FreeSkinTextures();
}
BENCHMARK(BM_FrameWithCars)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
