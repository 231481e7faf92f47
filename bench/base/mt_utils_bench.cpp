// The worker pool: what one call of a job runner costs beyond its jobs, and
// split zeroing and copying of large buffers against one thread.
#include <vector>

#include <benchmark/benchmark.h>

#include "base/d_morvel.h"
#include "base/mt_utils.h"
#include "platform/sys_threads.h"

namespace {

using namespace quarn;

int32_t EmptyJob(void*) { return 0; }

int32_t Processors() { return Sys_ProcessorCount(); }

// Overhead per call: every job empty, so the time is the hand-over, the
// wake-ups and the waits.
void BM_MTExecute2(benchmark::State& state) {
  MT_Init(Processors());
  for (auto _ : state) MT_Execute2({{EmptyJob, nullptr}, {EmptyJob, nullptr}});
  state.SetItemsProcessed(state.iterations());
  MT_ShutDown();
}
BENCHMARK(BM_MTExecute2)->UseRealTime();

void BM_MTExecute17(benchmark::State& state) {
  MT_Init(Processors());
  mtjob_t jobs[17];
  for (mtjob_t& j : jobs) j = {EmptyJob, nullptr};
  for (auto _ : state) MT_Execute17(jobs);
  state.SetItemsProcessed(state.iterations());
  MT_ShutDown();
}
BENCHMARK(BM_MTExecute17)->UseRealTime();

int32_t EmptyIterate(void*) { return 0; }

void BM_MTIterate(benchmark::State& state) {
  MT_Init(Processors());
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) MT_Iterate(EmptyIterate, nullptr, count);
  state.SetItemsProcessed(state.iterations());
  MT_ShutDown();
}
BENCHMARK(BM_MTIterate)->Arg(0)->Arg(65)->UseRealTime();

// A 1024x768 32-bit layer, the size the 2D layer clears every frame.
constexpr int32_t kLayerBytes = 1024 * 768 * 4;

// Zeroing on one thread and split, for the layer and for a buffer far beyond
// the caches.
void BM_ZeroOneThread(benchmark::State& state) {
  const int32_t size = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(size);
  for (auto _ : state) {
    ZeroBytes(buffer.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ZeroOneThread)->Arg(kLayerBytes)->Arg(256 << 20)->UseRealTime();

void BM_MTZeroMemory(benchmark::State& state) {
  MT_Init(Processors());
  const int32_t size = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(size);
  for (auto _ : state) {
    MT_ZeroMemory(buffer.data(), size, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
  MT_ShutDown();
}
BENCHMARK(BM_MTZeroMemory)->Arg(kLayerBytes)->Arg(256 << 20)->UseRealTime();

void BM_MTCopyLayer(benchmark::State& state) {
  MT_Init(Processors());
  std::vector<uint8_t> from(kLayerBytes, 1), to(kLayerBytes);
  for (auto _ : state) {
    MT_MemCopy(to.data(), from.data(), kLayerBytes, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kLayerBytes);
  MT_ShutDown();
}
BENCHMARK(BM_MTCopyLayer)->UseRealTime();

}  // namespace
