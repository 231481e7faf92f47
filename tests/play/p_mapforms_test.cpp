/*
 * These tests load small maps stored in different lump forms and check the level that results: a
 * text map, a map with only five lumps, lumps out of order, a node cache in an older format, and
 * blockmaps at the edge of their size. Most of them mount lumps with MountMap, run Load, which
 * gives an empty string on success, and then compare the level's globals and the captured log.
 * Take empties that log, so it must be called between two loads whose messages are told apart. Two
 * tests feed text straight to TUDMFManager instead. The helpers at the top read and patch WAD
 * bytes on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/m_argv.h"
#include "level_fixture.h"
#include "play/p_glnodes.h"
#include "play/p_udmf.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

using test::lumplist_t;
using test::TMapWriter;

std::string FileBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void PutFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f << bytes;
}
// Reads a little-endian word. Each char goes through uint8_t first, because a signed char of 0x80
// or more would spread its sign over the higher bytes. The top byte is widened to uint32_t before
// its shift so that it cannot run into an int's sign bit.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Gives the position and size of the first lump of that name. The header holds the lump count at
// byte 4 and the directory's offset at byte 8; an entry is 16 bytes: position, size, then a name
// padded with NULs to 8. An 8-letter name has no NUL, so find gives npos and substr keeps it
// whole. An absent lump gives {0, 0}.
std::pair<size_t, size_t> LumpAt(const std::string& wad, const std::string& name) {
  const uint32_t count = U32(wad, 4), dir = U32(wad, 8);
  for (uint32_t i = 0; i < count; i++) {
    std::string n = wad.substr(dir + i * 16 + 8, 8);
    n = n.substr(0, n.find('\0'));
    if (n == name) return {U32(wad, dir + i * 16), U32(wad, dir + i * 16 + 4)};
  }
  return {0, 0};
}
// Sign-extends a little-endian 16-bit field, so 0xFFFF reads as -1.
int32_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator throws on a folder that does not exist, so a folder not yet created counts
  // as empty.
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

class MapForms : public test::TLevelTest {
 protected:
  void TearDown() override {
    // The command line outlives a test, so a switch such as -blockmap must be dropped here or it
    // would reach the next one.
    M_InitArgv({"glquarn"});
    test::TLevelTest::TearDown();
  }
};

}  // namespace

TEST_F(MapForms, ATextMapConvertsMountsAndLoads) {
  const TMapWriter m = TwoRooms();
  MountMap({{"E1M1", ""}, {"TEXTMAP", m.TextMap()}, {"ENDMAP", ""}});
  ASSERT_EQ(Load(), "");
  const std::string out = Take();
  EXPECT_TRUE(Has(out, "W_RuntimeLoad(): adding DATA\\WADS\\E1M1_")) << out;
  EXPECT_TRUE(Has(out, "gly_BuildNodes: Building")) << out;
  EXPECT_EQ(numsectors, 2);
  EXPECT_EQ(numlines, 7);
  EXPECT_EQ(sectors[1].floorheight, 16 << 16);
  EXPECT_EQ(lines[3].backsector, &sectors[1]);
  // Coordinates are 16.16 fixed point; x = 400 lies past the shared line at x = 256, in the second
  // room.
  EXPECT_EQ(R_PointInSubSector(400 << 16, 100 << 16)->sector, &sectors[1]);
  EXPECT_EQ(Files("DATA/WADS").size(), 1u);
}

TEST_F(MapForms, TextMapRecordsTakeTheirStartValuesAndKeys) {
  struct Case {
    const char* text;
    const char* block;  // thing, linedef, sidedef
    // Byte offset of a 16-bit field within the packed binary record that the text is turned into.
    size_t offset;
    int32_t want;
  };
  // Coordinates round to the nearest whole number with halves going to the even one: 64.5 and 63.5
  // both give 64. A thing's word at offset 8 starts at 0x10, and the skill case adds 0x30B to
  // that. A back side of 40000 does not fit a signed word and becomes -1, while the two-sided flag
  // 4 stays set.
  const Case cases[] = {
      {"thing { type = 3001; x = 64.5; y = -32.4; }", "thing", 0, 64},
      {"thing { type = 3001; x = 64.5; y = -32.4; }", "thing", 2, -32},
      {"thing { type = 3001; x = 64.5; y = -32.4; }", "thing", 8, 0x10},
      {"thing { x = 63.5; }", "thing", 0, 64},
      {"thing { single = true; coop = true; }", "thing", 8, 0x20},
      {"thing { skill2 = true; skill3 = true; ambush = true; friend = true; triggerscripts = false; }", "thing", 8,
       0x10 | 1 | 2 | 8 | 0x200 | 0x100},
      {"linedef { v1 = 1; v2 = 2; }", "linedef", 8, -1},
      {"linedef { id = 7; sidefront = 0; sideback = 40000; twosided = true; blocksound = true; }", "linedef", 12,
       -1},
      {"linedef { id = 7; sidefront = 0; sideback = 40000; twosided = true; blocksound = true; }", "linedef", 4,
       4 | 0x40},
      {"linedef { id = 7; }", "linedef", 8, 7},
  };
  for (const Case& c : cases) {
    TUDMFManager udmf;
    udmf.LoadFromString(std::string("namespace = \"Quarn\";\n") + c.text);
    // Any block name other than "thing" reads the linedefs, so a case for another block needs its
    // own branch here.
    const std::vector<uint8_t>& records = std::string(c.block) == "thing" ? udmf.things : udmf.linedefs;
    ASSERT_FALSE(records.empty()) << c.text;
    EXPECT_EQ(Word(records, c.offset), c.want) << c.text << " @" << c.offset;
  }
  TUDMFManager udmf;
  udmf.LoadFromString("namespace = \"zzethtranslated\"; sidedef { texturemiddle = \"A=B;C\"; sector = 3; }");
  ASSERT_EQ(udmf.sidedefcount, 1);
  // Separators inside quotes belong to the value, so the name survives whole; the upper texture,
  // which the text leaves out, becomes "-".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&udmf.sidedefs[20]), 5), "A=B;C");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&udmf.sidedefs[4]), 1), "-");
  EXPECT_EQ(Word(udmf.sidedefs, 28), 3);
  // A line comment goes up to its newline, a block comment leaves the spaces on both sides of it,
  // and a final \r is added. In the next check = turns into a space and ; into \r\n, but only
  // outside the quotes.
  EXPECT_EQ(TUDMFManager::PrepareText("a // { b }\nc /* { } */ d"), "a \nc  d\r");
  EXPECT_EQ(TUDMFManager::PrepareText("x = \"{;}\";"), "x   \"{;}\"\r\n\r");
}

TEST_F(MapForms, BadTextMapsWarnOrNameTheirFault) {
  struct Case {
    const char* text;
    const char* message;
    bool fatal;
    int32_t things;  // records kept
  };
  // The thing that lacks its opening brace still counts as a record, hence two things with the
  // warning. The texture name has 10 letters where the record's field holds 8, and that stops the
  // load.
  const Case cases[] = {
      {"namespace = \"Doom\"; thing { type = 1; }", "Unknown namespace \"Doom\"", false, 0},
      {"namespace = \"Quarn\"; thing type = 1; } thing { type = 2; }", "Unexpected token \"type\" in thing definition",
       false, 2},
      {"namespace = \"Quarn\"; sidedef { texturetop = \"WAYTOOLONG\"; }", "WAYTOOLONG", true, 0},
  };
  for (const Case& c : cases) {
    TUDMFManager udmf;
    std::string fatal;
    try {
      udmf.LoadFromString(c.text);
    } catch (const TFatalError& e) {
      fatal = e.Message();
    }
    const std::string out = Take();
    if (c.fatal) {
      EXPECT_TRUE(Has(fatal, c.message)) << c.text << ": " << fatal;
    } else {
      EXPECT_TRUE(Has(out, c.message)) << c.text << ": " << out;
      EXPECT_EQ(udmf.thingcount, c.things) << c.text;
    }
  }
}

TEST_F(MapForms, AMapOfFiveLumpsIsCompletedOnceAndMountedFromTheCacheNextTime) {
  MountMap(TwoRooms().FiveLumps("E1M1"));
  ASSERT_EQ(Load(), "");
  std::string out = Take();
  EXPECT_TRUE(Has(out, "  ND_NodesCheck: Building GL-Friendly nodes for E1M1")) << out;
  std::vector<std::string> wads = Files("DATA/WADS");
  ASSERT_EQ(wads.size(), 1u);
  EXPECT_EQ(wads[0].substr(wads[0].size() - 4), ".wad");
  EXPECT_EQ(numsectors, 2);
  EXPECT_GE(numsubsectors, 2);
  EXPECT_EQ(R_PointInSubSector(400 << 16, 100 << 16)->sector, &sectors[1]);

  // The same lumps again: the second load must find the file the first one wrote, build nothing
  // and add no second file.
  MountMap(TwoRooms().FiveLumps("E1M1"));
  ASSERT_EQ(Load(), "");
  out = Take();
  EXPECT_FALSE(Has(out, "ND_NodesCheck: Building")) << out;
  EXPECT_TRUE(Has(out, "W_RuntimeLoad(): adding DATA\\WADS\\" + wads[0])) << out;
  EXPECT_EQ(Files("DATA/WADS"), wads);
}

TEST_F(MapForms, NodesBeforeSubsectorsIsRebuiltAndMissingCriticalDataWarns) {
  lumplist_t lumps = TwoRooms().Lumps("E1M1");
  std::swap(lumps[6], lumps[7]);  // NODES before SSECTORS
  MountMap(lumps);
  ASSERT_EQ(Load(), "");
  EXPECT_TRUE(Has(Take(), "ND_NodesCheck: Building GL-Friendly nodes for E1M1"));

  lumplist_t missing = TwoRooms().FiveLumps("E1M1");
  // Index 4 is VERTEXES; renaming it takes away a lump that the node builder cannot make itself.
  missing[4].first = "VERTEXEZ";
  MountMap(missing);
  Load();
  EXPECT_TRUE(Has(Take(), "ND_NodesCheck(): Missing critical map data to play the map"));
}

TEST_F(MapForms, AVersionFourCacheMadeFromVersionFiveLoads) {
  glbspextraoptions = {"-v5"};
  // A pillar in the first room makes the builder split lines, so that segs
  // name GL vertexes.
  TMapWriter m = TwoRooms();
  const int32_t s0 = 0;
  // The walls run counterclockwise, so their front, on the right, faces out of the pillar into the
  // room.
  const int32_t p0 = m.Vertex(96, 96), p1 = m.Vertex(160, 96), p2 = m.Vertex(160, 160), p3 = m.Vertex(96, 160);
  m.Wall(p0, p1, s0);
  m.Wall(p1, p2, s0);
  m.Wall(p2, p3, s0);
  m.Wall(p3, p0, s0);
  MountMap(m.Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  Take();
  // The cache name carries the map's checksum. The file is patched in place under that name, so
  // the second load of the unchanged map picks it up.
  const std::string gwa = "DATA/BSP/E1M1_" + gly_ChecksumText(gly_MapChecksum(W_GetNumForName("E1M1"))) + ".gwa";
  std::string b = FileBytes(gwa);
  const auto [vat, vsize] = LumpAt(b, "GL_VERT");
  ASSERT_EQ(b.substr(vat, 4), "gNd5");
  b.replace(vat, 4, "gNd4");
  const auto [sat, ssize] = LumpAt(b, "GL_SEGS");
  int32_t marked = 0;
  // A seg record is 16 bytes and begins with its two vertex numbers. Version 5 marks a GL vertex
  // with bit 31 and version 4 with bit 30, so 0x80000005 is rewritten as 0x40000005.
  for (size_t at = sat; at + 16 <= sat + ssize; at += 16) {
    for (size_t k : {at, at + 4}) {
      const uint32_t v = U32(b, k);
      if (v & 0x80000000u) {
        Put32(b, k, (v & 0x7FFFFFFFu) | 0x40000000u);
        marked++;
      }
    }
  }
  // With no marked vertex the rewrite would change only the magic, and the test would not reach
  // the version 4 flag.
  ASSERT_GT(marked, 0);
  PutFileBytes(gwa, b);
  glbspextraoptions.clear();
  ASSERT_EQ(Load(), "");
  const std::string out = Take();
  EXPECT_TRUE(Has(out, "TGWAFile.Create(): GL v4 nodes found.")) << out;
  EXPECT_FALSE(Has(out, "gly_BuildNodes")) << out;
  // The segs of a subsector form a closed loop: each ends where the next begins, and the modulo
  // ties the last to the first. A vertex number decoded wrongly breaks the loop.
  for (int32_t i = 0; i < numsubsectors; i++)
    for (int32_t j = 0; j < subsectors[i].numsegs; j++)
      EXPECT_EQ(segs[subsectors[i].firstseg + j].v2,
                segs[subsectors[i].firstseg + (j + 1) % subsectors[i].numsegs].v1);
  EXPECT_EQ(R_PointInSubSector(400 << 16, 100 << 16)->sector, &sectors[1]);
}

TEST_F(MapForms, BlockmapLumpsLoadUpToTheirWordLimitAndAreBuiltBeyondIt) {
  // One cell whose list sits at word 0x8000: 0, line 3, -1; padding between.
  auto makeblockmap = [](size_t words, uint16_t offset) {
    std::vector<uint16_t> w(words, 0);
    w[0] = 0;
    w[1] = 0;
    w[2] = 1;
    w[3] = 1;
    w[4] = offset;
    w[offset] = 0;
    w[offset + 1] = 3;
    w[offset + 2] = 0xFFFF;
    std::string bytes(words * 2, '\0');
    std::memcpy(bytes.data(), w.data(), bytes.size());
    return bytes;
  };
  struct Case {
    size_t words;
    bool blockmapswitch;
    bool loaded;
  };
  // 0xFFFF words is the largest size taken from the lump, and one word more makes the loader build
  // its own. The -blockmap switch forces a build even for a lump that would load.
  const Case cases[] = {{0xFFFF, false, true}, {0x10000, false, false}, {0x8003, false, true},
                        {0x8003, true, false}};
  for (const Case& c : cases) {
    M_InitArgv(c.blockmapswitch ? std::vector<std::string>{"glquarn", "-blockmap"}
                                : std::vector<std::string>{"glquarn"});
    lumplist_t lumps = TwoRooms().Lumps("E1M1");
    lumps[10].second = makeblockmap(c.words, 0x8000);
    MountMap(lumps);
    ASSERT_EQ(Load(), "") << c.words;
    if (c.loaded) {
      EXPECT_EQ(blockmaplength, static_cast<int32_t>(c.words));
      // Offsets are unsigned: read as a signed word, 0x8000 would be -32768. The list's end mark
      // 0xFFFF, however, must widen to -1.
      EXPECT_EQ(blockmap[0], 0x8000);
      EXPECT_EQ(blockmaplump[0x8001], 3);
      EXPECT_EQ(blockmaplump[0x8002], -1);
    } else {
      EXPECT_NE(blockmaplength, static_cast<int32_t>(c.words));
      EXPECT_EQ(bmapwidth, 5);  // (512 + 128) / 128
      EXPECT_EQ(bmapheight, 3);
    }
  }
  // Lists outside the lump: a warning, and the blockmap is built.
  M_InitArgv({"glquarn"});
  lumplist_t lumps = TwoRooms().Lumps("E1M1");
  lumps[10].second = makeblockmap(16, 6);
  // 14 bytes leave words 0 to 6, so the list starts inside the lump at word 6 but its end mark at
  // word 8 is cut off.
  lumps[10].second.resize(14);
  MountMap(lumps);
  ASSERT_EQ(Load(), "");
  EXPECT_TRUE(Has(Take(), "P_LoadBlockMap(): map E1M1: the blockmap's lists lie outside its lump; building it"));
  EXPECT_EQ(bmapwidth, 5);
}

// 16384 cells that all name one list of 49000 words: the lump is checked in
// one pass (walking the list again for each cell is 800 million steps), and
// kept; the same list without its end is refused.
TEST_F(MapForms, BlockmapCellsSharingOneLongListAreCheckedOnce) {
  auto makeblockmap = [](bool ended) {
    constexpr size_t cells = 128 * 128, list = 4 + cells;
    std::vector<uint16_t> w(0xFFFF, 0);
    w[0] = static_cast<uint16_t>(-64);
    w[1] = static_cast<uint16_t>(-64);
    w[2] = 128;
    w[3] = 128;
    for (size_t c = 0; c < cells; c++) w[4 + c] = static_cast<uint16_t>(list);
    // The last word is the only 0xFFFF in the lump; without it the shared list runs off the end.
    if (ended) w.back() = 0xFFFF;
    std::string bytes(w.size() * 2, '\0');
    std::memcpy(bytes.data(), w.data(), bytes.size());
    return bytes;
  };
  M_InitArgv({"glquarn"});
  for (bool ended : {true, false}) {
    lumplist_t lumps = TwoRooms().Lumps("E1M1");
    lumps[10].second = makeblockmap(ended);
    MountMap(lumps);
    ASSERT_EQ(Load(), "") << ended;
    const std::string out = Take();
    if (ended) {
      EXPECT_EQ(blockmaplength, 0xFFFF);
      EXPECT_EQ(bmapwidth, 128);
      EXPECT_EQ(blockmap[128 * 128 - 1], 4 + 128 * 128);
      EXPECT_FALSE(Has(out, "lie outside")) << out;
    } else {
      EXPECT_TRUE(Has(out, "the blockmap's lists lie outside its lump; building it")) << out;
      // A width of 5 is that of the built blockmap, where the lump's own header says 128.
      EXPECT_EQ(bmapwidth, 5);
    }
  }
}

}  // namespace quarn
