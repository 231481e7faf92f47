#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "legacydata/ld_game.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_sounds.h"
#include "racing/quarn_xlat_wad.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

using test::namedlump_t;

class RacingTables : public test::TLumpDirectoryTest {};

int32_t Lump(const char* name) { return W_CheckNumForName(name); }

std::string NameOf(int32_t lump) { return char8tostring(W_GetNameForNum(lump)); }

}  // namespace

TEST_F(RacingTables, TheGeneratedContainerMountsWithItsAliasesFlatSizesCoursesSoundsAndModels) {
  const std::vector<ldentry_t> entries = LD_MakeGameEntries();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(LD_WriteContainer(entries, bytes, error));
  test::WriteFileBytes("QUARNB.VOZ", bytes);
  TServiceScope<d_raceservices_t> race(D_Race);
  D_Race.QB_ConvertVOZToWAD = QB_ConvertVOZToImage;
  D_Race.QB_GetAliasLumpNum = QB_GetAliasLumpNum;
  Mount({"QUARNB.VOZ"});
  ASSERT_GT(W_NumLumps(), 1000);
  QB_InitQuarnAlias();
  QB_InitFlatSize();
  QB_InitMapData();

  // Container file names find their lumps, in any case.
  EXPECT_EQ(NameOf(Lump("CRASH.RAW")).substr(0, 3), "DS_");
  EXPECT_EQ(Lump("crash.raw"), Lump("CRASH.RAW"));
  EXPECT_EQ(NameOf(Lump("1.IS2")), "WALL1");
  EXPECT_EQ(NameOf(Lump("MBG_PRIN.PIX")), "MBG_PRIN");
  EXPECT_EQ(NameOf(Lump("XPR02A.IS2")), "S02AA0");
  EXPECT_EQ(Lump("NOSUCH.RAW"), -1);

  EXPECT_EQ(QB_GetFlatSize("FMAP00"), 8192);
  EXPECT_EQ(QB_GetFlatSize("flat0001"), 128);
  EXPECT_EQ(QB_GetFlatSize("FTRN0024"), 128);
  EXPECT_EQ(QB_GetFlatSize("F_SKY1"), 64);
  EXPECT_EQ(QB_GetFlatSize("NOSUCH"), 64);

  // Course data for the slots that have maps; blank records for the rest.
  ASSERT_NE(mapdatalist, nullptr);
  EXPECT_EQ(mapdatalist->Count(), LD_NumGameTracks());
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t) {
    const ldtrack_t track = LD_MakeTrack(t);
    mapdata_t course;
    QB_GetMapData("e1m" + std::to_string(t + 1), course);
    EXPECT_EQ(course.episode, 1);
    EXPECT_EQ(course.map, t + 1);
    EXPECT_EQ(course.mapname, "E1M" + std::to_string(t + 1));
    EXPECT_EQ(course.title, track.title);
    EXPECT_EQ(course.length, track.length);
    EXPECT_EQ(course.best, track.best);
    EXPECT_EQ(course.level, track.level);
    EXPECT_EQ(course.sprite, "MAPSPR0" + std::to_string(t));
    EXPECT_EQ(course.sky, "NUBES" + std::to_string(t));
    EXPECT_EQ(course.mountain, "MOUNT" + std::to_string(t));
    EXPECT_EQ(course.ground, "FLAT0001");
    // Each named picture is there.
    for (const std::string& picture : {course.sprite, course.sky, course.mountain, course.ground})
      EXPECT_GE(W_CheckNumForName(picture), 0) << picture;
  }
  mapdata_t blank;
  blank.length = 77;
  blank.title = "old";
  QB_GetMapData("e4m9", blank);
  EXPECT_EQ(blank.mapname, "e4m9");
  EXPECT_EQ(blank.title, "");
  EXPECT_EQ(blank.length, 77);

  // Sound lengths: the race sounds are found by their folder names.
  QB_ResetRaceSoundTics();
  const ldentry_t* crash = nullptr;
  for (const ldentry_t& e : entries)
    if (e.name == "CRASH.RAW") crash = &e;
  ASSERT_NE(crash, nullptr);
  const int32_t want = static_cast<int32_t>(std::nearbyint(static_cast<double>(crash->data.size()) / 13000 * 35));
  EXPECT_EQ(QB_WaveLengthTics("quarnbrell/CRASH.RAW"), want);
  EXPECT_EQ(QB_GetRaceSoundTics(2), want);
  for (int32_t row = 0; row < NUMRACESOUNDS; ++row) EXPECT_GT(QB_GetRaceSoundTics(row), 0) << QB_RaceSounds[row].name;
  EXPECT_EQ(QB_GetRaceSoundTics(36), -1);
  EXPECT_EQ(QB_WaveLengthTics("quarnbrell/NOSUCH.RAW"), -1);
  // A lump that is no wave measures -1.
  EXPECT_EQ(QB_WaveLengthTics("PLAYPAL"), -1);

  // The car models are pak files over the container.
  PAK_InitFileSystem();
  TPakStream model("MODELS\\CAR1N5A.I3D", pmFullName, nullptr, std::string());
  ASSERT_TRUE(model.Opened());
  char magic[4] = {};
  EXPECT_EQ(model.Read(magic, 4), 4);
  EXPECT_EQ(std::string(magic, 4), std::string("B3D\0", 4));
}

TEST_F(RacingTables, AliasesTheLowestLineAndTheEarliestLumpWin) {
  test::WriteWad("a.wad", {{"ALPHA", "a"},
                           {"BETA", "b"},
                           {"QUARNINF", "ALPHA=TWICE\r\nBETA=twice\r\n  ALPHA =  1st.raw \r\nNOEQUALS\r\nNOSUCH=GHOST\r\n"
                                        "BETA=\r\nTOOLONGNAME=LONG\r\n"},
                           {"QUARNINF", "ALPHA=TWICE\r\nALPHA=second\r\n"}});
  Mount({"a.wad"});
  QB_InitQuarnAlias();
  struct Case {
    const char* alias;
    const char* lump;  // nullptr: not found
  };
  const Case cases[] = {
      {"TWICE", "BETA"},         // the line nearer the end of the lump
      {"twice", "BETA"},
      {"1ST.RAW", "ALPHA"},      // trimmed, found in any case
      {"1st.Raw", "ALPHA"},
      {"SECOND", "ALPHA"},
      {"", "BETA"},              // an empty alias is kept too
      {"GHOST", nullptr},        // its lump does not exist
      {"NOEQUALS", nullptr},
      {"LONG", nullptr},
  };
  for (const Case& c : cases) {
    const int32_t lump = QB_GetAliasLumpNum(c.alias);
    if (c.lump == nullptr) {
      EXPECT_EQ(lump, -1) << c.alias;
    } else {
      EXPECT_EQ(lump, W_CheckNumForName(c.lump)) << c.alias;
    }
  }
  // The lump directory asks the table for names it does not know.
  D_Race.QB_GetAliasLumpNum = QB_GetAliasLumpNum;
  EXPECT_EQ(W_CheckNumForName("1st.raw"), W_CheckNumForName("ALPHA"));
  EXPECT_EQ(W_CheckNumForName("a name longer than eight"), -1);
  QB_ShutDownQuarnAlias();
  EXPECT_EQ(QB_GetAliasLumpNum("TWICE"), -1);
}

TEST_F(RacingTables, FlatSizesLaterLinesWinAndBadSizesAreSkipped) {
  test::WriteWad("a.wad", {{"FLATSIZE", "fmap00=8192\r\nBIG=128\r\nZERO=0\r\nWORD=abc\r\nNEG=-5\r\n big = 256 \r\nnoline\r\n"},
                           {"OTHER", "x"},
                           {"FLATSIZE", "FMAP00=4096\r\n"}});
  Mount({"a.wad"});
  QB_InitFlatSize();
  struct Case {
    const char* flat;
    int32_t size;
  };
  const Case cases[] = {{"FMAP00", 4096}, {"big", 256},  {"BIG", 256},   {"ZERO", 64},
                        {"WORD", 64},     {"NEG", 64},   {"OTHER", 64},  {"NOLINE", 64}};
  for (const Case& c : cases) EXPECT_EQ(QB_GetFlatSize(c.flat), c.size) << c.flat;
}

TEST_F(RacingTables, CourseDataFromTheMapsLumpsOrTheirTextFiles) {
  // E1M1 has its MAPDATA among the twelve lumps after the marker; E1M2 has
  // it thirteen lumps after, so its text file counts; E1M3 has only a text
  // file of another course name; E2M5 has no text at all; E3M1 has no map.
  std::vector<namedlump_t> lumps = {{"E1M1", ""}};
  for (const char* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS",
                           "REJECT", "BLOCKMAP", "PATH"})
    lumps.push_back({name, "x"});
  lumps.push_back({"MAPDATA", "Name = The First \r\nLENGTH=0x10\r\nlength=99\r\nbest=#12\r\nlevel=2\r\n"
                              "sprite=SPRITENAMELONG\r\nsky=S1\r\nunknown=1\r\nno line\r\nground=G\r\n"});
  lumps.push_back({"E1M2", ""});
  for (int32_t k = 0; k < 12; ++k) lumps.push_back({"X" + std::to_string(k), "x"});
  lumps.push_back({"MAPDATA", "name=too far\r\n"});
  lumps.push_back({"E2M5", ""});
  test::WriteWad("maps.wad", lumps);
  test::WritePack("texts.pak", {{"E1M2_MAPDATA.txt", "name=From the file\r\nbest=5\r\n"},
                                {"E3M1_MAPDATA.txt", "name=No map\r\n"}});
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("texts.pak"));
  Mount({"maps.wad"});
  QB_InitMapData();
  ASSERT_EQ(mapdatalist->Count(), 2);
  EXPECT_EQ(mapdatalist->Get(0), "E1M1");
  EXPECT_EQ(mapdatalist->Get(1), "E1M2");

  mapdata_t first;
  QB_GetMapData("E1M1", first);
  EXPECT_EQ(first.title, "The First");
  EXPECT_EQ(first.length, 16);  // the first line carrying a key wins
  EXPECT_EQ(first.best, 12);
  EXPECT_EQ(first.level, 2);
  EXPECT_EQ(first.sprite, "SPRITENA");
  EXPECT_EQ(first.sky, "S1");
  EXPECT_EQ(first.mountain, "");
  EXPECT_EQ(first.ground, "G");

  mapdata_t second;
  QB_GetMapData("e1m2", second);
  EXPECT_EQ(second.title, "From the file");
  EXPECT_EQ(second.best, 5);
  EXPECT_EQ(second.length, 0);  // not the previous course's
  EXPECT_EQ(second.episode, 1);
  EXPECT_EQ(second.map, 2);

  mapdata_t record;
  std::string long_title(80, 'T');
  QB_ApplyMapDataText("name=" + long_title, record);
  EXPECT_EQ(record.title.size(), 64u);
}

}  // namespace quarn
