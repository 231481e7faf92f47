// The generated game data: every entry in the layout its readers expect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "legacydata/ld_game.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_pictures.h"
#include "racing/quarn_sounds.h"
#include "racing/quarn_xlat_wad.h"

namespace quarn {

namespace {

// Generated on the first call and kept until the program ends, so pointers from Find and
// references to an entry's data stay valid across the tests.
const std::vector<ldentry_t>& Entries() {
  static const std::vector<ldentry_t> entries = LD_MakeGameEntries();
  return entries;
}

const ldentry_t* Find(const std::string& name) {
  for (const ldentry_t& e : Entries())
    if (e.name == name) return &e;
  return nullptr;
}

// The last four characters, dot included: "MAP01.SEC" gives ".SEC". A name shorter than that gives
// an empty string and so matches no type.
std::string Ext(const std::string& name) { return name.size() < 4 ? "" : name.substr(name.size() - 4); }

// Little-endian, put together byte by byte so that the host's byte order and alignment do not
// matter: 01 02 00 00 gives 513. Nothing is checked here; the caller keeps at + 3 inside the
// vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); }
int32_t S32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }

}  // namespace

TEST(GameData, NamesFitTheContainerAndTheLumps) {
  std::set<std::string> names;
  for (const ldentry_t& e : Entries()) {
    EXPECT_LE(e.name.size(), 24u) << e.name;
    // insert gives false for a name already in the set. Find returns the first match, so a second
    // entry of the same name could not be reached through it.
    EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
    const std::string ext = Ext(e.name);
    if (ext == ".IS2" || ext == ".PIX") {
      // The extension does not count towards the eight characters: "GND001AA.IS2" leaves
      // "GND001AA", which just fits.
      EXPECT_LE(e.name.size() - 4, 8u) << e.name;
    }
  }
  // What the conversion looks for by name.
  for (const char* name : {"GRAFS.PAL", "GRAFS.DAT", "CIRCUITS.LST", "MENUS.S3M", "SCIRCUIT.S3M", "FINAL.S3M",
                           "FIN.S3M", "MOTOR0.RAW", "MOTOR1.RAW", "MAP00.DAT", "MAP01.SEC", "MAP01.PTH"})
    EXPECT_NE(Find(name), nullptr) << name;
  // The sound table's names carry eleven characters in front that the entries do not have, so they
  // are cut off before the search.
  for (int32_t row = 0; row < 16; ++row)
    EXPECT_NE(Find(std::string(QB_RaceSounds[row].name).substr(11)), nullptr) << QB_RaceSounds[row].name;
  for (const char* name : {"XPR020.IS2", "XPR02F.IS2", "GND001AA.IS2", "GND206AA.IS2", "SMOK06AA.IS2", "SPRK01AA.IS2"})
    EXPECT_NE(Find(name), nullptr) << name;
  for (int32_t carclass = 0; carclass < 2; ++carclass)
    for (int32_t model = 0; model < 6; ++model)
      EXPECT_NE(Find("CAR" + std::to_string(carclass) + "N" + std::to_string(model) + "A.I3D"), nullptr);
}

TEST(GameData, PicturesDecodeAndPalettesAreSixBit) {
  int32_t pictures = 0;
  for (const ldentry_t& e : Entries()) {
    const std::string ext = Ext(e.name);
    if (ext == ".IS2") {
      TQuarnBitmap bitmap;
      // Stops the test on a failure, since the size and pixel checks below need a decoded bitmap.
      ASSERT_TRUE(bitmap.LoadIS2(e.data.data(), static_cast<int32_t>(e.data.size()))) << e.name;
      EXPECT_GT(bitmap.Width(), 0) << e.name;
      EXPECT_GT(bitmap.Height(), 0) << e.name;
      EXPECT_LE(bitmap.Height(), 254) << e.name;  // a column picture's posts reach that far
      // Only transparency and the colours 16..239 that the screens show.
      for (int32_t i = 0; i < bitmap.Width() * bitmap.Height(); ++i) {
        const uint8_t p = bitmap.Pixels()[i];
        ASSERT_TRUE(p == 255 || (p >= 16 && p <= 239)) << e.name << " pixel " << i << " = " << int(p);
      }
      ++pictures;
    } else if (ext == ".PIX") {
      // Rows of 320 bytes with no header: at least one row, and no part of a row left over. The
      // first check is needed because an empty entry would pass the second.
      EXPECT_GE(e.data.size(), 320u) << e.name;
      EXPECT_EQ(e.data.size() % 320, 0u) << e.name;
      ++pictures;
    } else if (ext == ".PAL") {
      // 256 colours of three components, each 0..63.
      ASSERT_EQ(e.data.size(), 768u) << e.name;
      for (const uint8_t b : e.data) ASSERT_LT(b, 64) << e.name;
    }
  }
  // The loop checks nothing when no entry matches, so a lower bound on the count keeps an empty or
  // shrunken set from passing.
  EXPECT_GT(pictures, 150);
}

TEST(GameData, TheTileSetPaintsTheTrackInTheFullGripRangeOnTheTilesOfItsCorners) {
  const std::vector<uint8_t> tiles = LD_MakeTileSet();
  ASSERT_EQ(tiles.size() % MAPTILESIZE, 0u);
  ASSERT_GE(tiles.size() / MAPTILESIZE, 62u);  // the recoloured copies need the 62nd
  const auto tile = [&](int32_t t) { return tiles.data() + static_cast<size_t>(t) * MAPTILESIZE; };
  // These two ranges are what tells track from grass further down: a byte of 160..191 counts as
  // track, and grass stays within 64..79.
  for (int32_t i = 0; i < MAPTILESIZE; ++i) {
    ASSERT_GE(tile(LDT_ASPHALT)[i], 160);
    ASSERT_LE(tile(LDT_ASPHALT)[i], 191);
    ASSERT_GE(tile(LDT_GRASS)[i], 64);
    ASSERT_LE(tile(LDT_GRASS)[i], 79);
  }
  int32_t recoloured = 0;
  // Each comparison adds 0 or 1, so the sum reaches MAPTILESIZE only when the whole banner tile
  // lies in the grass range.
  for (int32_t i = 0; i < MAPTILESIZE; ++i) recoloured += tile(LDT_BANNER)[i] >= 64 && tile(LDT_BANNER)[i] <= 79;
  EXPECT_EQ(recoloured, MAPTILESIZE);
  // Each corner pattern has a tile that shows it once turned.
  for (int32_t pattern = 0; pattern < 16; ++pattern) {
    // A pattern has one bit for each corner that is track, so 0..15 covers every mix. The tile and
    // its rotation come back through the last two arguments.
    int32_t t, rotation;
    LD_TileForCorners(pattern, t, rotation);
    std::vector<uint8_t> turned(tile(t), tile(t) + MAPTILESIZE);
    QB_RotateTile(turned.data(), rotation);
    const auto track = [&](int32_t r, int32_t c) {
      // Tiles are 64 bytes to a line, with c choosing the line and r the place in it. The samples
      // at 1 and 62 lie one pixel inside the edges 0 and 63.
      const uint8_t b = turned[static_cast<size_t>(c * 64 + r)];
      return b >= 160 && b <= 191;
    };
    // Rebuilds the pattern from the turned pixels. Track at (1, 1) and (1, 62) alone gives 1 + 2 =
    // 3, so a wrong tile or a wrong rotation shows up as another number.
    const int32_t shown = (track(1, 1) ? 1 : 0) | (track(1, 62) ? 2 : 0) | (track(62, 1) ? 4 : 0) | (track(62, 62) ? 8 : 0);
    EXPECT_EQ(shown, pattern);
  }
}

TEST(GameData, TracksDriveOnTrackAndKeepTheirFencesOnTheGrass) {
  const std::vector<uint8_t> tiles = LD_MakeTileSet();
  std::vector<uint8_t> flat(MAPFLATSIZE);
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t) {
    const ldtrack_t track = LD_MakeTrack(t);
    // Paints the whole track into the one flat buffer, which is used again for each track. The
    // ground checks below read it, so this has to come first.
    QB_RenderTileMap(track.tilemap.data(), tiles.data(), static_cast<int32_t>(tiles.size()),
                     mapflatstyle_t::kRotateOnly, flat.data(), false);
    // The flat byte under a legacy point: column x, row 4095 - y of the map point.
    const auto ground = [&](double first, double second) {
      // Both axes are mirrored: a second of 100 gives x = 3996. A second of 0 would give 4096, one
      // past the end, hence the clamp.
      const int32_t x = std::clamp(4096 - static_cast<int32_t>(second), 0, 4095);
      const int32_t y = std::clamp(4096 - static_cast<int32_t>(first), 0, 4095);
      // A first of 100 gives y = 3996 and so row 99.
      return flat[static_cast<size_t>(4095 - y) * MAPFLATSIDE + static_cast<size_t>(x)];
    };
    const auto ontrack = [](uint8_t b) { return b >= 160 && b <= 191; };
    for (const ldpathpoint_t& p : track.path) EXPECT_TRUE(ontrack(ground(p.first, p.second))) << t;
    for (const ldcar_t& c : track.cars) EXPECT_TRUE(ontrack(ground(c.first, c.second))) << t;
    for (const ldcar_t& c : track.starts) EXPECT_TRUE(ontrack(ground(c.first, c.second))) << t;
    for (const ldpoint_t& p : track.centre) ASSERT_TRUE(ontrack(ground(p.first, p.second))) << t;
    for (const ldpoint_t& v : track.wallvertexes) {
      EXPECT_FALSE(ontrack(ground(v.first, v.second))) << t;
      // Fence points keep more than 64 units from each edge of the 4096 unit square.
      EXPECT_GT(v.first, 64);
      EXPECT_LT(v.first, 4032);
      EXPECT_GT(v.second, 64);
      EXPECT_LT(v.second, 4032);
    }
    // The centre line never comes back near itself: the fences of two
    // stretches of track stay apart.
    const size_t n = track.centre.size();
    // Starts far above any real distance, so the first pair compared replaces it.
    double nearest = 1e30;
    for (size_t i = 0; i < n; i += 4)
      for (size_t j = i + 4; j < n; j += 4) {
        // The line is closed, so the shorter way round counts: with 400 points, 0 and 396 are 4
        // apart, not 396.
        const size_t apart = std::min(j - i, n - (j - i));
        // Points count as 4 units apart, so pairs fewer than 400 points from each other are
        // skipped. Neighbours on the same stretch are close by nature and would hide the real
        // minimum.
        if (apart * 4 < 1600) continue;  // within 1600 units along the line
        const double dy = track.centre[i].first - track.centre[j].first;
        const double dx = track.centre[i].second - track.centre[j].second;
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
      }
    EXPECT_GT(nearest, 2 * 208 + 100) << "track " << t;
    // The grid is behind the start line, the last path point.
    EXPECT_EQ(track.cars.size(), t == 2 ? 20u : 8u);
    // Players 2..4 of a network game each have a place of their own.
    ASSERT_EQ(track.starts.size(), 3u);
    for (size_t i = 0; i < track.starts.size(); ++i) {
      // The codes run 2, 3, 4 in the order of the list.
      EXPECT_EQ(track.starts[i].code, 2 + i) << t;
      for (const ldcar_t& c : track.cars) {
        const double dy = c.first - track.starts[i].first, dx = c.second - track.starts[i].second;
        // Measured against every car of the grid, so no start place overlaps one that a car
        // already takes.
        EXPECT_GT(std::sqrt(dx * dx + dy * dy), 48) << "track " << t << " start " << i + 2;
      }
    }
    EXPECT_GE(track.path.size(), 40u);
  }
}

TEST(GameData, TheCircuitListNamesEveryTrack) {
  circuitinfo_t slots[8];
  const ldentry_t* list = Find("CIRCUITS.LST");
  ASSERT_NE(list, nullptr);
  // Parses the list's text as the game does, so the generated file and the tracks it was made from
  // are compared through the real reader.
  QB_ReadCircuits(std::string(list->data.begin(), list->data.end()), slots);
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t) {
    const ldtrack_t track = LD_MakeTrack(t);
    EXPECT_EQ(slots[t].title, track.title);
    EXPECT_EQ(slots[t].numbers[1], track.level);
    EXPECT_EQ(slots[t].numbers[2], track.length);
    EXPECT_EQ(slots[t].numbers[3], track.best);
    EXPECT_GT(track.length, 0);
    EXPECT_GT(track.best, 0);
  }
  // The slot after the last track must stay untitled, which shows that the list holds no extra
  // circuit. Its index has to stay below the eight slots.
  EXPECT_EQ(slots[LD_NumGameTracks()].title, "");
}

TEST(GameData, CarModelsFollowTheI3DLayout) {
  for (int32_t carclass = 0; carclass < 2; ++carclass)
    for (int32_t model = 0; model < 6; ++model) {
      SCOPED_TRACE("class " + std::to_string(carclass) + " model " + std::to_string(model));
      const std::vector<uint8_t>& f =
          Find("CAR" + std::to_string(carclass) + "N" + std::to_string(model) + "A.I3D")->data;
      ASSERT_GT(f.size(), 68u);
      // Compares four bytes, the closing zero included.
      ASSERT_EQ(std::memcmp(f.data(), "B3D\0", 4), 0);
      const uint32_t n = U32(f, 4);
      ASSERT_LE(8 + n, f.size());
      // The offsets in the file count from the end of the 8 byte header, so a copy of the block
      // lets them serve as indexes directly.
      const std::vector<uint8_t> block(f.begin() + 8, f.begin() + 8 + n);
      const uint32_t faces = U16(block, 4);
      const uint32_t materials = U16(block, 8);
      EXPECT_EQ(block[10] & 1, 1);  // the first 64 faces are wheels
      ASSERT_GE(faces, 64u);
      for (const size_t at : {12u, 16u, 20u, 24u}) EXPECT_LT(U32(block, at), n);
      const uint32_t materialarray = U32(block, 24);
      // Material records are 28 bytes each, and the whole array must end inside the block before
      // any record is read.
      ASSERT_LE(materialarray + 28 * materials, n);
      // Materials: names, textures after the block in material order.
      std::set<std::string> names;
      size_t texturebytes = 0;
      for (uint32_t m = 0; m < materials; ++m) {
        const size_t at = materialarray + 28 * m;
        // The name field is 8 bytes and may be full with no closing zero, so strnlen limits the
        // length.
        names.insert(std::string(reinterpret_cast<const char*>(block.data() + at + 16),
                                 strnlen(reinterpret_cast<const char*>(block.data() + at + 16), 8)));
        // A material has a texture when the value at 24 is not zero. Bit 8 of the byte at 2 makes
        // it 256 by 64, or 16384 bytes; without it the size is 64 by 64, or 4096.
        if (U32(block, at + 24) != 0) texturebytes += ((block[at + 2] & 8) != 0 ? 256 : 64) * 64;
      }
      EXPECT_EQ(f.size(), 8 + n + texturebytes);
      const std::string number = std::to_string(model + 1);
      if (carclass == 0) {
        EXPECT_EQ(names.count("f_" + number + "_4"), 1u);
        EXPECT_EQ(names.count("f_" + number + "_5"), 1u);
      } else {
        EXPECT_EQ(names.count("d_" + number + "_5"), 1u);
      }
      // The face stream: every material and vertex offset inside the block.
      size_t cursor = U32(block, 20);
      double wheel[4][2] = {};  // z extent of each wheel
      for (uint32_t face = 0; face < faces; ++face) {
        // A face is 48 bytes followed by 20 for each corner, so a triangle takes 108. The bounds
        // are checked before each read because the corner count comes from the data.
        ASSERT_LE(cursor + 48, n);
        const uint32_t corners = U16(block, cursor + 2);
        const uint32_t material = U32(block, cursor + 8);
        ASSERT_GE(corners, 3u);
        ASSERT_NE(material, 0u);
        // The material is given as a block offset and must hit the start of a record. An offset
        // below the array wraps to a huge unsigned number, which the next check refuses.
        ASSERT_EQ((material - materialarray) % 28, 0u);
        ASSERT_LT((material - materialarray) / 28, materials);
        cursor += 48;
        for (uint32_t c = 0; c < corners; ++c, cursor += 20) {
          ASSERT_LE(cursor + 20, n);
          const uint32_t vertex = U32(block, cursor);
          ASSERT_LE(vertex + 36, n);
          if (face < 64) {
            const int32_t z = S32(block, vertex + 8);
            double* w = wheel[face / 16];
            // Sixteen faces make a wheel, so face 17 belongs to wheel 1. The first corner of a
            // wheel's first face sets both ends; otherwise the initial 0 would count as a point of
            // the wheel.
            w[0] = c == 0 && face % 16 == 0 ? z : std::min(w[0], static_cast<double>(z));
            w[1] = c == 0 && face % 16 == 0 ? z : std::max(w[1], static_cast<double>(z));
          }
        }
      }
      // The face stream is the last part of the block, so the walk must end exactly at its length.
      EXPECT_EQ(cursor, n);
      // Wheels 0 and 1 steer: they are the front ones, at +z.
      EXPECT_GT(wheel[0][0] + wheel[0][1], 0);
      EXPECT_GT(wheel[1][0] + wheel[1][1], 0);
      // Lowest plus highest z is twice the wheel's middle, so the sign alone tells front from
      // back: -30 and -10 give -40.
      EXPECT_LT(wheel[2][0] + wheel[2][1], 0);
      EXPECT_LT(wheel[3][0] + wheel[3][1], 0);
    }
}

TEST(GameData, MusicFollowsTheS3MLayout) {
  int32_t modules = 0;
  for (const ldentry_t& e : Entries()) {
    if (Ext(e.name) != ".S3M") continue;
    SCOPED_TRACE(e.name);
    ++modules;
    const std::vector<uint8_t>& m = e.data;
    ASSERT_GE(m.size(), 1084u);  // the player's own smallest module
    EXPECT_EQ(m[28], 0x1A);
    EXPECT_EQ(m[29], 16);
    EXPECT_EQ(std::memcmp(m.data() + 44, "SCRM", 4), 0);
    const uint32_t orders = U16(m, 32), instruments = U16(m, 34), patterns = U16(m, 36);
    ASSERT_GT(patterns, 0u);
    ASSERT_LE(patterns, 128u);
    ASSERT_LE(instruments, 128u);
    EXPECT_LE(m[48], 64);
    EXPECT_GT(m[50], 0);  // tempo
    // Channel settings 0..7 play on the left and 8..15 on the right. Each module needs at least
    // one of both.
    int32_t left = 0, right = 0;
    for (int32_t c = 0; c < 32; ++c) {
      left += m[64 + static_cast<size_t>(c)] <= 7;
      right += m[64 + static_cast<size_t>(c)] >= 8 && m[64 + static_cast<size_t>(c)] <= 15;
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    // Every order is a pattern, up to the end marker.
    for (uint32_t o = 0; o < orders && m[96 + o] != 255; ++o) EXPECT_LT(m[96 + o], patterns);
    // The two byte pointers follow the order list, first those of the instruments and then those
    // of the patterns.
    const size_t pointers = 96 + orders;
    for (uint32_t i = 0; i < instruments; ++i) {
      // Pointers count in units of 16 bytes: a stored 5 means byte 80.
      const size_t at = 16 * static_cast<size_t>(U16(m, pointers + 2 * i));
      ASSERT_LE(at + 80, m.size());
      EXPECT_EQ(m[at], 1);
      EXPECT_EQ(std::memcmp(m.data() + at + 76, "SCRS", 4), 0);
      // The sample's pointer has 24 bits, with the high byte at 13 and the low 16 bits at 14,
      // again in units of 16 bytes.
      const size_t data = 16 * ((static_cast<size_t>(m[at + 13]) << 16) | U16(m, at + 14));
      const uint32_t length = U32(m, at + 16);
      EXPECT_GT(length, 0u);
      EXPECT_LE(data + length, m.size());
      // The loop end matters only when the loop bit is set, and then it must not pass the sample's
      // length.
      if ((m[at + 31] & 1) != 0) {
        EXPECT_LE(U32(m, at + 24), length);
      }
      EXPECT_GT(U32(m, at + 32), 0u);
    }
    for (uint32_t p = 0; p < patterns; ++p) {
      // The 2 skips the packed length in front of the pattern's rows.
      size_t at = 16 * static_cast<size_t>(U16(m, pointers + 2 * (instruments + p))) + 2;
      int32_t rows = 0;
      while (rows < 64) {
        ASSERT_LT(at, m.size());
        const uint8_t b = m[at++];
        // A zero byte ends a row. In any other byte the bits tell what follows: 32 a note and an
        // instrument, 64 a volume, 128 an effect of two bytes. So 96 is followed by three bytes.
        if (b == 0) {
          ++rows;
          continue;
        }
        if ((b & 32) != 0) {
          const uint8_t note = m[at], instrument = m[at + 1];
          // The low four bits are the semitone, 0..11, and the high four the octave. 254 and 255
          // are special values, not pitches.
          EXPECT_TRUE(note >= 254 || (note & 15) <= 11);
          EXPECT_GE(instrument, 1);
          EXPECT_LE(instrument, instruments);
          at += 2;
        }
        if ((b & 64) != 0) {
          const uint8_t volume = m[at++];
          EXPECT_LE(volume, 64);
        }
        if ((b & 128) != 0) at += 2;
      }
    }
  }
  // Four modules that belong to no track, and one for each track.
  EXPECT_EQ(modules, 4 + LD_NumGameTracks());
}

TEST(GameData, SoundsAreSigned8BitRaw) {
  for (const ldentry_t& e : Entries()) {
    if (Ext(e.name) != ".RAW") continue;
    // The wave must swing past 20 on both sides of zero, so silence or a one-sided wave fails.
    bool above = false, below = false;
    for (const uint8_t b : e.data) {
      above = above || static_cast<int8_t>(b) > 20;
      below = below || static_cast<int8_t>(b) < -20;
    }
    EXPECT_TRUE(above && below) << e.name;
    EXPECT_GT(e.data.size(), 1000u) << e.name;
  }
  // The engine loops repeat whole periods, so they loop without a seam.
  const std::vector<uint8_t>& motor = Find("MOTOR0.RAW")->data;
  EXPECT_EQ(motor.size() % 64, 0u);
}

TEST(GameData, TheContainerLayout) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Covers the edge cases together: a name that fills all 24 characters and an entry with no data.
  const std::vector<ldentry_t> entries = {{"A.RAW", {1, 2, 3}}, {"LONGER_NAME_OF_24_CHARS.", {4}}, {"EMPTY", {}}};
  ASSERT_TRUE(LD_WriteContainer(entries, bytes, error)) << error;
  // Four data bytes, three records of 32 and a trailer of 16 make 116.
  ASSERT_EQ(bytes.size(), 4u + 3 * 32 + 16);
  EXPECT_EQ(U32(bytes, bytes.size() - 16), 0xDF73B489u);
  EXPECT_EQ(U32(bytes, bytes.size() - 8), 3u);
  // Directory and trailer together are 112 bytes. Stepping back that far from the end, 116 - 112 =
  // 4, leads to the first record.
  EXPECT_EQ(U32(bytes, bytes.size() - 4), 3u * 32 + 16);
  // The second entry: 3 bytes into the data, 1 long, its name filling all 24.
  const ldentrylayout_t l = LD_EntryLayout(entries, 1);
  EXPECT_EQ(l.position, 3u);
  EXPECT_EQ(std::string(bytes.begin() + l.record, bytes.begin() + l.record + 24), entries[1].name);
  // The record stores how far the data lies before the directory, not its position: with the
  // directory at 4, a stored 1 gives position 3.
  EXPECT_EQ(l.directory - U32(bytes, l.record + 24), 3u);
  EXPECT_EQ(U32(bytes, l.record + 28), 1u);
  // One character over the limit is refused, not cut short.
  EXPECT_FALSE(LD_WriteContainer({{std::string(25, 'X'), {}}}, bytes, error));
}

}  // namespace quarn
