// Script state across runs: a game saved by the console keeps the map
// variables and the map script's globals; the next run, started with
// -loadgame, shows them through the script and getmapvar, and its own save
// holds the same blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::string FindSave(const std::string& folder, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string file = e.path().filename().string();
    for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (file == name) return e.path().string();
  }
  return std::string();
}

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 255);
  return s;
}
int32_t ReadLe32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + static_cast<size_t>(i)])) << (8 * i);
  return static_cast<int32_t>(v);
}

// The map script sets its globals in its first tic only, so that every later
// save holds the same state; it reports them every 10 tics.
const char* const kMapScript =
    "var counter: Integer; tag: String; samples: array of Integer;\r\n"
    "procedure OnTick(t: Integer);\r\n"
    "begin\r\n"
    "  if t = 0 then begin\r\n"
    "    counter := 1234; tag := 'saved'; SetLength(samples, 3); samples[2] := 9;\r\n"
    "  end;\r\n"
    "  if t mod 10 = 5 then\r\n"
    "    Writeln('STATE ' + tag + ' ' + IntToStr(counter) + ' ' + IntToStr(Length(samples)) + ' ' +\r\n"
    "            IntToStr(MapIntegers['SCORE']));\r\n"
    "end;\r\n"
    "begin end.\r\n";

TEST(ScriptSaveGameRun, MapVariablesAndScriptGlobalsComeBackWithLoadgame) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");
  test::WriteFile(folder + "/maps.pak", test::PackImage({{"E1M1.vzscript", kMapScript}}));

  test::WriteFile(folder + "/save.con",
                  "setmapvar score 77\r\nsetmapvar title two words\r\nsave 3 first\r\nquitafter 40\r\n");
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"maps.pak", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "save.con"}, exitcode, 180);
  std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_NE(output.find("STATE saved 1234 3 77"), std::string::npos) << output;
  const std::string first = FindSave(folder, "gamesav3.sav");
  ASSERT_FALSE(first.empty()) << output;
  const std::string a = test::ReadBytes(first);

  // A fresh start that loads the game: the script goes on with the saved
  // values (its first tic, which sets them, is long past).
  test::WriteFile(folder + "/load.con", "getmapvar score title\r\nsave 4 first\r\nquitafter 40\r\n");
  run = test::RunProgram(folder, {"maps.pak", "-loadgame", "3", "-nodraw", "-singletics", "-con", "load.con"},
                         exitcode, 180);
  output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("G_DoLoadGame()"), std::string::npos) << output;
  EXPECT_TRUE(test::LinesInOrder(output, {"[SCORE]=77", "[TITLE]=two words"})) << output;
  EXPECT_NE(output.find("STATE saved 1234 3 77"), std::string::npos) << output;
  EXPECT_EQ(output.find("STATE  0"), std::string::npos) << output;
  const std::string second = FindSave(folder, "gamesav4.sav");
  ASSERT_FALSE(second.empty()) << output;
  const std::string b = test::ReadBytes(second);

  // The map block, made by hand: one string, one integer, no float; then the
  // empty world block and the map script's state.
  const std::string mapBlock = Le32(1) + Le32(5) + "TITLE" + Le32(9) + "two words" + Le32(1) + Le32(5) +
                               "SCORE" + Le32(77) + Le32(0);
  const std::string variables = Le32(static_cast<int32_t>(mapBlock.size())) + mapBlock + Le32(12) +
                                std::string(12, '\0');
  const size_t at = a.find(variables);
  ASSERT_NE(at, std::string::npos);
  const size_t stateAt = at + variables.size();
  ASSERT_LE(stateAt + 4, a.size());
  const int32_t stateSize = ReadLe32(a, stateAt);
  ASSERT_GT(stateSize, 0);
  ASSERT_LE(stateAt + 4 + static_cast<size_t>(stateSize), a.size());
  const std::string blocks = a.substr(at, variables.size() + 4 + static_cast<size_t>(stateSize));
  EXPECT_NE(b.find(blocks), std::string::npos);
  EXPECT_EQ(b.size(), a.size());
}

}  // namespace
}  // namespace quarn
