// The tokenizer over up to 1 MB of definition text in which every number is bad:
// each one gives a warning and a listing of the lines around it. The
// printed text goes to a hook that only counts it.
#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "base/d_morvel.h"
#include "base/sc_engine.h"

namespace {

using namespace quarn;

size_t printedbytes = 0;

void CountOutput(const std::string& text) { printedbytes += text.size(); }

// Lines of a few bad numbers each, with CR LF ends, to the given size.
std::string MakeBadNumbers(size_t size) {
  std::string text;
  text.reserve(size + 64);
  int32_t i = 0;
  while (text.size() < size) {
    text += FormatText("%dq 0x%dz $g%d\r\n", i, i % 97, i % 13);
    ++i;
  }
  return text;
}

void BM_TokenizerBadNumbers(benchmark::State& state) {
  const std::string text = MakeBadNumbers(static_cast<size_t>(state.range(0)) << 10);
  const TOutputHook old = OutputHook;
  OutputHook = CountOutput;
  printedbytes = 0;
  int64_t numbers = 0;
  for (auto _ : state) {
    TScriptEngine sc(text);
    while (!sc.AtEnd) {
      sc.GetInteger();
      ++numbers;
    }
    benchmark::DoNotOptimize(sc.Number);
  }
  OutputHook = old;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["numbers"] = benchmark::Counter(static_cast<double>(numbers), benchmark::Counter::kAvgIterations);
  state.counters["printed_MB"] =
      benchmark::Counter(static_cast<double>(printedbytes) / (1 << 20), benchmark::Counter::kAvgIterations);
}
// Text sizes in KB: the time per byte stays the same when the listing is linear.
BENCHMARK(BM_TokenizerBadNumbers)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
