// Loading a large compiled image, and the calculation routine.
#include <benchmark/benchmark.h>

#include "scriptlang/ps_runtime.h"

namespace quarn {
namespace {

// An image of 1 000 script procedures and 10 000 exported and plain globals.
std::string LargeImage() {
  TPSImage img;
  const uint8_t codes[] = {tcU8, tcS32, tcString, tcDouble, tcVariant, tcInt64, tcWideString};
  for (uint8_t c : codes) {
    img.Types.emplace_back();
    img.Types.back().BaseType = c;
  }
  img.Types.emplace_back();
  img.Types.back().BaseType = tcRecord;
  img.Types.back().FieldTypes = {1, 2, 4};
  img.Types.emplace_back();
  img.Types.back().BaseType = tcArray;
  img.Types.back().ElementType = 7;
  for (int i = 0; i < 1000; ++i) {
    TPSImageProc p;
    p.Name = "PROC" + std::to_string(i);
    p.Decl = "-1 @1 !2";
    p.Code = std::string(64, '\xFF') + "\x09";
    img.Procs.push_back(std::move(p));
  }
  for (int i = 0; i < 10000; ++i) {
    TPSImageVar v;
    v.TypeNo = static_cast<uint32_t>(i % img.Types.size());
    if (i % 4 == 0) v.ExportName = "VAR" + std::to_string(i);
    img.Vars.push_back(std::move(v));
  }
  img.MainProc = 0;
  return PSWriteImage(img);
}

void BM_LoadLargeImage(benchmark::State& state) {
  const std::string image = LargeImage();
  TPSExec exec;
  for (auto _ : state) {
    bool ok = exec.LoadData(image);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("load failed");
  }
  state.counters["bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_LoadLargeImage)->Unit(benchmark::kMillisecond);

void BM_CalculateIntegerAdd(benchmark::State& state) {
  TPSExec exec;
  auto s32 = PSNewTypeRec(tcS32);
  s32->ComputeSize();
  uint8_t dst[4] = {}, src[4] = {1, 0, 0, 0};
  for (auto _ : state) {
    exec.Calculate(dst, src, s32.get(), s32.get(), ocAdd);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculateIntegerAdd);

void BM_CalculateByteAddInteger(benchmark::State& state) {
  TPSExec exec;
  auto u8 = PSNewTypeRec(tcU8);
  u8->ComputeSize();
  auto s32 = PSNewTypeRec(tcS32);
  s32->ComputeSize();
  uint8_t dst[1] = {}, src[4] = {1, 0, 0, 0};
  for (auto _ : state) {
    exec.Calculate(dst, src, u8.get(), s32.get(), ocAdd);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculateByteAddInteger);

void BM_StackPushPop(benchmark::State& state) {
  auto s32 = PSNewTypeRec(tcS32);
  s32->ComputeSize();
  TPSStack stack;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) stack.PushType(s32.get());
    for (int i = 0; i < 1000; ++i) stack.Pop();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StackPushPop);

}  // namespace
}  // namespace quarn

