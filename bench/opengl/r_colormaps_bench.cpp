// The tint and fog of one custom colour map: 32 768 nearest-colour look-ups
// over 256 spread colours, as every C_START map costs at start-up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "opengl/r_colormaps.h"

namespace {

void BM_ColormapTintAndFog(benchmark::State& state) {
  std::mt19937 random(56);
  std::vector<uint32_t> colors(256);
  for (uint32_t& c : colors) c = random() & 0xFFFFFF;
  for (auto _ : state) {
    float red = 0, green = 0, blue = 0, fog = 0;
    quarn::R_ColormapTintAndFog(colors.data(), red, green, blue, fog);
    benchmark::DoNotOptimize(fog);
  }
}
BENCHMARK(BM_ColormapTintAndFog)->Unit(benchmark::kMillisecond);

}  // namespace
