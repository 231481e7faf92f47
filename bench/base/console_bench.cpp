// The console: a command file of 100 000 lines of settings, printing and
// unknown words run into the open console, its ring and its history.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_morvel.h"
#include "base/m_misc.h"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

constexpr int32_t LINES = 100000;

std::string MakeCommandFile() {
  const char* const kinds[10] = {
      "set sfx_volume %d",   "get numlaps",          "printf lap %d done", "numlaps",
      "// comment %d",       "interpolate on",       "nosuchword",         "typeof key_fire",
      "lumpnum PLAYPAL",     "set pilotname Ann %d",
  };
  std::string text;
  for (int32_t i = 0; i < LINES; ++i) text += FormatText(kinds[i % 10], i % 16) + "\r\n";
  const fs::path path = fs::temp_directory_path() / "quarn_console_bench.con";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path.string();
}

// The file is written and the console set up once, before the timed loop, so a pass measures only
// the exec command. Console state left by one pass carries over into the next.
void BM_ConsoleCommandFile(benchmark::State& state) {
  const std::string name = MakeCommandFile();
  M_LoadDefaults();
  C_Init();
  autoexecpending = false;
  for (auto _ : state) {
    C_ExecuteCmdText("exec", name);
    benchmark::DoNotOptimize(C_HistoryCount());
  }
  // One pass counts as LINES items, so the reported rate is command lines per second.
  state.SetItemsProcessed(state.iterations() * LINES);
  C_ShutDown();
  fs::remove(name);
}
BENCHMARK(BM_ConsoleCommandFile)->Unit(benchmark::kMillisecond);

}  // namespace
