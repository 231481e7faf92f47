/*
 * Runs definition texts through the include preprocessor and checks both the expanded text and the
 * warnings printed on the way. Tests that include files pack them into containers and open these
 * with Mount before they call SC_Preprocess or a parser that expands includes itself. Output lines
 * end in CR LF whatever the input used, and an included text is followed by one further line end.
 * The mounted containers are shared state, so they are shut down after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "actordef_fixture.h"
#include "base/w_pak.h"
#include "support/pak_builder.h"
#include "support/test_support.h"

namespace quarn {
namespace {

class PreprocessTest : public test::TActordefTest {
 protected:
  // The containers are closed while folder_, which holds their files, still exists; members are
  // destroyed only after TearDown.
  void TearDown() override {
    PAK_ShutDown();
    test::TActordefTest::TearDown();
  }
  // Mounts one container per entry list, in order (later ones are newer).
  void Mount(const std::vector<std::vector<std::pair<std::string, std::string>>>& paks) {
    PAK_InitFileSystem();
    for (size_t i = 0; i < paks.size(); ++i) {
      const std::string name = FormatText("p%d.pak", static_cast<int32_t>(i));
      folder_.WriteFile(name, test::PackOfEntries(paks[i]));
      // A fatal assertion leaves only Mount; the test that called it goes on.
      ASSERT_TRUE(PAK_AddFile(name));
    }
    // Drops what mounting printed, so that tests can compare the captured text exactly.
    Take();
  }
  test::TTempFolder folder_;
};

// Quotes, angle brackets, braces and case make no difference to a directive. One with no name
// stays as an ordinary line, while an empty quoted name removes the line. Bytes such as \xe9 and
// \x80 are left out.
TEST_F(PreprocessTest, DirectiveFormsIncludeTheSameFile) {
  Mount({{{"a.txt", "A-LINE"}, {"sub/b.txt", "B1\nB2"}}});
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"x\r\n#include \"a.txt\"\r\ny", "x\r\nA-LINE\r\n\r\ny\r\n"},
      {"{$INCLUDE a.txt}", "A-LINE\r\n\r\n"},
      {"  #INCLUDE <A.TXT>  ", "A-LINE\r\n\r\n"},
      {"{$include} 'a.txt'", "A-LINE\r\n\r\n"},
      {"#include a.txt // note", "A-LINE\r\n\r\n"},
      {"#include sub/b.txt", "B1\r\nB2\r\n\r\n"},
      {"#INCLUDE", "#INCLUDE\r\n"},
      {"#include \"\"", ""},
      // Ordinary lines keep their comments and get CR LF ends.
      {"a // keep\nb\rc", "a // keep\r\nb\r\nc\r\n"},
      {"caf\xe9 \x80ok", "caf ok\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(SC_Preprocess(c.text, false), c.want) << c.text;
  EXPECT_EQ(Take(), "");
  // With true as the second argument, marker lines surround the included text and show the
  // directive without its note.
  EXPECT_EQ(SC_Preprocess("#include a.txt // here", true),
            "//---->#include a.txt\r\nA-LINE\r\n\r\n//---->#include a.txt + <--- end of include\r\n");
}

// A plain include takes the entry of the newest container only, here SECOND.
TEST_F(PreprocessTest, IncludeAllJoinsEveryEntryOldestFirst) {
  Mount({{{"all.txt", "FIRST"}}, {{"all.txt", "SECOND"}}});
  EXPECT_EQ(SC_Preprocess("#INCLUDE_ALL all.txt", false), "FIRST\r\n\r\nSECOND\r\n\r\n\r\n");
  EXPECT_EQ(SC_Preprocess("#include all.txt", false), "SECOND\r\n\r\n");
}

TEST_F(PreprocessTest, NestingIsExpandedUpToTheDepthLimit) {
  // f<i> holds L<i> and includes f<i+1> up to the deepest file; the given
  // text is the first level, so f30 is the 31st and the last expanded.
  for (int32_t deepest : {30, 31}) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int32_t i = 1; i <= deepest; ++i) {
      std::string text = FormatText("L%d", i);
      // With 31 files even the deepest one names a successor, f32, whose text must not appear in
      // the result.
      if (i < deepest || deepest == 31) text += FormatText("\r\n#include f%d.txt", i + 1);
      files.push_back({FormatText("f%d.txt", i), text});
    }
    files.push_back({"f32.txt", "NEVER"});
    Mount({files});
    const std::string out = SC_Preprocess("#include f1.txt", false);
    const std::string printed = Take();
    for (int32_t i = 1; i <= deepest; ++i)
      EXPECT_NE(out.find(FormatText("L%d\r\n", i)), std::string::npos) << deepest << " " << i;
    EXPECT_EQ(out.find("NEVER"), std::string::npos);
    if (deepest == 30) {
      EXPECT_EQ(printed, "");
    } else {
      // The 32nd level is inserted as it is, its directive unexpanded.
      EXPECT_NE(out.find("L31\r\n#include f32.txt"), std::string::npos);
      EXPECT_EQ(printed, "I_Warning: SC_Preprocess(): Include file maximum depth(32) exceeded\r\n");
    }
    // The next round writes p0.pak again, so the mounted one is closed first.
    PAK_ShutDown();
  }
}

// A directive that leads back to a file still being expanded is dropped with a warning, which ends
// the recursion. Both directives in self.txt are caught, hence the count of 2.
TEST_F(PreprocessTest, AFileThatIncludesItselfIsExpandedOnce) {
  Mount({{{"self.txt", "S\r\n#include self.txt\r\n#include sub/self.txt"}, {"gone.txt", ""}}});
  EXPECT_EQ(SC_Preprocess("#include self.txt", false), "S\r\n\r\n");
  EXPECT_EQ(CountOf(Take(), "I_Warning: SC_Preprocess(): Invalid recoursive call of include file"), 2);
  // A missing or empty file gives the same warning; the line is dropped.
  EXPECT_EQ(SC_Preprocess("a\r\n#include nothere.txt\r\n#include gone.txt\r\nb", false), "a\r\nb\r\n");
  const std::string printed = Take();
  EXPECT_NE(printed.find("Invalid recoursive call of include file NOTHERE.TXT\r\n"), std::string::npos);
  EXPECT_NE(printed.find("Invalid recoursive call of include file GONE.TXT\r\n"), std::string::npos);
}

// Absolute paths, drive letters and steps to a parent folder are refused, with either slash, and
// the directive line is dropped.
TEST_F(PreprocessTest, NamesOutsideTheGameDataAreRefused) {
  Mount({{{"a.txt", "A-LINE"}}});
  for (const char* name : {"/etc/passwd", "\\a.txt", "../a.txt", "sub/../../a.txt", "c:\\a.txt", "..\\a.txt"}) {
    EXPECT_EQ(SC_Preprocess(std::string("#include ") + name, false), "") << name;
    EXPECT_NE(Take().find("refused: only names inside the game data are read"), std::string::npos) << name;
  }
  // Only the form of the name is judged: sub/a.txt passes though no such entry is mounted, and the
  // dots in x..y.txt are no folder step.
  for (const char* name : {"a.txt", "sub/a.txt", "x..y.txt", "dir\\a.txt"}) EXPECT_TRUE(SC_IsDataFileName(name)) << name;
}

// The flag is a global, so it is cleared first to see it being set, and again at the end for later
// tests. A note behind the marker makes it an ordinary line.
TEST_F(PreprocessTest, TheVanillaDemoMarkerIsDroppedAndRemembered) {
  vanilla_demo_off = false;
  EXPECT_EQ(SC_Preprocess("a\r\n  vanilla_demo_off\r\nb", false), "a\r\nb\r\n");
  EXPECT_TRUE(vanilla_demo_off);
  EXPECT_EQ(SC_Preprocess("#VANILLA_DEMO_OFF\r\n{$VANILLA_DEMO_OFF}\r\nVANILLA_DEMO_OFF // no", false),
            "VANILLA_DEMO_OFF // no\r\n");
  vanilla_demo_off = false;
}

TEST_F(PreprocessTest, WarningsNameTheIncludedFileAndItsLine) {
  Mount({{{"monsters.txt", "ACTOR Inner\r\n{\r\n  Bogus\r\n}\r\n"}}});
  SC_ParseActordefLump("ACTOR Outer { Health 1 }\r\n#include monsters.txt\r\nACTOR Last { Nonsense }\r\n", "MOD.WAD");
  const std::string printed = Take();
  EXPECT_NE(printed.find("Unknown token \"Bogus\" found while parsing mobj \"Inner\" (zethednum=0) (MONSTERS.TXT, line 3)"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Unknown token \"Nonsense\" found while parsing mobj \"Last\" (zethednum=0) (MOD.WAD, line 3)"),
            std::string::npos)
      << printed;
  EXPECT_GE(Type("Inner"), 0);
  EXPECT_GE(Type("Last"), 0);
}

// Thing numbers in patch text start at 1, so Thing 2 is mobjinfo[1].
TEST_F(PreprocessTest, DeHackEdTextsNamedByActorDefinitionsAreParsedAtOnce) {
  Mount({{{"patch.deh", "Thing 2\nMass = 77\n"}, {"all.deh", "Thing 3\nMass = 1\n"}},
         {{"all.deh", "Thing 3\nHit points = 9\n"}}});
  SC_ActordefToDEH("DEH_PARSE patch.deh\r\nACTOR Heavy : 1 { }\r\nDEH_PARSE_ALL all.deh ../patch.deh\r\n");
  EXPECT_EQ(mobjinfo[1].mass, 77);
  EXPECT_EQ(Row("Heavy").mass, 77);  // read before the actor that follows
  // Both all.deh entries were read: the older one set the mass, the newer one the hit points.
  EXPECT_EQ(mobjinfo[2].mass, 1);
  EXPECT_EQ(mobjinfo[2].spawnhealth, 9);
  // A refused name is skipped without stopping the others on its line.
  EXPECT_NE(Take().find("\"../patch.deh\" refused"), std::string::npos);
}

}  // namespace
}  // namespace quarn
