// The program on the generated data with the built system pak: the racing
// thing types are known, and the player path is printed every tic until the
// start, then every tenth race tic.
#include <gtest/gtest.h>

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

bool IsPathLine(const std::string& line) {
  int32_t fields = 0;
  bool digit = false;
  for (char c : line) {
    if (c == ' ') {
      fields += digit ? 1 : 0;
      digit = false;
    } else if ((c >= '0' && c <= '9') || c == '-') {
      digit = true;
    } else if (c != '\r') {
      return false;
    }
  }
  return fields + (digit ? 1 : 0) == 4;
}

TEST(RaceProgram, WarpsIntoARaceWithThePakAndPrintsThePlayerPath) {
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
  std::ofstream(folder + "/run.con", std::ios::binary) << "print_player_path 1\r\nquitafter 320\r\n";
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/glquarn", "-warp", "1", "1", "-nodraw", "-singletics",
                                        "-con", "run.con"},
                                       folder, temp.Path() + "/glquarn.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 180000, code));
  const std::string out = ReadAll(temp.Path() + "/glquarn.out");
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("System WAD"), std::string::npos) << out;
  for (const char* type : {"Unknown type 241 ", "Unknown type 500 ", "Unknown type 512 "})
    EXPECT_EQ(out.find(type), std::string::npos) << type;
  EXPECT_NE(out.find("print_player_path=TRUE"), std::string::npos) << out;
  int32_t lines = 0;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (IsPathLine(line)) ++lines;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The start procedure takes 176 tics: a line each, then one every tenth
  // race tic for the rest of the 320 (every tic throughout would be 320).
  EXPECT_GE(lines, 176 + 8) << out;
  EXPECT_LE(lines, 176 + 16) << out;
}

}  // namespace
}  // namespace quarn
