/*
 * Checks the conversion of a VOZ container into a WAD, from the order of the directory down to the
 * bytes of single lumps. A test builds a list of named entries, turns it into lumps through the
 * converter or a helper, and compares names, positions and contents with values worked out from
 * the same entries. The first test walks one generated container from its first lump to its last,
 * while later ones start from a lone palette to pin down single rules. Circuit text is parsed
 * directly, without a container. The last group spoils entries or written bytes and expects a
 * warning, with the rest still converted where the directory can be read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "container_fixture.h"
#include "legacydata/ld_game.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_palette.h"
#include "racing/quarn_xlat_wad.h"
#include "support/test_support.h"
#include "video/v_video.h"

namespace quarn {

using test::ConvertEntries;
using test::CountLumps;
using test::FindLump;
using test::GetInt16At;
using test::GetInt32At;
using test::LumpNames;
using test::TextLines;
using test::wadlump_t;

namespace {

// Ext and Stem both count on a dot and three letters at the end: "10.IS2" splits into ".IS2" and
// "10". Ext gives upper case, so it also matches lower-case entry names, while Stem keeps the case
// as it is.
std::string Ext(const std::string& name) { return UpperCaseAscii(RightText(name, 4)); }
std::string Stem(const std::string& name) { return name.substr(0, name.size() - 4); }

// The match is exact, case included, and a missing name gives nullptr. The pointer leads into the
// vector passed in, so it must not be used after that vector grows or goes away.
const ldentry_t* FindEntry(const std::vector<ldentry_t>& entries, const std::string& name) {
  for (const ldentry_t& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// The names of the lumps from first up to the next marker of that name.
std::vector<std::string> Section(const std::vector<wadlump_t>& lumps, int32_t first, const std::string& end) {
  std::vector<std::string> names;
  // first is the index of the opening marker itself, which is skipped, and the closing marker is
  // left out too. Without a closing marker the names run on to the end of the list, so a lost
  // marker shows up as a mismatch.
  for (int32_t i = first + 1; i < static_cast<int32_t>(lumps.size()) && lumps[static_cast<size_t>(i)].name != end; ++i)
    names.push_back(lumps[static_cast<size_t>(i)].name);
  return names;
}

// The palette is the one entry the small tests share. Each test adds only what it is about, so
// lumps that depend on other entries stay away unless asked for.
std::vector<ldentry_t> SmallEntries() {
  uint8_t palette[768];
  LD_MakeGamePalette(palette);
  std::vector<ldentry_t> entries = {{"GRAFS.PAL", LD_EncodePalette(palette, true)}};
  return entries;
}

}  // namespace

// ---------------------------------------------------------------------------
// The whole generated container
// ---------------------------------------------------------------------------

TEST(GeneratedContainer, ConvertsIntoTheLumpsOfEveryStepInOrder) {
  test::TTempFolder folder;
  const std::vector<ldentry_t> entries = LD_MakeGameEntries();
  const std::vector<wadlump_t> lumps = ConvertEntries(entries);
  // ASSERT is used where later lines index by the result, since it ends the test at once; EXPECT
  // records the failure and lets the walk go on.
  ASSERT_FALSE(lumps.empty());
  std::vector<ldtrack_t> tracks;
  // The tracks are generated a second time on their own, to serve as the reference for titles,
  // lengths and path sizes. This works only because LD_MakeTrack gives the same track for the same
  // number.
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t) tracks.push_back(LD_MakeTrack(t));

  // Palettes and colour maps.
  ASSERT_EQ(lumps[0].name, "PLAYPAL");
  // 14 palettes of 256 colours with 3 bytes each: 14 * 768 = 10752.
  EXPECT_EQ(lumps[0].data.size(), 10752u);
  ASSERT_EQ(lumps[1].name, "COLORMAP");
  // 34 maps of 256 bytes each: 34 * 256 = 8704.
  EXPECT_EQ(lumps[1].data.size(), 8704u);

  // Walls: the numbered pictures in numeric order, then the skies.
  std::vector<std::string> walls;
  for (const ldentry_t& e : entries)
    if (Ext(e.name) == ".IS2" && IsDigitsText(Stem(e.name))) walls.push_back(Stem(e.name));
  // Compared as numbers, because as text "10" would come before "2".
  std::sort(walls.begin(), walls.end(), [](const std::string& a, const std::string& b) { return TextToInt(a) < TextToInt(b); });
  ASSERT_EQ(lumps[2].name, "P_START");
  // The order of this list matters beyond the section itself: position i is also the number of the
  // texture record and of the PNAMES entry checked below. The square AA0000 takes position 0, so
  // the first wall is patch 1.
  std::vector<std::string> patches = {"AA0000"};
  for (const std::string& w : walls) patches.push_back("WALL" + w);
  for (int32_t k = 1; k <= 7; ++k) patches.push_back("SKY" + std::to_string(k));
  EXPECT_EQ(Section(lumps, 2, "P_END"), patches);
  const int32_t texture1 = FindLump(lumps, "TEXTURE1");
  // P_START sits at 2, the patches follow from 3, P_END comes after them and TEXTURE1 next. With
  // 10 patches that makes 2 + 10 + 2 = 14.
  ASSERT_EQ(texture1, 2 + static_cast<int32_t>(patches.size()) + 2);
  const std::vector<uint8_t>& t1 = lumps[static_cast<size_t>(texture1)].data;
  const int32_t n = static_cast<int32_t>(patches.size());
  ASSERT_EQ(GetInt32At(t1.data()), n);
  // A count of 4 bytes, then for each texture a 4-byte offset and a 32-byte record: 22 bytes of
  // header and 10 for its single patch.
  ASSERT_EQ(t1.size(), static_cast<size_t>(4 + 36 * n));
  for (int32_t i = 0; i < n; ++i) {
    // The offsets in the table count from the start of the lump, not from the end of the table.
    const uint8_t* record = t1.data() + GetInt32At(t1.data() + 4 + 4 * i);
    // A name that fills its 8 bytes has no terminating zero, so the length is bounded with
    // strnlen.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), 8)),
              patches[static_cast<size_t>(i)]);
    EXPECT_EQ(GetInt16At(record + 20), 1);      // one patch
    EXPECT_EQ(GetInt16At(record + 26), i);      // patch i
    const wadlump_t& patch = lumps[static_cast<size_t>(3 + i)];
    // Width and height of the texture must equal those at the head of its patch, so that one patch
    // covers it exactly. Patch i is lump 3 + i, right behind P_START.
    EXPECT_EQ(GetInt16At(record + 12), GetInt16At(patch.data.data())) << patch.name;
    EXPECT_EQ(GetInt16At(record + 14), GetInt16At(patch.data.data() + 2)) << patch.name;
  }
  // The wall pictures are 65 wide; their last column is dropped.
  EXPECT_EQ(GetInt16At(lumps[4].data.data()), 64);
  const std::vector<uint8_t>& pnames = lumps[static_cast<size_t>(texture1 + 1)].data;
  EXPECT_EQ(lumps[static_cast<size_t>(texture1 + 1)].name, "PNAMES");
  ASSERT_EQ(pnames.size(), static_cast<size_t>(4 + 8 * n));
  for (int32_t i = 0; i < n; ++i)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pnames.data() + 4 + 8 * i),
                          strnlen(reinterpret_cast<const char*>(pnames.data() + 4 + 8 * i), 8)),
              patches[static_cast<size_t>(i)]);
  EXPECT_EQ(lumps[static_cast<size_t>(texture1 + 2)].name, "TEXTURE2");
  // Four zero bytes are a texture count of 0, a valid list with nothing in it.
  EXPECT_EQ(lumps[static_cast<size_t>(texture1 + 2)].data, std::vector<uint8_t>(4, 0));

  // Flats: one a tile, the recoloured copies right after the 62nd, the sky.
  const ldentry_t* grafsdat = FindEntry(entries, "GRAFS.DAT");
  // A tile is 64 by 64 pixels of one byte, 4096 bytes, so the size of the entry gives the number
  // of tiles.
  const int32_t tiles = static_cast<int32_t>(grafsdat->data.size() / 4096);
  // From here on at is a cursor over the lumps. Each section checks its part and then moves at to
  // the first lump of the next one, so a wrong step here makes the checks after it fail as well.
  int32_t at = texture1 + 3;
  ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "F_START");
  std::vector<std::string> flats;
  for (int32_t i = 1; i <= tiles; ++i) {
    flats.push_back("FLAT" + IntToTextZeroPad(4, i));
    if (i == 62)
      for (int32_t k = 1; k <= 24; ++k) flats.push_back("FTRN" + IntToTextZeroPad(4, k));
  }
  flats.push_back("F_SKY1");
  EXPECT_EQ(Section(lumps, at, "F_END"), flats);
  // i counts from 0, so FLAT0062 is i = 61 and still sits at at + 62. FLAT0063, i = 62, has the 24
  // copies before it and sits at at + 1 + 62 + 24 = at + 87.
  for (int32_t i = 0; i < tiles; ++i)
    EXPECT_TRUE(std::equal(grafsdat->data.begin() + 4096 * i, grafsdat->data.begin() + 4096 * (i + 1),
                           lumps[static_cast<size_t>(at + 1 + i + (i >= 62 ? 24 : 0))].data.begin()));
  // The two extra lumps are the markers F_START and F_END.
  at += static_cast<int32_t>(flats.size()) + 2;

  // Map flats, one a track.
  ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "F_START");
  for (size_t t = 0; t < tracks.size(); ++t) {
    const wadlump_t& flat = lumps[static_cast<size_t>(at) + 1 + t];
    // The zero in the name is fixed text, here and in the MAPSPR name below, so these expectations
    // give two digits for track numbers 0 to 9 only.
    EXPECT_EQ(flat.name, "FMAP0" + std::to_string(t));
    // 4096 * 4096 pixels of one byte.
    EXPECT_EQ(flat.data.size(), 16777216u);
  }
  // One step for F_START and one for each map flat, which leaves the cursor on F_END rather than
  // behind it.
  at += static_cast<int32_t>(tracks.size()) + 1;
  ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "F_END");
  ++at;

  // One map a track, its twelve lumps and the course data.
  static const char* const kMapLumps[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",  "SSECTORS",
                                          "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP", "PATH", "MAPDATA"};
  for (size_t t = 0; t < tracks.size(); ++t) {
    ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "E1M" + std::to_string(t + 1));
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(lumps[static_cast<size_t>(at + 1 + k)].name, kMapLumps[k]);
    // Counted from the map marker: 5, 6 and 7 are SEGS, SSECTORS and NODES, 9 and 10 are REJECT
    // and BLOCKMAP. They must be present though empty, since the lumps of a map are found by their
    // distance from the marker.
    for (const int32_t empty : {5, 6, 7, 9, 10}) EXPECT_TRUE(lumps[static_cast<size_t>(at + empty)].data.empty());
    // PATH holds 16 bytes for each point of the track's path.
    EXPECT_EQ(lumps[static_cast<size_t>(at + 11)].data.size(), 16 * tracks[t].path.size());
    const std::string nn = "0" + std::to_string(t);
    const std::vector<std::string> mapdata = {"sprite=MAPSPR" + nn,
                                              "sky=NUBES" + std::to_string(t),
                                              "mountain=MOUNT" + std::to_string(t),
                                              "ground=FLAT0001",
                                              "name=" + tracks[t].title,
                                              "length=" + std::to_string(tracks[t].length),
                                              "best=" + std::to_string(tracks[t].best),
                                              "level=" + std::to_string(tracks[t].level)};
    EXPECT_EQ(TextLines(lumps[static_cast<size_t>(at + 12)].Text()), mapdata);
    // The marker and its twelve lumps.
    at += 13;
  }

  // Pictures: the PIX pictures, then every IS2 that is neither wall nor sprite.
  ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "G_START");
  std::vector<std::string> pix, is2;
  for (const ldentry_t& e : entries) {
    const std::string stem = Stem(e.name);
    if (Ext(e.name) == ".PIX") pix.push_back(stem);
    // These name prefixes mark the IS2 entries that end up between S_START and S_END instead.
    // Digit-only stems were already taken as walls above.
    const bool sprite = stem.compare(0, 3, "XPR") == 0 || stem.compare(0, 4, "SPRK") == 0 ||
                        stem.compare(0, 4, "SMOK") == 0 || stem.compare(0, 3, "GND") == 0;
    if (Ext(e.name) == ".IS2" && !IsDigitsText(stem) && !sprite) is2.push_back(stem);
  }
  std::sort(pix.begin(), pix.end());
  std::sort(is2.begin(), is2.end());
  // The two kinds are sorted apart and then joined, so a PIX picture comes before an IS2 picture
  // even when its name sorts later.
  std::vector<std::string> pictures = pix;
  pictures.insert(pictures.end(), is2.begin(), is2.end());
  const std::vector<std::string> got = Section(lumps, at, "G_END");
  EXPECT_EQ(got, pictures);
  at += static_cast<int32_t>(got.size()) + 2;

  // Fonts: ten blocks of 95 glyphs.
  for (int32_t block = 0; block < 10; ++block) {
    EXPECT_EQ(lumps[static_cast<size_t>(at)].name, "FN_START");
    EXPECT_EQ(lumps[static_cast<size_t>(at + 96)].name, "FN_END");
    // A block takes 97 lumps: FN_START, 95 glyphs and FN_END.
    at += 97;
  }

  // Sprites.
  ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "S_START");
  const std::vector<std::string> sprites = Section(lumps, at, "S_END");
  EXPECT_EQ(sprites.size(), 46u);
  EXPECT_EQ(sprites.front(), "S020A0");
  // The third digit of these names is hexadecimal: 16 sprites run from S020A0 to S02FA0, and
  // GND0A0 follows at index 16.
  EXPECT_EQ(sprites[15], "S02FA0");
  EXPECT_EQ(sprites[16], "GND0A0");
  EXPECT_EQ(sprites.back(), "SPRKF0");
  // 46 sprites and their two markers.
  at += 48;

  // Music, copied unchanged.
  std::vector<std::pair<std::string, std::string>> music = {{"D_INTRO", "MENUS.S3M"}};
  for (size_t t = 0; t < tracks.size(); ++t)
    music.push_back({"D_E1M" + std::to_string(t + 1), "BRELL" + std::to_string(t + 1) + ".S3M"});
  music.push_back({"D_INTER", "SCIRCUIT.S3M"});
  music.push_back({"D_VICTOR", "FINAL.S3M"});
  music.push_back({"D_FIN", "FIN.S3M"});
  for (const auto& [lump, entry] : music) {
    EXPECT_EQ(lumps[static_cast<size_t>(at)].name, lump);
    EXPECT_EQ(lumps[static_cast<size_t>(at)].data, FindEntry(entries, entry)->data) << lump;
    ++at;
  }

  // Sounds: the plain ones as DS_ lumps, then the two engine banks.
  std::vector<std::string> raws;
  for (const ldentry_t& e : entries)
    if (Ext(e.name) == ".RAW" && e.name != "MOTOR0.RAW" && e.name != "MOTOR1.RAW") raws.push_back(e.name);
  std::sort(raws.begin(), raws.end());
  for (size_t k = 0; k < raws.size(); ++k) {
    EXPECT_EQ(lumps[static_cast<size_t>(at)].name, "DS_" + IntToTextZeroPad(5, static_cast<int32_t>(k)));
    // 44 bytes of WAV header go in front of the samples, one byte for each byte of the RAW entry.
    EXPECT_EQ(lumps[static_cast<size_t>(at)].data.size(), 44 + FindEntry(entries, raws[k])->data.size());
    ++at;
  }
  for (const char* bank : {"MOTOR0", "MOTOR1"})
    for (int32_t m = 0; m <= 9; ++m) {
      EXPECT_EQ(lumps[static_cast<size_t>(at)].name, std::string(bank) + "_" + std::to_string(m));
      // The sample rate is at byte 24 of a WAV header. It climbs by 100 for each step of a bank,
      // from 11025 for _0 to 11925 for _9, so one recording gives ten pitches.
      EXPECT_EQ(GetInt32At(lumps[static_cast<size_t>(at)].data.data() + 24), 11025 + 100 * m);
      ++at;
    }
  ASSERT_EQ(lumps[static_cast<size_t>(at)].name, "SNDINFO");
  const std::vector<std::string> sndinfo = TextLines(lumps[static_cast<size_t>(at)].Text());
  // Two heading lines, one line for each plain sound and 20 for the two banks of ten.
  ASSERT_EQ(sndinfo.size(), 2 + raws.size() + 20);
  EXPECT_EQ(sndinfo[0], "// Quarn Brell sounds");
  EXPECT_EQ(sndinfo[1], "");
  EXPECT_EQ(sndinfo[2], "quarnbrell/" + raws[0] + " DS_00000");
  EXPECT_EQ(sndinfo.back(), "quarnbrell/MOTOR1_9 MOTOR1_9");
  ++at;

  // The raw palette and tile set, the aliases, the flat sizes; nothing more.
  EXPECT_EQ(lumps[static_cast<size_t>(at)].name, "GRAFSPAL");
  EXPECT_EQ(lumps[static_cast<size_t>(at)].data, FindEntry(entries, "GRAFS.PAL")->data);
  EXPECT_EQ(lumps[static_cast<size_t>(at + 1)].name, "GRAFSDAT");
  EXPECT_EQ(lumps[static_cast<size_t>(at + 1)].data, grafsdat->data);
  ASSERT_EQ(lumps[static_cast<size_t>(at + 2)].name, "QUARNINF");
  const std::vector<std::string> aliases = TextLines(lumps[static_cast<size_t>(at + 2)].Text());
  // One line for each wall, picture, sprite and plain sound. The twenty engine lumps are not
  // counted because they get no alias.
  EXPECT_EQ(aliases.size(), walls.size() + pictures.size() + 46 + raws.size());
  EXPECT_EQ(aliases.front(), "WALL" + walls.front() + "=" + walls.front() + ".IS2");
  EXPECT_EQ(aliases.back(), "DS_" + IntToTextZeroPad(5, static_cast<int32_t>(raws.size()) - 1) + "=" + raws.back());
  ASSERT_EQ(lumps[static_cast<size_t>(at + 3)].name, "FLATSIZE");
  const std::vector<std::string> sizes = TextLines(lumps[static_cast<size_t>(at + 3)].Text());
  // flats already includes F_SKY1 and the recoloured copies, so only the map flats come on top.
  ASSERT_EQ(sizes.size(), flats.size() + tracks.size());
  for (size_t i = 0; i + 1 < flats.size(); ++i) EXPECT_EQ(sizes[i], flats[i] + "=128");
  EXPECT_EQ(sizes[flats.size() - 1], "F_SKY1=64");
  // Tiles and map flats are listed at twice their side in pixels, 64 as 128 and 4096 as 8192. The
  // sky flat has 4096 bytes like a tile but is listed at 64.
  EXPECT_EQ(sizes.back(), "FMAP0" + std::to_string(tracks.size() - 1) + "=8192");
  // Four lumps remained at the cursor, so this proves that nothing follows FLATSIZE.
  EXPECT_EQ(static_cast<size_t>(at + 4), lumps.size());
}

TEST(GeneratedContainer, CarModelsBecomeVirtualFilesOverTheContainersBytes) {
  test::TTempFolder folder;
  const std::vector<ldentry_t> entries = LD_MakeGameEntries();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(LD_WriteContainer(entries, bytes, error));
  test::WriteFileBytes("QUARNB.VOZ", bytes);
  TQuarnToWADConverter converter;
  converter.Convert("QUARNB.VOZ");
  std::map<std::string, vozmodel_t> models;
  // Keyed by file name, so two models with the same name would fall together and the count of 12
  // below would fail.
  for (const vozmodel_t& m : converter.Models()) models[m.filename] = m;
  ASSERT_EQ(models.size(), 12u);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (Ext(entries[i].name) != ".I3D") continue;
    // at() throws when the name is missing, which fails the test instead of comparing against an
    // empty record.
    const vozmodel_t& m = models.at("MODELS\\" + entries[i].name);
    EXPECT_EQ(m.container, "QUARNB.VOZ");
    EXPECT_EQ(m.size, static_cast<int32_t>(entries[i].data.size()));
    // position counts from the start of the container file. The model is not copied out: its bytes
    // are read in place, so position and size must match the written file exactly.
    EXPECT_TRUE(std::equal(entries[i].data.begin(), entries[i].data.end(), bytes.begin() + m.position));
    // The length 4 is passed because the mark ends in a zero byte, where a plain C string would
    // stop after "B3D".
    EXPECT_EQ(std::string(bytes.begin() + m.position, bytes.begin() + m.position + 4), std::string("B3D\0", 4));
  }
}

TEST(GeneratedContainer, TheSameCommandGivesTheSameBytes) {
  std::vector<uint8_t> a, b;
  std::string error;
  ASSERT_TRUE(LD_MakeGameContainer(a, error));
  ASSERT_TRUE(LD_MakeGameContainer(b, error));
  EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------
// Directory order, walls, pictures, music, sounds, flat sizes
// ---------------------------------------------------------------------------

TEST(ContainerDirectory, NumberedBasesSortByValueAfterNamesThatAreNoNumbers) {
  const auto entry = [](const char* name) {
    jclentry_t e{};
    // The terminator is not copied; the zeroed record supplies it.
    std::memcpy(e.name, name, std::strlen(name));
    return e;
  };
  struct Case {
    const char* a;
    const char* b;
    int32_t sign;
  };
  // Equal values fall back on the text, so 07 comes before 7 and 3.IS2 before 3.RAW. 0x10 counts
  // as a number as well, 16, and so comes after 15; as a plain name it would have come first.
  const Case cases[] = {
      {"GRAFS.PAL", "2.IS2", -1}, {"2.IS2", "10.IS2", -1}, {"10.IS2", "2.IS2", 1},
      {"07.IS2", "7.IS2", -1},    {"7.IS2", "7.IS2", 0},   {"A.RAW", "B.RAW", -1},
      {"0x10.IS2", "15.IS2", 1},  {"3.RAW", "3.IS2", 1},
  };
  for (const Case& c : cases) {
    const int32_t r = QB_CompareVOZEntries(entry(c.a), entry(c.b));
    // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1 before
    // comparing.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

TEST(ContainerConversion, WallsComeInNumericOrderAndOnlyCanonicalNumbersAreWalls) {
  test::TTempFolder folder;
  ldpicture_t picture;
  LD_DrawPicture("checker", 9, 16, picture);
  std::vector<uint8_t> is2;
  std::string error;
  ASSERT_TRUE(LD_EncodeIS2(picture, false, is2, error));
  std::vector<ldentry_t> entries = SmallEntries();
  // Put in front of the palette and ahead of 2 on purpose: the entries are written out of order,
  // so the order found later must come from the converter.
  entries.insert(entries.begin(), {"10.IS2", is2});
  entries.push_back({"07.IS2", is2});
  entries.push_back({"2.IS2", is2});
  TQuarnToWADConverter converter;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(LD_WriteContainer(entries, bytes, error));
  test::WriteFileBytes("QUARNB.VOZ", bytes);
  converter.Convert("QUARNB.VOZ");
  std::vector<std::string> order;
  for (const jclentry_t& e : converter.Directory()) order.push_back(QB_VOZEntryName(e));
  // 07 counts as 7 for the order, though it names no wall.
  EXPECT_EQ(order, (std::vector<std::string>{"GRAFS.PAL", "2.IS2", "07.IS2", "10.IS2"}));

  // The same file is converted again through the helper, since the converter object above was
  // needed only for its directory.
  const std::vector<wadlump_t> lumps = test::ConvertFile("QUARNB.VOZ");
  const int32_t p = FindLump(lumps, "P_START");
  EXPECT_EQ(Section(lumps, p, "P_END"), (std::vector<std::string>{"AA0000", "WALL2", "WALL10", "SKY1", "SKY2", "SKY3",
                                                                   "SKY4", "SKY5", "SKY6", "SKY7"}));
  // 9 wide becomes 8: the last column is dropped.
  EXPECT_EQ(GetInt16At(lumps[static_cast<size_t>(p + 2)].data.data()), 8);
  const std::vector<uint8_t>& t1 = lumps[static_cast<size_t>(FindLump(lumps, "TEXTURE1"))].data;
  // AA0000, two walls and seven skies. The ten offsets end at 4 + 40 = 44 and records take 32
  // bytes, so the patch number of WALL2, record 1, is at 44 + 32 + 26 = 102, and that of WALL10 at
  // 134.
  EXPECT_EQ(GetInt32At(t1.data()), 10);
  EXPECT_EQ(GetInt16At(t1.data() + 4 + 40 + 32 + 26), 1);      // WALL2 uses patch 1
  EXPECT_EQ(GetInt16At(t1.data() + 4 + 40 + 2 * 32 + 26), 2);  // WALL10 patch 2
  const int32_t g = FindLump(lumps, "G_START");
  // 07 is digits but not the way the number 7 is written, so it names no wall and turns up as a
  // picture.
  EXPECT_EQ(Section(lumps, g, "G_END"), std::vector<std::string>{"07"});
  // Walls and pictures come first; the sprites keep their lines even when missing.
  const std::vector<std::string> aliases = TextLines(lumps[static_cast<size_t>(FindLump(lumps, "QUARNINF"))].Text());
  ASSERT_EQ(aliases.size(), 3u + 46);
  EXPECT_EQ(std::vector<std::string>(aliases.begin(), aliases.begin() + 4),
            (std::vector<std::string>{"WALL2=2.IS2", "WALL10=10.IS2", "07=07.IS2", "S020A0=XPR020.IS2"}));
}

TEST(ContainerConversion, WithoutWallsTheTextureListsHoldTheSquareAndTheSkies) {
  test::TTempFolder folder;
  const std::vector<wadlump_t> lumps = ConvertEntries(SmallEntries());
  const wadlump_t& texture1 = lumps[static_cast<size_t>(FindLump(lumps, "TEXTURE1"))];
  // The square AA0000 and the seven skies.
  EXPECT_EQ(GetInt32At(texture1.data.data()), 8);
  const wadlump_t& pnames = lumps[static_cast<size_t>(FindLump(lumps, "PNAMES"))];
  EXPECT_EQ(pnames.data.size(), 4u + 8 * 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pnames.data.data() + 4)), "AA0000");
  // No tile set: no flats and no map flats, no raw tile set.
  EXPECT_EQ(FindLump(lumps, "F_START"), -1);
  EXPECT_EQ(FindLump(lumps, "GRAFSDAT"), -1);
  EXPECT_NE(FindLump(lumps, "GRAFSPAL"), -1);
}

TEST(ContainerConversion, MusicNeedsTheMenuTune) {
  test::TTempFolder folder;
  const std::vector<ldentry_t> music = LD_MakeMusic(2);
  std::vector<ldentry_t> without = SmallEntries();
  for (const ldentry_t& e : music)
    if (e.name != "MENUS.S3M") without.push_back(e);
  // The race tunes are in the container, yet none is converted: without MENUS.S3M the whole music
  // step is left out.
  EXPECT_EQ(FindLump(ConvertEntries(without), "D_E1M1"), -1);
  std::vector<ldentry_t> with = without;
  // Added last, yet D_INTRO must still come first among the music lumps.
  with.push_back(*FindEntry(music, "MENUS.S3M"));
  const std::vector<wadlump_t> lumps = ConvertEntries(with);
  const int32_t intro = FindLump(lumps, "D_INTRO");
  ASSERT_NE(intro, -1);
  const std::vector<std::string> names = LumpNames(lumps);
  EXPECT_EQ(std::vector<std::string>(names.begin() + intro, names.begin() + intro + 6),
            (std::vector<std::string>{"D_INTRO", "D_E1M1", "D_E1M2", "D_INTER", "D_VICTOR", "D_FIN"}));
}

TEST(ContainerConversion, SoundsAreNumberedInDirectoryOrderAndTheBanksGetNoAliases) {
  test::TTempFolder folder;
  std::vector<ldentry_t> entries = SmallEntries();
  const std::vector<uint8_t> raw = {0x7F, 0x00, 0x80, 0xFF};
  // The list is unsorted and holds motor0.raw beside MOTOR0.RAW. Upper case sorts before lower
  // case, so the plain sounds come out as BEEP, ZAP, motor0.
  for (const char* name : {"ZAP.RAW", "MOTOR1.RAW", "BEEP.RAW", "motor0.raw", "MOTOR0.RAW"}) entries.push_back({name, raw});
  const std::vector<wadlump_t> lumps = ConvertEntries(entries);
  // Only the exact names are engine banks; directory order is by name.
  const int32_t first = FindLump(lumps, "DS_00000");
  ASSERT_NE(first, -1);
  const std::vector<std::string> names = LumpNames(lumps);
  EXPECT_EQ(std::vector<std::string>(names.begin() + first, names.begin() + first + 3),
            (std::vector<std::string>{"DS_00000", "DS_00001", "DS_00002"}));
  // Three effects, then ten lumps for each bank, which puts MOTOR1_0 at 3 + 10 = 13.
  EXPECT_EQ(lumps[static_cast<size_t>(first + 3)].name, "MOTOR0_0");
  EXPECT_EQ(lumps[static_cast<size_t>(first + 13)].name, "MOTOR1_0");
  // Effects at full volume and 13000 a second, banks at half volume.
  const std::vector<uint8_t>& effect = lumps[static_cast<size_t>(first)].data;
  EXPECT_EQ(GetInt32At(effect.data() + 24), 13000);
  // The RAW bytes are signed and the WAV bytes unsigned, so 128 is added: 0x7F is 127 and gives
  // 255, 0x80 is -128 and gives 0, 0xFF is -1 and gives 127.
  EXPECT_EQ(std::vector<uint8_t>(effect.begin() + 44, effect.end()), (std::vector<uint8_t>{255, 128, 0, 127}));
  const std::vector<uint8_t>& bank = lumps[static_cast<size_t>(first + 3)].data;
  // Halved before 128 is added, rounding towards zero: 127 becomes 63 and gives 191, -128 becomes
  // -64 and gives 64, and -1 becomes 0 and gives 128.
  EXPECT_EQ(std::vector<uint8_t>(bank.begin() + 44, bank.end()), (std::vector<uint8_t>{191, 128, 64, 128}));
  const std::vector<std::string> aliases = TextLines(lumps[static_cast<size_t>(FindLump(lumps, "QUARNINF"))].Text());
  ASSERT_EQ(aliases.size(), 46u + 3);
  EXPECT_EQ(std::vector<std::string>(aliases.end() - 3, aliases.end()),
            (std::vector<std::string>{"DS_00000=BEEP.RAW", "DS_00001=ZAP.RAW", "DS_00002=motor0.raw"}));
}

TEST(ContainerConversion, TheRecolouredCopiesFollowTheSixtySecondTile) {
  test::TTempFolder folder;
  std::vector<ldentry_t> entries = SmallEntries();
  std::vector<uint8_t> tiles = LD_MakeTileSet();
  // 63 tiles leave exactly one behind the copies, enough to show that the numbering of the flats
  // goes on at FLAT0063.
  tiles.resize(63 * 4096);
  entries.push_back({"GRAFS.DAT", tiles});
  const std::vector<wadlump_t> lumps = ConvertEntries(entries);
  const std::vector<std::string> sizes = TextLines(lumps[static_cast<size_t>(FindLump(lumps, "FLATSIZE"))].Text());
  ASSERT_EQ(sizes.size(), 63u + 24 + 1);
  EXPECT_EQ(sizes[61], "FLAT0062=128");
  EXPECT_EQ(sizes[62], "FTRN0001=128");
  EXPECT_EQ(sizes[85], "FTRN0024=128");
  EXPECT_EQ(sizes[86], "FLAT0063=128");
  EXPECT_EQ(sizes[87], "F_SKY1=64");
  // Copy k moves the grass shades 64..79 to eight shades from T[k].
  const std::vector<uint8_t>& banner = lumps[static_cast<size_t>(FindLump(lumps, "FLAT0062"))].data;
  for (int32_t k = 1; k <= 24; ++k) {
    const std::vector<uint8_t>& copy = lumps[static_cast<size_t>(FindLump(lumps, "FTRN" + IntToTextZeroPad(4, k)))].data;
    for (size_t i = 0; i < 4096; ++i) {
      const uint8_t b = banner[i];
      // Sixteen shades fold into eight, two by two: 64 and 65 give the base itself, 78 and 79 the
      // base plus 7. Other bytes stay unchanged. The bases are read from index 1, like the names
      // of the copies.
      ASSERT_EQ(copy[i], b >= 64 && b <= 79 ? QB_ShadeBases[k] + (b - 64) / 2 : b) << k << " " << i;
    }
  }
  // The sky flat is the colour nearest to a light sky blue.
  const wadlump_t& sky = lumps[static_cast<size_t>(FindLump(lumps, "F_SKY1"))];
  uint8_t palette[768];
  LD_MakeGamePalette(palette);
  // Each channel loses its two low bits, 255 becoming 252, as in a palette stored with values 0 to
  // 63 and scaled by 4. The nearest colour must be sought among these values to match the
  // converted lump.
  for (uint8_t& b : palette) b = static_cast<uint8_t>((b >> 2) * 4);
  uint32_t table[256];
  QB_PaletteColorTable(palette, table);
  const uint8_t best = static_cast<uint8_t>(V_FindNearestColor(table, 0x4DB3FF, 0, 255));
  EXPECT_GE(best, 112);
  EXPECT_LE(best, 127);  // the sky ramp
  EXPECT_EQ(sky.data, std::vector<uint8_t>(4096, best));
}

TEST(ContainerConversion, ATrackWithoutItsPathGetsAMapFlatButNoMap) {
  test::TTempFolder folder;
  const ldtrack_t track = LD_MakeTrack(0);
  std::vector<ldentry_t> entries = SmallEntries();
  entries.push_back({"GRAFS.DAT", LD_MakeTileSet()});
  // The DAT alone is enough to draw the map flat, while the map itself also needs the PTH, which
  // is left out here.
  entries.push_back({"MAP00.DAT", track.dat});
  entries.push_back({"MAP00.SEC", track.sec});
  const std::vector<wadlump_t> lumps = ConvertEntries(entries);
  EXPECT_NE(FindLump(lumps, "FMAP00"), -1);
  EXPECT_EQ(FindLump(lumps, "E1M1"), -1);
  EXPECT_EQ(FindLump(lumps, "MAPDATA"), -1);
}

TEST(ContainerConversion, PIXPicturesWithTheirPaletteAndTheTransparentOnes) {
  test::TTempFolder folder;
  std::vector<ldentry_t> entries = SmallEntries();
  // Two rows of 320 pixels, set to index 0 but for two pixels in the top row.
  std::vector<uint8_t> pix(320 * 2, 0);
  pix[1] = 100;
  pix[2] = 5;  // reserved: takes the pixel before it
  entries.push_back({"MOUNT3.PIX", pix});
  entries.push_back({"PLAIN.PIX", pix});
  std::vector<uint8_t> pal(768, 0);
  // Palette channels go from 0 to 63, so 63 is full red.
  pal[3 * 100] = 63;  // index 100 of its own palette is pure red
  entries.push_back({"OWN.PIX", pix});
  entries.push_back({"OWN.PAL", pal});
  const std::vector<wadlump_t> lumps = ConvertEntries(entries);
  EXPECT_EQ(Section(lumps, FindLump(lumps, "G_START"), "G_END"), (std::vector<std::string>{"MOUNT3", "OWN", "PLAIN"}));
  const auto column = [&](const std::string& name, int32_t x) {
    const std::vector<uint8_t>& d = lumps[static_cast<size_t>(FindLump(lumps, name))].data;
    // In a patch the column offsets start at byte 8. The byte found at such an offset is the top
    // row of the first post, or 0xFF when the column has no post at all.
    return std::vector<uint8_t>(d.begin() + GetInt32At(d.data() + 8 + 4 * x), d.end()).front();
  };
  // A transparent picture drops index 0: its first column has no post.
  EXPECT_EQ(column("MOUNT3", 0), 0xFF);
  // Here index 0 is an ordinary colour, so the post starts at row 0.
  EXPECT_EQ(column("PLAIN", 0), 0);
  const std::vector<uint8_t>& own = lumps[static_cast<size_t>(FindLump(lumps, "OWN"))].data;
  // Byte 12 holds the offset of column 1, where pix[1] = 100 was set. A post begins with its top
  // row, its length and a filler byte, so its first pixel is 3 bytes in.
  const uint8_t red = own[static_cast<size_t>(GetInt32At(own.data() + 12)) + 3];
  EXPECT_GE(red, 16);
  EXPECT_LE(red, 31);  // the red ramp of the game palette
}

// ---------------------------------------------------------------------------
// The circuit list
// ---------------------------------------------------------------------------

TEST(CircuitList, RecordsOfSixteenTokens) {
  struct Case {
    const char* text;
    int32_t slot;
    const char* title;
    int32_t level, length, best;
  };
  // A count comes first, then 16 tokens a record: the fourth is the title, and the tokens after C,
  // D, E and F fill numbers[0] to numbers[3]. Records go into slots in the order they are read,
  // whatever number stands after C. A quoted title is one token, spaces included.
  const Case cases[] = {
      {"1 A B \"Long Title\" C 9 D 2 E 3000 F 4000 G 5 6 H 7", 0, "Long Title", 2, 3000, 4000},
      // The count limits the records read.
      {"1 A B T1 C 0 D 1 E 2 F 3 G 0 0 H 0  A B T2 C 0 D 4 E 5 F 6 G 0 0 H 0", 1, "", 0, 0, 0},
      {"2 A B T1 C 0 D 1 E 2 F 3 G 0 0 H 0  A B T2 C 0 D 4 E 5 F 6 G 0 0 H 0", 1, "T2", 4, 5, 6},
      // A token that is no number reads as 0 and the rest goes on.
      {"1 A B T1 C 0 D x E 2 F 3 G 0 0 H 0", 0, "T1", 0, 2, 3},
      // A text that ends early leaves what was not read.
      {"1 A B", 0, "", 0, 0, 0},
      {"1 A B T1 C 0 D 7", 0, "T1", 7, 0, 0},
  };
  test::TPrintCapture capture;
  for (const Case& c : cases) {
    // Fresh slots for each case, so that the empty values expected from short texts cannot be left
    // over from the case before.
    circuitinfo_t slots[8];
    QB_ReadCircuits(c.text, slots);
    EXPECT_EQ(slots[c.slot].title, c.title) << c.text;
    EXPECT_EQ(slots[c.slot].numbers[1], c.level) << c.text;
    EXPECT_EQ(slots[c.slot].numbers[2], c.length) << c.text;
    EXPECT_EQ(slots[c.slot].numbers[3], c.best) << c.text;
  }
  // Nine records: only eight slots.
  std::string nine = "9";
  // Title and level carry the record number, so slot 7 shows which record it holds: it must be T7,
  // not overwritten by the ninth record, T8.
  for (int32_t k = 0; k < 9; ++k) nine += " A B T" + std::to_string(k) + " C 0 D " + std::to_string(k) + " E 0 F 0 G 0 0 H 0";
  circuitinfo_t slots[8];
  QB_ReadCircuits(nine, slots);
  EXPECT_EQ(slots[7].title, "T7");
  EXPECT_EQ(slots[7].numbers[1], 7);
}

// ---------------------------------------------------------------------------
// Damaged containers
// ---------------------------------------------------------------------------

namespace {

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint32_t>(GetInt32At(b.data() + at)); }
// Writes the lowest byte first, the byte order of the container's numbers.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<ldentry_t> DamageEntries() {
  // Made once and kept, because this function runs again for each damage case.
  static const ldtrack_t track = LD_MakeTrack(0);
  // No tile set, so that no map flat is rendered: the track converts all the same.
  std::vector<ldentry_t> entries = SmallEntries();
  entries.push_back({"MAP00.DAT", track.dat});
  entries.push_back({"MAP00.SEC", track.sec});
  entries.push_back({"MAP00.PTH", track.pth});
  entries.push_back(LD_MakeWallPictures()[0]);
  entries.push_back({"CRASH.RAW", std::vector<uint8_t>(100, 3)});
  return entries;
}

// Gives the index rather than a pointer, since LD_EntryLayout takes one. A missing name gives
// entries.size(), which is no valid index.
size_t EntryIndex(const std::vector<ldentry_t>& entries, const std::string& name) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return i;
  return entries.size();
}

}  // namespace

TEST(DamagedContainers, EachDamageWarnsAndTheRestConverts) {
  // The lambdas capture nothing, so they convert to plain function pointers, and nullptr means
  // that this kind of change, or this check, is not wanted for the case.
  struct Case {
    const char* what;
    // Changes the entries before the container is written, or the bytes after.
    void (*entries)(std::vector<ldentry_t>&);
    void (*bytes)(const std::vector<ldentry_t>&, std::vector<uint8_t>&);
    const char* warning;
    // A lump that must still be there, or (with missing) must not.
    const char* present;
    const char* missing;
  };
  // Counted back from the end of the file, the trailer has its mark at 16, the entry count at 8
  // and the distance to the directory at 4. In a directory record the entry's offset is at byte 24
  // and its size at byte 28. The first two cases leave no readable directory, so not even PLAYPAL
  // comes out.
  const Case cases[] = {
      {"wrong trailer magic", nullptr,
       [](const std::vector<ldentry_t>&, std::vector<uint8_t>& b) { b[b.size() - 16] ^= 0xFF; },
       "has no container trailer", nullptr, "PLAYPAL"},
      {"directory distance larger than the file", nullptr,
       [](const std::vector<ldentry_t>&, std::vector<uint8_t>& b) {
         SetU32(b, b.size() - 4, static_cast<uint32_t>(b.size()) + 100);
       },
       "does not fit the file", nullptr, "PLAYPAL"},
      {"entry past the directory start", nullptr,
       [](const std::vector<ldentry_t>& e, std::vector<uint8_t>& b) {
         const ldentrylayout_t l = LD_EntryLayout(e, EntryIndex(e, "1.IS2"));
         SetU32(b, l.record + 28, GetU32(b, l.record + 28) + 1000000);
       },
       "lies outside the data", "E1M1", "WALL1"},
      {"entry offset above the directory start", nullptr,
       [](const std::vector<ldentry_t>& e, std::vector<uint8_t>& b) {
         const ldentrylayout_t l = LD_EntryLayout(e, EntryIndex(e, "CRASH.RAW"));
         SetU32(b, l.record + 24, 0xFFFFFFF0u);
       },
       "lies outside the data", "WALL1", "DS_00000"},
      {"huge entry count", nullptr,
       [](const std::vector<ldentry_t>&, std::vector<uint8_t>& b) { SetU32(b, b.size() - 8, 0x7FFFFFFF); },
       "fit before the trailer", "DS_00000", nullptr},
      {"path with a negative count",
       [](std::vector<ldentry_t>& e) {
         std::vector<uint8_t>& pth = e[EntryIndex(e, "MAP00.PTH")].data;
         // The count is a signed 16-bit number at byte 196, low byte first: F0 FF is -16, and FF
         // 7F in the next case is 32767.
         pth[196] = 0xF0;
         pth[197] = 0xFF;
       },
       nullptr, "path count -16", "E1M1", nullptr},
      {"path with a count past its points",
       [](std::vector<ldentry_t>& e) {
         std::vector<uint8_t>& pth = e[EntryIndex(e, "MAP00.PTH")].data;
         pth[196] = 0xFF;
         pth[197] = 0x7F;
       },
       nullptr, "path count 32767", "E1M1", nullptr},
      {"path without its mark",
       [](std::vector<ldentry_t>& e) { e[EntryIndex(e, "MAP00.PTH")].data[0] = 'X'; }, nullptr,
       "has no PATH mark", "E1M1", nullptr},
      {"walls with vertexes out of range",
       [](std::vector<ldentry_t>& e) {
         // Three vertexes and three walls. Walls are counted from 0, so the one that names vertex
         // 7 is wall 1. The last wall starts at -1 and is out of range on the other side.
         const std::string sec = "3 1 3 0\r\n0 0 16000 0 16000 16000\r\n0\r\n3 0\r\n0 1 \"1\" 0\r\n1 7 \"1\" 0\r\n-1 2 \"1\" 0\r\n";
         e[EntryIndex(e, "MAP00.SEC")].data.assign(sec.begin(), sec.end());
       },
       nullptr, "wall 1 joins vertexes 1 and 7 of 3, skipped", "E1M1", nullptr},
      {"over-long wall name",
       [](std::vector<ldentry_t>& e) {
         // WALL and five digits make 9 characters, one more than a lump name can hold.
         const std::string sec = "2 1 1 0\r\n0 0 16000 0\r\n0\r\n1 0\r\n0 1 \"12345\" 0\r\n";
         e[EntryIndex(e, "MAP00.SEC")].data.assign(sec.begin(), sec.end());
       },
       nullptr, "texture name WALL12345 is longer than 8 characters", "E1M1", nullptr},
      {"over-long wall picture number",
       [](std::vector<ldentry_t>& e) { e[EntryIndex(e, "1.IS2")].name = "12345.IS2"; }, nullptr,
       "lump name WALL12345 of 12345.IS2 is longer than 8 characters", "E1M1", "WALL12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempFolder folder;
    std::vector<ldentry_t> entries = DamageEntries();
    // Changes to entries come before writing, so offsets and sizes fit the changed data. Changes
    // to bytes come after it, since the writer would otherwise produce a correct directory and
    // trailer.
    if (c.entries != nullptr) c.entries(entries);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(LD_WriteContainer(entries, bytes, error));
    if (c.bytes != nullptr) c.bytes(entries, bytes);
    test::WriteFileBytes("QUARNB.VOZ", bytes);
    // Capturing starts right before the conversion, so the warning looked for comes from the
    // converter and not from building the container.
    test::TPrintCapture capture;
    const std::vector<wadlump_t> lumps = test::ConvertFile("QUARNB.VOZ");
    EXPECT_TRUE(capture.Contains(c.warning)) << test::TPrintCapture::Text();
    if (c.present != nullptr) {
      EXPECT_NE(FindLump(lumps, c.present), -1);
    }
    if (c.missing != nullptr) {
      EXPECT_EQ(FindLump(lumps, c.missing), -1);
    }
  }
}

TEST(DamagedContainers, AContainerWithoutTheFileGivesAnEmptyWad) {
  test::TTempFolder folder;
  TDMemoryStream stream;
  QB_ConvertVOZToWAD("MISSING.VOZ", stream);
  // Only the WAD header is left: 4 bytes of mark, a lump count of 0 and the directory offset.
  ASSERT_EQ(stream.Size(), 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 4), "PWAD");
  EXPECT_EQ(GetInt32At(stream.Memory() + 4), 0);
}

}  // namespace quarn
