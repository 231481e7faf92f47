// A MUS score of 10 000 events counted and converted into stream events.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_music.h"

namespace {

using namespace quarn;

void BM_MusToMidi10000Events(benchmark::State& state) {
  std::string score;
  for (int32_t i = 0; i < 10000; ++i) {
    switch (i % 4) {
      case 0: score += std::string("\x90\xBC\x64\x05", 4); break;  // note with velocity and a delay
      case 1: score += std::string("\x00\x3C", 2); break;          // release
      case 2: score += std::string("\x41\x03\x50", 3); break;      // volume
      default: score += std::string("\xA2\x80\x81\x02", 4); break;  // pitch wheel, a two-byte delay
    }
  }
  score += "\x60";
  std::string mus = std::string("MUS\x1A\0\0\x10\0", 8) + std::string(8, '\0') + score;
  const auto* d = reinterpret_cast<const uint8_t*>(mus.data());
  const int32_t size = static_cast<int32_t>(mus.size());
  std::vector<midistreamevent_t> events(10003);
  for (auto _ : state) {
    const int32_t count = I_CountMusEvents(d, size);
    if (count != 10003 || !I_MusToMidi(d, size, events.data(), count)) state.SkipWithError("not converted");
    benchmark::DoNotOptimize(events.data());
  }
}
BENCHMARK(BM_MusToMidi10000Events)->Unit(benchmark::kMicrosecond);

}  // namespace
