// The scene's costs: the CPU front end of a frame (view, BSP walk,
// clipper, plane look-ups and queueing, no GL calls) on a generated map of
// about 2000 segs; full frames of the generated track E1M1 from its start
// on the headless driver (llvmpipe, two rasterizer threads) at 640x400 and
// 1024x768; the level preparation of that track. The things: the
// interpolation's apply and undo over about 15000 items, 500 things
// projected and queued, the chase camera's worst case, and a frame of the
// track with its grid of cars seen from the chase camera.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "opengl/gl_clipper.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/r_bsp.h"
#include "opengl/r_chasecam.h"
#include "opengl/r_intrpl.h"
#include "opengl/r_things.h"
#include "opengl/gl_sprites.h"
#include "base/i_system.h"
#include "play/p_tick.h"
#include "racing/quarn_cars.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "opengl/r_plane.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_glnodes.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "video/v_video.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"
#include "support/level_lookups.h"
#include "thread_cpu.h"
#include "play/p_services.h"
#include "bench_zone.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// One folder for the run; the level loader and the node builder write
// their caches below it.
void EnterFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const fs::path dir = fs::temp_directory_path() / ("quarn-scenebench-" + std::to_string(Sys_MonotonicNanoseconds()));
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

void Mount(const std::vector<std::string>& names) {
  static TDStringList files;
  W_FreeFileStreams(files);
  files.Clear();
  W_ShutDown();
  R_FreeTextureDirectories();
  for (const std::string& n : names) files.Add(n);
  W_InitMultipleFiles(files);
}

// A 768-unit square hall with a grid of 12 x 12 pillars, each its own
// sector one step up: about 2000 segs after the node builder.
bool LoadPillarHall() {
  test::TMapWriter m;
  const int32_t hall = m.Sector(0, 256);
  m.Room({{0, 0}, {0, 768}, {768, 768}, {768, 0}}, hall);
  for (int32_t row = 0; row < 12; ++row)
    for (int32_t column = 0; column < 12; ++column) {
      const int32_t x = 48 + column * 60, y = 48 + row * 60;
      const int32_t pillar = m.Sector(24, 232);
      const int32_t v[4] = {m.Vertex(x, y), m.Vertex(x + 24, y), m.Vertex(x + 24, y + 24), m.Vertex(x, y + 24)};
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t front = m.Side(hall, "-", "WALL1", "WALL1");
        const int32_t back = m.Side(pillar, "-");
        m.lines.push_back({v[i], v[(i + 1) % 4], 4, 0, 0, front, back});
      }
    }
  TWadWriter w;
  w.AddString("PLAYPAL", std::string(768, '\x20'));
  w.AddString("WALL1", test::OnePixelPicture(100));
  w.AddString("PNAMES", test::MinimalPNames());
  w.AddString("TEXTURE1", test::MinimalTexture1());
  w.AddSeparator("F_START");
  w.AddString("FLOOR1", std::string(4096, '\x40'));
  w.AddSeparator("F_END");
  test::AddMinimalSpriteAndColormapLumps(w);
  for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
    if (bytes.empty()) w.AddSeparator(lump);
    else w.AddString(lump, bytes);
  }
  if (!w.SaveToFile("hall.wad")) return false;
  Mount({"hall.wad"});
  R_InitData();
  playeringame[0] = false;
  try {
    P_LoadLevel(1, 1, 1, 2);
  } catch (...) {
    return false;
  }
  playeringame[0] = true;
  return true;
}

}  // namespace

void SceneFrontEndFrame();

// The view set-up, planes, clipper and walk of R_RenderScene, without the
// scene start's GL calls. Not inlined, so that an instruction count can be
// taken of it alone:
//   valgrind --tool=callgrind --toggle-collect='quarn::SceneFrontEndFrame()' bench_opengl --benchmark_filter=SceneFrontEnd --benchmark_repetitions=1
__attribute__((noinline)) void SceneFrontEndFrame() {
  R_ResetPlaneHash();
  ++glframe;
  numglwalls = numglflats = numglsprites = 0;
  glitemindex = 0;
  glcamera.height = static_cast<float>(viewz) / 8388608.0f;
  ++visitstamp;
  gly_ClipperSetViewRange();
  R_WalkBSPNode(numnodes - 1);
}

namespace {

void BM_SceneFrontEnd(benchmark::State& state) {
  EnterFolder();
  if (!LoadPillarHall()) {
    state.SkipWithError("the hall could not be loaded");
    return;
  }
  viewplayer = nullptr;
  viewx = 16 * FRACUNIT;
  viewy = 16 * FRACUNIT;
  viewz = 41 * FRACUNIT;
  viewangle = 0x20000000u;  // along the diagonal, over most of the hall
  relativeaspect = 1.0;
  for (auto _ : state) {
    SceneFrontEndFrame();
    benchmark::DoNotOptimize(numglwalls);
  }
  state.counters["segs"] = numsegs;
  state.counters["walls"] = numglwalls;
  state.counters["flats"] = numglflats;
  state.counters["planes"] = numvisplanes;
  gly_FreeLevelData();
}
BENCHMARK(BM_SceneFrontEnd)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The generated track, converted once and mounted.
bool MountTrack() {
  static bool made = false;
  if (!made) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({(bin / "legacydata").string(), "container", "QUARNB.VOZ"},
                                         fs::current_path().string(), "legacydata.out");
    if (pid < 0 || !Sys_WaitProcess(pid, 60000, code) || code != 0) return false;
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    std::ofstream f("tracks.wad", std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    made = true;
  }
  Mount({"tracks.wad"});
  QB_CheckMapFlats();
  QB_InitQuarnAlias();
  QB_InitFlatSize();
  R_InitData();
  return true;
}

// E1M1 of the mounted track, in the open window.
bool LoadTrack() {
  skyflatnum = R_FlatNumForName("F_SKY1");
  gamemap = 1;
  try {
    P_LoadLevel(1, 1, 1, 2);
  } catch (...) {
    return false;
  }
  return players[0].mo != nullptr;
}

void ViewFromStart() {
  const mobj_t* mo = players[0].mo;
  viewplayer = nullptr;
  viewx = mo->x;
  viewy = mo->y;
  viewz = mo->z + 41 * FRACUNIT;
  viewangle = mo->angle;
}

// The 2D layer reads its palette from the lump directory.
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
  gly_FreeLevelData();
  gly_ClearTextureCache();
  I_ShutDownGraphics();
  V_ShutDown();
}

// Full frames, each finished; the median of the frames after a precaching
// frame.
void BM_GeneratedTrackFrame(benchmark::State& state) {
  EnterFolder();
  if (!MountTrack()) {
    state.SkipWithError("the track could not be made");
    return;
  }
  OpenWindow(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  if (!LoadTrack()) {
    state.SkipWithError("the track could not be loaded");
    CloseWindow();
    return;
  }
  ViewFromStart();
  for (int32_t i = 0; i < 3; ++i) {
    R_RenderScene();
    glFinish();
  }
  std::vector<double> frames;
  const bench::threadcpu_t before = bench::ThreadCPU();
  for (auto _ : state) {
    const int64_t start = Sys_MonotonicNanoseconds();
    R_RenderScene();
    glFinish();
    const double seconds = static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9;
    state.SetIterationTime(seconds);
    frames.push_back(seconds);
  }
  const bench::threadcpu_t after = bench::ThreadCPU();
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["median_ms"] = frames[frames.size() / 2] * 1000.0;
    // CPU a frame: the program's threads, and the driver's rasterizers.
    const double n = static_cast<double>(frames.size());
    state.counters["own_cpu_ms"] = static_cast<double>(after.own - before.own) / 1e6 / n;
    state.counters["driver_cpu_ms"] = static_cast<double>(after.driver - before.driver) / 1e6 / n;
  }
  state.counters["glerror"] = static_cast<double>(glGetError());
  CloseWindow();
}
BENCHMARK(BM_GeneratedTrackFrame)
    ->Args({640, 400})
    ->Args({1024, 768})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

void BM_PreprocessGeneratedTrack(benchmark::State& state) {
  EnterFolder();
  if (!MountTrack()) {
    state.SkipWithError("the track could not be made");
    return;
  }
  OpenWindow(640, 400);
  if (!LoadTrack()) {
    state.SkipWithError("the track could not be loaded");
    CloseWindow();
    return;
  }
  for (auto _ : state) gly_PreprocessLevel();
  state.counters["segs"] = numsegs;
  state.counters["subsectors"] = numsubsectors;
  CloseWindow();
}
BENCHMARK(BM_PreprocessGeneratedTrack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

int32_t benchclock = 0;
int32_t BenchClock() { return benchclock; }

// 2000 sectors and 250 lines with specials (two sides each) recorded over
// two tics with every value changed: 14000 + 1000 items and the view's.
void BM_InterpolationApplyUndo(benchmark::State& state) {
  std::vector<sector_t> fakesectors(2000);
  std::vector<line_t> fakelines(250);
  std::vector<side_t> fakesides(500);
  for (size_t i = 0; i < fakelines.size(); ++i) {
    fakelines[i].special = 1;
    fakelines[i].sidenum[0] = static_cast<int32_t>(2 * i);
    fakelines[i].sidenum[1] = static_cast<int32_t>(2 * i + 1);
  }
  sector_t* savedsectors = sectors;
  line_t* savedlines = lines;
  side_t* savedsides = sides;
  const int32_t counts[4] = {numsectors, numlines, numsides, numsubsectors};
  sectors = fakesectors.data();
  numsectors = 2000;
  lines = fakelines.data();
  numlines = 250;
  sides = fakesides.data();
  numsides = 500;
  numsubsectors = 0;
  thinker_t* savednext = thinkercap.next;
  thinkercap.next = &thinkercap;
  R_ShutDownInterpolation();
  R_SkipInterpolation(-1);
  interpolationlasttic = 0;
  gametic = 1;
  R_RecordInterpolationState(0, 1);
  for (sector_t& s : fakesectors) {
    s.floorheight += 3 * FRACUNIT;
    s.ceilingheight -= 2 * FRACUNIT;
    s.lightlevel = static_cast<int16_t>(s.lightlevel + 16);
    s.floor_xoffs += FRACUNIT;
  }
  for (side_t& s : fakesides) s.textureoffset += FRACUNIT;
  gametic = 2;
  R_RecordInterpolationState(0, 1);
  I_FracTicCountSource = BenchClock;
  interpolationticstart = 0;
  benchclock = 0x8000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(R_ApplyInterpolation());
    R_UndoInterpolation();
  }
  state.counters["items"] = numinterpolationitems;
  I_FracTicCountSource = nullptr;
  R_ShutDownInterpolation();
  gametic = 0;
  interpolationlasttic = 0;
  thinkercap.next = savednext;
  sectors = savedsectors;
  lines = savedlines;
  sides = savedsides;
  numsectors = counts[0];
  numlines = counts[1];
  numsides = counts[2];
  numsubsectors = counts[3];
}
BENCHMARK(BM_InterpolationApplyUndo)->Unit(benchmark::kMicrosecond);

// 500 things of one picture spread in front of the eye in the pillar
// hall, projected and queued as sprites once a frame (no GL calls).
void BM_ProjectThings(benchmark::State& state) {
  EnterFolder();
  if (!LoadPillarHall()) {
    state.SkipWithError("the hall could not be loaded");
    return;
  }
  R_InitSpriteLumps();
  const int32_t names[] = {Info_PackSpriteName("TNT1"), 0};
  R_InitSprites(names);
  gl_screenwidth = 640;
  gl_screenheight = 400;
  R_ApplyViewSize();
  std::vector<mobj_t> things(500);
  for (size_t i = 0; i < things.size(); ++i) {
    mobj_t& mo = things[i];
    std::memset(static_cast<void*>(&mo), 0, sizeof(mobj_t));
    mo.x = static_cast<fixed_t>((200 + (i % 25) * 20) * FRACUNIT);
    mo.y = static_cast<fixed_t>((150 + (i / 25) * 20) * FRACUNIT);
    mo.scale = FRACUNIT;
    mo.subsector = R_PointInSubSector(mo.x, mo.y);
  }
  viewplayer = nullptr;
  viewx = 20 * FRACUNIT;
  viewy = 384 * FRACUNIT;
  viewz = 41 * FRACUNIT;
  viewangle = 0;
  viewsin = 0;
  viewcos = FRACUNIT;
  int32_t queued = 0;
  for (auto _ : state) {
    ++renderframe;
    R_ClearVisSprites();
    numglsprites = 0;
    numlightdiscs = 0;
    glitemindex = 0;
    for (mobj_t& mo : things) R_ProjectSprite(&mo);
    queued = numglsprites;
  }
  state.counters["queued"] = queued;
  R_ShutDownSprites();
  sprites.clear();
}
BENCHMARK(BM_ProjectThings)->Unit(benchmark::kMicrosecond);

// The car with its back 4 units from the hall's west wall: none of the 65
// tries sees it.
void BM_ChaseCameraWorstCase(benchmark::State& state) {
  EnterFolder();
  if (!LoadPillarHall()) {
    state.SkipWithError("the hall could not be loaded");
    return;
  }
  R_InitTables();
  mobj_t car;
  std::memset(static_cast<void*>(&car), 0, sizeof car);
  car.x = 4 * FRACUNIT;
  car.y = 384 * FRACUNIT;
  car.height = 56 * FRACUNIT;
  car.subsector = R_PointInSubSector(car.x, car.y);
  players[0].mo = &car;
  viewplayer = &players[0];
  chasecamera = true;
  fixed_t x = 0;
  for (auto _ : state) {
    viewx = car.x;
    viewy = car.y;
    viewz = 41 * FRACUNIT;
    viewangle = 0;
    R_ChaseCamera();
    x = viewx;
  }
  state.counters["behind"] = (car.x - x) / 65536.0;
  players[0].mo = nullptr;
  viewplayer = nullptr;
}
BENCHMARK(BM_ChaseCameraWorstCase)->Unit(benchmark::kMicrosecond);

// The generated track's start with its grid of cars, drawn from the chase
// camera as the race shows it (sprites where the cars have no model).
void BM_GeneratedTrackGridFrame(benchmark::State& state) {
  EnterFolder();
  if (!MountTrack()) {
    state.SkipWithError("the track could not be made");
    return;
  }
  OpenWindow(640, 400);
  R_InitTables();
  R_InitSpriteLumps();
  R_InitSprites(spritenames);
  P_Race.QB_InitLevelCars = QB_InitLevelCars;
  const bool loaded = LoadTrack();
  P_Race.QB_InitLevelCars = p_raceservices_t{}.QB_InitLevelCars;
  if (!loaded) {
    state.SkipWithError("the track could not be loaded");
    CloseWindow();
    return;
  }
  chasecamera = true;
  for (int32_t i = 0; i < 3; ++i) {
    R_DrawPlayerView(&players[0]);
    glFinish();
  }
  std::vector<double> frames;
  for (auto _ : state) {
    const int64_t start = Sys_MonotonicNanoseconds();
    R_DrawPlayerView(&players[0]);
    glFinish();
    const double seconds = static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9;
    state.SetIterationTime(seconds);
    frames.push_back(seconds);
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) state.counters["median_ms"] = frames[frames.size() / 2] * 1000.0;
  state.counters["sprites"] = numglsprites;
  CloseWindow();
  R_ShutDownSprites();
  sprites.clear();
}
BENCHMARK(BM_GeneratedTrackGridFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
