// The foundation on large inputs: the tokenizer over a 10 MB definition
// text, a text of a million lines into a string list, and sequential reads
// through the file cache from the page cache.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/d_morvel.h"
#include "base/sc_engine.h"

namespace {

namespace fs = std::filesystem;

// About 10 MB of definition text: blocks, parenthesised parameters,
// quoted strings, numbers and comments.
const std::string& DefinitionText() {
  static const std::string text = [] {
    std::string t;
    t.reserve(size_t{11} << 20);
    for (int32_t i = 0; t.size() < size_t{10} << 20; ++i) {
      t += "// Actor number " + std::to_string(i) + " of the generated set\r\n";
      t += "actor Generated" + std::to_string(i) + " : Parent " + std::to_string(1000 + i) + "\r\n{\r\n";
      t += "  Health " + std::to_string(i % 500) + "\r\n  Radius 20\r\n  Height 56\r\n  Speed 8\r\n";
      t += "  Obituary \"%o was killed by a generated thing\"\r\n";
      t += "  States\r\n  {\r\n  Spawn:\r\n    POSS AB 10 A_Look\r\n    Loop\r\n";
      t += "  See:\r\n    POSS AABBCCDD 4 A_Chase(\"Melee\", 0x10, 2.5)\r\n    Loop\r\n  }\r\n}\r\n";
    }
    return t;
  }();
  return text;
}

void BM_TokenizeDefinitions(benchmark::State& state) {
  const std::string& text = DefinitionText();
  for (auto _ : state) {
    quarn::TScriptEngine sc(text);
    int64_t tokens = 0;
    while (sc.GetString()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TokenizeDefinitions)->Unit(benchmark::kMillisecond);

// A million lines of 10 to 70 characters, CR LF ends.
const std::string& MillionLines() {
  static const std::string text = [] {
    std::string t;
    for (int32_t i = 0; i < 1000000; ++i) {
      t += "line " + std::to_string(i) + " ";
      t.append(static_cast<size_t>(i % 61), static_cast<char>('a' + i % 26));
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

std::string WriteTempFile(const char* name, const std::string& bytes) {
  std::string path = (fs::temp_directory_path() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void BM_StringListFromText(benchmark::State& state) {
  const std::string& text = MillionLines();
  for (auto _ : state) {
    quarn::TDStringList list;
    list.SetTextStr(text);
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// The first passes of a fresh process pay for the host mapping its new
// pages (a plain vector of a million std::string pays the same); the warm-up
// leaves the steady state, where the heap reuses its pages.
BENCHMARK(BM_StringListFromText)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

// The floor on this machine: the same lines as a plain vector of strings.
void BM_MillionStdStrings(benchmark::State& state) {
  const std::string& text = MillionLines();
  for (auto _ : state) {
    std::vector<std::string> lines;
    lines.reserve(1000000);
    size_t start = 0;
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', start)) {
      lines.emplace_back(text, start, at - start);
      start = at + 2;
    }
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MillionStdStrings)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

void BM_StringListLoadFromFile(benchmark::State& state) {
  const std::string path = WriteTempFile("quarn-bench-lines.txt", MillionLines());
  for (auto _ : state) {
    quarn::TDStringList list;
    list.LoadFromFile(path);
    if (list.GetCount() != 1000000) state.SkipWithError("wrong line count");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MillionLines().size()));
  fs::remove(path);
}
BENCHMARK(BM_StringListLoadFromFile)->MinWarmUpTime(2)->Unit(benchmark::kMillisecond);

// 64 MiB read front to back in pieces of the given size through a 64 KiB
// cache; the file stays in the page cache after the first pass.
void BM_CachedFileSequentialRead(benchmark::State& state) {
  const int32_t piece = static_cast<int32_t>(state.range(0));
  static const std::string path = [] {
    std::string bytes(size_t{64} << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
    return WriteTempFile("quarn-bench-cached.bin", bytes);
  }();
  std::vector<char> buffer(static_cast<size_t>(piece));
  int64_t total = 0;
  for (auto _ : state) {
    quarn::TCachedFile file(path, 65536, quarn::fOpenRead);
    int32_t n;
    while ((n = file.Read(buffer.data(), piece)) > 0) total += n;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_CachedFileSequentialRead)->Arg(16)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
