// Every program of the corpus and every runnable fuzz seed of the script
// targets, run each of the machine's three ways: they must end alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "psrun/psr_host.h"
#include "ps_runtime_ways.h"
#include "support/test_support.h"

namespace quarn::test {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Damaged code gets a small budget: most of it loops or ends at once.
constexpr int64_t kDamagedStepBudget = 20'000;

TEST(PSEveryWay, CorpusProgramsRunAlike) {
  const auto files = FilesIn(SourceDir() + "/tests/scriptlang/corpus");
  int32_t programs = 0;
  for (const auto& path : files) {
    if (path.extension() != ".pas") continue;
    ++programs;
    std::string image;
    std::vector<std::string> messages;
    ASSERT_TRUE(PSR_Compile(ReadAll(path), image, messages)) << path;
    // The corpus programs end: each is compared in full.
    EXPECT_EQ(ExpectSameEveryWay(path.filename().string(), image), TRan::Compared) << path;
  }
  EXPECT_GT(programs, 0);
}

// The sources the compiler is fuzzed from: those that compile (with Write
// and WriteLn) and end within the budget.
TEST(PSEveryWay, CompilerSeedsRunAlike) {
  int32_t compared = 0;
  for (const auto& path : FilesIn(SourceDir() + "/fuzz/scriptlang/seeds/fuzz_pscompile")) {
    std::string image;
    std::vector<std::string> messages;
    if (!PSR_Compile(ReadAll(path), image, messages)) continue;
    if (ExpectSameEveryWay(path.filename().string(), image) == TRan::Compared) ++compared;
  }
  EXPECT_GT(compared, 0);
}

// The images the machine is fuzzed from, as they are and damaged: one byte
// at a time, at some sixty places spread over each image, set to zero, to
// 0xff and to one more than it was.
TEST(PSEveryWay, MachineSeedsRunAlike) {
  int32_t compared = 0;
  for (const char* target : {"fuzz_ps_run", "fuzz_ps_loaddata"}) {
    for (const auto& path : FilesIn(SourceDir() + "/fuzz/scriptlang/seeds/" + target)) {
      const std::string image = ReadAll(path);
      const std::string name = std::string(target) + "/" + path.filename().string();
      if (ExpectSameEveryWay(name, image) == TRan::Compared) ++compared;
      const size_t stride = image.size() / 60 + 1;
      for (size_t at = 0; at < image.size(); at += stride) {
        for (int change = 0; change < 3; ++change) {
          std::string damaged = image;
          const auto was = static_cast<uint8_t>(damaged[at]);
          damaged[at] = static_cast<char>(change == 0 ? 0 : change == 1 ? 0xff : was + 1);
          if (damaged == image) continue;
          ExpectSameEveryWay(name + " byte " + std::to_string(at) + " set to " +
                                 std::to_string(static_cast<uint8_t>(damaged[at])),
                             damaged, kDamagedStepBudget);
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace quarn::test
