// The race settings snapshot, the race info of a level and the byte codecs
// of the racing records that savegames store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "race_fixture.h"
#include "racing/quarn_bytes.h"
#include "support/pak_builder.h"

namespace quarn {
namespace {

using RaceSetup = test::TRaceTest;

// Each case sets the globals, takes the snapshot with QB_InitRaceSetup and then reads racesetup,
// so what is tested is the copy and not the globals.
TEST_F(RaceSetup, TheSnapshotClampsLapsAndClassAndCutsThePilotName) {
  struct Case {
    int32_t numlaps, cartype;
    std::string pilot;
    int32_t laps, carclass;
    std::string stored;
  };
  // Laps are held to 2..10 and the class to 0..2, so 1 lap becomes 2, 25 becomes 10, class -3
  // becomes 0 and 9 becomes 2. The name keeps its first 16 characters: the 20 letters A to T are
  // stored as A to P.
  const Case cases[] = {
      {1, 0, "Ann", 2, 0, "Ann"},
      {25, 1, "Bob", 10, 1, "Bob"},
      {5, 2, "", 5, 2, ""},
      {7, -3, "ABCDEFGHIJKLMNOPQRST", 7, 0, "ABCDEFGHIJKLMNOP"},
      {2, 9, "x", 2, 2, "x"},
  };
  for (const Case& c : cases) {
    numlaps = c.numlaps;
    racecartype = c.cartype;
    pilotname = c.pilot;
    f1car = -4;
    ncar = 99;
    anycar = 41;
    QB_InitRaceSetup(RM_PRACTICE, TR_MANUAL);
    EXPECT_EQ(racesetup.laps, c.laps) << c.numlaps;
    EXPECT_EQ(racesetup.carclass, c.carclass) << c.cartype;
    EXPECT_EQ(racesetup.pilotname, c.stored);
    EXPECT_EQ(racesetup.racemode, RM_PRACTICE);
    EXPECT_EQ(racesetup.transmission, TR_MANUAL);
    // The chosen cars are clamped where they are used, not here.
    EXPECT_EQ(racesetup.f1car, -4);
    EXPECT_EQ(racesetup.ncar, 99);
    EXPECT_EQ(racesetup.anycar, 41);
  }
}

// Both maps have a text in the pak and a MAPDATA lump in the wad, with different titles, so the
// title read back tells which source was used.
TEST_F(RaceSetup, TheCourseTextComesFromMapdataTwelveAfterTheMarkerOrFromTheFile) {
  // Keys match in either case and may have spaces around the equals sign. 0x20 reads as 32 and #77
  // as 77, the sky is cut to 8 characters, and the line without an equals sign must not disturb
  // the other fields.
  const std::string lumptext = "NAME=Lump Course\nLength=0x20\nbest=#77\nlevel=3\nsky = NUBESXYZ12\nbroken line\n";
  // The first of two equal keys wins, and a number that can't be read gives 0.
  const std::string filetext = "name=File Course\nname=Second\nLEVEL=junk\nground=GRASS\n";
  folder_.WriteFile("course.pak", test::PackOfEntries({{"E1M1_MAPDATA.txt", filetext}, {"E1M2_MAPDATA.txt", filetext}}));
  test::lumplist_t lumps = {{"E1M1", ""}};
  // These eleven lumps fill places 1 to 11 after the marker, which puts MAPDATA at 12.
  for (const char* n : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS",
                        "REJECT", "BLOCKMAP", "PATH"})
    lumps.push_back({n, "x"});
  lumps.push_back({"MAPDATA", lumptext});
  // E1M2 has its MAPDATA one place early: not used.
  lumps.push_back({"E1M2", ""});
  for (const char* n : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS",
                        "REJECT", "BLOCKMAP", "MAPDATA", "PATH"})
    lumps.push_back({n, std::string(n) == "MAPDATA" ? lumptext : "x"});
  WriteWad("map.wad", lumps);
  PAK_ShutDown();
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("course.pak"));
  Mount({"map.wad"});

  numlaps = 4;
  QB_InitRaceSetup(RM_SINGLERACE, TR_AUTOMATIC);
  // Set beforehand so that the check for 0 below proves QB_InitRace clears it.
  raceinfo.racing = 1;
  const int32_t e1m1 = W_CheckNumForName("E1M1");
  QB_InitRace("E1M1", e1m1 + 12);
  EXPECT_EQ(raceinfo.racing, 0);
  EXPECT_EQ(raceinfo.laps, 4);
  EXPECT_EQ(raceinfo.title, "Lump Course");
  EXPECT_EQ(raceinfo.length, 32);
  EXPECT_EQ(raceinfo.best, 77);
  EXPECT_EQ(raceinfo.level, 3);
  EXPECT_EQ(raceinfo.sky, "NUBESXYZ");

  const int32_t e1m2 = W_CheckNumForName("E1M2");
  QB_InitRace("E1M2", e1m2 + 12);
  EXPECT_EQ(raceinfo.title, "File Course");
  // E1M1 left 3 here and a sky name, so 0 and the empty sky also show that nothing carries over
  // from the previous level.
  EXPECT_EQ(raceinfo.level, 0);
  EXPECT_EQ(raceinfo.ground, "GRASS");
  EXPECT_EQ(raceinfo.sky, "");

  // Neither: empty fields.
  QB_InitRace("E1M3", -1);
  EXPECT_EQ(raceinfo.title, "");
  EXPECT_EQ(raceinfo.best, 0);
}

TEST_F(RaceSetup, TheRecordsRoundTripAtTheirOffsets) {
  racesetup_t s;
  s.laps = 7;
  s.carclass = 1;
  s.racemode = 2;
  s.transmission = 1;
  s.f1car = 5;
  s.ncar = 33;
  s.anycar = -1;
  // Exactly 16 characters fill the room: the length byte at 24 holds 16 and the text takes bytes
  // 25 to 40, with no terminator counted.
  s.pilotname = "Sixteen letters!";
  uint8_t sb[RACESETUPSIZE + 1];
  // A guard byte just past the record, which shows an encoder that writes too far.
  sb[RACESETUPSIZE] = 0xAB;
  QB_EncodeRaceSetup(s, sb);
  EXPECT_EQ(sb[RACESETUPSIZE], 0xAB);
  EXPECT_EQ(bytes::Get32(sb), 7);
  EXPECT_EQ(sb[4], 1);
  EXPECT_EQ(sb[5], 2);
  // The buffer starts uninitialised, so the encoder has to write these two bytes as 0 itself.
  EXPECT_EQ(sb[6] | sb[7], 0);
  EXPECT_EQ(bytes::Get32(sb + 16), 33);
  EXPECT_EQ(sb[24], 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sb + 25), 16), "Sixteen letters!");
  racesetup_t back;
  QB_DecodeRaceSetup(sb, back);
  EXPECT_EQ(back.laps, 7);
  EXPECT_EQ(back.anycar, -1);
  EXPECT_EQ(back.pilotname, s.pilotname);
  EXPECT_EQ(back.racemode, 2);

  raceinfo_t r;
  r.carclass = 2;
  r.racing = 1;
  r.racemode = 1;
  r.transmission = 1;
  r.unused8 = 0x12345678;
  r.terrain = reinterpret_cast<const uint8_t*>(&r);
  r.terrainlump = 42;
  // Six letters more than the room of 64, so the length byte at 20 must read 64.
  r.title = std::string(70, 'T');
  r.length = 1000;
  r.best = 2000;
  r.level = 3;
  r.sprite = "SPR";
  r.sky = "NUBES";
  r.mountain = "MOUNT";
  r.ground = "GRASS";
  r.laps = 9;
  uint8_t rb[RACEINFOSIZE];
  QB_EncodeRaceInfo(r, rb);
  EXPECT_EQ(rb[1], 1);
  EXPECT_EQ(bytes::Get32(rb + 12), 0) << "the pointer is stored as 0";
  EXPECT_EQ(rb[20], 64);
  EXPECT_EQ(bytes::Get32(rb + 88), 1000);
  EXPECT_EQ(rb[109], 5);
  EXPECT_EQ(bytes::Get32(rb + 136), 9);
  raceinfo_t rback;
  QB_DecodeRaceInfo(rb, rback);
  EXPECT_EQ(rback.title, std::string(64, 'T'));
  EXPECT_EQ(rback.unused8, 0x12345678);
  EXPECT_EQ(rback.terrain, nullptr) << "fetched again on first use";
  EXPECT_EQ(rback.terrainlump, 42);
  EXPECT_EQ(rback.sky, "NUBES");
  EXPECT_EQ(rback.ground, "GRASS");
  EXPECT_EQ(rback.laps, 9);
  uint8_t again[RACEINFOSIZE];
  QB_EncodeRaceInfo(rback, again);
  // The title is already cut and the pointer already null after the first pass, so a second
  // encoding must match in every byte.
  EXPECT_EQ(std::memcmp(rb, again, RACEINFOSIZE), 0);

  // A stored string length past its room reads as the room.
  rb[100] = 200;
  QB_DecodeRaceInfo(rb, rback);
  EXPECT_EQ(rback.sprite.size(), 8u);

  // A path point: its node as the thing's key.
  auto* point = new racepath_t{};
  mobj_t node{};
  node.key = 4711;
  point->node = &node;
  point->index = 2;
  point->pace = 300;
  point->prev = 1;
  point->next = 3;
  point->nextdist = 160 * FRACUNIT;
  // Needs more than 32 bits, so a distance cut to an int32_t would come back as 0.
  point->totaldist = int64_t{5} << 40;
  // The two lap times mark the ends of the table: the 5 lands at offset 32 and the 11 in the
  // record's last four bytes, so a changed dimension or order shows up.
  point->laptimes[39][10][2] = 11;
  point->laptimes[0][0][0] = 5;
  std::vector<uint8_t> pb(RACEPATHSIZE + 4, 0xEE);
  QB_EncodeRacePath(*point, pb.data());
  EXPECT_EQ(pb[RACEPATHSIZE], 0xEE);
  EXPECT_EQ(bytes::Get32(pb.data()), 4711);
  EXPECT_EQ(bytes::Get64(pb.data() + 24), int64_t{5} << 40);
  EXPECT_EQ(bytes::Get32(pb.data() + 32), 5);
  EXPECT_EQ(bytes::Get32(pb.data() + RACEPATHSIZE - 4), 11);
  auto* pback = new racepath_t{};
  uint32_t key = 0;
  QB_DecodeRacePath(pb.data(), *pback, key);
  EXPECT_EQ(key, 4711u);
  EXPECT_EQ(pback->node, nullptr);
  // Decoding only hands back the key and leaves node null; the caller has to set the node again
  // before the point can be encoded to the same bytes.
  pback->node = &node;
  std::vector<uint8_t> pb2(RACEPATHSIZE);
  QB_EncodeRacePath(*pback, pb2.data());
  EXPECT_EQ(std::memcmp(pb.data(), pb2.data(), RACEPATHSIZE), 0);
  delete point;
  delete pback;
}

}  // namespace
}  // namespace quarn
