// The automap's costs on the generated track E1M3 with its 20 cars: the
// primitive list of one full-screen frame (CPU, no GL calls), the whole
// frame drawn on the headless driver (llvmpipe, two rasterizer threads) at
// 640x400 and 1920x1080, a race frame with the cars, and typed keys through
// the cheat responder.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/am_map_gl.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "opengl/r_things.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_glnodes.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "screens/am_map.h"
#include "screens/st_stuff.h"
#include "thread_cpu.h"
#include "video/v_display.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/level_lookups.h"
#include "bench_zone.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

void EnterFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const fs::path dir = fs::temp_directory_path() / ("quarn-ammapbench-" + std::to_string(Sys_MonotonicNanoseconds()));
  fs::create_directories(dir);
  fs::current_path(dir);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  OutputHook = [](const std::string&) {};
  M_InitTables();
  bench::InitZoneOnce();
  I_InitInfo(true);
  D_CheckNetGame({"glquarn"});
  WireLevelLookups();
  P_Renderer.gly_FreeLevelData = gly_FreeLevelData;
  P_Renderer.gly_PreprocessLevel = gly_PreprocessLevel;
  glbspprogram = "glbsp";
}

// The track container is converted (and the system pak mounted with the car
// models the conversion adds) again for every benchmark that mounts it.
bool trackmade = false;

bool MountTrack() {
  static bool initialised = false;
  static TDStringList files;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const bool first = !initialised;
  if (!initialised) {
    P_RegisterDEHTables();
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    MObj_Init();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({(bin / "legacydata").string(), "container", "QUARNB.VOZ"},
                                         fs::current_path().string(), "legacydata.out");
    if (pid < 0 || !Sys_WaitProcess(pid, 60000, code) || code != 0) return false;
    initialised = true;
  }
  W_FreeFileStreams(files);
  files.Clear();
  W_ShutDown();
  R_FreeTextureDirectories();
  if (!trackmade) {
    // The system pak's definitions hold the computer car; the conversion
    // adds the car models to the same pak manager.
    PAK_ShutDown();
    PAK_InitFileSystem();
    if (!PAK_AddFile((bin / "Quarn.pk3").string())) return false;
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    std::ofstream f("tracks.wad", std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    trackmade = true;
  }
  files.Add("tracks.wad");
  W_InitMultipleFiles(files);
  if (first) SC_ParseActordefLumps();
  QB_CheckMapFlats();
  QB_InitQuarnAlias();
  QB_InitFlatSize();
  R_InitData();
  return true;
}

int32_t VNumForName(const std::string& name) { return W_CheckNumForName(name); }
patchref_t VCacheLumpNum(int32_t lump) {
  return {static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE)), W_LumpLength(lump)};
}

void OpenWindow(int32_t width, int32_t height) {
  V_LumpSource.numforname = VNumForName;
  V_LumpSource.cachelumpnum = VCacheLumpNum;
  V_Init(width, height);
  gl_screenwidth = width;
  gl_screenheight = height;
  gl_fullscreen = false;
  gl_screensync = false;
  use_fog = false;
  GL_InitGraphics();
  R_ApplyViewSize();
}

void CloseWindow() {
  AM_Stop();
  gly_FreeLevelData();
  gly_ClearTextureCache();
  I_ShutDownGraphics();
  V_ShutDown();
}

// The track with its cars, the automap open full screen over the whole
// level with every line seen; false when it could not be had.
bool OpenTrackMap(benchmark::State& state, int32_t width, int32_t height) {
  EnterFolder();
  if (!MountTrack()) {
    state.SkipWithError("the track could not be made");
    return false;
  }
  OpenWindow(width, height);
  R_InitTables();
  R_InitSpriteLumps();
  R_InitSprites(spritenames);
  P_Race.QB_InitLevelCars = QB_InitLevelCars;
  skyflatnum = R_FlatNumForName("F_SKY1");
  gamemap = 3;
  playeringame[0] = true;
  consoleplayer = 0;
  racemode = 1;
  bool loaded = false;
  try {
    P_LoadLevel(1, 3, 1, 2);
    loaded = players[0].mo != nullptr;
  } catch (...) {
  }
  P_Race.QB_InitLevelCars = p_raceservices_t{}.QB_InitLevelCars;
  if (!loaded) {
    state.SkipWithError("the track could not be loaded");
    CloseWindow();
    return false;
  }
  for (int32_t i = 0; i < numlines; ++i) lines[i].flags |= 0x0100;
  gamestate = GS_LEVEL;
  texturedautomap = true;
  allowautomaprotate = true;
  M_Renderer.AM_GLAddRect = AM_GLAddRect;
  M_Renderer.AM_GLAddLine = AM_GLAddLine;
  M_Renderer.AM_GLAddPicture = AM_GLAddPicture;
  M_Renderer.AM_DrawTexturedFloors = AM_DrawTexturedFloors;
  AM_Init();
  AM_Mode = 1;
  AM_Open();
  AM_HandleEvent({ev_keydown, '0', 0, 0});
  return true;
}

// The system pak goes with the track: its model definitions name the car
// models of the converted container, which a later benchmark's window would
// load while reading them, and fail on, without the track's files.
void UnmountTrack() {
  PAK_ShutDown();
  PAK_InitFileSystem();
  trackmade = false;
}

void CloseTrackMap() {
  CloseWindow();
  R_ShutDownSprites();
  sprites.clear();
  UnmountTrack();
}

// The list only: the flush hook empties it without drawing.
void BM_AutomapPrimitiveList(benchmark::State& state) {
  if (!OpenTrackMap(state, 640, 400)) return;
  M_Renderer.AM_GLFlush = [] { amprimitivecount = 0; };
  int32_t count = 0;
  for (auto _ : state) {
    AM_Draw();
    count = static_cast<int32_t>(amprimitives.size());
  }
  M_Renderer.AM_GLFlush = m_rendererservices_t{}.AM_GLFlush;
  state.counters["capacity"] = count;
  CloseTrackMap();
}
BENCHMARK(BM_AutomapPrimitiveList)->Unit(benchmark::kMicrosecond);

// Whole frames on the driver, each finished.
void BM_AutomapFrame(benchmark::State& state) {
  if (!OpenTrackMap(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)))) return;
  M_Renderer.AM_GLFlush = AM_GLFlush;
  for (int32_t i = 0; i < 3; ++i) {
    AM_Draw();
    glFinish();
  }
  std::vector<double> frames;
  for (auto _ : state) {
    const int64_t start = Sys_MonotonicNanoseconds();
    AM_Draw();
    glFinish();
    const double seconds = static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9;
    state.SetIterationTime(seconds);
    frames.push_back(seconds);
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) state.counters["median_ms"] = frames[frames.size() / 2] * 1000.0;
  state.counters["glerror"] = static_cast<double>(glGetError());
  M_Renderer.AM_GLFlush = m_rendererservices_t{}.AM_GLFlush;
  CloseTrackMap();
}
BENCHMARK(BM_AutomapFrame)
    ->Args({640, 400})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// A race frame on the same track with its cars, the map closed: the view
// from the first car, the layer cleared with every row marked (as the race
// HUD marks them) and the finished frame presented; the CPU a frame of the
// program's threads and of the driver's rasterizers.
void BM_RaceFrame(benchmark::State& state) {
  if (!OpenTrackMap(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)))) return;
  AM_Stop();
  AM_Mode = 0;
  const mobj_t* mo = players[0].mo;
  viewplayer = nullptr;
  viewx = mo->x;
  viewy = mo->y;
  viewz = mo->z + 41 * FRACUNIT;
  viewangle = mo->angle;
  auto frame = [] {
    MT_ZeroMemory(V_Layer32, V_GetScreenWidth(0) * V_GetScreenHeight(0) * 4);
    R_RenderScene();
    V_MarkLayerRows(0, V_GetScreenHeight(0) - 1);
    GL_FinishFrame();
  };
  // The whole uploads after the level's start are over by then.
  for (int32_t i = 0; i < 40; ++i) frame();
  glFinish();
  const bench::threadcpu_t before = bench::ThreadCPU();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  glFinish();
  const bench::threadcpu_t after = bench::ThreadCPU();
  state.counters["own_cpu_ms"] = static_cast<double>(after.own - before.own) / 1e6 / static_cast<double>(frames);
  state.counters["driver_cpu_ms"] =
      static_cast<double>(after.driver - before.driver) / 1e6 / static_cast<double>(frames);
  state.counters["glerror"] = static_cast<double>(glGetError());
  CloseTrackMap();
}
BENCHMARK(BM_RaceFrame)->Args({640, 400})->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// A million typed keys through the cheat responder: driving keys, broken-off
// sequences and the power-up list, completed once a round of 40 keys.
void BM_CheatKeys(benchmark::State& state) {
  EnterFolder();
  if (!MountTrack()) {
    state.SkipWithError("the track could not be made");
    return;
  }
  ST_Init();
  AM_Init();
  static mobj_t mo;
  players[0].mo = &mo;
  consoleplayer = 0;
  netgame = false;
  const std::string text = "qwerty belvo asdf tulme sarbu zxcv qvze ";
  for (auto _ : state) {
    int32_t done = 0;
    for (int32_t i = 0; i < 1000000; ++i) {
      event_t ev;
      ev.type = ev_keydown;
      ev.data1 = static_cast<uint8_t>(text[static_cast<size_t>(i) % text.size()]);
      done += ST_HandleEvent(ev) ? 1 : 0;
    }
    benchmark::DoNotOptimize(done);
  }
  players[0].mo = nullptr;
  players[0].message.clear();
  UnmountTrack();
}
BENCHMARK(BM_CheatKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
