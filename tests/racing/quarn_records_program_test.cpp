// Quarn.lap through the program: read at start-up and written again at the
// shut-down as a new file renamed over the old one; a wrong-sized file is
// refused with the warning and replaced by an empty store; no file is
// silent and leaves one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys_process.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::string ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

ino_t Inode(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(RecordsProgram, QuarnLapIsKeptWholeAcrossARun) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t code = -1;
  const int32_t made = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                        temp.Path() + "/legacydata.out");
  ASSERT_GT(made, 0);
  ASSERT_TRUE(Sys_WaitProcess(made, 60000, code));
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(test::PutSystemPak(folder));
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::ofstream(folder + "/run.con", std::ios::binary) << "quitafter 5\r\n";
  const std::string lap = folder + "/Quarn.lap";
  int32_t runs = 0;
  const auto run = [&]() {
    const std::string output = temp.Path() + "/glquarn" + std::to_string(++runs) + ".out";
    const int32_t pid = Sys_StartProcess(
        {test::BuildDir() + "/bin/glquarn", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, folder,
        output);
    EXPECT_GT(pid, 0);
    int32_t exitcode = -1;
    EXPECT_TRUE(Sys_WaitProcess(pid, 180000, exitcode));
    EXPECT_EQ(exitcode, 0);
    return ReadAll(output);
  };

  // A crafted store comes back byte for byte, as a new file.
  std::string crafted(230400, '\0');
  for (size_t i = 0; i < crafted.size(); i += 32) {
    crafted[i] = 2;
    crafted[i + 1] = 'Q';
    crafted[i + 2] = static_cast<char>('A' + (i / 32) % 26);
    crafted[i + 20] = static_cast<char>(1 + (i / 32) % 250);
    crafted[i + 24] = static_cast<char>((i / 32) % 40);
  }
  std::ofstream(lap, std::ios::binary) << crafted;
  const ino_t before = Inode(lap);
  std::string out = run();
  EXPECT_NE(out.find("QB_SaveScoreTable: Saving score table."), std::string::npos) << out;
  EXPECT_EQ(out.find("QB_LoadScoreTable():"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(lap), crafted);
  EXPECT_NE(Inode(lap), before);

  // A 100-byte file: the warning with its path, then an empty store.
  std::ofstream(lap, std::ios::binary | std::ios::trunc) << std::string(100, 'z');
  out = run();
  EXPECT_NE(out.find("QB_LoadScoreTable(): Invalid lap record file "), std::string::npos) << out;
  EXPECT_NE(out.find("Quarn.lap"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(lap), std::string(230400, '\0'));

  // No file: silent, and one is left.
  std::filesystem::remove(lap);
  out = run();
  EXPECT_EQ(out.find("QB_LoadScoreTable():"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(lap), std::string(230400, '\0'));
  // No temporary file is left beside it.
  int32_t laps = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    laps += e.path().filename().string().find("Quarn.lap") != std::string::npos;
  EXPECT_EQ(laps, 1);
}

}  // namespace
}  // namespace quarn
