// The texture, flat and sprite directories and the base colour map built
// from small WADs: the look-ups' edge cases, the level precache's lines, and
// a table of damaged WADs that either load or end with their message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "gl_fixture.h"
#include "opengl/gl_tex.h"
#include "opengl/r_colormaps.h"
#include "opengl/r_data.h"
#include "opengl/r_sky.h"
#include "opengl/w_sprite.h"
#include "picture_builders.h"
#include "pictures_fixture.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "play/r_defs.h"
#include "support/map_level.h"
#include "video/v_video.h"

namespace quarn {
namespace {

using lumps_t = std::vector<std::pair<std::string, std::string>>;

// Low byte first, as WAD data is stored. Negative values keep their two's complement bits: -1
// becomes FF FF, which the test with PNAMES index -1 needs.
void Put16(std::string& s, int32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, int32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}
// A name of eight characters fills the field and has no terminating zero; longer ones are cut.
std::string Name8(const std::string& n) {
  std::string s = n.substr(0, 8);
  s.resize(8, '\0');
  return s;
}

// A count of 0 or more is written as given, even when it doesn't match the names, so that a lump
// can claim more names than it holds.
std::string PNames(const std::vector<std::string>& names, int32_t count = -1) {
  std::string s;
  Put32(s, count < 0 ? static_cast<int32_t>(names.size()) : count);
  for (const std::string& n : names) s += Name8(n);
  return s;
}

// The index counts within PNAMES; it is not a lump number.
struct patchref_t {
  int32_t x, y, index;
};
struct texture_t {
  std::string name;
  int32_t width, height;
  std::vector<patchref_t> patches;
};

// Builds the directory in two parts: the count with one offset per texture, and the records. A
// record is 22 bytes plus 10 per patch, so a lump of one texture with one patch is 8 + 32 = 40
// bytes; the damaged WADs below patch bytes at these positions.
std::string TextureLump(const std::vector<texture_t>& defs) {
  std::string head, body;
  Put32(head, static_cast<int32_t>(defs.size()));
  // Offsets count from the start of the lump, so they begin behind the count and the offset table:
  // at 12 for two textures, with the second record at 44 if the first has one patch.
  const int32_t start = 4 + 4 * static_cast<int32_t>(defs.size());
  for (const texture_t& d : defs) {
    // The offset has to be taken before the record is appended, while the body's size is still the
    // record's start.
    Put32(head, start + static_cast<int32_t>(body.size()));
    body += Name8(d.name);
    Put32(body, 0);
    Put16(body, d.width);
    Put16(body, d.height);
    Put32(body, 0);
    Put16(body, static_cast<int32_t>(d.patches.size()));
    for (const patchref_t& p : d.patches)
      for (int32_t v : {p.x, p.y, p.index, 0, 0}) Put16(body, v);
  }
  return head + body;
}

std::string Bytes(const test::bytes_t& b) { return std::string(b.begin(), b.end()); }

// A w x 1 column picture of one colour.
std::string Patch(int32_t w, uint8_t colour = 9) {
  // Each column is one post at row 0 with a single pixel.
  std::vector<std::vector<test::post_t>> columns(static_cast<size_t>(w), {{0, {colour}}});
  return Bytes(test::MakePatch(w, 1, 0, 0, columns));
}

// Everything the start-up needs, in order; the named lump replaced by the
// given bytes (or left out when they are "-").
lumps_t BaseLumps(const std::string& name = "", const std::string& bytes = "-") {
  // Several tests reach into this list by position (0 PLAYPAL, 1 WALL1, 3 TEXTURE1, 5 FLOOR1, 7
  // S_START, 9 S_END), so a new lump belongs at the end or those tests change with it.
  lumps_t lumps = {
      {"PLAYPAL", std::string(768, '\x20')},
      {"WALL1", Patch(2)},
      {"PNAMES", PNames({"WALL1"})},
      {"TEXTURE1", TextureLump({{"NOWALL", 2, 1, {{0, 0, 0}}}, {"WALL1", 2, 1, {{0, 0, 0}}}})},
      {"F_START", ""},
      {"FLOOR1", std::string(4096, '\x40')},
      {"F_END", ""},
      {"S_START", ""},
      {"TNT1A0", Patch(1)},
      {"S_END", ""},
      {"COLORMAP", std::string(512, '\x05')},
  };
  if (name.empty()) return lumps;
  for (auto it = lumps.begin(); it != lumps.end(); ++it)
    if (it->first == name) {
      // The return right below matters here: erase invalidates the iterator, which must not be
      // advanced afterwards.
      if (bytes == "-")
        lumps.erase(it);
      else
        it->second = bytes;
      return lumps;
    }
  // A name the list doesn't have becomes a new last lump.
  lumps.emplace_back(name, bytes);
  return lumps;
}

// The directories live in globals, so TearDown clears what a test may have set. The zone is
// started first and shut down last, after everything that may hold memory in it.
class Directories : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    devparm = false;
  }
  void TearDown() override {
    devparm = false;
    R_ShutDownCustomColormaps();
    R_FreeTextureDirectories();
    R_FreeSpriteLumpCache();
    sprites.clear();
    skytexture = -1;
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }
  void Mount(const lumps_t& lumps) {
    // Mount can be called repeatedly: the old streams are closed through files_ before the list is
    // emptied, and then the old lump directory goes.
    W_FreeFileStreams(files_);
    files_.Clear();
    W_ShutDown();
    TWadWriter writer;
    for (const auto& [name, bytes] : lumps) {
      // Empty bytes mean a lump of length 0, which serves for the markers and for the damaged
      // lumps without data alike.
      if (bytes.empty())
        writer.AddSeparator(name);
      else
        writer.AddString(name, bytes);
    }
    // A new name per mount, so no earlier file is overwritten.
    const std::string path = pictures_.Path() + "/dir" + IntToText(mounts_++) + ".wad";
    ASSERT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
  }
  // R_InitData on the lumps: the fatal message, or empty.
  std::string Start(const lumps_t& lumps) {
    Mount(lumps);
    // Sprite lumps kept from the WAD before would be found under the same numbers in this one. The
    // texture directories are not freed here, so R_InitData has to replace those of an earlier
    // start itself, even of one that ended in a fatal error.
    R_FreeSpriteLumpCache();
    try {
      R_InitData();
    } catch (const TFatalError& e) {
      EXPECT_EQ(e.ExitCode(), 1);
      return e.Message();
    }
    return "";
  }
  std::string Printed() { return pictures_.Printed(); }

  test::TPictureFolder pictures_;
  TDStringList files_;
  int32_t mounts_ = 0;
};

TEST_F(Directories, TextureLookUpsPatchNamesAndTheSecondTextureLump) {
  // A patch name in lower case with a trailing blank finds the lump.
  lumps_t lumps = BaseLumps("PNAMES", PNames({"wall1 ", "wall2"}));
  lumps.emplace_back("WALL2", Patch(1));
  // FIRST uses PNAMES entry 0 and second uses entry 1, so the patch checks below show that both
  // odd spellings in PNAMES found their lumps.
  lumps[3].second = TextureLump({{"FIRST", 2, 1, {{0, 0, 0}}}, {"second", 1, 1, {{0, 0, 1}}}});
  ASSERT_EQ(Start(lumps), "");
  ASSERT_EQ(numtextures, 2) << "no TEXTURE2: TEXTURE1's count";
  EXPECT_EQ(textures[0].patches[0].patch, W_GetNumForName("WALL1"));
  EXPECT_EQ(textures[1].patches[0].patch, W_GetNumForName("WALL2"));
  EXPECT_EQ(char8tostring(textures[1].name), "SECOND");
  EXPECT_EQ(textureheight[1], FRACUNIT);
  EXPECT_EQ(R_TextureNumForName("first"), 0);
  EXPECT_EQ(R_FindTextureNumForName("Second"), 1);
  EXPECT_EQ(R_FindTextureNumForName("-"), 0);
  EXPECT_EQ(R_FindTextureNumForName("NOSUCH"), -1);
  // Start-up output is dropped first, because the whole text is compared below: it shows that
  // NOSUCH warns once and \"-\" not at all.
  pictures_.ClearPrinted();
  EXPECT_EQ(R_SafeTextureNumForName("NOSUCH"), 0);
  EXPECT_EQ(R_SafeTextureNumForName("-"), 0);
  EXPECT_EQ(Printed(), "I_Warning: R_SafeTextureNumForName(): NOSUCH not found.\r\n");
  // One entry more than there are textures, each translating to itself.
  ASSERT_EQ(texturetranslation.size(), 3u);
  for (int32_t i = 0; i <= 2; i++) EXPECT_EQ(texturetranslation[static_cast<size_t>(i)], i);
  try {
    R_TextureNumForName("NOSUCH");
    // Reached only if the look-up returned instead of throwing.
    ADD_FAILURE();
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "R_TextureNumForName(): NOSUCH not found!");
  }

  // Texture numbers continue through TEXTURE2.
  lumps.emplace_back("TEXTURE2", TextureLump({{"THIRD", 1, 1, {{0, 0, 1}}}}));
  ASSERT_EQ(Start(lumps), "");
  EXPECT_EQ(numtextures, 3);
  EXPECT_EQ(R_TextureNumForName("THIRD"), 2);
}

TEST_F(Directories, TextureNamesOfNumbersAndOfCustomColourMaps) {
  lumps_t lumps = BaseLumps();
  lumps.emplace_back("C_START", "");
  for (const char* name : {"FOGA", "FOGB", "FOGC"}) lumps.emplace_back(name, std::string(256 * 32, '\x07'));
  lumps.emplace_back("C_END", "");
  ASSERT_EQ(Start(lumps), "");
  R_InitCustomColormaps();
  struct Case {
    int32_t number;
    const char* want;
  };
  // 0 means no texture, and 2 is past the last one (NOWALL and WALL1 are 0 and 1). Negative
  // numbers name colour map -1 - n: -3 is map 2, while -4 has no map. 0x10001 has 1 in its low 16
  // bits and must give texture 1.
  const Case cases[] = {{0, "-"}, {1, "WALL1"}, {2, "-"}, {-1, "FOGA"}, {-2, "FOGB"}, {-3, "FOGC"}, {-4, "-"},
                        {0x10001, "WALL1"}};
  for (const Case& c : cases) EXPECT_EQ(char8tostring(R_TextureNameForNum(c.number)), c.want) << c.number;
  // A colour map's name is no missing texture.
  pictures_.ClearPrinted();
  // The result is 0 as for an unknown name, but without the warning.
  EXPECT_EQ(R_SafeTextureNumForName("fogb"), 0);
  EXPECT_EQ(Printed(), "");
}

TEST_F(Directories, FlatRangesAndFlatsOutsideThem) {
  lumps_t lumps = BaseLumps();
  lumps.emplace_back("FF_START", "");
  lumps.emplace_back("FLOOR2", std::string(4096, '\x41'));
  lumps.emplace_back("FF_END", "");
  lumps.emplace_back("OUTSIDE", std::string(4096, '\x42'));
  ASSERT_EQ(Start(lumps), "");
  // F_START .. FF_END: neither outer marker is a flat, the inner ones are.
  EXPECT_EQ(firstflat, W_GetNumForName("F_START") + 1);
  EXPECT_EQ(lastflat, W_GetNumForName("FF_END") - 1);
  EXPECT_EQ(numflats, lastflat - firstflat + 1);
  EXPECT_EQ(R_FlatNumForName("floor2"), W_GetNumForName("FLOOR2") - firstflat);
  // The first look-up appends the flat and the later ones must find that entry again, whatever the
  // case of the name; the size check below would show a second copy.
  const int32_t outside = R_FlatNumForName("OUTSIDE");
  EXPECT_EQ(outside, numflats) << "appended after the range";
  EXPECT_EQ(R_FlatNumForName("OUTSIDE"), outside);
  EXPECT_EQ(R_FindFlatNumForName("outside"), outside);
  EXPECT_EQ(flats.size(), static_cast<size_t>(numflats) + 1) << "appended once";
  EXPECT_EQ(flats[static_cast<size_t>(outside)].lump, W_GetNumForName("OUTSIDE"));
  EXPECT_EQ(R_FlatTranslatedLump(outside), W_GetNumForName("OUTSIDE"));
  EXPECT_EQ(R_FindFlatNumForName("NOSUCH"), -1);
  // The plain look-up ends the program where R_FindFlatNumForName gives -1.
  try {
    R_FlatNumForName("NOSUCH");
    ADD_FAILURE();
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "R_FlatNumForName(): NOSUCH not found!");
  }
}

TEST_F(Directories, SpriteMarkersAndTheMisplacedWarning) {
  // SS markers alone still need an S_END.
  lumps_t lumps = BaseLumps("S_START", "-");
  for (auto& [name, bytes] : lumps) {
    if (name == "S_END") name = "SS_END";
  }
  // S_START is already gone from the list, so three from the end is TNT1A0 and the marker lands
  // right before it.
  lumps.insert(lumps.end() - 3, {"SS_START", ""});
  EXPECT_EQ(Start(lumps), "W_GetNumForName(): S_END not found!");

  // SS_START .. SS_END after an S_END: the range runs to SS_END, the inner
  // markers close and reopen it.
  lumps = BaseLumps();
  lumps.emplace_back("SS_START", "");
  lumps.emplace_back("MOREA0", Patch(3));
  lumps.emplace_back("SS_END", "");
  ASSERT_EQ(Start(lumps), "");
  EXPECT_EQ(firstspritelump, W_GetNumForName("S_START") + 1);
  EXPECT_EQ(lastspritelump, W_GetNumForName("SS_END") - 1);
  // Sprite tables are indexed from firstspritelump, not by lump number. TNT1A0 is 0, S_END 1,
  // COLORMAP 2, SS_START 3 and MOREA0 4.
  const int32_t more = W_GetNumForName("MOREA0") - firstspritelump;
  EXPECT_EQ(spritewidth[static_cast<size_t>(more)], 3 * FRACUNIT);
  EXPECT_EQ(spriteissprite[static_cast<size_t>(more)], 1);
  const int32_t end = W_GetNumForName("S_END") - firstspritelump;
  EXPECT_EQ(spriteissprite[static_cast<size_t>(end)], 0);
  // COLORMAP lies between S_END and SS_START: outside the markers.
  const int32_t colormap = W_GetNumForName("COLORMAP") - firstspritelump;
  EXPECT_EQ(spriteissprite[static_cast<size_t>(colormap)], 0);
  // A width of 0 shows that the lump was not measured as a picture although it lies within the
  // range.
  EXPECT_EQ(spritewidth[static_cast<size_t>(colormap)], 0);

  // S_END before S_START.
  lumps = BaseLumps();
  // Swaps S_START and S_END around TNT1A0, so the start of the range comes out greater than its
  // end.
  std::swap(lumps[7], lumps[9]);
  pictures_.ClearPrinted();
  ASSERT_EQ(Start(lumps), "");
  // With the markers unusable the range runs on to the last lump of all, and start-up goes on with
  // a warning.
  EXPECT_EQ(lastspritelump, W_NumLumps() - 1);
  EXPECT_NE(Printed().find(FormatText(
                "I_Warning: R_InitSpriteLumps(): WAD files have missplaced sprite markers (start=%d, end=%d)\r\n",
                W_GetNumForName("S_START") + 1, W_GetNumForName("S_END") - 1)),
            std::string::npos)
      << Printed();
}

// Start-up reads every wall patch and sprite for its sizes only: what it
// brought into the zone leaves it after, and what a reader held before stays.
TEST_F(Directories, StartUpKeepsNoPatchOrSpriteItReadOnlyForItsSizes) {
  for (const bool heldbefore : {false, true}) {
    SCOPED_TRACE(heldbefore ? "held before" : "not held before");
    // Mount and R_InitData are called separately instead of through Start, so that the lumps can
    // be read into the zone between the two.
    Mount(BaseLumps());
    R_FreeSpriteLumpCache();
    const int32_t wall = W_GetNumForName("WALL1");
    const int32_t sprite = W_GetNumForName("TNT1A0");
    if (heldbefore) {
      // ZT_STATIC stands for a holder that still needs the lump: freeing it at start-up would
      // leave that holder with a dead pointer.
      W_CacheLumpNum(wall, ZT_STATIC);
      W_CacheLumpNum(sprite, ZT_STATIC);
    }
    R_InitData();
    // Cached afterwards exactly if it was cached before, which covers both runs of the loop.
    EXPECT_EQ(W_LumpIsCached(wall), heldbefore);
    EXPECT_EQ(W_LumpIsCached(sprite), heldbefore);
    // The width must have been kept even though the picture it came from is gone again.
    EXPECT_EQ(spritewidth[static_cast<size_t>(sprite - firstspritelump)], FRACUNIT);
    // Read again, the patch is what the WAD holds.
    const auto* bytes = static_cast<const uint8_t*>(W_CacheSpriteNum(wall, ZT_CACHE));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(W_LumpLength(wall))), Patch(2));
  }
}

TEST_F(Directories, TheUncoveredColumnWarningOnlyUnderDevparm) {
  lumps_t lumps = BaseLumps();
  // The patch is 2 wide. In GAPPY (3 wide) it covers columns 0 and 1 and leaves 2 bare. In TWOGAP
  // (4 wide) the second patch starts at -1 and covers just column 0 again, so 2 and 3 are bare.
  lumps[3].second = TextureLump({{"NOWALL", 2, 1, {{0, 0, 0}}},
                                 {"GAPPY", 3, 1, {{0, 0, 0}}},
                                 {"TWOGAP", 4, 1, {{0, 0, 0}, {-1, 0, 0}}}});
  for (bool dev : {false, true}) {
    devparm = dev;
    pictures_.ClearPrinted();
    ASSERT_EQ(Start(lumps), "");
    // A bare column is no error: all three textures load with or without devparm.
    EXPECT_EQ(numtextures, 3);
    const std::string one = "R_GenerateLookup(): column (2) without a patch (GAPPY)\r\n";
    const std::string two = "R_GenerateLookup(): column (2) without a patch (TWOGAP, column=2)\r\n";
    const std::string three = "R_GenerateLookup(): column (3) without a patch (TWOGAP, column=3)\r\n";
    for (const std::string& line : {one, two, three})
      EXPECT_EQ(Printed().find(line) != std::string::npos, dev) << line << Printed();
  }
}

TEST_F(Directories, TheBaseColourMapKeepsIndexZeroForTransparency) {
  std::string colormap(512, '\0');
  // Each seventh entry is 0, so the replacement is tried all over both rows.
  for (int32_t i = 0; i < 512; i++) colormap[static_cast<size_t>(i)] = static_cast<char>(i % 7);
  std::string palette(768, '\0');
  // Index n is the grey 255 - n, which makes index 0 white and puts the only black at the far end.
  for (int32_t i = 0; i < 768; i++) palette[static_cast<size_t>(i)] = static_cast<char>(255 - i / 3);
  lumps_t lumps = BaseLumps("COLORMAP", colormap);
  lumps[0].second = palette;
  ASSERT_EQ(Start(lumps), "");
  // Index 255 is (0, 0, 0): the nearest to black among 1..255.
  EXPECT_EQ(blackindex, 255);
  ASSERT_EQ(colormapslength, 512);
  for (int32_t i = 0; i < 512; i++)
    EXPECT_EQ(colormaps[i], i % 7 == 0 ? 255 : i % 7) << i;
  EXPECT_EQ(V_BaseColormapTable, colormaps);
  R_FreeTextureDirectories();
  // Freeing the directories must also take the base table off the loaded map, or the video code
  // would go on reading released memory.
  EXPECT_NE(V_BaseColormapTable, colormaps);
}

TEST_F(Directories, PrecachingALevelReadsWhatItShowsAndPrintsItsLines) {
  lumps_t lumps = BaseLumps();
  // Lumps of whole kilobytes, so that the printed sizes are exact: a flat
  // of 8 KB, patches of 2 KB and sprites of 3 KB.
  lumps[5].second = std::string(8192, '\x40');
  lumps[1].second = Patch(2) + std::string(2048 - Patch(2).size(), '\0');
  // Both lumps go in behind TNT1A0 and before S_END, which puts them inside the sprite markers.
  lumps.insert(lumps.begin() + 9, {"TROOA1", Patch(1) + std::string(3072 - Patch(1).size(), '\0')});
  lumps.insert(lumps.begin() + 10, {"UNUSEDA0", Patch(1) + std::string(5120 - Patch(1).size(), '\0')});
  ASSERT_EQ(Start(lumps), "");
  // The sprite table is filled by hand, with lumps counted from firstspritelump as in the sprite
  // directory. Nothing in the level shows sprite 1.
  sprites.resize(2);
  sprites[0].spriteframes.resize(1);
  sprites[0].spriteframes[0].rotate = 1;
  sprites[0].spriteframes[0].lump[0] = W_GetNumForName("TROOA1") - firstspritelump;
  sprites[1].spriteframes.resize(1);
  sprites[1].spriteframes[0].rotate = 0;
  sprites[1].spriteframes[0].lump[0] = W_GetNumForName("UNUSEDA0") - firstspritelump;
  {
    // Two sectors on FLOOR1, two sides showing WALL1 (and texture 0 as
    // their upper and lower textures, whose patch is WALL1 too), one thing
    // of sprite 0 and one of no sprite there is.
    test::TMapLevel level;
    for (int32_t i = 0; i < 2; i++) {
      level.BlankSector();
      level.Side().midtexture = 1;
    }
    level.Thing().sprite = 0;
    // 99 is past the two entries of sprites; the precache has to skip such a thing instead of
    // indexing with it.
    level.Thing().sprite = 99;
    level.Publish(test::ml_sectors | test::ml_sides);
    // Empties the cache of what start-up left there. A lump still cached would not make the zone
    // grow, and the sizes below would come out smaller.
    Z_FreeTags(ZT_CACHE, ZT_CACHE);
    pictures_.ClearPrinted();
    R_PrecacheLevel();
    // Each step: the lumps read plus what the zone grew by.
    EXPECT_EQ(Printed(),
              "R_PrecacheLevel()\r\n"
              " Precaching flats\r\n"
              "    16 KB memory usage for flats\r\n"
              " Precaching textures\r\n"
              "     6 KB memory usage for textures\r\n"
              " Precaching sprites\r\n"
              "     6 KB memory usage for sprites\r\n");
    // The flats add up as 8 + 8 KB and the sprites as 3 + 3. For textures WALL1 counts for texture
    // 0 and for texture 1, 2 + 2 KB, while the zone grows by 2 once. The 5 KB sprite that no thing
    // uses is neither counted nor cached.
    EXPECT_NE(lumpcache[W_GetNumForName("TROOA1")], nullptr);
    EXPECT_EQ(lumpcache[W_GetNumForName("UNUSEDA0")], nullptr);
  }
}

// Damaged WADs: each loads, or ends with its message and exit code 1; the
// directories and the drawing of every patch stay inside their lumps.
TEST_F(Directories, DamagedWadsLoadOrEndWithTheirMessage) {
  std::string longrecord = TextureLump({{"LONG", 2, 1, {{0, 0, 0}}}});
  std::string offsetpast = longrecord;
  // Byte 4 is the low byte of the first record's offset: 8 becomes 240, far behind the 40 bytes of
  // the lump.
  offsetpast[4] = static_cast<char>(0xF0);
  // The record loses the last 4 of its patch entry's 10 bytes, while the patch count still says 1.
  std::string cutshort = longrecord.substr(0, longrecord.size() - 4);
  std::string manypatches = longrecord;
  // The record starts at 8 and its patch count lies 20 bytes in, behind the name, width, height
  // and two unused fields. The bytes FF 7F read as 32767.
  manypatches[8 + 20] = static_cast<char>(0xFF);
  manypatches[8 + 21] = 0x7F;
  std::string badoffset = Patch(2);
  // Column offsets start behind the 8-byte picture header at 4 bytes each, so byte 12 belongs to
  // column 1.
  badoffset[12] = static_cast<char>(0xF0);  // column 1 far past the lump
  std::string badpost = Patch(2);
  // A post of one pixel with its end mark takes six bytes: top, length, pad, pixel, pad, FF. That
  // puts the length fifth from the end.
  badpost[badpost.size() - 5] = 100;  // the last post's length runs past the lump
  const test::bytes_t png = [] {
    test::pngspec_t s;
    s.width = 4;
    s.height = 4;
    s.rows = test::PNGRows(4, 4, 3, std::vector<uint32_t>(16, 0x808080));
    return test::MakePNG(s);
  }();
  struct Case {
    const char* what;
    lumps_t lumps;
    // An empty string means that the WAD must load; otherwise the whole message has to match.
    const char* fatal;
  };
  // Where a lump is named without bytes, BaseLumps leaves it out, while \"\" keeps it with length
  // 0. The patch of 10 bytes passes its length along, since its zeros would otherwise end the
  // string early; it stops in the middle of its first column offset.
  const Case cases[] = {
      {"TEXTURE1 offsets past the lump", BaseLumps("TEXTURE1", offsetpast), "R_InitTextures(): bad texture directory"},
      {"a record cut short", BaseLumps("TEXTURE1", cutshort), "R_InitTextures(): bad texture directory"},
      {"a patch count of 32767", BaseLumps("TEXTURE1", manypatches), "R_InitTextures(): bad texture directory"},
      {"a TEXTURE1 of two bytes", BaseLumps("TEXTURE1", "\x01\x02"), "R_InitTextures(): bad texture directory"},
      {"PNAMES index -1", BaseLumps("TEXTURE1", TextureLump({{"NEG", 1, 1, {{0, 0, -1}}}})),
       "R_InitTextures(): Missing patch in texture NEG"},
      {"PNAMES index 9999", BaseLumps("TEXTURE1", TextureLump({{"FAR", 1, 1, {{0, 0, 9999}}}})),
       "R_InitTextures(): Missing patch in texture FAR"},
      {"a PNAMES count of 100000 over 8 names",
       BaseLumps("PNAMES", PNames({"WALL1", "A", "B", "C", "D", "E", "F", "G"}, 100000)), ""},
      {"a patch of 10 bytes", BaseLumps("WALL1", std::string("\x05\0\x05\0\0\0\0\0\x0C\0", 10)), ""},
      {"a column offset past its lump", BaseLumps("WALL1", badoffset), ""},
      {"a post past its lump", BaseLumps("WALL1", badpost), ""},
      {"a patch with no bytes", BaseLumps("WALL1", ""), ""},
      {"a flat of 0 bytes", BaseLumps("FLOOR1", ""), ""},
      {"a flat of 1 byte", BaseLumps("FLOOR1", "\x01"), ""},
      {"a flat of 16383 bytes", BaseLumps("FLOOR1", std::string(16383, '\x02')), ""},
      {"a PNG sprite cut in half",
       BaseLumps("TNT1A0", Bytes(test::bytes_t(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2)))),
       ""},
      {"a COLORMAP of 100 bytes", BaseLumps("COLORMAP", std::string(100, '\x03')), ""},
      {"no PNAMES", BaseLumps("PNAMES"), "W_GetNumForName(): PNAMES not found!"},
      {"no TEXTURE1", BaseLumps("TEXTURE1"), "W_GetNumForName(): TEXTURE1 not found!"},
      {"no F_START", BaseLumps("F_START"), "W_GetNumForName(): F_START not found!"},
      {"no F_END", BaseLumps("F_END"), "W_GetNumForName(): F_END not found!"},
      {"no S_END", BaseLumps("S_END"), "W_GetNumForName(): S_END not found!"},
      {"no COLORMAP", BaseLumps("COLORMAP"), "W_GetNumForName(): COLORMAP not found!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Start(c.lumps), c.fatal);
    // After a fatal message the directories may be half built, so there is nothing to draw.
    if (*c.fatal != 0) continue;
    // Every patch of every texture drawn into a buffer of its size.
    for (const walltexture_t& t : textures) {
      // Four bytes per pixel. A negative size counts as 0, and the 4 extra bytes keep the buffer
      // from being empty.
      std::vector<uint8_t> buffer(static_cast<size_t>(std::max(t.width * t.height, 0)) * 4 + 4, 0);
      for (const texpatch_t& p : t.patches) {
        const auto* data = static_cast<const uint8_t*>(W_CacheSpriteNum(p.patch, ZT_CACHE));
        // Nothing is checked after the call: the damaged offsets and posts have to be held within
        // the lump's length and the texture's size, and a read or write beyond them shows as a
        // crash or in a memory checker.
        gly_DrawPatchToBuffer(data, W_SpriteLumpLength(p.patch), buffer.data(), t.width, t.width, t.height, p.originx,
                              p.originy, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace quarn
