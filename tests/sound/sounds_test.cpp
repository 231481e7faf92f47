/*
 * Pins the built-in sound and music tables and the rules for looking up and adding sounds, with no
 * WAD mounted. SetUp builds the tables anew, so rows added by one test do not shift the numbers
 * another expects. Lookups change the shared counter numsfx, which makes the order of the calls
 * inside a test matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/d_morvel.h"
#include "sound/sounds.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

class SoundTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S_InitSoundTables();
  }
  test::TPrintedText printed_;
  void TearDown() override {
    S_ShutDownSoundTables();
  }
  static std::string& Printed() { return test::TPrintedText::Text(); }
};

// Sounds are played by number, so inserting or moving a row breaks callers even when every name
// survives. The counts are asserted first because the checks below index the tables directly.
TEST_F(SoundTablesTest, BuiltInRowsKeepTheNumbersTheCodePlays) {
  ASSERT_EQ(numsfx, 117);
  ASSERT_EQ(nummusic, 77);
  struct Case {
    int32_t n;
    const char* name;
  };
  const Case sounds[] = {{0, "NONE"},    {1, "PISTOL"},  {10, "SAWUP"},   {11, "SAWIDL"},  {12, "SAWFUL"},
                         {13, "SAWHIT"}, {18, "PSTART"}, {19, "PSTOP"},   {20, "DOROPN"},  {21, "DORCLS"},
                         {22, "STNMOV"}, {23, "SWTCHN"}, {24, "SWTCHX"},  {32, "ITEMUP"},  {33, "WPNUP"},
                         {34, "OOF"},    {35, "TELEPT"}, {81, "NOWAY"},   {87, "TINK"},    {88, "BDOPN"},
                         {89, "BDCLS"},  {90, "ITMBK"},  {93, "GETPOW"},  {109, "GLOOP"},  {110, "BURN"},
                         {111, "SGLOOP"}};
  for (const Case& c : sounds) EXPECT_EQ(S_GetSoundName(c.n), c.name) << c.n;
  // One linked row: it plays the pistol's lump at a higher pitch.
  for (int32_t i = 0; i < numsfx; ++i) {
    const sfxinfo_t& s = S_sfx[static_cast<size_t>(i)];
    if (i == 86) {
      // The link is a pointer into S_sfx itself, so it holds only while the rows stay where they
      // are.
      EXPECT_EQ(s.link, &S_sfx[1]);
      EXPECT_EQ(s.pitch, 150);
      EXPECT_EQ(s.volume, 0);
    } else {
      EXPECT_EQ(s.link, nullptr) << i;
      EXPECT_EQ(s.pitch, -1) << i;
      EXPECT_EQ(s.volume, -1) << i;
      // Row 0, NONE, is left out of the priority range of 32 to 120.
      if (i > 0) {
        EXPECT_GE(s.priority, 32) << i;
        EXPECT_LE(s.priority, 120) << i;
      }
    }
  }
  EXPECT_EQ(S_music[0].name, "");
  EXPECT_EQ(S_music[9].name, "e1m9");
  // Row 10 is episode 2 map 1 (9 + 1): it reuses the lump name e1m1 but has an mp3 name of its
  // own. Likewise row 36 is 27 + 9, e4m9, and rows 42 to 73 cover map01 to map32.
  EXPECT_EQ(S_music[10].name, "e1m1");
  EXPECT_EQ(S_music[10].mp3name, "e2m1");
  EXPECT_EQ(S_music[28].name, "e1m4");
  EXPECT_EQ(S_music[36].mp3name, "e4m9");
  EXPECT_EQ(S_music[6].aliases, "e3m6");
  EXPECT_EQ(S_music[41].name, "introa");
  EXPECT_EQ(S_music[42].mp3name, "map01");
  EXPECT_EQ(S_music[73].mp3name, "map32");
  EXPECT_EQ(S_music[74].name, "read_m");
}

TEST_F(SoundTablesTest, SoundsAreFoundByNumberNameOrLumpNameAndAddedOnce) {
  struct Case {
    const char* text;
    int32_t want;
  };
  const Case cases[] = {{"pistol", 1}, {"dspistol", 1}, {"DSPISTOL", 1}, {"12", 12},
                        {"0", 0},      {"116", 116},    {"sawup", 10}};
  for (const Case& c : cases) EXPECT_EQ(S_GetSoundNumForName(c.text), c.want) << c.text;
  // The prefix is dropped and the name stored in capitals, so the three spellings share row 117.
  const int32_t fresh = S_GetSoundNumForName("DSNEWSND");
  EXPECT_EQ(fresh, 117);
  EXPECT_EQ(S_GetSoundNumForName("dsnewsnd"), 117);
  EXPECT_EQ(S_GetSoundNumForName("NewSnd"), 117);
  EXPECT_EQ(S_GetSoundName(117), "NEWSND");
  EXPECT_EQ(S_sfx[117].priority, 72);
  EXPECT_EQ(numsfx, 118);
  // "117" names a row now; "0118" is a name.
  EXPECT_EQ(S_GetSoundNumForName("117"), 117);
  // The leading zero makes this a name, so a row is added. It gets number 118 only because numsfx
  // is 118 at this point.
  EXPECT_EQ(S_GetSoundNumForName("0118"), 118);
  EXPECT_EQ(S_GetSoundName(500), "");
  EXPECT_EQ(Printed(), "");
  // An empty name gives row 1, the pistol, not row 0; a bare prefix counts as empty.
  EXPECT_EQ(S_GetSoundNumForName(""), 1);
  EXPECT_EQ(S_GetSoundNumForName("DS"), 1);
  EXPECT_EQ(Printed(), "I_Warning: S_GetSoundNumForName(): No sound name specified, using default\r\n"
                       "I_Warning: S_GetSoundNumForName(): No sound name specified, using default\r\n");
}

// Fills the table with names made from the counter, so each pass adds one row. A further new name
// then gives the default row 1 and a warning, and the count stays at the limit.
TEST_F(SoundTablesTest, AFullTableAddsNothing) {
  while (numsfx < SFXLIMIT) S_GetSoundNumForName("X" + IntToText(numsfx));
  // Links stay valid while the table grows to its limit.
  EXPECT_EQ(S_sfx[86].link, &S_sfx[1]);
  Printed().clear();
  EXPECT_EQ(S_GetSoundNumForName("ONEMORE"), 1);
  EXPECT_EQ(numsfx, SFXLIMIT);
  EXPECT_EQ(Printed(), "I_Warning: S_GetSoundNumForName(): Can not add ONEMORE sound, limit of 1140 sounds exceeded\r\n");
}

}  // namespace
}  // namespace quarn
