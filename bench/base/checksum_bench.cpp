// CRC-32 and SHA-1 throughput on the same bytes as the reference tools:
// zlib's crc32 in the same process, and the sha1sum program reading a file
// of the same bytes from the page cache.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/m_crc32.h"
#include "base/m_sha1.h"

namespace {

constexpr size_t kLargeSize = size_t{256} << 20;

const std::vector<uint8_t>& Noise() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kLargeSize);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint8_t& v : b) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = static_cast<uint8_t>(x >> 32);
    }
    return b;
  }();
  return bytes;
}

void BM_CRC32_Quarn(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const uint8_t* p = Noise().data();
  for (auto _ : state) benchmark::DoNotOptimize(quarn::M_CRC32(0, p, size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_CRC32_Zlib(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const uint8_t* p = Noise().data();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, p, static_cast<uInt>(size)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha1_Quarn(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const uint8_t* p = Noise().data();
  uint8_t digest[quarn::SHA1DIGESTSIZE];
  for (auto _ : state) {
    quarn::M_Sha1Digest(p, size, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// sha1sum over a file of the same bytes; the first run puts the file in
// the page cache. Wall-clock time, since the work is done by the child.
void BM_Sha1_Sha1sum(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "quarn-bench-sha1.bin";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Noise().data()), static_cast<std::streamsize>(size));
  }
  const std::string command = "sha1sum '" + path.string() + "' > /dev/null";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("sha1sum failed");
    std::filesystem::remove(path);
    return;
  }
  for (auto _ : state) {
    const int rc = std::system(command.c_str());
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_CRC32_Quarn)->Arg(4 << 10)->Arg(1 << 20)->Arg(kLargeSize)->UseRealTime();
BENCHMARK(BM_CRC32_Zlib)->Arg(4 << 10)->Arg(1 << 20)->Arg(kLargeSize)->UseRealTime();
BENCHMARK(BM_Sha1_Quarn)->Arg(1 << 20)->Arg(kLargeSize)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1_Sha1sum)->Arg(kLargeSize)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

