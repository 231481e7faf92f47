// Voxel models and sprites: a 64^3 VOX ball read and merged by the fast
// pass and by three full passes, pictures made for 20 voxel files of 64^3
// (collecting, loading, projecting, the WAD written and mounted), and the
// voxel start-up step without any voxel file, with the peak resident size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_io.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "opengl/vx_base.h"
#include "opengl/vx_models.h"
#include "opengl/vx_sprites.h"
#include "opengl/vx_fixture.h"
#include "support/pak_builder.h"

namespace {

using namespace quarn;

// A ball of edge n in three colours.
std::vector<uint8_t> BallVOX(int32_t n) {
  test::voxfile_t vox;
  vox.xs = vox.ys = vox.zs = n;
  // Both the radius and the centre coordinate. For n = 64 it is 31.5, between voxels 31 and 32.
  // The layer x = 0 stays empty, as its nearest voxel has 31.5² + 0.5² + 0.5² = 992.75 against r²
  // = 992.25, so the ball spans 1..62.
  const float r = n / 2.0f - 0.5f;
  for (int32_t x = 0; x < n; ++x)
    for (int32_t y = 0; y < n; ++y)
      for (int32_t z = 0; z < n; ++z) {
        const float dx = x - r, dy = y - r, dz = z - r;
        // Colours run from 1 to 3 in steps of 8 voxels along x and y, and z has no part in them: x
        // = 20, y = 9 gives 1 + (2 + 1) % 3 = 1.
        if (dx * dx + dy * dy + dz * dz <= r * r) vox.voxels[{x, y, z}] = static_cast<uint8_t>(1 + (x / 8 + y / 8) % 3);
      }
  return vox.Bytes();
}

// Builds the ball on the first call and hands out the same bytes from then on. The benchmarks call
// it before their loops, so building it is not timed.
const std::vector<uint8_t>& Ball64() {
  static const std::vector<uint8_t> ball = BallVOX(64);
  return ball;
}

// Drops the engine's messages, and the hook stays in place after the benchmark ends.
void Quiet() { OutputHook = [](const std::string&) {}; }

void BM_VoxelBallFastPass(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t>& ball = Ball64();
  int32_t quads = 0;
  for (auto _ : state) {
    // The mesh is built anew in each iteration, so reading is part of the time and the merge
    // starts from unmerged faces.
    auto opt = VX_BuildVOXMesh("BALL.VOX", ball.data(), static_cast<int32_t>(ball.size()), 0, 1);
    opt->FastOptimize();
    quads = opt->Count;
  }
  state.counters["quads"] = quads;
  // Released after the loop, so this is not part of the measured time.
  VX_FreeWorkCube();
}
// Wall time decides how many iterations run, while the CPU column counts all threads of the
// process, worker threads included.
BENCHMARK(BM_VoxelBallFastPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_VoxelBallThreePasses(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t>& ball = Ball64();
  // The pass limit is a global, so it is kept here and put back after the loop for whatever runs
  // next.
  const int32_t old = vx_maxoptimizerpasscount;
  int32_t quads = 0;
  for (auto _ : state) {
    vx_maxoptimizerpasscount = 3;
    auto opt = VX_BuildVOXMesh("BALL.VOX", ball.data(), static_cast<int32_t>(ball.size()), 0, 1);
    opt->Optimize();
    quads = opt->Count;
  }
  vx_maxoptimizerpasscount = old;
  state.counters["quads"] = quads;
  VX_FreeWorkCube();
}
BENCHMARK(BM_VoxelBallThreePasses)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A fresh folder made current for the benchmark's life.
class TBenchFolder {
 public:
  // Remembers the old current folder before switching. The process id in the name keeps two
  // running processes apart.
  TBenchFolder() {
    old_ = std::filesystem::current_path();
    path_ = std::filesystem::temp_directory_path() / ("vx_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  // Leaves the folder before deleting it, since it should not be removed while it is the current
  // one.
  ~TBenchFolder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path old_, path_;
};

void BM_VoxelSprites20Files(benchmark::State& state) {
  Quiet();
  // Declared before the other locals and so destroyed last; the files below have bare names and
  // land in it.
  TBenchFolder folder;
  {
    TWadWriter base;
    base.AddString("PLAYPAL", std::string(768, '\x40'));
    base.SaveToFile("base.wad");
  }
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string ball(Ball64().begin(), Ball64().end());
  for (int32_t i = 0; i < 20; ++i) {
    // Two letters make the 20 names distinct: i = 0 gives VXBAA, i = 13 gives VXBBD and i = 19
    // gives VXBBJ. The contents are the same ball each time.
    std::string name = "VOXELS/VXB";
    name += static_cast<char>('A' + i / 10);
    name += static_cast<char>('A' + i % 10);
    name += ".VOX";
    entries.emplace_back(name, ball);
  }
  const std::string pak = test::PackOfEntries(entries);
  std::ofstream("sprites.pak", std::ios::binary).write(pak.data(), static_cast<std::streamsize>(pak.size()));
  PAK_InitFileSystem();
  PAK_AddFile("sprites.pak");
  I_InitTempFiles();
  r_generatespritesfromvoxels = true;
  for (auto _ : state) {
    // Mounting base.wad and closing the files again happen with the timer stopped, so only
    // R_MakeVoxelSprites is measured. Each pass starts from a file list that holds base.wad alone.
    state.PauseTiming();
    TDStringList files;
    files.Add("base.wad");
    W_InitMultipleFiles(files);
    state.ResumeTiming();
    R_MakeVoxelSprites();
    state.PauseTiming();
    W_FreeFileStreams(files);
    W_ShutDown();
    state.ResumeTiming();
  }
  // The size of the list as the last pass left it, not a sum over the iterations.
  state.counters["frames"] = static_cast<double>(voxelspritelist.size());
  I_ShutDownTempFiles();
  PAK_ShutDown();
}
BENCHMARK(BM_VoxelSprites20Files)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The definitions step of the voxel start-up with no VOXELDEF anywhere:
// nothing is allocated, and the peak resident size stays where it was.
void BM_VoxelStartUpWithoutVoxels(benchmark::State& state) {
  Quiet();
  I_InitInfo(false);
  SC_InitStateNames();
  // ru_maxrss is a high-water mark that can only rise. A growth of 0 means the loop never went
  // above the earlier peak, which benchmarks run before this one in the same process may have
  // raised.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    SC_ParseVoxelDefinitions();
    VX_FreeWorkCube();
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["peak_rss_growth_kb"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss);
  // The tables raised before the loop come down in reverse order, the state names before the info
  // tables.
  VX_FreeVoxelDefs();
  SC_ShutDownStateNames();
  Info_ShutDown();
}
BENCHMARK(BM_VoxelStartUpWithoutVoxels)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
