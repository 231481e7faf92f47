// Savegames of a race on the generated tracks, with the racing game's
// sections: a race saved after its start and loaded back plays on with the
// same state every tic as the race that went on, and saving the loaded race
// again gives the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "opengl/r_data.h"
#include "play/p_maputl.h"
#include "play/p_mobjkeys.h"
#include "play/p_saveg.h"
#include "racing/race_fixture.h"
#include "support/car_steering.h"
#include "support/state_hash.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

class SaveGameRace : public test::TRaceTest {
 protected:
  void SetUp() override {
    TRaceTest::SetUp();
    P_Renderer.R_FindFlatNumForName = R_FindFlatNumForName;
    P_Renderer.R_FlatNameForNum = [](int32_t flat) {
      return flat >= 0 && flat < static_cast<int32_t>(flats.size()) ? char8tostring(flats[flat].name)
                                                                     : std::string("-");
    };
    P_Renderer.R_TextureNameForNum = [](int32_t texture) { return char8tostring(R_TextureNameForNum(texture)); };
    P_SetSaveSection(SAVE_RACEINFO, {QB_SaveRaceInfoSection, nullptr, QB_LoadRaceInfoSection});
    P_SetSaveSection(SAVE_RACESETUP, {QB_SaveRaceSetupSection, nullptr, QB_LoadRaceSetupSection});
    P_SetSaveSection(SAVE_RACEPATH, {QB_SaveRacePathSection, nullptr, QB_LoadRacePathSection});
  }
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  void TearDown() override {
    for (int32_t id : {SAVE_RACEINFO, SAVE_RACESETUP, SAVE_RACEPATH}) P_SetSaveSection(id, savesection_t());
    TRaceTest::TearDown();
  }

  static void Run(int32_t tics, std::vector<uint32_t>* hashes = nullptr) {
    for (int32_t t = 0; t < tics; ++t) {
      if (players[0].mo != nullptr) players[0].ticcmd = test::SteerAlongPath(players[0].mo);
      P_PlayTic();
      if (hashes != nullptr) hashes->push_back(test::StateHash());
    }
  }
};

TEST_F(SaveGameRace, ARaceSavedAfterTheStartPlaysOnInStepAndSavesAgainAlike) {
  MountTracks();
  M_ResetRandom();
  G_StartNewGame(sk_medium, RM_SINGLERACE, 1, 1, TR_AUTOMATIC);
  ASSERT_EQ(gamestate, GS_LEVEL);
  ASSERT_EQ(Cars().size(), 8u);
  for (int32_t t = 0; t < 35 * 20 && raceinfo.racing == 0; ++t) Run(1);
  ASSERT_NE(raceinfo.racing, 0);
  Run(100);
  ASSERT_GT(numracepath, 0);

  // A load empties the message line ("GO"): both runs go on without it.
  for (player_t& p : players) p.message.clear();
  const std::vector<uint8_t> saved = P_BuildSaveGame("mid race");
  const uint32_t key = mobjkeycounter;
  const int32_t check = checkcount, prnd = prndindex, extrnd = extrndindex, rnd = rndindex, sysrnd = sysrndindex;
  const int32_t step = sysrndstep;
  std::vector<uint32_t> wenton;
  Run(300, &wenton);

  ASSERT_TRUE(G_LoadGameBytes(saved, "race.sav")) << Take();
  EXPECT_EQ(numracepath > 0 ? racepath[0].node != nullptr : false, true);
  EXPECT_TRUE(P_BuildSaveGame("mid race") == saved);
  // What the file does not hold: the key counter, the state stamp counter,
  // the random indices and the level's random step.
  mobjkeycounter = key;
  checkcount = check;
  prndindex = prnd;
  extrndindex = extrnd;
  rndindex = rnd;
  sysrndindex = sysrnd;
  sysrndstep = step;
  std::vector<uint32_t> loaded;
  Run(300, &loaded);
  ASSERT_EQ(loaded.size(), wenton.size());
  for (size_t t = 0; t < wenton.size(); ++t) ASSERT_EQ(loaded[t], wenton[t]) << "tic " << t;
}

// A path count other than the level's drops the loaded game to the title
// pages with the count in the warning.
TEST_F(SaveGameRace, AWrongPathCountIsRefused) {
  MountTracks();
  G_StartNewGame(sk_medium, RM_SINGLERACE, 1, 1, TR_AUTOMATIC);
  ASSERT_EQ(gamestate, GS_LEVEL);
  std::vector<uint8_t> b = P_BuildSaveGame("path");
  // One point fewer, the file whole otherwise.
  const size_t at = b.size() - 1 - static_cast<size_t>(numracepath) * RACEPATHSIZE - 4;
  const int32_t wrong = numracepath - 1;
  std::memcpy(&b[at], &wrong, 4);
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 4 + RACEPATHSIZE));
  Take();
  EXPECT_FALSE(G_LoadGameBytes(b, "path.sav"));
  const std::string printed = Take();
  EXPECT_NE(printed.find("Path is has invalid size " + std::to_string(wrong) + ", instead of " +
                         std::to_string(wrong + 1)),
            std::string::npos)
      << printed;
  EXPECT_EQ(gamestate, GS_DEMOSCREEN);
}

}  // namespace
}  // namespace quarn
