// The system pak: built byte-identical, every racing thing type present,
// the computer car's 40 row states consecutive and bound to their models.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/w_wad.h"
#include "definitions/sc_states.h"
#include "race_fixture.h"

namespace quarn {
namespace {

using SystemPak = test::TRaceTest;

std::string ReadAbsolute(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string MakePak(const std::string& name) {
  int32_t code = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/pakgen", test::SourceDir() + "/data/pak", name},
                                       ".", "pakgen.out");
  if (pid <= 0 || !Sys_WaitProcess(pid, 60000, code) || code != 0) return std::string();
  return ReadAbsolute(name);
}

TEST_F(SystemPak, BuildsTheSameBytesEveryTime) {
  const std::string a = MakePak(folder_.Path() + "/a.pk3");
  const std::string b = MakePak(folder_.Path() + "/b.pk3");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, ReadAbsolute(PakFile()));
}

TEST_F(SystemPak, DefinesEveryRacingTypeWithoutWarnings) {
  MountTracks();
  const std::string out = Take();
  EXPECT_FALSE(Has(out, "Warning")) << out;
  for (const char* name : {"MT_CHECKLAPRECORD", "MT_YOUWIN", "MT_GAMEOVER", "AMBIENTSOUND", "ENGINESOUND",
                           "MESSAGESOUND", "MT_SPARK1A", "MT_SPARK1B", "MT_SMOKE1A", "MT_SMOKE1B", "MT_DIRT1A",
                           "MT_DIRT1B", "MT_DIRT2A", "MT_DIRT2B", "MT_DIRT3A", "MT_DIRT3B"})
    EXPECT_GE(Info_GetMobjNumForName(name), 0) << name;
  for (int32_t ednum : {241, 500, 512}) EXPECT_GE(Info_GetMobjNumForEdNum(ednum), 0) << ednum;
  // The player's thing type is a car of the computer cars' size.
  const int32_t car = Info_GetMobjNumForEdNum(241);
  EXPECT_EQ(mobjinfo[0].radius, mobjinfo[car].radius);
  EXPECT_EQ(mobjinfo[0].height, mobjinfo[car].height);

  // 40 consecutive row states from the spawn state, each bound to its row's
  // model in MODELDEF by a state name that the state list knows (the spawn
  // state has no custom label: it goes by the actor's name and index).
  const int32_t spawn = mobjinfo[car].spawnstate;
  const std::string modeldef = PAK_ReadNewestText("MODELDEF");
  ASSERT_FALSE(modeldef.empty());
  for (int32_t row = 0; row < NUMCARINFO; ++row) {
    const std::string label = row == 0 ? "SPAWN" : FormatText("CAR%.2d", row);
    EXPECT_EQ(SC_GetStateFromLabel(car, label), spawn + row) << label;
    const std::string state = row == 0 ? "S_COMPUTERCAR0" : "S_COMPUTERCAR_" + label;
    ASSERT_NE(statenames, nullptr);
    EXPECT_EQ(statenames->IndexOfToken(state), spawn + row) << state;
    const std::string binding = "STATE " + state + "\r\n  MODEL " + std::string(carinfo[row].model) + "\r\n";
    EXPECT_TRUE(Has(modeldef, binding)) << binding;
  }
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t m = 0; m < 6; ++m)
      EXPECT_TRUE(Has(modeldef, FormatText("MODELDEF CAR%dN%dA.I3D\r\n", c, m))) << c << m;
  // The skins the car table names, and the menu sound.
  int32_t skins = 0;
  for (const carinfo_t& row : carinfo) {
    if (row.skin1[0] == '\0') continue;
    ++skins;
    EXPECT_GT(PAK_FindEntries(row.skin1)->Count, 0) << row.skin1;
  }
  EXPECT_EQ(skins, 28);
  // The menu sound is a lump of the pak's WAD: the sound tables find sounds
  // by lump name. The fixture's mount drops the WADs the pak queued, so the
  // WAD is loaded here as the start-up loads it.
  W_RuntimeLoad("LUMPS.WAD", true);
  const int32_t menusound = W_CheckNumForName("DSMENU");
  ASSERT_GE(menusound, 0);
  EXPECT_EQ(W_LumpLength(menusound), 8 + 1400);
}

}  // namespace
}  // namespace quarn
