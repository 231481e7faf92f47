/*
 * Feeds the patch reader damaged input and checks that each fault gives one warning naming the
 * line, with the tables left as they were. After each bad patch a small good one is applied, so a
 * fault that spoils later reading shows at once. The tables are not reset between the cases of a
 * loop, so damage would also carry over into the next case.
 */
#include <gtest/gtest.h>

#include <string>

#include "definitions_fixture.h"
#include "support/test_support.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class DehBadPatchTest : public TDefinitionsTest {
 protected:
  // The tables still read and write as before: a good patch applies, no
  // chain is broken, the writer runs.
  void ExpectUsable(const std::string& what) {
    Take();
    Patch("Thing 10\nMass = 4242\n");
    EXPECT_EQ(mobjinfo[9].mass, 4242) << what;
    Info_CheckStates();
    EXPECT_EQ(Take(), "") << what;
    EXPECT_GT(DEH_CurrentSettings()->Count(), 1000) << what;
  }
};

TEST_F(DehBadPatchTest, BadPatchesWarnWithTheLineAndLeaveTheTablesUsable) {
  struct Case {
    const char* what;
    std::string patch;
    const char* warning;  // the warning, line number included
  };
  // The key and 10000 digits make 10013 characters, well past the limit of 4096.
  const std::string longline = "Hit points = " + std::string(10000, '7');
  // The relative cases add the 1042 built-in states to the number: 2147483647 + 1042 = 2147484689.
  // The warning shows the true sum, so it must not wrap at 32 bits before the range check.
  const Case cases[] = {
      {"huge state number", "Frame 2000000000\nDuration = 5\n",
       "DEH_Parse(): State number 2000000000 is out of range (Must be in [0..65535]) (line 1)"},
      {"huge relative state number", "# header\nFrame New 2147483647\nDuration = 5\n",
       "DEH_Parse(): State number 2147484689 is out of range (Must be in [0..65535]) (line 2)"},
      {"next state beyond 16 bits", "Frame 5\nNext frame = 70000\n",
       "DEH_Parse(): State number 70000 is out of range (Must be in [0..65535]) (line 2)"},
      {"thing state beyond 16 bits", "Thing 2\nInitial frame = NewFrame 2147483647\n",
       "DEH_Parse(): State number 2147484689 is out of range (Must be in [0..65535]) (line 2)"},
      {"negative thing number", "Thing -5\nHit points = 1\n", "DEH_Parse(): Wrong think number = -5 (line 1)"},
      {"field without =", "Thing 2\n\nHit points 300\nMass = 7\n",
       "DEH_Parse(): Field without \"=\": \"HIT POINTS 300\", skipped (line 3)"},
      {"very long line", "Thing 2\n" + longline + "\nMass = 7\n",
       "DEH_Parse(): Line 2 is longer than 4096 characters and is skipped"},
      {"control characters", "Thing 2\nMass = 7\nMZ\x90\x01\x02\x03\nMass = 8\n",
       "DEH_Parse(): Line 3 holds binary data, the rest of the text is not read"},
  };
  for (const Case& c : cases) {
    Take();
    Patch(c.patch);
    const std::string printed = Take();
    EXPECT_EQ(printed, std::string("I_Warning: ") + c.warning + "\r\n") << c.what;
    // A refused state number must not grow the table first.
    EXPECT_EQ(numstates, 1042) << c.what;
    EXPECT_EQ(mobjinfo[1].spawnhealth, 25) << c.what;
    ExpectUsable(c.what);
  }
  // The long line was skipped alone: the block went on. Binary data ends
  // the text after what was read before it.
  EXPECT_EQ(mobjinfo[1].mass, 7);
  // The refused initial frame of the fourth case left the field alone.
  EXPECT_EQ(mobjinfo[1].spawnstate, S_POSS_STND1);
}

TEST_F(DehBadPatchTest, BinaryFilesAreRefusedAtTheirFirstLine) {
  test::TTempFolder folder;
  std::string bytes = "MZ";
  for (int32_t i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  folder.WriteFile("DEHACKED/binary.deh", bytes);
  Take();
  DEH_ParseFile("binary.deh");
  const std::string printed = Take();
  EXPECT_NE(printed.find(" parsing file binary.deh\r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("I_Warning: DEH_Parse(): Line 1 holds binary data, the rest of the text is not read\r\n"),
            std::string::npos)
      << printed;
  // One warning for the whole file shows that reading stopped there.
  EXPECT_EQ(CountOf(printed, "I_Warning: "), 1);
  EXPECT_EQ(numstates, 1042);
  ExpectUsable("binary file");
}

}  // namespace
}  // namespace quarn
