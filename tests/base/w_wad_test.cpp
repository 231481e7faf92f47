/*
 * Checks the lump directory from mounting to look-up, caching and reloading. A test writes small
 * files into the fixture's folder, mounts them by name, and then examines the global state that
 * mounting fills: numlumps, lumpinfo, lumpcache and the captured console text. Because that state
 * is shared, a new mount replaces the previous directory, and tests that swap a D_Race hook put
 * the default back themselves. Lump numbers written as literals follow from the order of the files
 * and of the lumps within them. The larger look-up test compares the hash with a plain linear scan
 * instead of fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "datafiles_fixture.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

using test::lump_t;
using test::WadImage;
using test::Printed;

// Fixture that owns the mounted streams through list_: the names go in as strings, and mounting
// attaches a stream to an entry as its object. A test may mount several times, since Mount
// releases the previous set first.
class LumpDirectory : public test::DataFilesTest {
 protected:
  // Mounts the files of the names, in order, as the start-up does.
  int32_t Mount(const std::vector<std::string>& names) {
    // The streams hang on the list's entries, so they are freed while the entries still exist;
    // clearing first would lose the way to reach them.
    W_FreeFileStreams(list_);
    list_.Clear();
    for (const std::string& n : names) list_.Add(n);
    return W_InitMultipleFiles(list_);
  }
  void TearDown() override {
    // Streams are released before the base fixture's own clean-up, while list_ can still reach
    // them.
    W_FreeFileStreams(list_);
    DataFilesTest::TearDown();
  }
  // Gives the names in directory order with duplicates kept, so one comparison checks count, order
  // and spelling together.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < numlumps; ++i) out.push_back(char8tostring(lumpinfo[static_cast<size_t>(i)].name));
    return out;
  }
  TDStringList list_;
};

TEST_F(LumpDirectory, LumpsFollowTheFilesAndLaterFilesWin) {
  folder_.WriteFile("a.wad", WadImage({{"x", "ax"}, {"SHARED", "from a"}}));
  folder_.WriteFile("b.wad", WadImage({{"SHARED", "from b"}}));
  folder_.WriteFile("readme.txt", "loose text");
  EXPECT_EQ(Mount({"a.wad", "b.wad", "readme.txt"}), 4);
  // Numbers run on across files: X is 0, SHARED from a.wad is 1, SHARED from b.wad is 2 and README
  // is 3. That is why the ordinary look-up below answers 2 and the first look-up answers 1. The
  // loose text file gets its lump name from its file name, and lower-case names are stored in
  // upper case.
  EXPECT_EQ(Names(), (std::vector<std::string>{"X", "SHARED", "SHARED", "README"}));
  EXPECT_EQ(W_CheckNumForName("shared"), 2);
  EXPECT_EQ(W_CheckFirstNumForName("Shared"), 1);
  EXPECT_EQ(LumpBytes(W_GetNumForName("SHARED")), "from b");
  EXPECT_EQ(LumpBytes(W_GetFirstNumForName("SHARED")), "from a");
  EXPECT_EQ(LumpBytes(W_CheckNumForName("readme")), "loose text");
  EXPECT_TRUE(PrintedHas(" adding a.wad (2 lumps)\r\n"));
  EXPECT_TRUE(PrintedHas(" adding b.wad (1 lump)\r\n"));
  EXPECT_TRUE(PrintedHas(" adding readme.txt\r\n"));
  // The list keeps the streams it now owns; a missing name stays without one.
  EXPECT_NE(list_.GetObject(0), nullptr);
  EXPECT_EQ(W_CheckNumForName(""), -1);
  EXPECT_EQ(W_CheckNumForName("NOSUCH"), -1);
}

// The missing file adds no lumps, so the count of 1 comes from a.wad alone. Its list entry stays
// in place with a null object, which keeps list indexes in step with the names given.
TEST_F(LumpDirectory, MissingFilesAreSkippedWithAWarning) {
  folder_.WriteFile("a.wad", WadImage({{"A", "1"}}));
  EXPECT_EQ(Mount({"gone.wad", "a.wad"}), 1);
  EXPECT_TRUE(PrintedHas("W_AddFile(): File gone.wad does not exist\r\n"));
  EXPECT_EQ(list_.GetObject(0), nullptr);
}

// Whether a file is read as a WAD or as one lump depends on its extension and, for some kinds, on
// its content.
TEST_F(LumpDirectory, FileKindsGiveWadsOrSingleLumps) {
  struct Case {
    const char* file;
    std::string bytes;
    std::vector<std::string> lumps;
  };
  // The two .out files differ only in content: with a WAD header the directory is used, without
  // one the file becomes a single lump. IWAD and DWAD headers are accepted as well as PWAD. For
  // sub/Legal.Info.txt the folder is dropped and the name is cut at the first dot, giving LEGAL. A
  // .voz file without the trailer is an ordinary lump.
  const Case cases[] = {
      {"maps.out", WadImage({{"E1M1", ""}, {"THINGS", "t"}}), {"E1M1", "THINGS"}},
      {"notes.out", "just text", {"NOTES"}},
      {"script.txt", "abc", {"SCRIPT"}},
      {"sub/Legal.Info.txt", "abc", {"LEGAL"}},
      {"level.gwa", WadImage({{"GL_VERT", "v"}}, "IWAD"), {"GL_VERT"}},
      {"old.swd", WadImage({{"SW", "s"}}, "DWAD"), {"SW"}},
      {"plain.voz", "no trailer here", {"PLAIN"}},
  };
  for (const Case& c : cases) {
    folder_.WriteFile(c.file, c.bytes);
    // Each pass starts the directory afresh, so Names() holds the lumps of this case alone.
    Mount({c.file});
    EXPECT_EQ(Names(), c.lumps) << c.file;
  }
}

// The base name has 11 characters and a lump name holds 8. Mounting stops instead of cutting the
// name, which could make two files answer to the same lump.
TEST_F(LumpDirectory, ALongBaseNameIsFatal) {
  folder_.WriteFile("toolongname.txt", "x");
  EXPECT_THROW(Mount({"toolongname.txt"}), TFatalError);
}

TEST_F(LumpDirectory, AWadWithoutIdentificationIsFatal) {
  // A complete 12-byte header with zero lumps, so the four identification bytes are the only thing
  // that can fail. Under the .wad extension there is no falling back to a single lump, unlike the
  // .out case above.
  folder_.WriteFile("bad.wad", "JUNK" + test::Le32(0) + test::Le32(12));
  EXPECT_THROW(Mount({"bad.wad"}), TFatalError);
}

// The legacy container is converted by its converter into a WAD in memory.
// Its FMAP00 is made when read: byte i is i mod 251.
std::unique_ptr<TDStream> ConvertForTest(const std::string& filename) {
  TWadWriter w;
  // The file name goes into the bytes so that a test can tell which file the converter was handed.
  w.AddString("PLAYPAL", "palette of " + FileNameOf(filename));
  w.AddSeparator("E1M1");
  // The value depends on the position in the lump, not in the request, so a partial read must
  // agree with the same stretch of a whole read. Byte 300, for example, is 49 however it is asked
  // for.
  w.AddGenerated("FMAP00", 1000, [](uint8_t* out, int32_t offset, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((offset + i) % 251);
  });
  // Taking the image instead of saving to a stream keeps FMAP00 a lump made on demand, which the
  // test of generated lumps relies on.
  return w.TakeImage();
}

TEST_F(LumpDirectory, TheLegacyContainerIsMountedThroughItsConverter) {
  // The file is 56 bytes long: 40 of filler, the 4-byte mark, then 12 zero bytes, which puts the
  // mark 16 bytes before the end. It is this trailer, not the extension, that separates the
  // container from the plain.voz case above.
  folder_.WriteFile("QUARNB.VOZ", std::string(40, 'v') + test::Le32(static_cast<int32_t>(0xDF73B489)) +
                                      std::string(12, '\0'));
  // Without the converter the container is left out.
  EXPECT_EQ(Mount({"QUARNB.VOZ"}), 0);
  EXPECT_TRUE(PrintedHas("W_AddFile(): QUARNB.VOZ needs the legacy data converter"));
  // D_Race is a global table of hooks, so the default converter is restored right after the mount.
  // The look-ups that follow need only the image already mounted.
  D_Race.QB_ConvertVOZToWAD = ConvertForTest;
  EXPECT_EQ(Mount({"QUARNB.VOZ"}), 3);
  D_Race.QB_ConvertVOZToWAD = DefaultServices<d_raceservices_t>().QB_ConvertVOZToWAD;
  EXPECT_EQ(LumpBytes(W_CheckNumForName("PLAYPAL")), "palette of QUARNB.VOZ");
  EXPECT_EQ(W_CheckNumForName("E1M1"), 1);
}

TEST_F(LumpDirectory, PartsOfLumpsAndLumpsMadeWhenRead) {
  folder_.WriteFile("QUARNB.VOZ", std::string(40, 'v') + test::Le32(static_cast<int32_t>(0xDF73B489)) +
                                      std::string(12, '\0'));
  folder_.WriteFile("plain.wad", WadImage({{"STORED", "0123456789"}, {"EMPTY", ""}}));
  D_Race.QB_ConvertVOZToWAD = ConvertForTest;
  // The converter yields three lumps and plain.wad two. The made lump and the stored one thus sit
  // in one directory and are read through the same calls.
  EXPECT_EQ(Mount({"QUARNB.VOZ", "plain.wad"}), 5);
  D_Race.QB_ConvertVOZToWAD = DefaultServices<d_raceservices_t>().QB_ConvertVOZToWAD;
  const int32_t made = W_CheckNumForName("FMAP00");
  const int32_t stored = W_CheckNumForName("STORED");
  EXPECT_TRUE(W_LumpIsGenerated(made));
  // The last two values lie just outside the directory on either side. This query answers false
  // for them, where a read of such a number is fatal.
  for (const int32_t lump : {W_CheckNumForName("PLAYPAL"), W_CheckNumForName("E1M1"), stored,
                             W_CheckNumForName("EMPTY"), -1, numlumps})
    EXPECT_FALSE(W_LumpIsGenerated(lump)) << lump;

  const std::string whole = LumpBytes(made);
  ASSERT_EQ(whole.size(), 1000u);
  EXPECT_EQ(static_cast<uint8_t>(whole[999]), 999 % 251);
  struct Part {
    int32_t lump, offset, count;
    std::string want;
  };
  // Offset 251 is where the pattern wraps, so its single byte is 0. A count of zero is allowed
  // anywhere up to and including the end, hence the part at 1000 of a 1000-byte lump.
  for (const Part& p : {Part{made, 0, 1000, whole}, Part{made, 251, 1, std::string(1, '\0')},
                        Part{made, 999, 1, whole.substr(999)}, Part{made, 300, 0, ""},
                        Part{made, 1000, 0, ""}, Part{stored, 3, 4, "3456"}, Part{stored, 0, 10, "0123456789"}}) {
    // The buffer is prefilled with a letter that occurs in none of the expected parts, so a byte
    // the read leaves unwritten shows up in the comparison.
    std::string got(static_cast<size_t>(p.count), 'x');
    W_ReadLumpPart(p.lump, p.offset, p.count, got.data());
    EXPECT_EQ(got, p.want) << p.lump << " " << p.offset << " " << p.count;
  }
  // Parts outside the lump are fatal, as a short whole read is.
  char spare[16];
  // STORED has 10 bytes. The pairs try a negative offset, a part ending at 11, an offset beyond
  // the end even though nothing is asked for, and a negative count.
  for (const auto& [offset, count] : {std::pair{-1, 1}, std::pair{5, 6}, std::pair{11, 0}, std::pair{0, -1}})
    EXPECT_THROW(W_ReadLumpPart(stored, offset, count, spare), TFatalError) << offset << " " << count;
  // The lump number is checked even when zero bytes are requested.
  EXPECT_THROW(W_ReadLumpPart(numlumps, 0, 0, spare), TFatalError);
}

TEST_F(LumpDirectory, NamespacesFollowTheMarkerPairs) {
  folder_.WriteFile("ns.wad", WadImage({{"OUTSIDE", "o"},
                                        {"F_START", ""},
                                        {"FLAT1", "f"},
                                        {"F1_START", ""},
                                        {"FLAT2", "f"},
                                        {"F1_END", ""},
                                        {"F_END", ""},
                                        {"S_START", ""},
                                        {"TROOA1", "inside"},
                                        {"PP_START", ""},
                                        {"BOTH", "b"},
                                        {"PP_END", ""},
                                        {"S_END", ""},
                                        {"G_START", ""},
                                        {"GLYPH", "g"},
                                        {"G_END", ""},
                                        {"VX_START", ""},
                                        {"VOX", "v"},
                                        {"VX_END", ""},
                                        {"HI_START", ""},
                                        {"HIPIC", "h"},
                                        {"HI_END", ""},
                                        {"TROOA1", "outside"}}));
  Mount({"ns.wad"});
  // A namespace begins after its start marker and still includes its end marker, so F_START has 0
  // and F_END has 2. Nested blocks add their bits: BOTH lies in a patch block inside a sprite
  // block and gets 4 + 8 = 12, PP_END still has 12, and S_END is back to 4.
  const std::map<std::string, int32_t> flags = {
      {"OUTSIDE", 0}, {"F_START", 0}, {"FLAT1", 2}, {"F1_START", 2}, {"FLAT2", 2}, {"F1_END", 2},
      {"F_END", 2},   {"S_START", 0}, {"PP_START", 4}, {"BOTH", 12}, {"PP_END", 12}, {"S_END", 4},
      {"G_START", 0}, {"GLYPH", 8},   {"G_END", 8},   {"VX_START", 0}, {"VOX", 16}, {"VX_END", 16},
      {"HI_START", 0}, {"HIPIC", 32}, {"HI_END", 32}};
  for (int32_t i = 0; i < numlumps; ++i) {
    const std::string name = char8tostring(lumpinfo[static_cast<size_t>(i)].name);
    // TROOA1 occurs twice with different flags, which a map keyed by name cannot hold; the masked
    // look-ups below tell the two apart.
    if (name == "TROOA1") continue;
    EXPECT_EQ(lumpinfo[static_cast<size_t>(i)].flags, flags.at(name)) << name;
  }
  EXPECT_FALSE(PrintedHas("misplaced"));
  // The sprite inside the markers answers the sprite mask; any lump answers 0.
  EXPECT_EQ(LumpBytes(W_CheckNumForName("TROOA1", NS_SPRITES)), "inside");
  EXPECT_EQ(LumpBytes(W_CheckNumForName("TROOA1", NS_ANY)), "outside");
  // BOTH is lump 10, counting OUTSIDE as 0. It answers the combined mask and the patch mask alone,
  // so a lump need not lie in one namespace only.
  EXPECT_EQ(W_CheckNumForName("BOTH", NS_SPRITES | NS_PATCHES), 10);
  EXPECT_EQ(W_CheckNumForName("BOTH", NS_PATCHES), 10);
  // The name exists, but outside the requested namespace, and that counts as not found.
  EXPECT_EQ(W_CheckNumForName("FLAT1", NS_SPRITES), -1);
  EXPECT_EQ(W_CheckNumForName("FLAT1", NS_FLATS), 2);
}

TEST_F(LumpDirectory, EveryMarkerPairOpensItsNamespace) {
  struct Pair {
    std::string start;
    std::string end;
    int32_t mask;
  };
  std::vector<Pair> pairs = {{"F_START", "F_END", NS_FLATS},    {"FF_START", "FF_END", NS_FLATS},
                             {"S_START", "S_END", NS_SPRITES},  {"SS_START", "SS_END", NS_SPRITES},
                             {"P_START", "P_END", NS_PATCHES},  {"PP_START", "PP_END", NS_PATCHES},
                             {"G_START", "G_END", NS_PATCHES},  {"VX_START", "VX_END", NS_VOXELS},
                             {"HI_START", "HI_END", NS_HIRES}};
  const std::string numbered[] = {"F", "S", "P"};
  const int32_t masks[] = {NS_FLATS, NS_SPRITES, NS_PATCHES};
  // Adds the numbered forms, F0_START to F9_START and likewise for S and P: 30 pairs on top of the
  // 9 listed, which makes the 39 asserted next.
  for (int k = 0; k < 3; ++k)
    for (char d = '0'; d <= '9'; ++d) pairs.push_back({numbered[k] + d + "_START", numbered[k] + d + "_END", masks[k]});
  ASSERT_EQ(pairs.size(), 39u);
  // Each pair contributes four lumps, so pair i begins at lump 4 * i; S_START, pair 2, is lump 8
  // and its end marker is lump 10. The OUTSIDE lump shows that the end marker really closes the
  // block before the next pair opens.
  std::vector<lump_t> lumps;
  for (const Pair& p : pairs) {
    lumps.push_back({p.start, ""});
    lumps.push_back({"INSIDE", p.start});
    lumps.push_back({p.end, ""});
    lumps.push_back({"OUTSIDE", ""});
  }
  folder_.WriteFile("all.wad", WadImage(lumps));
  Mount({"all.wad"});
  for (size_t i = 0; i < pairs.size(); ++i) {
    const int32_t base = static_cast<int32_t>(i) * 4;
    EXPECT_EQ(lumpinfo[static_cast<size_t>(base)].flags, 0) << pairs[i].start;
    EXPECT_EQ(lumpinfo[static_cast<size_t>(base + 1)].flags, pairs[i].mask) << pairs[i].start;
    EXPECT_EQ(lumpinfo[static_cast<size_t>(base + 2)].flags, pairs[i].mask) << pairs[i].end;
    EXPECT_EQ(lumpinfo[static_cast<size_t>(base + 3)].flags, 0) << pairs[i].end;
  }
  EXPECT_FALSE(PrintedHas("misplaced"));
}

// F_START is lump 1 and B follows it, yet B keeps flags 0: an unclosed block is reported and gives
// its namespace to nothing.
TEST_F(LumpDirectory, AStartMarkerWithoutItsEndIsReported) {
  folder_.WriteFile("m.wad", WadImage({{"A", "1"}, {"F_START", ""}, {"B", "2"}}));
  Mount({"m.wad"});
  EXPECT_TRUE(PrintedHas("W_InitLumpHash(): Lump indicators misplaced, lump #1 (F_START)\r\n"));
  EXPECT_EQ(lumpinfo[0].flags, 0);
  EXPECT_EQ(lumpinfo[2].flags, 0);
}

// Stands in for the alias hook: it returns a lump number, here 0 for REAL, or -1 when it knows no
// alias. It folds case itself, so it does not depend on how the caller spells the name.
int32_t AliasForTest(const char* name) {
  const std::string upper = UpperCaseAscii(name);
  return upper == "LONGALIAS1" || upper == "ALIASED" ? 0 : -1;
}

TEST_F(LumpDirectory, NamesNotFoundGoToTheAliasTable) {
  folder_.WriteFile("a.wad", WadImage({{"REAL", "r"}, {"S_START", ""}, {"SPR", "s"}, {"S_END", ""}, {"FLAT", "f"}}));
  Mount({"a.wad"});
  D_Race.QB_GetAliasLumpNum = AliasForTest;
  EXPECT_EQ(W_CheckNumForName("aliased"), 0);
  EXPECT_EQ(W_CheckNumForName("longalias1"), 0);  // nine characters: the alias table alone
  // FLAT is in the directory but not among the sprites, so the masked look-up fails there, and the
  // alias hook does not know the name either.
  EXPECT_EQ(W_CheckNumForName("FLAT", NS_SPRITES), -1);
  EXPECT_EQ(W_CheckNumForName("missing"), -1);
  D_Race.QB_GetAliasLumpNum = DefaultServices<d_raceservices_t>().QB_GetAliasLumpNum;
  // The same name that gave 0 above now gives -1, which shows that the earlier answer came from
  // the hook and not from the directory.
  EXPECT_EQ(W_CheckNumForName("aliased"), -1);
  // The first and range look-ups never ask for aliases; long names are cut.
  EXPECT_EQ(W_CheckFirstNumForName("REALNAME_LONG"), -1);
  EXPECT_TRUE(PrintedHas("W_CheckNumForName(): name string has more than 8 characters: REALNAME_LONG\r\n"));
}

// Independent model of the look-up: the highest lump of the name in the mask.
int32_t LinearLookup(const std::string& name, int32_t mask, int32_t first, int32_t last) {
  // Keys are fixed 8-byte names, so this accepts at most 8 characters; a longer name throws. The
  // generated names keep to that limit.
  const lumpname8_t key = stringtochar8(UpperCaseAscii(name));
  // Walking down makes the first match the latest lump, which is the one that should win. A
  // reversed range skips the loop and gives -1. The bounds index lumpinfo directly, so callers
  // must clamp them first.
  for (int32_t i = last; i >= first; --i) {
    const lumpinfo_t& l = lumpinfo[static_cast<size_t>(i)];
    if (l.name == key && (mask == 0 || (l.flags & mask) != 0)) return i;
  }
  return -1;
}

TEST_F(LumpDirectory, TheHashAgreesWithALinearScanOnThousandsOfLumps) {
  // Names repeat across three files and inside marker blocks, so many share
  // buckets and namespaces.
  std::vector<lump_t> lumps[3];
  // A fixed seed with unsigned wrap-around gives the same names on each run, so a failure can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
  std::set<std::string> names;
  for (int f = 0; f < 3; ++f) {
    lumps[f].push_back({f == 1 ? "S_START" : "F_START", ""});
    for (int i = 0; i < 1800; ++i) {
      std::string name = "L";
      // One to seven letters from A to F follow the L, so names have 2 to 8 characters and repeat
      // often, the short ones above all.
      const int len = 1 + static_cast<int>(next() % 7);
      for (int k = 0; k < len; ++k) name += static_cast<char>('A' + next() % 6);
      names.insert(name);
      lumps[f].push_back({name, std::to_string(f) + ":" + std::to_string(i)});
      // Closes the block halfway, leaving lumps of the same name both inside and outside a
      // namespace. With the two markers a file has 1802 lumps: file 0 takes 0 to 1801, file 1
      // begins at 1802 and file 2 at 3604.
      if (i == 900) lumps[f].push_back({f == 1 ? "S_END" : "F_END", ""});
    }
    folder_.WriteFile("f" + std::to_string(f) + ".wad", WadImage(lumps[f]));
  }
  Mount({"f0.wad", "f1.wad", "f2.wad"});
  ASSERT_GT(numlumps, 5000);
  // LQQQ and lzz use letters outside A to F, so they cannot match a lump and exercise the
  // not-found path.
  for (const std::string& n : {std::string("LAB"), std::string("LQQQ"), std::string("lzz")}) names.insert(n);
  // The hash is asked in lower case while the model folds to upper case, so case folding is tested
  // too. No patch markers exist here, so that mask has to find nothing.
  for (const std::string& name : names)
    for (int32_t mask : {0, NS_FLATS, NS_SPRITES, NS_PATCHES, NS_FLATS | NS_SPRITES})
      ASSERT_EQ(W_CheckNumForName(LowerCaseAscii(name), mask), LinearLookup(name, mask, 0, numlumps - 1))
          << name << " mask " << mask;
  // Ranges: inside one file, across files, empty and reversed ranges.
  const std::pair<int32_t, int32_t> ranges[] = {{0, 1801}, {1803, 3700}, {2500, 5400}, {100, 99}, {5000, numlumps + 50}};
  for (const auto& [first, last] : ranges)
    for (const std::string& name : names)
      if (name.size() < 5) {
        // The tested function gets the raw bounds and has to cope with a last lump beyond the
        // directory; only the model's bounds are clamped.
        ASSERT_EQ(W_CheckNumForNameInRange(name, first, last),
                  LinearLookup(name, 0, IntMax(first, 0), IntMin(last, numlumps - 1)))
            << name << " in " << first << ".." << last;
      }
  // Fewer buckets are filled than there are different names: shared buckets
  // were exercised.
  const size_t at = Printed().rfind("Hash table indexed ");
  ASSERT_NE(at, std::string::npos);
  // The text searched for is 19 characters long, so the figure starts at at + 19 and runs to the
  // next space. The search from the end picks the report of the latest mount.
  EXPECT_LT(TextToInt(Printed().substr(at + 19, Printed().find(' ', at + 19) - at - 19)),
            static_cast<int32_t>(names.size()));
}

TEST_F(LumpDirectory, CachedLumpsAreFreedByTagAndReadAgain) {
  folder_.WriteFile("a.wad", WadImage({{"ONE", "first lump"}, {"TWO", std::string("a\0b", 3)}}));
  Mount({"a.wad"});
  void* p = W_CacheLumpNum(0, ZT_STATIC);
  EXPECT_EQ(std::string(static_cast<const char*>(p), 10), "first lump");
  // Asking again with another tag hands back the same block and changes its tag. Without the new
  // tag, the freeing of cache blocks below would pass it by.
  EXPECT_EQ(W_CacheLumpNum(0, ZT_CACHE), p);  // the same copy, now tagged as cache
  EXPECT_EQ(lumpcache[0], p);
  // Freeing by tag also has to null the slot in lumpcache; a stale pointer there would be handed
  // out by the next request instead of a fresh read.
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  EXPECT_EQ(lumpcache[0], nullptr);
  void* again = W_CacheLumpName("one", ZT_STATIC);
  EXPECT_EQ(std::string(static_cast<const char*>(again), 10), "first lump");
  // A text read leaves a copy that others hold untouched.
  void* held = W_CacheLumpNum(1, ZT_STATIC);
  // The text form turns the NUL byte into a space, in its own string. The held block must keep its
  // NUL, which the byte comparison below confirms.
  EXPECT_EQ(W_TextLumpNum(1), "a b");
  EXPECT_EQ(lumpcache[1], held);
  EXPECT_EQ(std::memcmp(held, "a\0b", 3), 0);
  EXPECT_EQ(W_TextLumpNum(-1), "");
}

TEST_F(LumpDirectory, OutOfRangeLumpNumbersAreFatal) {
  folder_.WriteFile("a.wad", WadImage({{"ONE", "1"}}));
  Mount({"a.wad"});
  // The directory has one lump, number 0, so 1 is the first number past its end.
  EXPECT_THROW(W_CacheLumpNum(1, ZT_STATIC), TFatalError);
}

TEST_F(LumpDirectory, RuntimeLoadsAppendOrReuseTheirLumps) {
  folder_.WriteFile("base.wad", WadImage({{"BASE", "b"}}));
  folder_.WriteFile("rt.wad", WadImage({{"RTA", "first"}, {"RTB", "one"}}));
  Mount({"base.wad"});
  // BASE keeps number 0 and the loaded lumps take 1 and 2.
  W_RuntimeLoad("rt.wad", false);
  EXPECT_TRUE(PrintedHas("W_RuntimeLoad(): adding rt.wad\r\n"));
  ASSERT_EQ(numlumps, 3);
  EXPECT_EQ(LumpBytes(W_CheckNumForName("RTA")), "first");
  void* cached = W_CacheLumpNum(1, ZT_STATIC);
  ASSERT_NE(cached, nullptr);
  // The same file with the same count again: the same numbers, new bytes,
  // the cached copy dropped.
  folder_.WriteFile("rt.wad", WadImage({{"RTA", "second!"}, {"RTC", "two"}}));
  // The name differs in case from the first load but still means the same file, so its lumps are
  // replaced and not appended.
  W_RuntimeLoad("RT.WAD", false);
  EXPECT_EQ(numlumps, 3);
  EXPECT_EQ(lumpcache[1], nullptr);
  EXPECT_EQ(LumpBytes(1), "second!");
  // RTC has taken the place of RTB at number 2. The old name no longer answers, so the look-up has
  // to follow the replaced names.
  EXPECT_EQ(W_CheckNumForName("RTC"), 2);
  EXPECT_EQ(W_CheckNumForName("RTB"), -1);
  // Another count: the lumps are appended; the earlier ones still read.
  folder_.WriteFile("rt.wad", WadImage({{"RTD", "three"}}));
  // One lump now instead of two, so reusing the numbers would not fit. The new lump becomes number
  // 3 and the three earlier entries stay.
  W_RuntimeLoad("rt.wad", false);
  EXPECT_EQ(numlumps, 4);
  EXPECT_EQ(LumpBytes(3), "three");
  // Only checks that reading a lump of the earlier load does not fail; its bytes are not compared,
  // as the file has been rewritten since.
  LumpBytes(2);
  // Bytes after a name's NUL are no part of the name, at run time too.
  folder_.WriteFile("junk.wad", WadImage({{std::string("AB\0XY", 5), "ab"}}));
  W_RuntimeLoad("junk.wad", false);
  EXPECT_EQ(LumpBytes(W_CheckNumForName("ab")), "ab");
  W_RuntimeLoad("nothere.wad", false);
  EXPECT_TRUE(PrintedHas("W_RuntimeLoad(): File NOTHERE.WAD does not exist\r\n"));
}

// The cache array has to grow while a block is held in it. The block's slot is cleared when it is
// freed, so its owner must be moved to the new array along with the pointer.
TEST_F(LumpDirectory, GrowingTheCacheKeepsTheOwnersOfCachedLumps) {
  folder_.WriteFile("base.wad", WadImage({{"BASE", "base bytes"}}));
  std::vector<lump_t> many;
  for (int i = 0; i < 1500; ++i) many.push_back({"M" + std::to_string(i), "m"});
  folder_.WriteFile("many.wad", WadImage(many));
  Mount({"base.wad"});
  W_CacheLumpNum(0, ZT_CACHE);
  const int32_t before = lumpcachesize;
  W_RuntimeLoad("many.wad", false);
  EXPECT_GT(lumpcachesize, before);
  ASSERT_NE(lumpcache[0], nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(lumpcache[0]), 10), "base bytes");
  // Freeing the block clears the slot of the new array.
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  EXPECT_EQ(lumpcache[0], nullptr);
  // The last of the 1500 added lumps is found by name, so the look-up covers the enlarged
  // directory.
  EXPECT_EQ(W_CheckNumForName("M1499"), numlumps - 1);
}

// The leading ~ marks a file whose lumps are read through its name instead of a kept stream. The
// mark is stripped from the list entry, and both the entry and the lumps have a null stream. The
// numbers are A 0, MAP01 1, THINGS 2 and C 3.
TEST_F(LumpDirectory, TheReloadableFileIsReadByNameAndReloaded) {
  folder_.WriteFile("a.wad", WadImage({{"A", "a"}}));
  folder_.WriteFile("r.wad", WadImage({{"MAP01", ""}, {"THINGS", "old things"}}));
  folder_.WriteFile("c.wad", WadImage({{"C", "c"}}));
  Mount({"a.wad", "~r.wad", "c.wad"});
  EXPECT_EQ(list_.Get(1), "r.wad");
  EXPECT_EQ(list_.GetObject(1), nullptr);
  EXPECT_EQ(reloadfile, "r.wad");
  EXPECT_EQ(lumpinfo[2].stream, nullptr);
  // Read through the name, also after a later ordinary file.
  EXPECT_EQ(LumpBytes(W_CheckNumForName("THINGS")), "old things");
  W_CacheLumpNum(2, ZT_STATIC);
  folder_.WriteFile("r.wad", WadImage({{"MAP01", ""}, {"THINGS", "the new things"}}));
  // The lump count is still two, so the entries are updated in place: the new length applies, the
  // cached copy goes, and C keeps number 3.
  W_Reload();
  EXPECT_EQ(lumpcache[2], nullptr);
  EXPECT_EQ(LumpBytes(2), "the new things");
  EXPECT_EQ(W_CheckNumForName("C"), 3);
  // A changed lump count keeps the directory as it was.
  folder_.WriteFile("r.wad", WadImage({{"MAP01", ""}, {"THINGS", "x"}, {"EXTRA", "y"}}));
  W_Reload();
  EXPECT_TRUE(PrintedHas("W_Reload(): r.wad now has 3 lumps instead of 2, its old directory is kept\r\n"));
  // Still 14, the length of "the new things", although the file now holds a one-byte THINGS.
  EXPECT_EQ(W_LumpLength(2), 14);
}

// The second ~ is stripped and its file mounted with a stream of its own. Both files stay
// readable; only the first is tied to reloadfile.
TEST_F(LumpDirectory, OnlyOneFileIsReloadable) {
  folder_.WriteFile("r.wad", WadImage({{"R", "r"}}));
  folder_.WriteFile("s.wad", WadImage({{"S", "s"}}));
  Mount({"~r.wad", "~s.wad"});
  EXPECT_TRUE(PrintedHas("W_AddFile(): r.wad is reloadable already, s.wad is added as an ordinary file\r\n"));
  EXPECT_NE(lumpinfo[1].stream, nullptr);
  EXPECT_EQ(LumpBytes(0), "r");
  EXPECT_EQ(LumpBytes(1), "s");
}

TEST_F(LumpDirectory, DamagedWadsAreReportedAndTheRestMounts) {
  const std::string good = WadImage({{"LUMPA", "aaaa"}, {"LUMPB", "bbbb"}});
  struct Case {
    const char* what;
    std::string bytes;
    const char* warning;
    int32_t lumps;  // lumps of the damaged file that still mount
  };
  std::string pastend = good;
  // This image has its 8 data bytes right after the 12-byte header and the directory after them,
  // so the entry of LUMPB starts at 12 + 8 + 16 = 36 and opens with its position. The new value,
  // 1048576, lies far beyond the end.
  pastend.replace(12 + 8 + 16, 4, test::Le32(1 << 20));  // LUMPB's position
  // The huge count is chosen with care: 268435456 entries of 16 bytes make 2 to the power 32,
  // which is 0 in 32 bits, so a size check done in that width would let it through. A damaged
  // header or directory costs the whole file, while one bad lump position costs that lump's bytes
  // alone.
  const Case cases[] = {
      {"negative count", "PWAD" + test::Le32(-5) + test::Le32(12), "has a bad lump count (-5)", 0},
      {"huge count", "PWAD" + test::Le32(0x10000000) + test::Le32(12) + std::string(32, '\0'),
       "has a bad lump count (268435456)", 0},
      {"directory past the end", "PWAD" + test::Le32(2) + test::Le32(4000) + std::string(40, '\0'),
       "has its directory outside the file (offset 4000)", 0},
      {"negative directory offset", "PWAD" + test::Le32(1) + test::Le32(-100) + std::string(40, '\0'),
       "has its directory outside the file (offset -100)", 0},
      {"lump past the end", pastend, "lump 1 (LUMPB) lies outside the file, read as empty", 2},
      {"header cut short", "PWAD" + test::Le32(1), "is too short for a WAD header", 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a warning printed for an earlier one cannot satisfy the
    // check.
    Printed().clear();
    folder_.WriteFile("first.wad", WadImage({{"FIRST", "1"}}));
    folder_.WriteFile("damaged.wad", c.bytes);
    folder_.WriteFile("last.wad", WadImage({{"LAST", "2"}}));
    Mount({"first.wad", "damaged.wad", "last.wad"});
    EXPECT_TRUE(PrintedHas(std::string("W_AddFile(): damaged.wad ") + c.warning) ||
                PrintedHas(std::string("W_AddFile(): damaged.wad: ") + c.warning))
        << c.what << "\n" << Printed();
    // The intact files before and after the damaged one give one lump each, whatever happens in
    // between.
    EXPECT_EQ(numlumps, 2 + c.lumps) << c.what;
    EXPECT_EQ(LumpBytes(W_CheckNumForName("FIRST")), "1") << c.what;
    EXPECT_EQ(LumpBytes(W_CheckNumForName("LAST")), "2") << c.what;
    if (c.lumps == 2) {
      EXPECT_EQ(LumpBytes(W_CheckNumForName("LUMPA")), "aaaa");
      EXPECT_EQ(W_LumpLength(W_CheckNumForName("LUMPB")), 0);
    }
    // The same file loaded at run time is refused the same way.
    Printed().clear();
    W_RuntimeLoad("damaged.wad", false);
    // Only a wholly refused file has to be reported here; the case with one bad lump is not
    // checked at run time.
    if (c.lumps == 0) {
      EXPECT_TRUE(PrintedHas("W_RuntimeLoad(): DAMAGED.WAD")) << c.what << "\n" << Printed();
    }
  }
}

TEST_F(LumpDirectory, NameHelpers) {
  EXPECT_EQ(char8tostring(stringtochar8("ab")), "ab");
  EXPECT_EQ(char8tostring(stringtochar8("ABCDEFGH")), "ABCDEFGH");
  // The conversion keeps the case given and fills up with zero bytes. Names are compared as whole
  // 8-byte values, so leftover bytes would make equal names differ.
  const lumpname8_t padded = stringtochar8("Ab");
  EXPECT_EQ(std::string(padded.c, 8), std::string("Ab\0\0\0\0\0\0", 8));
  // Both kinds of slash end a folder, and the name stops at its first dot, so .final goes along
  // with .wad.
  EXPECT_EQ(ExtractFileBase("c:\\games/maps\\e1m1.final.wad"), "E1M1");
  EXPECT_EQ(char8tostring(ExtractFileBase8("sub/carhorn.wav")), "CARHORN");
  EXPECT_EQ(char8tostring(W_GetNameForNum(-1)), "");
  EXPECT_THROW(stringtochar8("NINECHARS"), TFatalError);
}

}  // namespace

}  // namespace quarn
