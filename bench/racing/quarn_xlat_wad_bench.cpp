// Converting the generated legacy container as the start-up does (the
// worker pool is not up yet then), rendering a 4096x4096 map flat, and
// single bytes of one as the car physics reads its terrain.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/mt_utils.h"
#include "legacydata/ld_game.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"

namespace {

using namespace quarn;

// The generated container in a file of the system's temporary folder.
const std::string& ContainerFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quarn_bench_QUARNB.VOZ").string();
    std::vector<uint8_t> bytes;
    std::string error;
    LD_MakeGameContainer(bytes, error);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }();
  return name;
}

void BM_ConvertGeneratedContainer(benchmark::State& state) {
  const std::string& file = ContainerFile();
  int64_t bytes = 0;
  for (auto _ : state) {
    TDMemoryStream stream;
    QB_ConvertVOZToWAD(file, stream);
    bytes = stream.Size();
    benchmark::DoNotOptimize(stream.Memory());
  }
  state.counters["WAD MB"] = static_cast<double>(bytes) / 1048576.0;
  state.counters["tracks"] = LD_NumGameTracks();
}
BENCHMARK(BM_ConvertGeneratedContainer)->Unit(benchmark::kMillisecond);

// One track's map flat, on the worker pool (range 1) or on one thread.
void BM_RenderMapFlat(benchmark::State& state) {
  const bool split = state.range(0) != 0;
  const std::vector<uint8_t> tiles = LD_MakeTileSet();
  const ldtrack_t track = LD_MakeTrack(1);
  TMapTexture map;
  map.LoadFromBuffer(track.tilemap.data(), TILEMAPSIZE);
  // Every cell turned and shaded, the work of an add-on track.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      map.SetRotation(x, y, (x + y) % 4);
      map.SetShade(x, y, (x * y) % 25);
    }
  std::vector<uint8_t> flat(MAPFLATSIZE);
  if (split) MT_Init(static_cast<int32_t>(std::thread::hardware_concurrency()));
  for (auto _ : state) {
    if (split)
      map.RenderWithTiles(tiles.data(), static_cast<int32_t>(tiles.size()), flat.data());
    else
      QB_RenderTileMap(map.TileMap(), tiles.data(), static_cast<int32_t>(tiles.size()), mapflatstyle_t::kShaded,
                       flat.data(), false);
    benchmark::DoNotOptimize(flat.data());
  }
  if (split) MT_ShutDown();
  state.SetLabel(split ? "worker pool" : "one thread");
}
BENCHMARK(BM_RenderMapFlat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 4096 single bytes of a track's map flat along a diagonal walk: each
// worked out alone from the tile map (range 0), or from its cells resolved
// once (range 1), as the terrain look-up of a flat made when read does.
void BM_MapFlatPixels(benchmark::State& state) {
  const bool resolved = state.range(0) != 0;
  const std::vector<uint8_t> tiles = LD_MakeTileSet();
  const ldtrack_t track = LD_MakeTrack(2);
  const int32_t size = static_cast<int32_t>(tiles.size());
  std::vector<mapflatcell_t> cells(TILEMAPCELLS);
  QB_ResolveTileMapCells(track.tilemap.data(), tiles.data(), size, mapflatstyle_t::kRotateOnly, cells.data());
  uint32_t sum = 0;
  for (auto _ : state)
    for (int32_t i = 0; i < 4096; ++i) {
      const int32_t row = i, column = (i * 7 + 13) & 4095;
      sum += resolved ? QB_ResolvedTileMapPixel(cells.data(), row, column)
                      : QB_TileMapPixel(track.tilemap.data(), tiles.data(), size, mapflatstyle_t::kRotateOnly, row,
                                        column);
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetLabel(resolved ? "resolved cells" : "alone");
}
BENCHMARK(BM_MapFlatPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
