/*
 * Checks the definitions read from lumps of mounted WAD files. A test writes its WADs with Wad,
 * which also queues them in files_, and then calls Mount once; the order of the Wad calls is the
 * mounting order and decides which lump counts. The two kinds of lump differ here: for DEHACKED
 * the later file wins, for STATEDEF the first one does.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/c_cmds.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions_fixture.h"
#include "support/test_support.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class DehLumpsTest : public TDefinitionsTest {
 protected:
  void SetUp() override {
    TDefinitionsTest::SetUp();
    Z_Init();
  }
  void TearDown() override {
    // The WAD and pak systems are shut down before the zone memory, and the definition tables go
    // last, the reverse of SetUp.
    W_FreeFileStreams(files_);
    W_ShutDown();
    PAK_ShutDown();
    Z_ShutDown();
    TDefinitionsTest::TearDown();
  }
  // Writes a WAD of the lumps and adds it to the files mounted by Mount.
  void Wad(const std::string& name, const std::vector<std::pair<std::string, std::string>>& lumps) {
    TWadWriter w;
    for (const auto& [lump, text] : lumps) w.AddString(lump, text);
    ASSERT_TRUE(w.SaveToFile(name));
    files_.Add(name);
  }
  void Mount() { W_InitMultipleFiles(files_); }

  test::TTempFolder folder_;
  TDStringList files_;
};

TEST_F(DehLumpsTest, TheLumpOfTheLaterFileIsParsed) {
  Wad("a.wad", {{"DEHACKED", "Thing 2\nMass = 11\nHit points = 5\n"}, {"GAMEDEF", "Thing 3\nMass = 3\n"}});
  // The length 21 is given because the text ends in three zero bytes after its 18 characters;
  // without it the string would stop at the first zero. The padding must not raise a warning.
  Wad("b.wad", {{"DEHACKED", std::string("Thing 2\nMass = 22\n\0\0\0", 21)}});
  Mount();
  Take();
  EXPECT_TRUE(DEH_ParseLumpName("dehacked"));
  EXPECT_EQ(mobjinfo[1].mass, 22);
  EXPECT_EQ(mobjinfo[1].spawnhealth, 25);  // the earlier file's lump is not read
  EXPECT_TRUE(DEH_ParseLumpName("GAMEDEF"));
  EXPECT_EQ(mobjinfo[2].mass, 3);
  EXPECT_FALSE(DEH_ParseLumpName("NOSUCH"));
  // From the console an absent lump prints nothing.
  EXPECT_TRUE(C_ExecuteCmd("DEH_ParseLump nosuch"));
  EXPECT_TRUE(C_ExecuteCmd("bex_parselump dehacked"));
  EXPECT_EQ(Take().find("I_Warning"), std::string::npos);
}

TEST_F(DehLumpsTest, StateDefinitionsNameStatesFromTheFirstLump) {
  std::string names;
  // The lump starts with the first five built-in names, which add no rows. Only the two names
  // after them do, so the count becomes 1042 + 2 = 1044; the comment line between them is not
  // counted.
  for (int32_t i = 0; i < 5; ++i) names += Info_GetBuiltInStateName(i) + "\n";
  Wad("a.wad", {{"STATEDEF", names + "s_first_extra\n// a comment\nS_SECOND_EXTRA"}});
  Wad("b.wad", {{"STATEDEF", "S_NOT_READ"}});
  Mount();
  SC_ParseStateDefs();
  ASSERT_EQ(statenames->Count(), 1044);
  EXPECT_EQ(statenames->Get(1042), "S_FIRST_EXTRA");
  EXPECT_EQ(statenames->Get(1043), "S_SECOND_EXTRA");
  EXPECT_EQ(statenames->IndexOfToken("S_NOT_READ"), -1);
}

}  // namespace
}  // namespace quarn
