// Decoding legacy IS2 pictures of 320x200, 1000 at a time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "legacydata/ld_legacy.h"
#include "racing/quarn_pictures.h"

namespace {

using namespace quarn;

// One picture is drawn and encoded before the timing starts, and each iteration then decodes those
// same bytes 1000 times, so a result in milliseconds reads directly as microseconds per picture.
std::vector<uint8_t> MakeIS2(const std::string& name, bool rows) {
  ldpicture_t picture;
  LD_DrawPicture(name, 320, 200, picture);
  std::vector<uint8_t> bytes;
  std::string error;
  LD_EncodeIS2(picture, rows, bytes, error);
  return bytes;
}

void BM_DecodeIS2x1000(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakeIS2(state.range(0) == 0 ? "gradient" : "noise", state.range(1) != 0);
  for (auto _ : state) {
    for (int32_t i = 0; i < 1000; ++i) {
      // A fresh bitmap each time, so its construction and release are part of the cost.
      TQuarnBitmap bitmap;
      bitmap.LoadIS2(bytes.data(), static_cast<int32_t>(bytes.size()));
      benchmark::DoNotOptimize(bitmap.Pixels());
    }
  }
  state.SetLabel(std::string(state.range(0) == 0 ? "opaque" : "noisy") + (state.range(1) != 0 ? " rows" : " columns"));
}
// The first argument picks gradient or noise, the second columns or rows; the gradient is run by
// columns only.
BENCHMARK(BM_DecodeIS2x1000)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace

