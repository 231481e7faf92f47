/*
 * Runs the built program on a generated map with a scripted monster and judges its behaviour by
 * the words its states print. The data tool first writes the container, which is converted in
 * memory to a WAD so that player 1's start can be read from its directory. That start gives the
 * monster's place and facing, which go into a console file beside a PWAD holding the actor. The
 * program runs with both, and its output is counted line by line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"
#include "platform/sys_process.h"
#include "program_runner.h"
#include "racing/quarn_xlat_wad.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The cast to int16_t restores the sign: bytes C0 FF make 65472, which reads as -64.
int32_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t Long(const uint8_t* p) {
  // The bytes are widened to unsigned first, since a top byte of 0x80 or more shifted by 24 would
  // not fit an int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

struct start_t {
  int32_t x = 0, y = 0, angle = 0;
  bool found = false;
};

// Player 1's start of a map in the WAD the container converts to.
start_t PlayerStart(const TDMemoryStream& wad, const std::string& map) {
  start_t start;
  const uint8_t* bytes = wad.Memory();
  const int32_t size = const_cast<TDMemoryStream&>(wad).Size();
  if (bytes == nullptr || size < 12) return start;
  const int32_t count = Long(bytes + 4), dir = Long(bytes + 8);
  bool inmap = false;
  // A directory entry takes 16 bytes: position, length and an eight-byte name. The loop ends
  // before an entry that would reach past the stream.
  for (int32_t i = 0; i < count && dir + 16 * (i + 1) <= size; ++i) {
    const uint8_t* entry = bytes + dir + 16 * i;
    // The ninth byte stays zero and ends a name that fills all eight.
    char name[9] = {};
    std::memcpy(name, entry + 8, 8);
    // A map's lumps follow its marker, so the first THINGS after the marker is the one read.
    if (name == map) inmap = true;
    else if (inmap && std::string(name) == "THINGS") {
      const int32_t pos = Long(entry), len = Long(entry + 4);
      // Records are 10 bytes, with x, y, angle and type at offsets 0, 2, 4 and 6; type 1 is player
      // 1's start.
      for (int32_t t = 0; t + 10 <= len && pos + t + 10 <= size; t += 10) {
        const uint8_t* thing = bytes + pos + t;
        if (Word(thing + 6) != 1) continue;
        start = {Word(thing), Word(thing + 2), Word(thing + 4), true};
        return start;
      }
      return start;
    }
  }
  return start;
}

// On the generated track E1M3 a monster of an actor definition is placed
// 320 units in front of the player, facing it. It looks, sees the player
// (its see state writes "see"), chases it and attacks from afar (its
// missile state writes "missile") before the program quits after 350 tics.
TEST(TrackMonsters, AMonsterInFrontOfThePlayerSeesChasesAndAttacksIt) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  TDMemoryStream wad;
  QB_ConvertVOZToWAD(folder + "/QUARNB.VOZ", wad);
  const start_t start = PlayerStart(wad, "E1M3");
  ASSERT_TRUE(start.found);
  const double a = start.angle * 3.14159265358979323846 / 180.0;
  // Rounding keeps tiny cosine errors from costing a unit. A start angle of 90 puts the monster at
  // (x, y + 320), facing 270.
  const int32_t x = start.x + static_cast<int32_t>(std::lrint(320.0 * std::cos(a)));
  const int32_t y = start.y + static_cast<int32_t>(std::lrint(320.0 * std::sin(a)));
  const int32_t facing = (start.angle + 180) % 360;

  TWadWriter w;
  // Each pass of the See loop lasts 1 + 2 + 2 + 2 = 7 tics and prints "see" once.
  w.AddString("ACTORDEF",
              "ACTOR Watcher 3160\r\n{\r\n  Health 100\r\n  Radius 20\r\n  Height 56\r\n  Speed 8\r\n"
              "  +SOLID\r\n  +SHOOTABLE\r\n  +COUNTKILL\r\n  States\r\n  {\r\n"
              "  Spawn:\r\n    TNT1 A 2 Look\r\n    Loop\r\n"
              "  See:\r\n    TNT1 A 1 ConsoleCommand(writeln, \"see\")\r\n    TNT1 A 2 Chase\r\n"
              "    TNT1 A 2 Chase\r\n    TNT1 A 2 Chase\r\n    Loop\r\n"
              "  Missile:\r\n    TNT1 A 4 ConsoleCommand(writeln, \"missile\")\r\n    TNT1 A 4 FaceTarget\r\n"
              "    Goto See\r\n  }\r\n}\r\n");
  ASSERT_TRUE(w.SaveToFile(folder + "/watcher.wad"));
  test::WriteFile(folder + "/run.con", "spawnmobj " + std::to_string(x) + " " + std::to_string(y) + " onfloorz " +
                                           std::to_string(facing) + " watcher\r\nquitafter 350\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "watcher.wad", "-warp", "1", "3", "-nodraw", "-singletics", "-con", "run.con"}, exitcode,
      240);
  const std::string output = run.Output();
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  EXPECT_NE(output.find("spawnmobj: mobj WATCHER spawned, key="), std::string::npos) << output;
  int32_t sees = 0, missiles = 0, missilesbeforesee = 0;
  for (const std::string& l : test::Lines(test::StripCR(output))) {
    const std::string upper = UpperCaseAscii(l);
    if (upper == "SEE") ++sees;
    // A "missile" before the first "see" is counted apart, so the order is tested too.
    if (upper == "MISSILE") (sees == 0 ? missilesbeforesee : missiles)++;
  }
  EXPECT_GT(sees, 0) << output;
  EXPECT_GT(missiles, 0) << output;
  EXPECT_EQ(missilesbeforesee, 0);
}

}  // namespace
}  // namespace quarn
