// The program as a player uses it: keys fed through its event queue by the
// -testinput script, sound read back from the disk audio driver's file and
// files read back from the game folder. The menus' music with the menu
// sound, a race's engine, saving to a slot and loading it back through the
// menus, options kept across a restart, and input no player should send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The generated container in a fresh game folder (the runner adds the system
// pak).
std::string GameFolder(const test::TTempFolder& temp, const std::string& name) {
  const std::string folder = temp.Path() + "/" + name;
  fs::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       folder + ".legacydata");
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(pid > 0 && Sys_WaitProcess(pid, 60000, made));
  EXPECT_EQ(made, 0) << test::ReadText(folder + ".legacydata");
  return folder;
}

// Runs the program with the script and the switches, sound to a file when
// one is named; gives the output and checks the exit code.
std::string Play(const std::string& folder, const std::string& script, std::vector<std::string> args,
                 const std::string& heard = "", int32_t seconds = 240) {
  test::WriteFile(folder + "/keys.txt", script);
  if (!heard.empty()) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
  }
  args.insert(args.begin(), {"-singletics", "-testinput", "keys.txt"});
  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(folder, args, exitcode, seconds);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("SDL_DISKAUDIOFILE");
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  return output;
}

// The device's 16-bit stereo output, as it was written.
std::vector<int16_t> Samples(const std::string& file) {
  const std::string bytes = test::ReadBytes(file);
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

struct loudness_t {
  int32_t peak = 0;
  int32_t longestfullrun = 0;  // consecutive full-scale samples of one channel
  double rms = 0;
};

loudness_t Measure(const std::vector<int16_t>& s) {
  loudness_t m;
  int32_t run[2] = {0, 0};
  double sum = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const int32_t v = s[i];
    m.peak = std::max(m.peak, std::abs(v));
    int32_t& r = run[i % 2];
    r = (v == 32767 || v == -32768) ? r + 1 : 0;
    m.longestfullrun = std::max(m.longestfullrun, r);
    sum += static_cast<double>(v) * v;
  }
  if (!s.empty()) m.rms = std::sqrt(sum / static_cast<double>(s.size()));
  return m;
}

// The three big-endian bytes of the level time in a savegame.
int32_t SavedLevelTime(const std::string& bytes) {
  if (bytes.size() < 52) return -1;
  return (static_cast<uint8_t>(bytes[49]) << 16) | (static_cast<uint8_t>(bytes[50]) << 8) |
         static_cast<uint8_t>(bytes[51]);
}

std::string FindFile(const std::string& folder, const std::string& lowername) {
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string file = e.path().filename().string();
    for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (file == lowername) return e.path().string();
  }
  return std::string();
}

// The title's music with the menus opened and walked (each step plays the
// menu sound over it), then a race: the music is heard and the two
// together never run into full scale; the race has its engine.
TEST(Journeys, TheMenusMusicAndMenuSoundNeverClipAndTheRaceIsHeard) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game");
  std::string script = "35 key escape\n";
  for (int32_t i = 0; i < 24; ++i) script += std::to_string(45 + 12 * i) + (i % 3 == 2 ? " key up\n" : " key down\n");
  script += "340 con quitafter 0\n";
  const std::string menus = temp.Path() + "/menus.raw";
  const std::string output = Play(folder, script, {}, menus);
  EXPECT_EQ(output.find("S_StartSoundAtVolume()"), std::string::npos) << output;
  const loudness_t m = Measure(Samples(menus));
  EXPECT_GT(m.peak, 8000);
  EXPECT_GT(m.rms, 500.0);
  EXPECT_LE(m.longestfullrun, 2);

  const std::string race = temp.Path() + "/race.raw";
  const std::string raceoutput = Play(folder, "30 down up\n300 up up\n310 con quitafter 0\n", {"-warp", "1", "1"}, race);
  EXPECT_EQ(raceoutput.find("S_StartSoundAtVolume()"), std::string::npos) << raceoutput;
  const loudness_t r = Measure(Samples(race));
  EXPECT_GT(r.rms, 500.0);
  EXPECT_LE(r.longestfullrun, 2);
}

// A race saved to a slot from the menus and loaded back from them: the
// race goes on from the saved tic, and a second save shows its time moved
// on from there only.
TEST(Journeys, ARaceSavedToASlotAndLoadedBackGoesOnFromTheSavedTic) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game");
  const std::string script =
      // A letter moves to its item and Enter takes it; the description
      // entered ends with Enter, which saves and closes the menus.
      "150 key escape\n152 key s enter\n154 key 3 enter\n156 type trip\n158 key enter\n"
      "300 key escape\n302 key l enter\n304 key 3 enter\n"
      "340 con save 5 after\n360 con quitafter 0\n";
  const std::string output = Play(folder, script, {"-warp", "1", "1", "-nodraw"});
  const std::string saved = FindFile(folder, "gamesav2.sav");
  ASSERT_FALSE(saved.empty()) << output;
  const std::string first = test::ReadBytes(saved);
  EXPECT_EQ(first.substr(0, 5), std::string("TRIP\0", 5));
  const std::string after = FindFile(folder, "gamesav5.sav");
  ASSERT_FALSE(after.empty()) << output;
  const std::string second = test::ReadBytes(after);
  const int32_t t1 = SavedLevelTime(first);
  const int32_t t2 = SavedLevelTime(second);
  ASSERT_GT(t1, 0);
  // From the load at 304 to the save at 340, never the 140 tics the race
  // ran between the two visits to the menus.
  EXPECT_GE(t2 - t1, 30) << t1 << " " << t2;
  EXPECT_LE(t2 - t1, 45) << t1 << " " << t2;
  EXPECT_TRUE(test::LinesInOrder(output, {"Loading E1M1", "race saved.", "Loading E1M1", "race saved."})) << output;
  EXPECT_EQ(output.find("G_DoLoadGame()"), std::string::npos) << output;
}

// Options changed on their menu pages are kept in Quarn.ini and are there
// again after a restart: the screen size, both volumes and a key binding.
TEST(Journeys, OptionsChangedOnTheMenusAreKeptAcrossARestart) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game");
  const std::string script =
      // Options, Sound, Volume Control: effects two down, music three up.
      // A letter moves to its item, Enter takes it, Backspace goes back a
      // page and Escape closes the menus.
      "35 key escape\n37 key o enter\n39 key s enter\n41 key v enter\n43 key left\n44 key left\n46 key m\n"
      "48 key right\n49 key right\n50 key right\n"
      // Controls, Key bindings: accelerate on 'w'.
      "60 key backspace\n62 key backspace\n64 key r enter\n66 key b enter\n68 key enter\n70 key w\n"
      // Display, Advanced, Set video mode: the next size, applied.
      "80 key backspace\n82 key backspace\n84 key d enter\n86 key v enter\n88 key s enter\n90 key s\n"
      "92 key right\n94 key a enter\n100 key escape\n"
      "110 con quitafter 0\n";
  Play(folder, script, {});
  const std::string ini = test::ReadText(folder + "/Quarn.ini");
  EXPECT_TRUE(test::LinesInOrder(ini, {"sfx_volume=13", "music_volume=11"})) << ini;
  EXPECT_NE(ini.find("\nkey_up=119\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("\ngl_screenwidth=-1\n"), std::string::npos) << ini;
  // The second run reads them back and writes them again unchanged.
  const std::string output =
      Play(folder, "10 con get sfx_volume\n11 con get music_volume\n12 con get key_up\n20 con quitafter 0\n", {});
  EXPECT_TRUE(test::LinesInOrder(output, {"sfx_volume=13", "music_volume=11", "key_up=119"})) << output;
  EXPECT_EQ(test::ReadText(folder + "/Quarn.ini"), ini);
}

// Input no player should send: a key held for minutes of game time, ten
// thousand random keys on the menus, the window made 1x1 and 4000x3000 in
// a race and Alt-Enter again and again: the program keeps running, answers
// the console and quits as usual.
TEST(Journeys, BadInputNeitherCrashesNorSticks) {
  test::TTempFolder temp;
  const std::string folder = GameFolder(temp, "game");
  // Two minutes of the accelerator held, without drawing (ten take longer
  // than a test may under the sanitizers), then the race still answers.
  const std::string held =
      Play(folder, "10 down up\n4210 up up\n4220 con printf still racing\n4230 con quitafter 0\n",
           {"-warp", "1", "1", "-nodraw"}, "", 400);
  EXPECT_NE(held.find("\nstill racing\n"), std::string::npos);

  // Ten thousand keys, five a tic; the quit question is answered no.
  std::string script;
  uint32_t seed = 12345;
  for (int32_t tic = 40; tic < 2040; ++tic) {
    script += std::to_string(tic) + " key";
    for (int32_t k = 0; k < 5; ++k) {
      seed = seed * 1103515245u + 12345u;
      int32_t key = static_cast<int32_t>((seed >> 16) % 256);
      if (key == 'y' || key == 0) key = 'n';
      script += " " + std::to_string(key);
    }
    script += "\n";
  }
  script += "2050 key escape escape escape\n2060 con printf still here\n2070 con quitafter 0\n";
  std::string output = Play(folder, script, {}, "", 600);
  EXPECT_NE(output.find("\nstill here\n"), std::string::npos) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);

  // The window's size and the full-screen switch in a race, frames saved.
  script = "60 window 1 1\n70 con screenshot\n80 window 4000 3000\n90 con screenshot\n";
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t t = 100 + 6 * i;
    script += std::to_string(t) + " down alt\n" + std::to_string(t + 1) + " key enter\n" + std::to_string(t + 2) +
              " up alt\n";
  }
  script += "150 con screenshot\n160 con quitafter 0\n";
  // The random keys may have hit the screenshot key: count only this run's.
  const fs::path dir = fs::path(folder) / "DATA" / "SCREENSHOTS" / "PNG";
  fs::remove_all(dir);
  output = Play(folder, script, {"-warp", "1", "1", "-windowed", "-geom", "640x400"});
  int32_t shots = 0;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) shots += test::ReadBytes(e.path().string()).size() > 100 ? 1 : 0;
  EXPECT_EQ(shots, 3) << output;
}

}  // namespace
}  // namespace quarn
