// Costs of the platform layer that the engine pays often: resolving names
// without case, listing a data folder, and handing a job to a parked worker.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/sys_files.h"
#include "platform/sys_threads.h"
#include "platform/sys_time.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// A data folder of 512 mixed-case files below the system's temporary folder.
class TBenchFolder {
 public:
  TBenchFolder() {
    path_ = fs::temp_directory_path() / ("quarn-bench-" + std::to_string(Sys_MonotonicNanoseconds()));
    fs::create_directories(path_ / "Data");
    for (int i = 0; i < 512; ++i) {
      std::string name = "Map" + std::to_string(i) + (i % 2 == 0 ? ".Wad" : ".lmp");
      std::ofstream(path_ / "Data" / name) << "x";
    }
  }
  ~TBenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Name(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  fs::path path_;
};

void BM_NativePathExact(benchmark::State& state) {
  TBenchFolder folder;
  const std::string name = folder.Name("Data/Map300.Wad");
  for (auto _ : state) benchmark::DoNotOptimize(Sys_NativePath(name));
}
BENCHMARK(BM_NativePathExact);

void BM_NativePathFolded(benchmark::State& state) {
  TBenchFolder folder;
  const std::string name = folder.Name("DATA/MAP300.WAD");
  for (auto _ : state) benchmark::DoNotOptimize(Sys_NativePath(name));
}
BENCHMARK(BM_NativePathFolded);

void BM_ListFolderWads(benchmark::State& state) {
  TBenchFolder folder;
  const std::string mask = folder.Name("data/*.wad");
  for (auto _ : state) benchmark::DoNotOptimize(Sys_ListFolder(mask));
}
BENCHMARK(BM_ListFolderWads);

struct pingpong_t {
  TSysEvent go;
  TSysEvent done;
  std::atomic<bool> terminated{false};
};

int32_t PingPongWorker(void* parameter) {
  auto* p = static_cast<pingpong_t*>(parameter);
  for (;;) {
    p->go.Wait();
    if (p->terminated.load()) return 0;
    p->done.Set();
  }
}

// One job handed to a worker parked on an event and waited for.
void BM_ParkedWorkerRoundTrip(benchmark::State& state) {
  pingpong_t p;
  TSysThread worker;
  worker.Start(PingPongWorker, &p);
  for (auto _ : state) {
    p.go.Set();
    p.done.Wait();
  }
  p.terminated.store(true);
  p.go.Set();
  worker.Join();
}
BENCHMARK(BM_ParkedWorkerRoundTrip)->UseRealTime();

}  // namespace

}  // namespace quarn

