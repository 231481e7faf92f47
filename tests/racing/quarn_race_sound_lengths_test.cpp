// The race sounds of the converted container: every row of the race sound
// table is found under its name and measures as a wave.
#include <gtest/gtest.h>

#include "definitions/sc_sndinfo.h"
#include "race_fixture.h"
#include "racing/quarn_sounds.h"

namespace quarn {
namespace {

using RaceSoundLengths = test::TRaceTest;

TEST_F(RaceSoundLengths, EveryConvertedRaceSoundMeasuresAPositiveLength) {
  MountTracks();
  SC_ParseSndInfoLumps();
  QB_ResetRaceSoundTics();
  for (int32_t row = 0; row < NUMRACESOUNDS; ++row)
    EXPECT_GT(QB_GetRaceSoundTics(row), 0) << "row " << row << ": " << QB_RaceSounds[row].name;
  QB_ResetRaceSoundTics();
  SC_ShutDownSoundAliases();
}

}  // namespace
}  // namespace quarn
