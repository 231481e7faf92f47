// The worker pool: what one call of a job runner costs beyond its jobs, and
// split zeroing and copying of large buffers against one thread.
#include <vector>

#include <benchmark/benchmark.h>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "platform/sys_threads.h"

namespace {

using namespace quarn;

int32_t EmptyJob(void*) { return 0; }

int32_t Processors() {
  // The pool hands work out only with multithreading on.
  usemultithread = true;
  return Sys_ProcessorCount();
}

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

// Where MT_INLINESIZE comes from: zeroing a buffer of the size on one thread
// against the same zeroing handed to the job threads by MT_Iterate (work
// unknown, so it is always handed out), each slice one range. The size from
// which the split wins is the threshold.
struct zeroslices_t {
  uint8_t* buffer;
  int32_t size;
};

int32_t ZeroSlice(void* parameter) {
  const mtiterate_t& it = *static_cast<const mtiterate_t*>(parameter);
  const zeroslices_t& z = *static_cast<const zeroslices_t*>(it.data);
  const int64_t first = int64_t{z.size} * it.index / it.count, last = int64_t{z.size} * (it.index + 1) / it.count;
  ZeroBytes(z.buffer + first, static_cast<int32_t>(last - first));
  return 0;
}

void BM_ZeroSmallOneThread(benchmark::State& state) {
  const int32_t size = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(size);
  for (auto _ : state) {
    ZeroBytes(buffer.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ZeroSmallOneThread)->RangeMultiplier(4)->Range(4 << 10, 64 << 20)->UseRealTime();

void BM_ZeroSmallHandedOut(benchmark::State& state) {
  MT_Init(Processors());
  const int32_t size = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(size);
  zeroslices_t z{buffer.data(), size};
  for (auto _ : state) {
    MT_Iterate(ZeroSlice, &z, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
  MT_ShutDown();
}
BENCHMARK(BM_ZeroSmallHandedOut)->RangeMultiplier(4)->Range(4 << 10, 64 << 20)->UseRealTime();

// The same for work like the rectangle copies: every 8-bit pixel through
// the palette into a 32-bit one (the bytes written are the size).
struct paletteslices_t {
  const uint8_t* source;
  uint32_t* destination;
  int32_t pixels;
  uint32_t palette[256];
};

void PaletteRange(const paletteslices_t& p, int64_t first, int64_t last) {
  for (int64_t i = first; i < last; ++i) p.destination[i] = p.palette[p.source[i]];
}

int32_t PaletteSlice(void* parameter) {
  const mtiterate_t& it = *static_cast<const mtiterate_t*>(parameter);
  const paletteslices_t& p = *static_cast<const paletteslices_t*>(it.data);
  PaletteRange(p, int64_t{p.pixels} * it.index / it.count, int64_t{p.pixels} * (it.index + 1) / it.count);
  return 0;
}

void BM_PaletteCopy(benchmark::State& state) {
  const bool handout = state.range(0) != 0;
  MT_Init(Processors());
  const int32_t bytes = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> source(bytes / 4);
  std::vector<uint32_t> destination(bytes / 4);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  paletteslices_t p{source.data(), destination.data(), bytes / 4, {}};
  for (int32_t i = 0; i < 256; ++i) p.palette[i] = 0x80000000u | static_cast<uint32_t>(i * 0x010101);
  for (auto _ : state) {
    if (handout)
      MT_Iterate(PaletteSlice, &p, 0);
    else
      PaletteRange(p, 0, p.pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  MT_ShutDown();
}
BENCHMARK(BM_PaletteCopy)
    ->ArgNames({"handout", "bytes"})
    ->ArgsProduct({{0, 1}, {16 << 10, 64 << 10, 256 << 10, 1 << 20, 4 << 20}})
    ->UseRealTime();

}  // namespace
