// Zone memory: allocation and release pairs, and a level's worth of blocks
// released by tag range.
#include <vector>

#include <benchmark/benchmark.h>

#include "base/z_zone.h"

namespace {

using namespace quarn;

// One block allocated with an owner variable and freed again, as the lump
// cache and the play code do with short-lived blocks.
void BM_ZoneMallocFreePair(benchmark::State& state) {
  Z_Init();
  const int32_t size = static_cast<int32_t>(state.range(0));
  void* owner = nullptr;
  for (auto _ : state) {
    Z_Malloc(size, ZT_LEVEL, &owner);
    benchmark::DoNotOptimize(owner);
    Z_Free(owner);
  }
  state.SetItemsProcessed(state.iterations());
  Z_ShutDown();
}
BENCHMARK(BM_ZoneMallocFreePair)->Arg(16)->Arg(64)->Arg(528);

// Many live blocks: a batch allocated, then freed from the middle out, so
// that every free moves the last table entry.
void BM_ZoneBatchMallocFree(benchmark::State& state) {
  Z_Init();
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<void*> owners(count);
  for (auto _ : state) {
    for (void*& o : owners) Z_Malloc(64, ZT_LEVEL, &o);
    for (int32_t i = 0; i < count; i += 2) Z_Free(owners[i]);
    for (int32_t i = 1; i < count; i += 2) Z_Free(owners[i]);
  }
  state.SetItemsProcessed(state.iterations() * count);
  Z_ShutDown();
}
BENCHMARK(BM_ZoneBatchMallocFree)->Arg(1000)->Arg(100000);

// A level's blocks released at once, as every level load does.
void BM_ZoneFreeTagsLevel(benchmark::State& state) {
  Z_Init();
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<void*> owners(count);
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) Z_Malloc(64, (i & 3) == 0 ? ZT_CACHE : ZT_LEVEL, &owners[i]);
    Z_FreeTags(ZT_LEVEL, 99);
    Z_FreeTags(ZT_CACHE, ZT_CACHE);
  }
  state.SetItemsProcessed(state.iterations() * count);
  Z_ShutDown();
}
BENCHMARK(BM_ZoneFreeTagsLevel)->Arg(100000);

}  // namespace
