// The game interface on a loaded level: what scripts read, what they
// change, and the neutral values of bad keys and indices.
#include "scripting/psi_game_fixture.h"

namespace quarn::test {
namespace {

using TGameLevelTest = TGameScriptTest;

TEST_F(TGameLevelTest, AScriptReadsTheLevelAsTheFixtureBuiltIt) {
  EXPECT_EQ(Run("Writeln(I(GetSectorCount) + ' ' + I(GetLineCount) + ' ' + I(GetSideCount));"
                "Writeln(I(GetActorSector($M1)) + ' ' + I(GetActorSector($M2)));"
                "Writeln(I(GetActorX($M1) div 65536) + ' ' + I(GetActorY($M2) div 65536));"
                "Writeln(I(GetActorDistanceXY($M1, $M2)) + ' ' + I(GetActorDistanceXYZ($M2, $M1)));"),
            "2 8 12|1 0|512 512|19660800 19660800");
}

}  // namespace
}  // namespace quarn::test
