// The texture data's costs: the directories built from the converted
// container, a generated track's textures uploaded in advance (its flats
// with the 4096 x 4096 map flat, its walls and its things' sprites), a
// 64 x 64 PNG sprite lump made a column picture, and binding the texture
// that is already bound.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "opengl/gl_main.h"
#include "opengl/gl_render.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "opengl/t_main.h"
#include "opengl/w_sprite.h"
#include "platform/sys_process.h"
#include "play/p_glnodes.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/p_setup.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_xlat_wad.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "support/level_lookups.h"
#include "bench_zone.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

std::vector<uint8_t> playpal(768 * 14);

int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : -1; }
patchref_t CacheLumpNum(int32_t) { return {playpal.data(), static_cast<int32_t>(playpal.size())}; }

void AppendBE(std::string& b, uint32_t v) {
  for (int32_t s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s);
}
void Chunk(std::string& b, const char* type, const std::string& data) {
  AppendBE(b, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  b += body;
  AppendBE(b, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A 64 x 64 RGB sprite of a few colours on a black (transparent) ground.
std::string SpritePNG() {
  std::string rows;
  for (int32_t y = 0; y < 64; y++) {
    rows += '\0';
    for (int32_t x = 0; x < 64; x++) {
      const int32_t dx = x - 32, dy = y - 32;
      const bool inside = dx * dx + dy * dy < 900;
      const uint32_t c = inside ? 0x204080u + static_cast<uint32_t>((x / 8 + y / 8) % 6) * 0x201008u : 0;
      rows += static_cast<char>(c >> 16);
      rows += static_cast<char>(c >> 8);
      rows += static_cast<char>(c);
    }
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  z.resize(size);
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  AppendBE(ihdr, 64);
  AppendBE(ihdr, 64);
  ihdr += std::string("\x08\x02\0\0\0", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

// The converted container mounted from a folder of its own, which becomes
// the current folder; false when the game data could not be made.
bool MountContainer() {
  static const bool mounted = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    OutputHook = [](const std::string&) {};
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path dir = fs::temp_directory_path() / "quarn_bench_textures";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    int32_t code = -1;
    const int32_t maker = Sys_StartProcess({(bin / "legacydata").string(), "container", "QUARNB.VOZ"}, dir.string(),
                                           (dir / "legacydata.out").string());
    if (maker < 0 || !Sys_WaitProcess(maker, 60000, code) || code != 0) return false;
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    {
      std::ofstream f("tracks.wad", std::ios::binary);
      f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    }
    M_InitTables();
    bench::InitZoneOnce();
    MT_Init(0);
    PAK_InitFileSystem();
    T_Init();
    // The PNG sprite of its benchmark, in a WAD of its own after the
    // container, drawn with the container's palette.
    {
      TDStringList first;
      first.Add("tracks.wad");
      W_InitMultipleFiles(first);
      TWadWriter w;
      w.AddString("PLAYPAL", std::string(reinterpret_cast<const char*>(W_CacheLumpName("PLAYPAL", ZT_STATIC)), 768));
      w.AddString("PNGSA0", SpritePNG());
      w.SaveToFile("pngsprite.wad");
      // The cached lumps go while the directory that owns them exists.
      Z_FreeTags(ZT_STATIC, ZT_CACHE);
      W_FreeFileStreams(first);
      W_ShutDown();
    }
    static TDStringList files;
    files.Add("tracks.wad");
    files.Add("pngsprite.wad");
    W_InitMultipleFiles(files);
    R_InitData();
    QB_InitFlatSize();
    return true;
  }();
  return mounted;
}

void BM_InitData(benchmark::State& state) {
  if (!MountContainer()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  const bool cold = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    R_FreeTextureDirectories();
    R_FreeSpriteLumpCache();
    if (cold) Z_FreeTags(ZT_CACHE, ZT_CACHE);
    state.ResumeTiming();
    R_InitData();
  }
  state.SetLabel(cold ? "lumps read from the file" : "lumps in the zone cache");
  state.counters["textures"] = numtextures;
  state.counters["flats"] = numflats;
  state.counters["sprite lumps"] = numspritelumps;
}
BENCHMARK(BM_InitData)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A window of its own for the uploads.
void OpenWindow() {
  static bool open = false;
  if (open) return;
  open = true;
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(640, 400);
  gl_screenwidth = 640;
  gl_screenheight = 400;
  gl_fullscreen = false;
  gl_screensync = false;
  GL_InitGraphics();
}

// One definition per sprite name with a frame for every lump of that name,
// one view each: what the sprite set-up gives the container's sprites.
void DefineSprites() {
  if (spritenames == nullptr) I_InitInfo(false);
  sprites.assign(static_cast<size_t>(numspritenames), spritedefinfo_t());
  for (int32_t i = 0; i < numspritelumps; i++) {
    if (!spriteissprite[static_cast<size_t>(i)]) continue;
    const std::string name = char8tostring(W_GetNameForNum(firstspritelump + i));
    if (name.size() < 6) continue;
    for (int32_t s = 0; s < numspritenames; s++) {
      if (Info_SpriteNameText(spritenames[s]) != name.substr(0, 4)) continue;
      const size_t frame = static_cast<size_t>(name[4] - 'A');
      if (frame >= 29) break;
      std::vector<spriteframeinfo_t>& frames = sprites[static_cast<size_t>(s)].spriteframes;
      if (frames.size() <= frame) frames.resize(frame + 1);
      frames[frame].rotate = 0;
      frames[frame].lump[0] = i;
      break;
    }
  }
}

void BM_PrecacheTrackTextures(benchmark::State& state) {
  if (!MountContainer()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  OpenWindow();
  WireLevelLookups();
  P_LoadLevel(1, 1, 1, 2);
  DefineSprites();
  // The sprites of every thing kind the container has pictures for, as
  // things of the track.
  std::vector<mobj_t> things;
  for (int32_t s = 0; s < static_cast<int32_t>(sprites.size()); s++)
    if (!sprites[static_cast<size_t>(s)].spriteframes.empty()) {
      mobj_t m{};
      m.thinker.function = P_RunMobj;
      m.sprite = s;
      things.push_back(m);
    }
  const thinker_t savedcap = thinkercap;
  thinker_t* last = thinkercap.prev;
  for (mobj_t& m : things) {
    last->next = &m.thinker;
    m.thinker.prev = last;
    last = &m.thinker;
  }
  last->next = &thinkercap;
  thinkercap.prev = last;
  // The default filter uploads level 0 alone; a mipmap filter builds every
  // level through GLU.
  gly_SetTextureFilter(state.range(0) != 0 ? 5 : 0);
  int32_t uploads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gly_ClearTextureCache();
    state.ResumeTiming();
    gly_PrecacheLevelTextures();
    glFinish();
  }
  int32_t big = 0;
  for (int32_t f = 0; f < numflats; f++) {
    gltexinfo_t* r = gly_GetFlatTexture(flats[static_cast<size_t>(f)].lump, true);
    if (r != nullptr && r->kind == GLTEX_FLAT && r->names[GLTEX_PLAIN] != 0) {
      uploads++;
      if (r->realwidth == 4096) big++;
    }
  }
  int32_t walls = 0;
  for (int32_t t = 0; t < numtextures; t++)
    if (gly_GetWallTexture(t, true)->names[GLTEX_PLAIN] != 0) walls++;
  int32_t spritesshown = 0;
  for (int32_t i = 0; i < numspritelumps; i++) {
    gltexinfo_t* r = gly_GetSpriteTexture(firstspritelump + i, true);
    if (r != nullptr && r->names[GLTEX_PLAIN] != 0) spritesshown++;
  }
  state.counters["flats"] = uploads;
  state.counters["4096 flats"] = big;
  state.counters["walls"] = walls;
  state.counters["sprites"] = spritesshown;
  state.SetLabel(state.range(0) != 0 ? "GL_LINEAR_MIPMAP_LINEAR" : "GL_NEAREST");
  gly_SetTextureFilter(0);
  thinkercap = savedcap;
  if (thinkercap.next != &thinkercap) thinkercap.next->prev = &thinkercap;
  if (thinkercap.prev != &thinkercap) thinkercap.prev->next = &thinkercap;
}
BENCHMARK(BM_PrecacheTrackTextures)->Arg(0)->Arg(1)->MinTime(3)->Unit(benchmark::kMillisecond);

void BM_PNGSpriteToColumnPicture(benchmark::State& state) {
  if (!MountContainer()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  const int32_t lump = W_GetNumForName("PNGSA0");
  void** entry = spritelumpcache->Entry(lump);
  for (auto _ : state) {
    // The copy dropped: the lump is decoded and converted again.
    if (*entry != nullptr && *entry != SPRITELUMP_PLAIN && *entry != SPRITELUMP_UNDECODED) Z_Free(*entry);
    *entry = nullptr;
    benchmark::DoNotOptimize(W_CacheSpriteNum(lump, ZT_CACHE));
  }
  state.counters["bytes"] = W_SpriteLumpLength(lump);
}
BENCHMARK(BM_PNGSpriteToColumnPicture)->Unit(benchmark::kMicrosecond);

void BM_RebindBoundTexture(benchmark::State& state) {
  if (!MountContainer()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  OpenWindow();
  gltexinfo_t* r = gly_GetWallTexture(1, false);
  gly_BindWallTexture(r);
  for (auto _ : state) gly_BindWallTexture(r);
  gltexinfo_t* f = gly_GetFlatTexture(flats[1].lump, false);
  gly_BindFlatTexture(f, 3);
  for (int32_t i = 0; i < 1000; i++) gly_BindFlatTexture(f, 3);
}
BENCHMARK(BM_RebindBoundTexture)->Unit(benchmark::kNanosecond);

}  // namespace

namespace {
// The 4096 x 4096 map flat alone, uploaded again and again.
void BM_UploadMapFlat(benchmark::State& state) {
  if (!MountContainer()) {
    state.SkipWithError("the game data could not be made");
    return;
  }
  OpenWindow();
  const int32_t lump = W_GetNumForName("FMAP00");
  for (auto _ : state) {
    state.PauseTiming();
    gly_ClearLumpRecords();
    state.ResumeTiming();
    gly_BindFlatTexture(gly_GetFlatTexture(lump, false), -1);
    glFinish();
  }
}
BENCHMARK(BM_UploadMapFlat)->MinTime(3)->Unit(benchmark::kMillisecond);
}  // namespace
