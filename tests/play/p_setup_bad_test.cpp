/*
 * Feeds the level loader maps, cached node files and node builders that are broken in one chosen
 * place, and checks whether it refuses the map or builds the nodes again. Small byte helpers edit
 * WAD images in memory; a test on spoiled data makes one good image and lets each case damage its
 * own copy. Load then returns an empty string on success and the fatal message otherwise, and Take
 * returns what was printed. Cases share global settings and the DATA directory, so loops that
 * depend on them set or clear them before loading. The node tree check is also tested alone,
 * without a map.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/m_defs.h"
#include "level_fixture.h"
#include "play/p_glnodes.h"
#include "play/r_defs.h"
#include "support/test_support.h"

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
// Reads four bytes, lowest first. Each passes through uint8_t because a plain char may be signed
// and 0xFF would spread its sign over the result; the top byte is widened first so that the shift
// by 24 cannot overflow an int.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Takes an int32_t so that values with the top bit set fit: 0x8000 | 77 is stored as the bytes
// 0x4D 0x80.
void Put16(std::string& b, size_t at, int32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Offset and size of a lump of a WAD image.
std::pair<size_t, size_t> LumpAt(const std::string& wad, const std::string& name) {
  // The WAD header holds the lump count at byte 4 and the directory offset at byte 8. A directory
  // entry is 16 bytes: offset, size and an eight-byte name.
  const uint32_t count = U32(wad, 4), dir = U32(wad, 8);
  for (uint32_t i = 0; i < count; i++) {
    std::string n = wad.substr(dir + i * 16 + 8, 8);
    // Short names are padded with zero bytes. A full one such as LINEDEFS has none, so find
    // returns npos and substr keeps all eight characters.
    n = n.substr(0, n.find('\0'));
    if (n == name) return {U32(wad, dir + i * 16), U32(wad, dir + i * 16 + 4)};
  }
  return {0, 0};
}

// The lumps of a map with classic nodes made by the builder.
lumplist_t BuiltLumps(const TMapWriter& map) {
  test::TLevelTest::WriteWad("src.wad", map.Lumps("E1M1"));
  // EXPECT and not ASSERT, because ASSERT leaves with a plain return, which a function returning a
  // list cannot do.
  EXPECT_TRUE(I_Exec({"glbsp", "-xp", "-q", "src.wad", "-o", "built.wad"}, true));
  const std::string wad = FileBytes("built.wad");
  lumplist_t lumps = {{"E1M1", ""}};
  for (const char* n : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS",
                        "REJECT", "BLOCKMAP"}) {
    const auto [at, size] = LumpAt(wad, n);
    lumps.push_back({n, wad.substr(at, size)});
  }
  return lumps;
}

// The reference points into the list, so an edit through it changes that case's lump in place.
std::string& LumpOf(lumplist_t& lumps, const std::string& name) {
  for (auto& l : lumps)
    if (l.first == name) return l.second;
  static std::string none;
  return none;
}

class BadInput : public test::TLevelTest {
 protected:
  void TearDown() override {
    // The setting is global and one test turns it off; restoring it here also covers a test that
    // an ASSERT ends early.
    useglnodesifavailable = true;
    test::TLevelTest::TearDown();
  }
};

}  // namespace

// Records that name what is not there refuse the map with a message naming
// the map, the lump and the record; a back side past the sides is none.
TEST_F(BadInput, IndexErrorsOfTheClassicLumpsRefuseTheMap) {
  const lumplist_t good = BuiltLumps(TwoRooms());
  struct Case {
    const char* name;
    std::function<void(lumplist_t&)> spoil;
    const char* message;  // part of the fatal message; empty: loads
  };
  const Case cases[] = {
      {"side sector", [](lumplist_t& l) { Put16(LumpOf(l, "SIDEDEFS"), 28, 99); },
       "map E1M1, lump SIDEDEFS, record 0: sector 99 of 2"},
      {"line vertex", [](lumplist_t& l) { Put16(LumpOf(l, "LINEDEFS"), 14 * 2 + 2, 999); },
       "map E1M1, lump LINEDEFS, record 2: vertex"},
      {"seg vertex", [](lumplist_t& l) { Put16(LumpOf(l, "SEGS"), 0, 9999); }, "lump SEGS, record 0: vertex 9999"},
      {"seg line", [](lumplist_t& l) { Put16(LumpOf(l, "SEGS"), 6, 70); }, "lump SEGS, record 0: line 70 of 7"},
      {"seg side field", [](lumplist_t& l) { Put16(LumpOf(l, "SEGS"), 8, 2); }, "lump SEGS, record 0: side 2"},
      {"seg on a missing back side", [](lumplist_t& l) { Put16(LumpOf(l, "SEGS"), 8, 1); }, "does not exist"},
      {"subsector range", [](lumplist_t& l) { Put16(LumpOf(l, "SSECTORS"), 2, 500); },
       "lump SSECTORS, record 0: segs 500"},
      {"node child", [](lumplist_t& l) { Put16(LumpOf(l, "NODES"), 24, 0x8000 | 77); },
       "lump NODES, record 0: subsector 77"},
      {"truncated vertexes", [](lumplist_t& l) { LumpOf(l, "VERTEXES").resize(10); }, "lump LINEDEFS"},
      {"back side past the sides", [](lumplist_t& l) { Put16(LumpOf(l, "LINEDEFS"), 12, 300); }, ""},
  };
  useglnodesifavailable = false;
  for (const Case& c : cases) {
    lumplist_t lumps = good;
    c.spoil(lumps);
    MountMap(lumps);
    std::filesystem::remove_all("DATA");
    // With the cache gone and no builder to run, the loader cannot replace the spoiled nodes and
    // has to report them.
    glbspprogram = "no-such-node-builder";
    const std::string fatal = Load();
    if (c.message[0] == 0) {
      EXPECT_EQ(fatal, "") << c.name;
      EXPECT_EQ(lines[0].sidenum[1], -1) << c.name;
      EXPECT_EQ(lines[0].backsector, nullptr) << c.name;
    } else {
      EXPECT_TRUE(Has(fatal, c.message)) << c.name << ": " << fatal;
    }
    Take();
  }
}

TEST_F(BadInput, UnusableCacheFilesAreBuiltAgain) {
  MountMap(TwoRooms().Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  Take();
  // The cache file name contains the checksum of the map, so the map must be mounted before the
  // name can be formed. Spoiling the cache leaves the map alone, and the name holds for every
  // case.
  const std::string sum = gly_ChecksumText(gly_MapChecksum(W_GetNumForName("E1M1")));
  const std::string gwa = "DATA/BSP/E1M1_" + sum + ".gwa";
  const std::string good = FileBytes(gwa);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
  };
  const Case cases[] = {
      {"truncated", [](std::string& b) { b.resize(b.size() / 2); }},
      {"eleven lumps", [](std::string& b) { Put32(b, 4, 11); }},
      {"seg naming vertex 9999",
       [](std::string& b) {
         const auto [at, size] = LumpAt(b, "GL_SEGS");
         // LumpAt gives offset 0 and size 0 for a missing lump, and writing there would hit the
         // WAD header instead of a seg. ASSERT only leaves the lambda; the case itself goes on.
         ASSERT_GT(size, 10u);
         Put16(b, at, 9999);
       }},
      {"no lumps", [](std::string& b) { Put32(b, 4, 0); }},
      // The first seg on the back of line 0, a wall with one side.
      {"seg on a side the line lacks",
       [](std::string& b) {
         const auto [at, size] = LumpAt(b, "GL_SEGS");
         ASSERT_GT(size, 10u);
         // In this seg record the line is at byte 4 and the side at byte 6.
         Put16(b, at + 4, 0);
         Put16(b, at + 6, 1);
       }},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.spoil(bad);
    PutFileBytes(gwa, bad);
    ASSERT_EQ(Load(), "") << c.name;
    const std::string out = Take();
    EXPECT_TRUE(Has(out, "is unusable")) << c.name << out;
    EXPECT_TRUE(Has(out, "gly_BuildNodes: Building")) << c.name << out;
    // Only the truncated case changes the file's length. For the others, the printed lines above
    // are what shows that the cache was rebuilt.
    EXPECT_EQ(FileBytes(gwa).size(), good.size()) << c.name;
  }
}

TEST_F(BadInput, ABuilderThatFailsLeavesNoCacheAndTheMapIsRefused) {
  // A stand-in builder that writes half a file and claims success.
  PutFileBytes("half.sh", "#!/bin/sh\nwhile [ \"$1\" != \"-o\" ]; do shift; done\nprintf 'PWAD\\013' > \"$2\"\n");
  std::filesystem::permissions("half.sh", std::filesystem::perms::owner_all);
  struct Case {
    std::string program;
  };
  // Three ways to fail: a program that reports failure, one that reports success but leaves five
  // bytes, less than a WAD header, and one that cannot be started.
  const Case cases[] = {{"false"}, {"./half.sh"}, {"no-such-node-builder"}};
  for (const Case& c : cases) {
    std::filesystem::remove_all("DATA");
    glbspprogram = c.program;
    MountMap(TwoRooms().Lumps("E1M1"));
    const std::string fatal = Load();
    const std::string out = Take();
    EXPECT_TRUE(Has(out, "gly_BuildNodes(): Failed to build GL-Friendly nodes for")) << c.program << out;
    EXPECT_EQ(fatal, "P_LoadLevel(): map E1M1 has no subsectors: the node builder " + c.program +
                         " did not complete it")
        << c.program;
    // The directory may be missing or empty. Existence is tested first because is_empty throws on
    // a path that is not there.
    EXPECT_TRUE(!std::filesystem::exists("DATA/BSP") || std::filesystem::is_empty("DATA/BSP")) << c.program;
  }
}

}  // namespace quarn

namespace quarn {

TEST(NodeTree, AWalkFromTheRootMustReachEverySubsectorAndNoNodeTwice) {
  // A child with this bit set names a subsector; without it, a node.
  const int32_t S = static_cast<int32_t>(NF_SUBSECTOR);
  struct Case {
    const char* what;
    std::vector<std::array<int32_t, 2>> children;
    int32_t subsectors;
    const char* error;  // empty: a tree
  };
  // The root is the last node of the list. In "two parents" root 3 names nodes 2 and 0, and node 2
  // names 0 again, so the error falls on node 2. In "a subsector missed" both children are
  // subsector 0, and what is reported is that 1 was never reached.
  const Case cases[] = {
      {"two leaves", {{S | 0, S | 1}}, 2, ""},
      {"three levels", {{S | 0, S | 1}, {S | 2, 0}}, 3, ""},
      {"no nodes, one subsector", {}, 1, ""},
      {"no nodes, two subsectors", {}, 2, "no nodes for 2 subsectors"},
      {"root its own child", {{0, 0}}, 1, "node 0 leads back to node 0"},
      {"node 0 its own children", {{0, 0}, {0, S | 0}}, 1, "node 0 leads back to node 0"},
      {"a loop of two", {{1, S | 0}, {0, S | 1}}, 2, "node 0 leads back to node 1"},
      {"two parents", {{S | 0, S | 1}, {S | 2, S | 3}, {0, 1}, {2, 0}}, 4, "node 2 leads back to node 0"},
      {"a subsector missed", {{S | 0, S | 0}}, 2, "subsector 1 is not reached from the root node"},
      {"a node out of range", {{S | 0, 7}}, 1, "node 0 names node 7 of 1"},
      {"a subsector out of range", {{S | 0, S | 5}}, 1, "node 0 names subsector 5 of 1"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(GL_CheckNodeTree(c.children, c.subsectors, error), c.error[0] == 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// A map whose node 0 names itself as both children: the level load used to
// walk it for ever. Classic nodes are refused with a clear error when the
// node builder cannot rebuild the map; GL nodes in the WAD are refused with
// a warning and the map is rebuilt by the node builder.
TEST_F(BadInput, ANodeThatIsItsOwnChildIsRefusedOrTheMapRebuilt) {
  lumplist_t classic = BuiltLumps(TwoRooms());
  std::string& nodes = LumpOf(classic, "NODES");
  ASSERT_GE(nodes.size(), 28u);
  // Zero lacks the subsector bit, so both children now name node 0 itself.
  Put16(nodes, 24, 0);
  Put16(nodes, 26, 0);
  test::TLevelTest::WriteWad("src.wad", TwoRooms().Lumps("E1M1"));
  ASSERT_TRUE(I_Exec({"glbsp", "-q", "src.wad", "-o", "gl.wad"}, true));
  const std::string glwad = FileBytes("gl.wad");
  lumplist_t withgl;
  // Copies the whole directory in its order, unlike BuiltLumps, which picks ten names, so that the
  // GL lumps come along.
  for (uint32_t i = 0; i < U32(glwad, 4); i++) {
    const uint32_t at = U32(glwad, 8) + i * 16;
    std::string name = glwad.substr(at + 8, 8);
    withgl.push_back({name.substr(0, name.find('\0')), glwad.substr(U32(glwad, at), U32(glwad, at + 4))});
  }
  std::string& glnodes = LumpOf(withgl, "GL_NODES");
  ASSERT_GE(glnodes.size(), 28u);
  Put16(glnodes, 24, 0);
  Put16(glnodes, 26, 0);
  struct Case {
    const char* what;
    lumplist_t lumps;
    const char* builder;
    const char* fatal;    // part of the fatal message; empty: loads
    const char* printed;  // part of the output
  };
  const Case cases[] = {
      {"classic, no builder", classic, "no-such-node-builder",
       "P_LoadLevel(): map E1M1, lump NODES: the nodes are no tree (node 0 leads back to node 0)", ""},
      {"classic, rebuilt", classic, "glbsp", "", "TGWAFile.Create(): GL v2 nodes found."},
      {"GL nodes, rebuilt", withgl, "glbsp", "", "the GL nodes of GL_E1M1 are unusable (node 0 leads back to node 0)"},
  };
  for (const Case& c : cases) {
    // Nodes cached by an earlier case would otherwise be open to reuse, and the builder chosen
    // here might not be tried.
    std::filesystem::remove_all("DATA");
    glbspprogram = c.builder;
    MountMap(c.lumps);
    const int32_t result = test::RunBounded([&] {
      const std::string fatal = Load();
      const std::string out = Take();
      // Result 1 means a wrong fatal message: any message at all where the map should load, or one
      // without the expected part.
      if (c.fatal[0] == 0 ? !fatal.empty() : !Has(fatal, c.fatal)) return 1;
      // The && binds tighter than the ?:, so 0 needs both the expected output and, where the map
      // should load, at least one subsector; otherwise the result is 2.
      return Has(out, c.printed) && (c.fatal[0] != 0 || numsubsectors > 0) ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << c.what;
    Take();
  }
  glbspprogram = "glbsp";
}

}  // namespace quarn
