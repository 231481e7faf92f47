// The light code's costs: one light-map update on llvmpipe (two
// rasterizer threads) with 32 lights spread over the box, last tic's
// regions put back and every upload finished, for lights of size 128 and
// 256; the values of 1000 light definitions for one tic; and the peak
// resident memory of frames of the generated track with light maps off,
// then on (the grid and the upload buffer counted).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/gl_sprites.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_dynlights.h"
#include "opengl/r_main.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_glnodes.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"
#include "support/level_lookups.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "bench_zone.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Puts the process into the state every benchmark here relies on. The static flag turns later
// calls into no-ops, so each benchmark can call it first. The folder name ends in the monotonic
// clock's nanoseconds, which keeps runs apart, and the relative file names used further down
// resolve inside it.
void EnterFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const fs::path dir = fs::temp_directory_path() / ("quarn-lightbench-" + std::to_string(Sys_MonotonicNanoseconds()));
  fs::create_directories(dir);
  fs::current_path(dir);
  // The last argument 0 leaves a value already set in the environment alone, so a run can choose
  // another driver or thread count from outside.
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

// Replaces whatever was mounted before. The list is static because the streams of the previous
// call must still be reachable here: they are freed before the list is cleared. The texture
// directories are dropped too, so a caller has to run R_InitData again afterwards.
void Mount(const std::vector<std::string>& names) {
  static TDStringList files;
  W_FreeFileStreams(files);
  files.Clear();
  W_ShutDown();
  R_FreeTextureDirectories();
  for (const std::string& n : names) files.Add(n);
  W_InitMultipleFiles(files);
}

int32_t VNumForName(const std::string& name) { return W_CheckNumForName(name); }
patchref_t VCacheLumpNum(int32_t lump) {
  return {static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE)), W_LumpLength(lump)};
}

// Needs the WAD files mounted first, since the video code's lump lookups go to the mounted
// directory. Unlike EnterFolder it does its work on every call, and each benchmark pairs it with
// CloseWindow.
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

// Undoes OpenWindow in reverse: level data and textures go while the graphics are still up, then
// the graphics, then the video buffers.
void CloseWindow() {
  gly_FreeLevelData();
  gly_ClearTextureCache();
  I_ShutDownGraphics();
  V_ShutDown();
}

// One hall of 8192 x 8192 map units around the origin, 1024 high: the
// whole light-map box stands inside it.
bool LoadHall() {
  test::TMapWriter m;
  const int32_t hall = m.Sector(0, 1024);
  m.Room({{-4096, -4096}, {-4096, 4096}, {4096, 4096}, {4096, -4096}}, hall);
  TWadWriter w;
  // 768 bytes are 256 colours of three bytes, all the same dark grey.
  w.AddString("PLAYPAL", std::string(768, '\x20'));
  w.AddString("WALL1", test::OnePixelPicture(100));
  w.AddString("PNAMES", test::MinimalPNames());
  w.AddString("TEXTURE1", test::MinimalTexture1());
  w.AddSeparator("F_START");
  // A flat is 64 x 64 bytes, hence 4096, here all of one palette index.
  w.AddString("FLOOR1", std::string(4096, '\x40'));
  w.AddSeparator("F_END");
  test::AddMinimalSpriteAndColormapLumps(w);
  for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
    // A lump without bytes, such as a map's name marker, is written as a separator.
    if (bytes.empty()) w.AddSeparator(lump);
    else w.AddString(lump, bytes);
  }
  if (!w.SaveToFile("lighthall.wad")) return false;
  Mount({"lighthall.wad"});
  R_InitData();
  OpenWindow(320, 200);
  // No player start is added to the hall, so player 0 is out of the game while the level loads and
  // comes back afterwards.
  playeringame[0] = false;
  try {
    P_LoadLevel(1, 1, 1, 2);
  } catch (...) {
    return false;
  }
  playeringame[0] = true;
  return true;
}

void BM_LightMapUpdate(benchmark::State& state) {
  EnterFolder();
  if (!LoadHall()) {
    state.SkipWithError("the hall could not be loaded");
    CloseWindow();
    return;
  }
  // The camera at the origin looking along -x: the box spans GL x -31..1,
  // height -4..4, z -16..16. 32 lights on a 8 x 4 lattice over it.
  glcamera = {0, 0, 0, 0, 270, 0};
  // Map units to GL units: 128 becomes 1.0 and 256 becomes 2.0.
  const float size = static_cast<float>(state.range(0)) / 128.0f;
  std::vector<gllightvalues_t> lights(32);
  std::vector<gllightdisc_t> discs;
  for (int32_t i = 0; i < 32; ++i) {
    gllightvalues_t& l = lights[static_cast<size_t>(i)];
    // The three low bits of the index pick the colour, giving eight mixes. Light 5 (binary 101)
    // gets red 1, green 0.25 and blue 1.
    l.r = (i & 1) ? 1.0f : 0.25f;
    l.g = (i & 2) ? 1.0f : 0.25f;
    l.b = (i & 4) ? 1.0f : 0.25f;
    l.size = size;
    gllightdisc_t d;
    // The disc keeps a pointer into the vector, which got its full size up front and must not grow
    // from here on.
    d.light = &l;
    // Eight columns in x, four rows in z and three heights in turn. Light 13 stands at x -29 + 3.5
    // * 5 = -11.5, y 0.5 + 0.5 * 1 = 1 and z -12 + 8 * 1 = -4.
    d.x = -29.0f + 3.5f * static_cast<float>(i % 8);
    d.y = 0.5f + 0.5f * static_cast<float>(i % 3);
    d.z = -12.0f + 8.0f * static_cast<float>(i / 8);
    discs.push_back(d);
  }
  gllightdiscs = discs;
  numlightdiscs = 32;
  gl_uselightmaps = true;
  // The first pass makes the grid and the volume.
  leveltime = 1;
  gly_BeginLightMapPass();
  gly_EndLightMapPass();
  glFinish();
  for (auto _ : state) {
    ++leveltime;
    const int64_t start = Sys_MonotonicNanoseconds();
    gly_BeginLightMapPass();
    gly_EndLightMapPass();
    // GL calls may return before their work is done. Waiting here, before the clock is read,
    // brings the uploads and the drawing into the measured time.
    glFinish();
    // Manual time is given in seconds, so the nanoseconds are divided by 1e9.
    state.SetIterationTime(static_cast<double>(Sys_MonotonicNanoseconds() - start) / 1e9);
  }
  state.counters["regions"] = gly_NumLightMapRegions();
  state.counters["glerror"] = static_cast<double>(glGetError());
  // The discs point at lights that are local to this function, so the count goes to zero before
  // they are destroyed.
  numlightdiscs = 0;
  gl_uselightmaps = false;
  CloseWindow();
}
BENCHMARK(BM_LightMapUpdate)->Arg(128)->Arg(256)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_LightDefState1000(benchmark::State& state) {
  EnterFolder();
  std::string text;
  const char* kinds[3] = {"pointlight", "flickerlight", "pulselight"};
  // The kind changes with i % 3 and the offsets come with odd i, so six variants repeat. L7 is a
  // flickerlight with a random offset.
  for (int32_t i = 0; i < 1000; ++i)
    text += std::string(kinds[i % 3]) + " L" + std::to_string(i) +
            " { color 1 0.5 0 color2 0 0 1 size 64 size2 128 interval 2 colorinterval 0.5 chance 0.25 " +
            (i % 2 ? "randomoffset offset 0 16 0 offset2 16 0 16" : "") + " }\n";
  // Earlier definitions are dropped so that indices 0 to 999 in the timed loop mean the ones
  // parsed next.
  R_ShutDownDynamicLights();
  SC_ParceDynamicLight(text);
  leveltime = 0;
  for (auto _ : state) {
    ++leveltime;
    for (int32_t i = 0; i < 1000; ++i) benchmark::DoNotOptimize(R_GetLightDefState(i));
  }
  state.counters["lights"] = static_cast<double>(dynamiclights.size());
  R_ShutDownDynamicLights();
  leveltime = 0;
}
BENCHMARK(BM_LightDefState1000)->Unit(benchmark::kMicrosecond);

// The generated track, converted once and mounted.
bool MountTrack() {
  // Set only after the conversion has succeeded, so a failed attempt is repeated on the next call.
  static bool made = false;
  if (!made) {
    // The generator is looked for beside the benchmark's own executable, because the current
    // folder is by now the temporary one.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({(bin / "legacydata").string(), "container", "QUARNB.VOZ"},
                                         fs::current_path().string(), "legacydata.out");
    if (pid < 0 || !Sys_WaitProcess(pid, 60000, code) || code != 0) return false;
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    // The stream closes at the end of this block, which writes out its buffer before Mount opens
    // the file.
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

// Linux reports ru_maxrss in kilobytes, so 524288 gives 512.
double PeakRSSMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Frames of the track's start while the race runs; the process's peak
// resident set after them. Run off first, then on: the peak only grows.
void BM_TrackPeakMemory(benchmark::State& state) {
  EnterFolder();
  if (!MountTrack()) {
    state.SkipWithError("the track could not be made");
    return;
  }
  OpenWindow(640, 400);
  // Looked up after MountTrack, because flat numbers come from the directories it has just
  // rebuilt.
  skyflatnum = R_FlatNumForName("F_SKY1");
  gamemap = 1;
  try {
    P_LoadLevel(1, 1, 1, 2);
  } catch (...) {
    state.SkipWithError("the track could not be loaded");
    CloseWindow();
    return;
  }
  const mobj_t* mo = players[0].mo;
  gl_uselightmaps = state.range(0) != 0;
  // Shadows follow the light maps, so the difference between the two runs includes both.
  gl_drawshadows = gl_uselightmaps;
  for (auto _ : state) {
    for (int32_t tic = 0; tic < 35; ++tic) {
      ++leveltime;
      viewplayer = nullptr;
      viewx = mo->x;
      viewy = mo->y;
      // The eye is 41 map units above the thing's base, in fixed point.
      viewz = mo->z + 41 * FRACUNIT;
      viewangle = mo->angle;
      // The sine and cosine are taken from the angle set just above. The shift cuts the angle down
      // to a table index.
      viewsin = FineSineTable[viewangle >> ANGLETOFINESHIFT];
      viewcos = FineCosineTable[viewangle >> ANGLETOFINESHIFT];
      R_RenderScene();
    }
    glFinish();
  }
  state.counters["peak_rss_mb"] = PeakRSSMegabytes();
  gl_uselightmaps = false;
  gl_drawshadows = false;
  CloseWindow();
}
// The fixed count makes both runs draw the same 3 * 35 = 105 frames, so their peaks can be
// compared.
BENCHMARK(BM_TrackPeakMemory)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn
