// Loading each generated track: with the node builder run (its GWA cache
// removed first) and from the cache; the point-in-subsector grid alone,
// with its hit rate.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/mt_utils.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "legacydata/ld_game.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_glnodes.h"
#include "play/p_setup.h"
#include "racing/quarn_xlat_wad.h"
#include "play/p_services.h"
#include "support/level_lookups.h"

namespace {

using namespace quarn;

// The generated container converted and mounted in a folder of its own,
// which becomes the current folder; the maps it holds.
const std::vector<std::string>& Tracks() {
  static const std::vector<std::string> maps = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quarn_bench_play";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    OutputHook = [](const std::string&) {};
    std::vector<uint8_t> bytes;
    std::string error;
    LD_MakeGameContainer(bytes, error);
    {
      std::ofstream f("QUARNB.VOZ", std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    {
      std::ofstream f("tracks.wad", std::ios::binary);
      f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    }
    M_InitTables();
    Z_Init();
    // The worker pool the start-up makes.
    MT_Init(0);
    static TDStringList files;
    files.Add("tracks.wad");
    W_InitMultipleFiles(files);
    R_InitData();
    WireLevelLookups();
    std::vector<std::string> names;
    for (int32_t e = 1; e <= 4; e++)
      for (int32_t m = 1; m <= 9; m++)
        if (W_CheckNumForName(P_EpisodeMapName(e, m)) >= 0) names.push_back(P_EpisodeMapName(e, m));
    return names;
  }();
  return maps;
}

void LoadTrack(const std::string& name) {
  P_LoadLevel(name[1] - '0', name[3] - '0', 1, 2);
}

void BM_LoadWithNodeBuilder(benchmark::State& state) {
  if (static_cast<size_t>(state.range(0)) >= Tracks().size()) {
    state.SkipWithError("no such track");
    return;
  }
  const std::string name = Tracks()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    std::filesystem::remove_all("DATA/BSP");
    LoadTrack(name);
  }
  state.SetLabel(name);
  state.counters["subsectors"] = numsubsectors;
}

void BM_LoadFromCache(benchmark::State& state) {
  if (static_cast<size_t>(state.range(0)) >= Tracks().size()) {
    state.SkipWithError("no such track");
    return;
  }
  const std::string name = Tracks()[static_cast<size_t>(state.range(0))];
  LoadTrack(name);
  for (auto _ : state) LoadTrack(name);
  state.SetLabel(name);
  state.counters["lines"] = numlines;
}

void BM_PointInSubSectorGrid(benchmark::State& state) {
  if (static_cast<size_t>(state.range(0)) >= Tracks().size()) {
    state.SkipWithError("no such track");
    return;
  }
  const std::string name = Tracks()[static_cast<size_t>(state.range(0))];
  LoadTrack(name);
  for (auto _ : state) R_PrecalcPointInSubSector();
  state.SetLabel(name);
  state.counters["cells"] = R_GridWidth() * R_GridHeight();
  state.counters["hit %"] = 100.0 * R_GridHits() / (R_GridWidth() * R_GridHeight());
}

// The container's three tracks; the list itself is made at the first run,
// not while the benchmarks register.
void TrackArgs(benchmark::internal::Benchmark* b) { b->DenseRange(0, 2); }

BENCHMARK(BM_LoadWithNodeBuilder)->Apply(TrackArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromCache)->Apply(TrackArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointInSubSectorGrid)->Apply(TrackArgs)->Unit(benchmark::kMillisecond);

}  // namespace
