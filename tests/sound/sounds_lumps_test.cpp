/*
 * Checks how sound and music rows resolve to lumps, using a small WAD whose lumps hold one
 * character. A lookup by name may add a row, so the tests look names up first and then compare the
 * row's lump number with the directory. Tables are rebuilt around every test, which lets the
 * expected row numbers be literal. Captured output is compared too, so a lookup that should stay
 * quiet is tested as strictly as one that warns.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "sound/sounds.h"
#include "support/test_support.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

// The tables over a lump directory of one WAD.
class SoundLumpsTest : public ::testing::Test {
 protected:
  // The zone must exist before the tables; TearDown goes the other way and drops the tables before
  // the WAD and the zone.
  void SetUp() override {
    Z_Init();
    S_InitSoundTables();
  }
  test::TPrintedText printed_;
  void TearDown() override {
    S_ShutDownSoundTables();
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }
  // Writes the named lumps to one WAD and mounts it. It returns void because ASSERT_TRUE needs
  // that, and a failed save leaves only this helper, not the calling test. Text printed while
  // mounting is dropped, so later checks see the lookups' output alone.
  void Mount(const std::vector<std::string>& lumps) {
    TWadWriter w;
    for (const std::string& name : lumps) w.AddString(name, "x");
    ASSERT_TRUE(w.SaveToFile("s.wad"));
    files_.Add("s.wad");
    W_InitMultipleFiles(files_);
    Printed().clear();
  }
  static std::string& Printed() { return test::TPrintedText::Text(); }
  test::TTempFolder folder_;
  // Kept as a member because TearDown frees its streams after the test body has ended.
  TDStringList files_;
};

TEST_F(SoundLumpsTest, NumberedLumpsMakeOneSharedVariantList) {
  Mount({"DSENGIN0", "DSENGIN3", "ENGINE5", "DSENGIN7", "DSSOLO"});
  const int32_t engine = S_GetSoundNumForName("ENGINE1");
  TDNumberList* list = S_GetRandomSoundList(engine);
  ASSERT_NE(list, nullptr);
  // The prefixed name is cut to 8 characters before its digit changes; the
  // plain one, ENGINE5, is found where no DS lump has that digit.
  ASSERT_EQ(list->Count, 4);
  // The list runs in digit order 0, 3, 5, 7. DSENGINE1 has nine characters, so it is cut to
  // DSENGINE and its last letter becomes the digit, giving DSENGIN0. ENGINE1 fits uncut and gives
  // ENGINE5.
  const char* names[] = {"ENGIN0", "ENGIN3", "ENGINE5", "ENGIN7"};
  const char* lumps[] = {"DSENGIN0", "DSENGIN3", "ENGINE5", "DSENGIN7"};
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t n = list->Get(i);
    EXPECT_EQ(S_GetSoundName(n), names[i]);
    EXPECT_EQ(S_sfx[static_cast<size_t>(n)].lumpnum, W_CheckNumForName(lumps[i])) << names[i];
    EXPECT_EQ(S_sfx[static_cast<size_t>(n)].variants, list) << names[i];
  }
  // Asked again, or through a member, the same list comes back unchanged.
  EXPECT_EQ(S_GetRandomSoundList(engine), list);
  EXPECT_EQ(S_GetRandomSoundList(list->Get(2)), list);
  EXPECT_EQ(list->Count, 4);
  // A name without a final digit stands for itself alone.
  const int32_t solo = S_GetSoundNumForName("SOLO");
  TDNumberList* alone = S_GetRandomSoundList(solo);
  ASSERT_NE(alone, nullptr);
  ASSERT_EQ(alone->Count, 1);
  EXPECT_EQ(alone->Get(0), solo);
  // numsfx is one past the last row. Out-of-range numbers give null without a warning, while row 0
  // still gets a list of one.
  EXPECT_EQ(S_GetRandomSoundList(numsfx), nullptr);
  EXPECT_EQ(S_GetRandomSoundList(-1), nullptr);
  EXPECT_EQ(S_GetRandomSoundList(0)->Count, 1);
  EXPECT_EQ(Printed(), "");
}

TEST_F(SoundLumpsTest, SfxLumpsAreFoundThroughLinksWithAndWithoutThePrefix) {
  Mount({"DSPISTOL", "BARE", "DSBOTH", "BOTH", "LONGNAME"});
  struct Case {
    const char* name;
    const char* lump;  // nullptr: none
  };
  // DSBOTH wins over BOTH when the two exist. LONGNAME is found bare, since the prefix would make
  // it ten characters.
  const Case cases[] = {
      {"pistol", "DSPISTOL"}, {"bare", "BARE"},     {"both", "DSBOTH"},
      {"longname", "LONGNAME"}, {"missing", nullptr},
  };
  for (const Case& c : cases) {
    const int32_t n = S_GetSoundNumForName(c.name);
    EXPECT_EQ(S_GetSfxLumpNum(n), c.lump != nullptr ? W_CheckNumForName(c.lump) : -1) << c.name;
  }
  // Row 86 borrows the pistol's lump.
  EXPECT_EQ(S_GetSfxLumpNum(86), W_CheckNumForName("DSPISTOL"));
  EXPECT_EQ(S_GetSfxLumpNum(numsfx), -1);
}

// Rows are matched before any is added, and a name without a lump still gets a row, with lump
// number -1. The fill loop puts the row counter in the name, so every pass adds a new row and the
// loop ends.
TEST_F(SoundLumpsTest, MusicIsFoundByNumberOrNameAndAddedWithItsLump) {
  Mount({"D_NEWTUN", "BARETUNE"});
  struct Case {
    const char* text;
    int32_t want;
  };
  // Row 10 is also named e1m1, so the expected 1 shows that the first match wins. Digits alone are
  // taken as a row number.
  const Case cases[] = {{"e1m1", 1}, {"D_E1M1", 1}, {"e1m9", 9}, {"inter", 37}, {"12", 12}, {"0", 0}};
  for (const Case& c : cases) EXPECT_EQ(S_GetMusicNumForName(c.text), c.want) << c.text;
  const int32_t tune = S_GetMusicNumForName("d_newtun");
  // The 77 built-in rows are 0 to 76, so the first added one is 77.
  EXPECT_EQ(tune, 77);
  EXPECT_EQ(S_GetMusicNumForName("NEWTUN"), 77);
  EXPECT_EQ(S_music[77].name, "NEWTUN");
  EXPECT_EQ(S_music[77].lumpnum, W_CheckNumForName("D_NEWTUN"));
  EXPECT_EQ(S_music[S_GetMusicNumForName("baretune")].lumpnum, W_CheckNumForName("BARETUNE"));
  EXPECT_EQ(S_music[S_GetMusicNumForName("nolump")].lumpnum, -1);
  EXPECT_EQ(Printed(), "");
  // Both texts leave an empty name once the prefix is gone, and fall back to row 0.
  EXPECT_EQ(S_GetMusicNumForName(""), 0);
  EXPECT_EQ(S_GetMusicNumForName("D_"), 0);
  EXPECT_EQ(Printed(),
            "I_Warning: S_GetMusicNumForName(): No music name specified, using default\r\n"
            "I_Warning: S_GetMusicNumForName(): No sound name specified, using default\r\n");
  while (nummusic < MUSICLIMIT) S_GetMusicNumForName("M" + IntToText(nummusic));
  Printed().clear();
  EXPECT_EQ(S_GetMusicNumForName("onemore"), 0);
  EXPECT_EQ(nummusic, MUSICLIMIT);
  EXPECT_EQ(Printed(),
            "I_Warning: S_GetMusicNumForName(): Can not add \"onemore\" music, limit of 1100 music lumps exceeded\r\n");
}

TEST_F(SoundLumpsTest, CourseMusicByEpisodeAndMap) {
  struct Case {
    int32_t episode, map, want;
  };
  // Episodes 1 to 4 count nine rows each: episode 2 map 3 is 9 + 3 = 12. Episode 5 borrows rows,
  // so its map 1 gives 22, the row of episode 3 map 4. Maps 10 and 0 fall back to row 1.
  const Case cases[] = {{1, 1, 1},  {2, 3, 12},  {4, 9, 36},  {5, 1, 22}, {5, 4, 5},
                        {5, 8, 14}, {5, 9, 9},   {5, 10, 1},  {6, 0, 1},  {9, 2, 20}};
  for (const Case& c : cases) EXPECT_EQ(S_MusicNumForLevel(c.episode, c.map), c.want) << c.episode << "," << c.map;
}

}  // namespace
}  // namespace quarn
