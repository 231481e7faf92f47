/*
 * Checks how a track's object, wall and path files become map records and finished map lumps.
 * Small writers build file images in memory, which Build passes to QB_BuildTrackRecords at scale
 * 2, and the tests then read the vertexes, lines, sides, sectors and things out of the builder.
 * Generated tracks from LD_MakeTrack bring their own geometry to compare with. The conversion
 * swaps and flips the axes: map x is (4096 - second) * 2 and map y is (4096 - first) * 2. The test
 * of the position fixes alters the global QB_TrackCRCTable and has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "base/m_crc32.h"
#include "container_fixture.h"
#include "legacydata/ld_game.h"
#include "racing/quarn_path.h"
#include "racing/quarn_trackmap.h"

namespace quarn {

namespace {

// Stores the low 16 bits, low byte first, into bytes that must already exist; higher bits are
// dropped.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// One object as the file holds it: four 16-bit fields in this order, 8 bytes in all.
struct object_t {
  uint16_t first, second, angle, code;
};

std::vector<uint8_t> Dat(const std::vector<object_t>& objects, size_t extra = 0) {
  // Objects start at byte 12292 and everything before them is left zero, so the second object
  // begins at 12300.
  std::vector<uint8_t> dat(12292 + 8 * objects.size() + extra, 0);
  for (size_t i = 0; i < objects.size(); ++i) {
    Put16(dat, 12292 + 8 * i, objects[i].first);
    Put16(dat, 12294 + 8 * i, objects[i].second);
    Put16(dat, 12296 + 8 * i, objects[i].angle);
    Put16(dat, 12298 + 8 * i, objects[i].code);
  }
  return dat;
}

// One path point, four 32-bit fields making 16 bytes. The positions carry 20 fraction bits, so 10
// is written as 10 << 20.
struct point_t {
  uint32_t first, second, angle, pace;
};

// Builds a 256-byte header, with the mark at its start and the number of points at byte 196,
// followed by the points. Without the mark the first four bytes stay zero while the count and
// points are still there, so the mark alone decides.
std::vector<uint8_t> Pth(const std::vector<point_t>& points, bool magic = true) {
  std::vector<uint8_t> pth(256 + 16 * points.size(), 0);
  if (magic) std::memcpy(pth.data(), "PATH", 4);
  Put16(pth, 196, static_cast<uint32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    Put32(pth, 256 + 16 * i, points[i].first);
    Put32(pth, 260 + 16 * i, points[i].second);
    Put32(pth, 264 + 16 * i, points[i].angle);
    Put32(pth, 268 + 16 * i, points[i].pace);
  }
  return pth;
}

// The bytes carry no closing zero, so the reader has to stop at the size it is given.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Runs the conversion with a fixed track number and border flat and drops the PATH records; tests
// that need those call QB_BuildTrackRecords themselves. The map name matters for the position
// fixes, which depend on it.
TTrackMapBuilder Build(const std::vector<uint8_t>& dat, const std::vector<uint8_t>& sec,
                       const std::vector<uint8_t>& pth, const std::string& map = "E1M2") {
  TTrackMapBuilder builder(2);
  std::vector<uint8_t> path;
  QB_BuildTrackRecords("01", map, dat.data(), static_cast<int32_t>(dat.size()), sec.data(),
                       static_cast<int32_t>(sec.size()), pth.data(), static_cast<int32_t>(pth.size()), "FLAT0001",
                       builder, path);
  return builder;
}

// A complete wall list that holds no vertexes, no walls and no groups, so it causes no warning
// about an early end.
const std::vector<uint8_t> kNoWalls = Text("0 0 0 0 0");

}  // namespace

TEST(TrackConversion, AGeneratedTrackAgreesWithItsOwnGeometry) {
  // The track comes with both the file images and the geometry they were written from, so the
  // conversion can be checked against its source.
  const ldtrack_t track = LD_MakeTrack(1);
  TTrackMapBuilder b(2);
  std::vector<uint8_t> path;
  QB_BuildTrackRecords("01", "E1M2", track.dat.data(), static_cast<int32_t>(track.dat.size()), track.sec.data(),
                       static_cast<int32_t>(track.sec.size()), track.pth.data(), static_cast<int32_t>(track.pth.size()),
                       "FLAT0001", b, path);
  // The fraction is cut before the flip, and the order matters: 20.75 becomes 20 and then 8152,
  // while scaling first would give 8150.
  const auto mapx = [](double second) { return static_cast<int32_t>((4096 - static_cast<int32_t>(second)) * 2); };
  const auto mapy = [](double first) { return static_cast<int32_t>((4096 - static_cast<int32_t>(first)) * 2); };

  // Sectors: the track square and the border ring.
  ASSERT_EQ(b.sectors.size(), 2u);
  EXPECT_EQ(b.sectors[0].floorflat, "FMAP01");
  EXPECT_EQ(b.sectors[0].ceilingflat, "F_SKY1");
  EXPECT_EQ(b.sectors[0].ceilingheight, 256);
  EXPECT_EQ(b.sectors[1].floorflat, "FLAT0001");
  EXPECT_EQ(b.sectors[1].ceilingheight, 0);

  // The square, the walls, the ring.
  int32_t walls = 0;
  for (const auto& group : track.wallgroups) walls += static_cast<int32_t>(group.size());
  // Four lines for the square, one for each wall and four for the ring. This holds as no wall of
  // this track lies along the square's edge, where it would take over an existing line.
  ASSERT_EQ(b.lines.size(), static_cast<size_t>(4 + walls + 4));
  ASSERT_EQ(b.vertexes.size(), 4 + track.wallvertexes.size() + 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.lines[static_cast<size_t>(i)].flags, 0x805);
    // The second side of each square line faces the border ring, sector 1.
    EXPECT_EQ(b.sides[static_cast<size_t>(b.lines[static_cast<size_t>(i)].sidenum[1])].sector, 1);
  }
  // Walls follow the square's four lines in the order of their groups, so one running index
  // matches them up.
  size_t line = 4;
  for (const auto& group : track.wallgroups)
    for (const ldwall_t& w : group) {
      const trackline_t& l = b.lines[line++];
      const ldpoint_t& a = track.wallvertexes[static_cast<size_t>(w.v1)];
      const ldpoint_t& z = track.wallvertexes[static_cast<size_t>(w.v2)];
      EXPECT_EQ(b.vertexes[static_cast<size_t>(l.v1)].x, mapx(a.second));
      EXPECT_EQ(b.vertexes[static_cast<size_t>(l.v1)].y, mapy(a.first));
      EXPECT_EQ(b.vertexes[static_cast<size_t>(l.v2)].x, mapx(z.second));
      EXPECT_EQ(b.vertexes[static_cast<size_t>(l.v2)].y, mapy(z.first));
      EXPECT_EQ(l.flags, 277);
      // A wall stands free inside the square: both sides must exist, show the same texture and
      // belong to sector 0.
      for (const int16_t side : l.sidenum) {
        ASSERT_GE(side, 0);
        EXPECT_EQ(b.sides[static_cast<size_t>(side)].middle, "WALL" + w.texture);
        EXPECT_EQ(b.sides[static_cast<size_t>(side)].sector, 0);
      }
    }
  // Every fence lies inside the track square.
  for (size_t v = 4; v < 4 + track.wallvertexes.size(); ++v) {
    // The bounds are strict, since a vertex on 0 or 8192 would touch the square itself.
    EXPECT_GT(b.vertexes[v].x, 0);
    EXPECT_LT(b.vertexes[v].x, 8192);
    EXPECT_GT(b.vertexes[v].y, 0);
    EXPECT_LT(b.vertexes[v].y, 8192);
  }

  // Things: the grid (the first car is the player's start), the starts of
  // players 2..4, the path, the last thing.
  std::vector<ldcar_t> objects = track.cars;
  objects.insert(objects.end(), track.starts.begin(), track.starts.end());
  // The one extra thing is the closing one of type 500.
  ASSERT_EQ(b.things.size(), objects.size() + track.path.size() + 1);
  for (size_t i = 0; i < objects.size(); ++i) {
    const trackthing_t& t = b.things[i];
    EXPECT_EQ(t.x, mapx(objects[i].second));
    EXPECT_EQ(t.y, mapy(objects[i].first));
    // For the cars this unsigned value may wrap around, which does no harm because it is used only
    // from the first start on, where it is 2.
    const size_t start = i - track.cars.size() + 2;
    EXPECT_EQ(t.type, i == 0 ? 1 : i < track.cars.size() ? 241 : static_cast<int32_t>(start)) << i;
    // Legacy angles turn the other way, hence the subtraction. An angle of 0 stays 360 and is not
    // brought back to 0.
    int32_t angle = 360 - QB_LegacyAngleDegrees(objects[i].angle);
    EXPECT_EQ(t.angle, angle < 0 ? angle + 360 : angle);
  }
  const size_t firstpath = objects.size();
  for (size_t i = 0; i < track.path.size(); ++i) {
    const trackthing_t& t = b.things[firstpath + i];
    EXPECT_EQ(t.type, PATHNODETHINGTYPE);
    EXPECT_EQ(t.x, mapx(track.path[i].second));
    EXPECT_EQ(t.y, mapy(track.path[i].first));
  }
  EXPECT_EQ(b.things.back().type, 500);
  EXPECT_EQ(b.things.back().x, 0);

  // The PATH lump: the path file's records, whose paces the race reads.
  ASSERT_EQ(QB_PathLumpCount(static_cast<int32_t>(path.size())), static_cast<int32_t>(track.path.size()));
  for (size_t i = 0; i < track.path.size(); ++i)
    EXPECT_EQ(QB_PathLumpPace(path.data() + 16 * i), track.path[i].pace);

  // The points face along the ring: each point's nearest point ahead (the
  // direction to it within a quarter turn of its facing) is the next one.
  const size_t n = track.path.size();
  for (size_t i = 0; i < n; ++i) {
    const trackthing_t& from = b.things[firstpath + i];
    double best = 1e30;
    // A value no point has: if nothing lies ahead, the check below fails instead of passing by
    // chance.
    size_t next = n;
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const trackthing_t& to = b.things[firstpath + j];
      const double dx = to.x - from.x;
      const double dy = to.y - from.y;
      // The facing is that of the candidate point, not of the point the search starts from.
      const double facing = to.angle * std::numbers::pi / 180;
      // A negative dot product means the candidate is more than a quarter turn off its facing, so
      // it lies behind.
      if (dx * std::cos(facing) + dy * std::sin(facing) < 0) continue;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < best) {
        best = d;
        next = j;
      }
    }
    // The remainder closes the ring: the last point must lead to point 0.
    EXPECT_EQ(next, (i + 1) % n) << "point " << i;
  }
}

TEST(TrackConversion, ObjectRecordsTypesAndAngles) {
  struct Case {
    size_t datsize;
    int32_t objects;
  };
  // 12292 bytes hold no object; a partial record is none.
  for (const Case& c : {Case{12292, 0}, Case{12299, 0}, Case{12300, 1}}) {
    std::vector<uint8_t> dat(c.datsize, 0);
    const TTrackMapBuilder b = Build(dat, kNoWalls, Pth({}));
    // The closing thing is there even when the file holds no objects.
    EXPECT_EQ(static_cast<int32_t>(b.things.size()), c.objects + 1) << c.datsize;
  }
  const TTrackMapBuilder b = Build(Dat({{100, 200, 0, 0x0F15},
                                        {0, 0, 16384, 0xF100},
                                        {0, 0, 4096, 0xF100},
                                        {4096, 4096, 32768, 0x0A07}}),
                                   kNoWalls, Pth({{10u << 20, 20u << 20, 16384, 10240 * 200}, {0, 0, 0, 0}}));
  ASSERT_EQ(b.things.size(), 4u + 2 + 1);
  // The type of 0x0F15 is 15 * 16 + 5: of the low byte 0x15 only the 5 counts.
  EXPECT_EQ(b.things[0].type, 245);
  EXPECT_EQ(b.things[0].angle, 360);
  EXPECT_EQ(b.things[0].x, (4096 - 200) * 2);
  EXPECT_EQ(b.things[0].y, (4096 - 100) * 2);
  // The first car is the second object here, so the start goes to the first object with the car
  // code and not to the first in the file.
  EXPECT_EQ(b.things[1].type, 1);  // the first car is the player's start
  EXPECT_EQ(b.things[1].angle, 270);
  EXPECT_EQ(b.things[2].type, 241);
  // 4096 is a sixteenth of a turn, 22.5 degrees. The half is cut, and 360 - 22 gives 338.
  EXPECT_EQ(b.things[2].angle, 338);
  EXPECT_EQ(b.things[3].type, 0x0A * 16 + 7);
  EXPECT_EQ(b.things[3].angle, 180);
  EXPECT_EQ(b.things[3].x, 0);
  EXPECT_EQ(b.things[4].type, 512);
  // Path points use another rule than objects: 16384 gives 0 here and 0 gives 270 for the next
  // point, where objects with those angles give 270 and 360.
  EXPECT_EQ(b.things[4].angle, 0);
  EXPECT_EQ(b.things[4].x, (4096 - 20) * 2);
  EXPECT_EQ(b.things[4].y, (4096 - 10) * 2);
  EXPECT_EQ(b.things[5].angle, 270);
  // A path file without its mark gives neither path things nor PATH
  // records, and says so; with the mark the records are copied unchanged.
  const std::vector<uint8_t> dat(12292, 0);
  // The same single point is converted without and with the mark; the closing thing accounts for
  // one of the things in both cases.
  for (const bool mark : {false, true}) {
    test::TPrintCapture capture;
    TTrackMapBuilder built(2);
    std::vector<uint8_t> path;
    const std::vector<uint8_t> pth = Pth({{1, 2, 3, 4}}, mark);
    QB_BuildTrackRecords("00", "E1M1", dat.data(), 12292, kNoWalls.data(), static_cast<int32_t>(kNoWalls.size()),
                         pth.data(), static_cast<int32_t>(pth.size()), "", built, path);
    EXPECT_EQ(built.things.size(), mark ? 2u : 1u);
    EXPECT_EQ(path, mark ? std::vector<uint8_t>(pth.begin() + 256, pth.end()) : std::vector<uint8_t>());
    EXPECT_EQ(capture.Contains("has no PATH mark"), !mark);
  }
}

TEST(TrackConversion, AWallAlongTheSquareTakesItsLine) {
  // SEC points are (first, second) in 1/16 units: (4096, 4096) is map (0, 0),
  // (0, 4096) is map (0, 8192).
  const std::vector<uint8_t> sec = Text("2 1 1 0\r\n65536 65536 0 65536\r\n0\r\n1 0\r\n0 1 \"7\" 0\r\n");
  const TTrackMapBuilder b = Build(Dat({}), sec, Pth({}));
  // The wall runs from map (0, 0) to (0, 8192), which is the square's first line, so the count
  // stays at four for the square and four for the ring.
  ASSERT_EQ(b.lines.size(), 8u);  // no ninth line for the wall
  const trackline_t& l = b.lines[0];
  EXPECT_EQ(l.flags, 0x805);
  EXPECT_EQ(b.sides[static_cast<size_t>(l.sidenum[0])].middle, "WALL7");
  EXPECT_EQ(b.sides[static_cast<size_t>(l.sidenum[1])].sector, 1);
  EXPECT_EQ(b.sides[static_cast<size_t>(l.sidenum[1])].middle, "-");
  // The square's own first side stays, with no line pointing to it.
  EXPECT_EQ(b.sides[0].middle, "-");
  // The textured side was added as a new one and the line pointed to it; side 0 was not changed in
  // place.
  EXPECT_NE(l.sidenum[0], 0);
  // With scale 2 the square spans 0..8192 and the ring -4096..12288.
  int32_t lo = 0, hi = 0;
  for (const trackvertex_t& v : b.vertexes) {
    lo = std::min<int32_t>(lo, std::min(v.x, v.y));
    hi = std::max<int32_t>(hi, std::max(v.x, v.y));
  }
  // The ring lies 4096 map units outside the square on every side.
  EXPECT_EQ(lo, -4096);
  EXPECT_EQ(hi, 12288);
  EXPECT_EQ(b.vertexes[2].x, 8192);
}

TEST(TrackConversion, WallListsThatEndEarlyOrHoldTooManyWalls) {
  struct Case {
    // The list opens with the numbers of vertexes, walls and groups. The vertexes follow, and each
    // group gives its own number of walls before the walls themselves.
    const char* sec;
    // Eight lines are there without any wall, so 9 means that one wall was kept.
    int32_t lines;
    const char* warning;
  };
  // In the first list the group promises two walls but the text stops after one, which is kept. In
  // the second the group holds two where the head allows one, so the second is dropped. In the
  // third the textures "-" and "" make no lines. The empty text still gives the square and the
  // ring.
  const Case cases[] = {
      {"2 1 2 0 0 0 1600 0 0 2 0 0 1 \"1\" 0", 9, "ends early"},
      {"2 1 1 0 0 0 1600 0 0 2 0 0 1 \"1\" 0 1 0 \"2\" 0", 9, "hold more than 1 walls"},
      {"2 2 2 0 0 0 1600 0 0 1 0 0 1 \"-\" 0 1 0 0 1 \"\" 0", 8, nullptr},
      {"", 8, "ends early"},
  };
  for (const Case& c : cases) {
    test::TPrintCapture capture;
    const TTrackMapBuilder b = Build(Dat({}), Text(c.sec), Pth({}));
    EXPECT_EQ(static_cast<int32_t>(b.lines.size()), c.lines) << c.sec;
    // A null warning means only that none is asked for; silence is not checked.
    if (c.warning != nullptr) {
      EXPECT_TRUE(capture.Contains(c.warning)) << c.sec << ": " << test::TPrintCapture::Text();
    }
  }
}

TEST(TrackConversion, PositionFixesApplyOnlyToTheFilesTheyWereMadeFor) {
  // Objects that land on fixed positions: map (3656, 716) and (1776, 3210).
  const std::vector<uint8_t> dat =
      Dat({{static_cast<uint16_t>(4096 - 358), static_cast<uint16_t>(4096 - 1828), 0, 0xF100},
           {static_cast<uint16_t>(4096 - 1605), static_cast<uint16_t>(4096 - 888), 0, 0xF100}});
  // A wall vertex on the fixed vertex (2376, 5586).
  const int32_t first = 4096 - 5586 / 2;
  // Undoes the conversion: 4096 - 1188 gives 2908, which becomes map x 2376 again. The list wants
  // sixteenths, hence the factor of 16 below.
  const int32_t second = 4096 - 2376 / 2;
  const std::vector<uint8_t> sec = Text("2 1 1 0 " + std::to_string(first * 16) + " " + std::to_string(second * 16) +
                                        " 0 0 0 1 0 0 1 \"1\" 0");
  // The CRC is taken from the object file alone; the wall and path files have no part in it.
  const std::string crc = UpperCaseAscii(M_BufferCRC32(dat.data(), static_cast<int32_t>(dat.size())));
  const auto has = [](const TTrackMapBuilder& b, int32_t x, int32_t y) {
    for (const trackthing_t& t : b.things)
      if (t.x == x && t.y == y) return true;
    return false;
  };
  const auto hasvertex = [](const TTrackMapBuilder& b, int32_t x, int32_t y) {
    for (const trackvertex_t& v : b.vertexes)
      if (v.x == x && v.y == y) return true;
    return false;
  };
  // Eight rows, one for each of E1M1 to E1M8, with room for eight digits and the closing zero.
  char saved[8][9];
  std::memcpy(saved, QB_TrackCRCTable, sizeof(saved));
  // Without the expected CRC nothing moves.
  {
    const TTrackMapBuilder b = Build(dat, sec, Pth({}), "E1M1");
    EXPECT_TRUE(has(b, 3656, 716));
    EXPECT_TRUE(hasvertex(b, 2376, 5586));
  }
  // Row 0 is E1M1, row 7 is E1M8 and row 1 is E1M2. All three get this file's CRC, so from here on
  // just the map name decides which fixes apply.
  std::memcpy(QB_TrackCRCTable[0], crc.c_str(), 9);
  std::memcpy(QB_TrackCRCTable[7], crc.c_str(), 9);
  std::memcpy(QB_TrackCRCTable[1], crc.c_str(), 9);
  EXPECT_EQ(QB_TrackCRC("e1m1"), crc);
  EXPECT_EQ(QB_TrackCRC("E1M9"), "");
  {
    const TTrackMapBuilder b = Build(dat, sec, Pth({}), "E1M1");
    EXPECT_FALSE(has(b, 3656, 716));
    EXPECT_TRUE(has(b, 3604, 716));
    EXPECT_TRUE(has(b, 5234, 716));  // two added things of type 82
    EXPECT_TRUE(has(b, 5438, 716));
    // Added things go in before the closing one, which has to stay last.
    EXPECT_EQ(b.things[b.things.size() - 2].type, 82);
    EXPECT_EQ(b.things[b.things.size() - 2].angle, 90);
    EXPECT_EQ(b.things.back().type, 500);
    EXPECT_FALSE(hasvertex(b, 2376, 5586));
    EXPECT_TRUE(hasvertex(b, 2400, 5600));
    EXPECT_TRUE(has(b, 1776, 3210));  // an E1M8 fix is not an E1M1 one
  }
  {
    const TTrackMapBuilder b = Build(dat, sec, Pth({}), "E1M8");
    EXPECT_TRUE(has(b, 1792, 3072));
    EXPECT_TRUE(has(b, 3656, 716));
    // Two objects and the closing thing: the E1M8 fix moves an object and adds none.
    EXPECT_EQ(b.things.size(), 3u);
  }
  {
    // A matching CRC on another map has no fixes.
    const TTrackMapBuilder b = Build(dat, sec, Pth({}), "E1M2");
    EXPECT_TRUE(has(b, 3656, 716));
    EXPECT_TRUE(has(b, 1776, 3210));
  }
  // The table is global and other tests would see the changed rows. The checks above are all
  // EXPECT, which do not leave the test on failure, so this line is still reached.
  std::memcpy(QB_TrackCRCTable, saved, sizeof(saved));
}

TEST(TrackConversion, TheMapLumpsInOrder) {
  test::TLumpCollector sink;
  const ldtrack_t track = LD_MakeTrack(0);
  QB_BuildTrackMap("00", "E1M1", track.dat.data(), static_cast<int32_t>(track.dat.size()), track.sec.data(),
                   static_cast<int32_t>(track.sec.size()), track.pth.data(), static_cast<int32_t>(track.pth.size()),
                   sink, "FLAT0001", 2);
  const std::vector<std::string> want = {"E1M1",  "THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                         "SSECTORS", "NODES", "SECTORS",  "REJECT",   "BLOCKMAP", "PATH"};
  // Stops the test on a mismatch, since the checks below pick lumps by their place in this list.
  ASSERT_EQ(sink.names, want);
  EXPECT_EQ(sink.data[1].size() % 10, 0u);
  EXPECT_EQ(sink.data[2].size() % 14, 0u);
  EXPECT_EQ(sink.data[3].size() % 30, 0u);
  EXPECT_EQ(sink.data[4].size() % 4, 0u);
  // Two sectors of 26 bytes each, the square and the ring.
  EXPECT_EQ(sink.data[8].size(), 52u);
  // A side record: offsets, upper, lower, middle, sector.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.data[3].data() + 4), 1), "-");
  // The PATH lump holds 16 bytes for each point and no header.
  EXPECT_EQ(sink.data[11].size(), 16 * track.path.size());
}

}  // namespace quarn
