/*
 * Checks how patch files reach the reader and how the settings leave it again: by file name, by
 * command line switches, by console commands and from a pak container. The tests write small
 * patches that set the mass or hit points of thing 2, which is row 1 of mobjinfo, and then read
 * that row to see which file was parsed. Printed text is taken after each step, because Take also
 * empties the capture for the next comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/c_cmds.h"
#include "base/w_pak.h"
#include "definitions_fixture.h"
#include "support/test_support.h"

namespace quarn {
namespace {

using test::TDefinitionsTest;

class DehFilesTest : public TDefinitionsTest {
 protected:
  test::TTempFolder folder;
};

// Patch files are looked for in the folder DEHACKED, on disk or in the pak
// file system, and by their name in the pak file system.
TEST_F(DehFilesTest, PatchFilesAreFoundByNameOrWithDehThenBex) {
  struct Case {
    std::vector<std::pair<const char*, int32_t>> files;  // name, mass the file sets
    const char* argument;
    int32_t mass;            // the mass of thing 2 afterwards; 100 when nothing was parsed
    const char* parsedname;  // nullptr: not found
  };
  // The exact name is tried first, then the name with .deh, then with .bex. So patch.txt wins over
  // patch.txt.deh, and patch finds patch.deh before patch.bex. An extension in the argument is not
  // replaced: patch.bex does not find patch.deh.
  const Case cases[] = {
      {{{"patch.deh", 11}, {"patch.bex", 12}}, "patch", 11, "patch.deh"},
      {{{"patch.bex", 12}}, "patch", 12, "patch.bex"},
      {{{"patch.txt", 13}, {"patch.txt.deh", 14}}, "patch.txt", 13, "patch.txt"},
      {{{"patch.deh", 11}}, "patch.bex", 100, nullptr},
      {{{"other.deh", 11}}, "patch", 100, nullptr},
  };
  for (const Case& c : cases) {
    // Each case has its own folder, so a file of an earlier case can not satisfy a later one.
    test::TTempFolder local;
    for (const auto& [name, mass] : c.files) local.WriteFile(std::string("DEHACKED/") + name, FormatText("Thing 2\r\nMass = %d\r\n", mass));
    // No file sets 100, so this value afterwards means that nothing was parsed.
    mobjinfo[1].mass = 100;
    Take();
    DEH_ParseFile(c.argument);
    const std::string printed = Take();
    EXPECT_EQ(mobjinfo[1].mass, c.mass) << c.argument;
    if (c.parsedname != nullptr) {
      EXPECT_EQ(printed, FormatText(" parsing file %s\r\n", c.parsedname)) << c.argument;
    } else {
      EXPECT_EQ(printed, FormatText("I_Warning: DEH_ParseFile(): %s not found\r\n", c.argument)) << c.argument;
    }
  }
  Take();
  DEH_ParseFile("");
  EXPECT_EQ(Take(), "I_Warning: DEH_ParseFile(): Please specify the dehacked file to parse\r\n");
}

TEST_F(DehFilesTest, FilesAfterTheDehAndBexSwitchesAreParsedInOrder) {
  folder.WriteFile("DEHACKED/a.deh", "Thing 2\nMass = 1\n");
  folder.WriteFile("DEHACKED/b.deh", "Thing 2\nHit points = 2\n");
  folder.WriteFile("DEHACKED/c.bex", "Thing 2\nMass = 3\n");
  TDStringList args;
  // C follows -BEX and stands first, yet the DEH files are parsed before it. D comes after another
  // switch and belongs to neither list; trying to parse it would print a warning.
  for (const char* a : {"GLQUARN", "-BEX", "C", "-DEH", "A", "B", "-NOSOUND", "D"}) args.Add(a);
  Take();
  DEH_ParseFilesAfterSwitches(args);
  EXPECT_EQ(Take(), " parsing file A.deh\r\n parsing file B.deh\r\n parsing file C.bex\r\n");
  // a.deh sets the mass to 1 and c.bex, parsed last, replaces it with 3. The hit points from b.deh
  // stay, since c.bex does not name them.
  EXPECT_EQ(mobjinfo[1].mass, 3);
  EXPECT_EQ(mobjinfo[1].spawnhealth, 2);
}

TEST_F(DehFilesTest, ConsoleCommandsParsePrintAndSave) {
  folder.WriteFile("DEHACKED/patch.deh", "Thing 2\nMass = 77\n");
  EXPECT_TRUE(C_ExecuteCmd("bex_parsefile patch"));
  EXPECT_EQ(mobjinfo[1].mass, 77);
  Take();

  // Taken after the patch is applied, so the saved files must hold the changed mass as well.
  const std::string text = DEH_CurrentSettings()->GetTextStr();
  struct Case {
    const char* line;
    const char* file;      // the file written
    const char* printed;   // what the command prints
    std::string contents;  // the file's text
  };
  // A name without an extension gets .bex for settings and .csv for tables, while a given one such
  // as .txt or .lst is kept. The commands answer to both the DEH_ and the BEX_ prefix, in either
  // case.
  const Case cases[] = {
      {"DEH_SaveCurrentSettings patch", "patch.bex", "DEHACKED settings saved to patch.bex\r\n", text},
      {"bex_savetofile patch.txt", "patch.txt", "DEHACKED settings saved to patch.txt\r\n", text},
      {"DEH_SaveMobjInfoCSV things", "things.csv", "MobjInfo saved to things.csv\r\n",
       DEH_MobjInfoCSV()->GetTextStr()},
      {"BEX_SaveStatesCSV states", "states.csv", "States saved to states.csv\r\n", DEH_StatesCSV()->GetTextStr()},
      {"DEH_SaveSpritesCSV sprites.lst", "sprites.lst", "Sprites saved to sprites.lst\r\n",
       DEH_SpritesCSV()->GetTextStr()},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(C_ExecuteCmd(c.line)) << c.line;
    EXPECT_EQ(Take(), c.printed) << c.line;
    EXPECT_EQ(folder.ReadFile(c.file), c.contents) << c.line;
  }
  // Without a file name the command still counts as executed and prints what it needs.
  const char* const missing[][2] = {
      {"DEH_SaveToFile", "Please specify the filename to save current DEHACKED settings\r\n"},
      {"DEH_SaveMobjInfoCSV", "Please specify the filename to save current MobjInfo\r\n"},
      {"DEH_SaveStatesCSV", "Please specify the filename to save current States\r\n"},
      {"BEX_SaveSpritesCSV", "Please specify the filename to save current Sprites\r\n"},
  };
  for (const auto& m : missing) {
    EXPECT_TRUE(C_ExecuteCmd(m[0])) << m[0];
    EXPECT_EQ(Take(), m[1]) << m[0];
  }
  // Files are written inside the program's folders only.
  EXPECT_TRUE(C_ExecuteCmd("DEH_SaveCurrentSettings ../outside"));
  EXPECT_NE(Take().find("I_Warning: DEH_SaveCurrentSettings: the file name ../outside must stay inside"),
            std::string::npos);
  // The warning alone would not prove that nothing was written, so the target is read back too.
  EXPECT_EQ(folder.ReadFile("../outside.bex"), "");

  EXPECT_TRUE(C_ExecuteCmd("DEH_PrintSettings"));
  EXPECT_EQ(Take(), text);
}

TEST_F(DehFilesTest, ActionsArePrintedInRowOrder) {
  for (const char* command : {"DEH_PrintActions", "DEH_ShowActions", "BEX_PrintActions", "bex_showactions"}) {
    Take();
    EXPECT_TRUE(C_ExecuteCmd(command)) << command;
    TDStringList lines;
    lines.SetTextStr(Take());
    // The count must hold before the rows are read, as the last index used below is 279.
    ASSERT_EQ(lines.Count(), 280) << command;
    EXPECT_EQ(lines.Get(0), "A_NULL");
    EXPECT_EQ(lines.Get(30), "A_CHASE");
    EXPECT_EQ(lines.Get(134), "A_SPAWNITEMEX");
    EXPECT_EQ(lines.Get(263), "A_OVERLAYCLEAR");
    EXPECT_EQ(lines.Get(279), "A_CONSOLEPLAYERMESSAGE");
  }
  // The printed list carries the prefix A_, the name function does not. Numbers on either side of
  // 0..279 give an empty name.
  EXPECT_EQ(DEH_GetActionName(0), "NULL");
  EXPECT_EQ(DEH_GetActionName(279), "CONSOLEPLAYERMESSAGE");
  EXPECT_EQ(DEH_GetActionName(280), "");
  EXPECT_EQ(DEH_GetActionName(-1), "");
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Gives the four bytes of a number with the lowest first: 300 is 0x12C and becomes 2C 01 00 00.
// The shift is done on the unsigned value, so a sign bit is not dragged along.
std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 255);
  return s;
}

// A PACK container of one entry: header, data, one 64-byte directory record.
std::string PackOf(const std::string& name, const std::string& bytes) {
  std::string record = name;
  // The name field is 56 bytes filled up with zeros; the two numbers after it, data offset and
  // data size, bring the record to 64.
  record.resize(56, '\0');
  record += Le32(12) + Le32(static_cast<int32_t>(bytes.size()));
  // The data starts right after the 12 header bytes, so the directory lies at 12 plus the data
  // size. For the 18 bytes of the patch below that is offset 30.
  return "PACK" + Le32(12 + static_cast<int32_t>(bytes.size())) + Le32(64) + bytes + record;
}

TEST_F(DehFilesTest, PatchFilesAreFoundInContainersOfThePakFileSystem) {
  folder.WriteFile("mod.pak", PackOf("patches/inside.deh", "Thing 2\nMass = 55\n"));
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("mod.pak"));
  Take();
  // The entry lies under patches, not DEHACKED, and is still found by its bare name with .deh
  // added.
  DEH_ParseFile("inside");
  EXPECT_EQ(Take(), " parsing file inside.deh\r\n");
  EXPECT_EQ(mobjinfo[1].mass, 55);
  PAK_ShutDown();
}

}  // namespace
}  // namespace quarn
