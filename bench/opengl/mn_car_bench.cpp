// The car page's turning car: one menu frame's M_DrawCarModel of a
// generator's car at the page's place and camera (144 x 144, distance 80,
// tilt 30 degrees), drawn in software and copied into menu screen 3, with
// the car's skin picture read and swapped in (row 1) and without a skin
// (row 0).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "legacydata/ld_game.h"
#include "opengl/gl_main.h"
#include "opengl/gl_models.h"
#include "opengl/mdl_i3d.h"
#include "opengl/t_main.h"
#include "platform/sys_time.h"
#include "racing/quarn_cars.h"
#include "screens/mn_drawmodel.h"
#include "video/v_video.h"
#include "screens/m_services.h"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

// Fourteen palettes of 768 zero bytes, the one lump this benchmark serves: other names give -1, so
// CacheLumpNum can ignore its index.
std::vector<uint8_t> playpal(768 * 14);
int32_t NumForName(const std::string& name) { return name == "PLAYPAL" ? 0 : -1; }
patchref_t CacheLumpNum(int32_t) { return {playpal.data(), static_cast<int32_t>(playpal.size())}; }

// Most significant byte first, as PNG wants its integers: 64 becomes 00 00 00 40.
void Append32(std::string& out, uint32_t v) {
  for (int32_t s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s);
}
// The length counts the data alone, while the CRC also covers the four type letters; hence the
// joined body.
void Chunk(std::string& out, const char* type, const std::string& data) {
  Append32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  Append32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A 64 x 64 RGB picture of stripes, so that the skin's texels differ.
std::string SkinPNG() {
  std::string rows;
  for (int32_t y = 0; y < 64; ++y) {
    // Each PNG row starts with a filter byte, 0 for unfiltered, so rows grows by 1 + 64 * 3 = 193
    // bytes a line.
    rows += '\0';
    for (int32_t x = 0; x < 64; ++x) {
      rows += static_cast<char>(40 + 3 * x);
      rows += static_cast<char>(200 - 2 * y);
      rows += static_cast<char>((x ^ y) * 4);
    }
  }
  // compressBound gives the worst case; compress2 then overwrites size with the length really
  // used, and the resize below cuts off the unused tail.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  z.resize(size);
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string ihdr;
  Append32(ihdr, 64);
  Append32(ihdr, 64);
  // The explicit length keeps the zero bytes, at which a plain literal would end. The values are 8
  // bits a channel, RGB, deflate, standard filtering, no interlace.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

void BM_MenuCarFrame(benchmark::State& state) {
  const int32_t row = static_cast<int32_t>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("quarn-menucar-" + std::to_string(Sys_MonotonicNanoseconds()));
  const fs::path previous = fs::current_path();
  fs::create_directories(dir);
  fs::current_path(dir);
  // The final 0 keeps a value already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  OutputHook = [](const std::string&) {};
  // Set before V_Init, since the 2D layer takes its palette through these functions.
  V_LumpSource = {NumForName, CacheLumpNum, nullptr};
  V_Init(640, 400);
  gl_screenwidth = 640;
  gl_screenheight = 400;
  gl_fullscreen = false;
  gl_screensync = false;
  GL_InitGraphics();
  PAK_InitFileSystem();
  T_Init();
  std::string text;
  for (const ldentry_t& e : LD_MakeCarModels()) {
    WriteFile(dir / "MODELS" / e.name, std::string(e.data.begin(), e.data.end()));
    text += "MODELDEF " + e.name + "\r\n  SCALE 1.0\r\n";
  }
  if (carinfo[1].skin1[0] != '\0') WriteFile(dir / carinfo[1].skin1, SkinPNG());
  SC_ParseModelDefinition(text);
  M_Renderer.M_RenderCarModel = I3D_DrawMenuCar;
  int32_t tic = 0;
  for (auto _ : state) {
    // The turn grows by 0.01 a frame, so successive frames differ; 0.5235988 is 30 degrees in
    // radians.
    M_DrawCarModel(180, 50, 144, 144, row, 80.0f, static_cast<float>(tic++) / 100, 0.5235988f);
    // Column 250, row 120 of the 320-wide screen lies inside the car's box, which starts at 180,
    // 50.
    benchmark::DoNotOptimize(V_Screens[3][120 * 320 + 250]);
  }
  // A default-constructed service table supplies the original hook. The shutdowns below run in the
  // reverse order of the set-up.
  M_Renderer.M_RenderCarModel = m_rendererservices_t{}.M_RenderCarModel;
  gly_FreeModelDefinitions();
  T_ShutDown();
  PAK_ShutDown();
  I_ShutDownGraphics();
  V_ShutDown();
  // Leave the folder before deleting it; the error code keeps a failed removal from throwing.
  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_MenuCarFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
