/*
 * Checks how the start-up finds its data files, lists them in wadfiles and mounts them as lumps
 * and pak entries. Tests write small WADs and paks into a temporary folder, set the command line,
 * the environment and the search settings, then call the start-up steps themselves. The D_Add
 * steps only collect names; PAK_AddPendingFiles mounts the queued paks, and D_FindMainData or
 * W_InitMultipleFiles mounts the listed WADs. Results are read back from the global list, the lump
 * directory, the game mode and the printed text, which the steps share, so the order of calls
 * matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/d_datafiles.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "datafiles_fixture.h"
#include "platform/sys_files.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {

namespace {

using test::lump_t;
using test::Printed;
using test::RunTool;
using test::WadImage;

class DataFiles : public test::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    // The search reads both variables, so values set on the machine that runs the tests would
    // change which file is found.
    unsetenv("ZETHWADDIR");
    unsetenv("ZETHWADPATH");
    D_InitDataFiles();
  }
  void TearDown() override {
    DataFilesTest::TearDown();
    D_ShutDownDataFiles();
  }
  // The command line, upper-cased as the command-line reader stores it.
  static void Args(const std::vector<std::string>& words) {
    // Entry 0 holds the program, so the words start at 1. As they are stored in upper case, the
    // tests expect X.WAD even where the file on disk is x.wad.
    std::vector<std::string> argv = {"GLQUARN"};
    for (const std::string& w : words) argv.push_back(UpperCaseAscii(w));
    D_SetArgumentList(argv);
  }
  static std::vector<std::string> StartupFiles() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < wadfiles->Count(); ++i) out.push_back(wadfiles->Get(i));
    return out;
  }
  // Lists the names in mounting order. A lookup by name prefers the later of two equal names, so
  // the order also tells which lump wins.
  static std::vector<std::string> LumpNames() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < numlumps; ++i) out.push_back(char8tostring(lumpinfo[static_cast<size_t>(i)].name));
    return out;
  }
};

// The same name lies in several folders, so each result shows which place was asked first: the
// working folder, then ZETHWADPATH, then additionalwadpaths. The folder e is in none of them, so
// steam.wad stays unfound.
TEST_F(DataFiles, TheDataSearchLooksInTheFoldersInOrder) {
  folder_.WriteFile("b/e1.wad", "in b");
  folder_.WriteFile("c/e1.wad", "in c");
  folder_.WriteFile("d/only.wad", "in d");
  folder_.WriteFile("e/steam.wad", "in e");
  folder_.WriteFile("here.wad", "here");
  folder_.WriteFile("c/here.wad", "in c");
  setenv("ZETHWADPATH", "a;;b", 1);
  additionalwadpaths = "c;d/";
  struct Case {
    const char* name;
    const char* found;
  };
  // A folder in the asked name is dropped, but its letter case is kept: maps\E1.WAD becomes
  // b\E1.WAD. The empty entry in "a;;b" is skipped, "d/" gives a single separator, and a name
  // found nowhere comes back unchanged.
  const Case cases[] = {
      {"e1.wad", "b\\e1.wad"},          {"maps\\E1.WAD", "b\\E1.WAD"},  {"maps/e1.wad", "b\\e1.wad"},
      {"only.wad", "d\\only.wad"},      {"here.wad", "here.wad"},      {"missing.wad", "missing.wad"},
      {"steam.wad", "steam.wad"},
  };
  for (const Case& c : cases) EXPECT_EQ(D_FindFileInDataPaths(c.name), c.found) << c.name;
  // ZETHWADDIR comes first; each source can be switched off.
  setenv("ZETHWADDIR", "c", 1);
  EXPECT_EQ(D_FindFileInDataPaths("e1.wad"), "c\\e1.wad");
  searchzethwaddir = false;
  EXPECT_EQ(D_FindFileInDataPaths("e1.wad"), "b\\e1.wad");
  searchzethwadpath = false;
  // The folder c again, but now through additionalwadpaths, since both variables are switched off.
  // With that list emptied too, the bare name is all that is left.
  EXPECT_EQ(D_FindFileInDataPaths("e1.wad"), "c\\e1.wad");
  additionalwadpaths.clear();
  EXPECT_EQ(D_FindFileInDataPaths("e1.wad"), "e1.wad");
}

TEST_F(DataFiles, StorefrontFolders) {
  // Slashes become backslashes and exactly one closes the path. An empty folder must stay empty,
  // as a lone separator would point at the root.
  EXPECT_EQ(I_StorefrontFolderText("c:/games/racer"), "c:\\games\\racer\\");
  EXPECT_EQ(I_StorefrontFolderText("c:\\games\\racer\\"), "c:\\games\\racer\\");
  EXPECT_EQ(I_StorefrontFolderText(""), "");
  // This system keeps no registry: nothing is installed through a storefront.
  for (int32_t id : {0, 1, 2280, 2300}) EXPECT_EQ(I_GetStorefrontFolder(id), "") << id;
  // Even with an id set, the empty folder it leads to adds no place to the search.
  steamappids[0] = 2280;
  EXPECT_EQ(D_FindFileInDataPaths("nothing.wad"), "nothing.wad");
}

TEST_F(DataFiles, AutoloadListsSplitAtSemicolonsThenCommas) {
  struct Case {
    const char* list;
    std::vector<std::string> files;
  };
  // Commas split only once no semicolon is left: in "a.wad,b.wad;c.wad" the first piece keeps its
  // comma, while in "a.wad;b.wad,c.wad" the rest is split. Spaces around names are trimmed, blank
  // lists add nothing, and of two names that differ only in case the first stays.
  const Case cases[] = {
      {"a.wad;b.wad,c.wad", {"a.wad", "b.wad", "c.wad"}},
      {"a.wad,b.wad;c.wad", {"a.wad,b.wad", "c.wad"}},
      {" one.wad ; two.wad ", {"one.wad", "two.wad"}},
      {"   ", {}},
      {"", {}},
      {"x.wad;X.WAD", {"x.wad"}},
  };
  for (const Case& c : cases) {
    wadfiles->Clear();
    D_AddAutoloadWADs(c.list);
    EXPECT_EQ(StartupFiles(), c.files) << c.list;
  }
  // The pak list goes to the pak file system, queued before it exists.
  folder_.WriteFile("p1.pak", test::PackImage({{"one.txt", "1"}}));
  folder_.WriteFile("p2.pak", test::PackImage({{"two.txt", "2"}}));
  D_AddAutoloadPaks("p1.pak; p2.pak");
  PAK_InitFileSystem();
  PAK_AddPendingFiles();
  EXPECT_EQ(pakmanager->EntryCount(), 2);
}

TEST_F(DataFiles, FileSwitchesTakeTheNamesUpToTheNextSwitch) {
  folder_.WriteFile("a.wad", "a");
  folder_.WriteFile("b.wad", "b");
  folder_.WriteFile("x.wad", "x");
  folder_.WriteFile("wads/found.wad", "f");
  additionalwadpaths = "wads";
  // The list for -file ends at -nomonsters, so b.wad is not taken. The second X.WAD is a duplicate
  // and is dropped, and found.wad is picked up through the wads folder.
  Args({"-file", "x.wad", "X.WAD", "found.wad", "-nomonsters", "b.wad", "-file2", "a.wad"});
  D_AddFilesAfterSwitch("-file");
  EXPECT_EQ(StartupFiles(), (std::vector<std::string>{"X.WAD", "wads\\FOUND.WAD"}));
  EXPECT_TRUE(modifiedgame);
  D_AddFilesAfterSwitch("-file1");  // absent
  D_AddFilesAfterSwitch("-file2");
  EXPECT_EQ(StartupFiles(), (std::vector<std::string>{"X.WAD", "wads\\FOUND.WAD", "A.WAD"}));
  // The loose pass takes b.wad as written, and every WAD before any pak.
  folder_.WriteFile("loose.pk3", "PK");
  // x.wad is already listed, so only two names are new. later.out was never written to the folder,
  // yet it is added: this pass does not check that a file exists.
  Args({"loose.pk3", "-file", "x.wad", "-nomonsters", "b.wad", "later.out"});
  D_AddLooseFileArguments();
  EXPECT_EQ(StartupFiles(), (std::vector<std::string>{"X.WAD", "wads\\FOUND.WAD", "A.WAD", "B.WAD", "LATER.OUT"}));
  EXPECT_TRUE(pakfilesadded);
}

TEST_F(DataFiles, PakAndPatchSwitchesTakeTheirNamesAsWritten) {
  TServiceScope<d_definitionsservices_t> d_definitions_scope(D_Definitions);
  std::vector<std::string> patches;
  // The replaced service captures nothing, so it reaches the local list through this static
  // pointer, which is set anew on each run.
  static std::vector<std::string>* seen = nullptr;
  seen = &patches;
  D_Definitions.DEH_ParseFile = [](const std::string& name) { seen->push_back(name); };
  Args({"-deh", "one.deh", "TWO.BEX", "-pakfile", "a.pk3"});
  D_ParseDehFilesAfterSwitch("-deh");
  // This switch is not on the command line, so the parser must not be called again.
  D_ParseDehFilesAfterSwitch("-bex");
  EXPECT_EQ(patches, (std::vector<std::string>{"ONE.DEH", "TWO.BEX"}));
  EXPECT_FALSE(pakfilesadded);
  D_AddPaksAfterSwitch("-pakfile");
  // No a.pk3 exists here, so the flag tells only that a name was queued, not that a pak was
  // opened.
  EXPECT_TRUE(pakfilesadded);
}

TEST_F(DataFiles, TheExternalMainWadNeedsAValueAndAFile) {
  folder_.WriteFile("other/main.wad", "m");
  additionalwadpaths = "other";
  // Starts at a value other than the 3 that a successful call sets, so the two failed calls can be
  // seen to leave the mode alone.
  gamemode = 1;
  Args({"-mainwad"});
  D_AddMainWAD();
  Args({"-iwad", "missing.wad"});
  D_AddMainWAD();
  EXPECT_EQ(wadfiles->Count(), 0);
  EXPECT_FALSE(PrintedHas("External main wad"));
  EXPECT_EQ(gamemode, 1);
  // A missing file behind -iwad does not end the search; the value of -mainwad is still tried and
  // found in the other folder.
  Args({"-iwad", "missing.wad", "-mainwad", "main.wad"});
  D_AddMainWAD();
  EXPECT_TRUE(PrintedHas(" External main wad in use: other\\MAIN.WAD\r\n"));
  EXPECT_EQ(StartupFiles(), (std::vector<std::string>{"other\\MAIN.WAD"}));
  EXPECT_EQ(gamemode, 3);
}

// Takes the place of asking the user and gives the same answer whatever it is asked for.
std::string LocateForTest(const std::string&) { return "picked/chosen.voz"; }

TEST_F(DataFiles, TheLegacyContainerIsFoundOrAskedFor) {
  TServiceScope<d_systemservices_t> d_system_scope(D_System);
  // The original install's folder maps to the base folder.
  std::filesystem::create_directories("install");
  Sys_SetBaseFolder("install");
  folder_.WriteFile("install/QUARNB.VOZ", "installed");
  folder_.WriteFile("other.voz", "other");
  folder_.WriteFile("QUARNB.VOZ", "local");
  folder_.WriteFile("picked/chosen.voz", "picked");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> remove;  // files gone before the search
    std::string setting;
    std::string added;
  };
  // The rows run in order and a removed file stays gone, so the one that deletes the local
  // QUARNB.VOZ comes last. The switch goes first, then the setting, then the local file. A switch
  // naming a missing file goes straight to the install folder, although the local file is still
  // there in that row.
  const Case cases[] = {
      {{"-ijcl", "other.voz"}, {}, "", "OTHER.VOZ"},
      {{}, {}, "", "QUARNB.VOZ"},
      {{}, {}, "other.voz", "other.voz"},
      {{"-ijcl", "gone.voz"}, {}, "", "C:\\QUARN\\QUARNB.VOZ"},
      {{}, {"QUARNB.VOZ"}, "", "C:\\QUARN\\QUARNB.VOZ"},
  };
  for (const Case& c : cases) {
    for (const std::string& r : c.remove) std::filesystem::remove(r);
    wadfiles->Clear();
    quarn_voz_file = c.setting;
    Args(c.args);
    D_AddQuarnVOZ();
    EXPECT_EQ(StartupFiles(), std::vector<std::string>{c.added}) << c.added;
  }
  // Nothing anywhere: the user is asked, and the choice is remembered.
  std::filesystem::remove("install/QUARNB.VOZ");
  wadfiles->Clear();
  quarn_voz_file.clear();
  Args({});
  // No locating service has been put in yet, so the call only prints its message and leaves the
  // list empty.
  D_AddQuarnVOZ();
  EXPECT_TRUE(PrintedHas("D_AddQuarnVOZ(): QUARN BRELL data file \"QUARNB.VOZ\" not found.\r\n"));
  EXPECT_EQ(wadfiles->Count(), 0);
  D_System.I_StartupLocateDataFile = LocateForTest;
  D_AddQuarnVOZ();
  EXPECT_EQ(StartupFiles(), std::vector<std::string>{"picked/chosen.voz"});
  EXPECT_EQ(quarn_voz_file, "picked/chosen.voz");
  // The base folder outlives the test, so it is put back for the ones that follow.
  Sys_SetBaseFolder("");
}

// Returns a small WAD built in memory and ignores the file it is given. Its PLAYPAL is there to be
// overridden by the one in mod.wad.
std::unique_ptr<TDStream> ConvertForTest(const std::string&) {
  TWadWriter w;
  w.AddString("PLAYPAL", "legacy palette");
  w.AddSeparator("E1M1");
  w.AddString("FROMVOZ", "v");
  return w.TakeImage();
}

TEST_F(DataFiles, StartUpMountsTheSourcesInOrder) {
  folder_.WriteFile("sys.txt", "system pak text");
  // The text file is deleted once it is packed, so reading sys.txt later can succeed only through
  // the pak.
  ASSERT_EQ(RunTool("zip -q -X Quarn.pk3 sys.txt && rm sys.txt"), 0);
  folder_.WriteFile("main/main.wad", WadImage({{"FROMMAIN", "m"}}));
  // These 24 bytes hold no lumps. The E1M1, PLAYPAL and FROMVOZ expected below come from
  // ConvertForTest.
  folder_.WriteFile("QUARNB.VOZ", std::string(8, 'v') + test::Le32(static_cast<int32_t>(0xDF73B489)) +
                                      std::string(12, '\0'));
  folder_.WriteFile("mod.wad", WadImage({{"FROMMOD", "1"}, {"PLAYPAL", "mod palette"}}));
  folder_.WriteFile("loose.wad", WadImage({{"LOOSE", "l"}}));
  D_Race.QB_ConvertVOZToWAD = ConvertForTest;
  Args({"-mainwad", "main/main.wad", "-file", "mod.wad", "loose.wad"});
  D_AddSystemWAD();
  D_AddMainWAD();
  D_AddQuarnVOZ();
  // Cleared after the main sources are added, so the check at the end rests on the steps from here
  // on.
  modifiedgame = false;
  D_AddFilesAfterSwitch("-file");
  PAK_InitFileSystem();
  PAK_AddPendingFiles();
  D_AddLooseFileArguments();
  D_FindMainData();
  D_Race.QB_ConvertVOZToWAD = DefaultServices<d_raceservices_t>().QB_ConvertVOZToWAD;
  EXPECT_EQ(StartupFiles(), (std::vector<std::string>{"MAIN/MAIN.WAD", "QUARNB.VOZ", "MOD.WAD", "LOOSE.WAD"}));
  // The lumps follow the order of the startup list. PLAYPAL is at 1 from the converted container
  // and at 5 from mod.wad, and the lookup by name returns the later one.
  EXPECT_EQ(LumpNames(),
            (std::vector<std::string>{"FROMMAIN", "PLAYPAL", "E1M1", "FROMVOZ", "FROMMOD", "PLAYPAL", "LOOSE"}));
  EXPECT_EQ(LumpBytes(W_CheckNumForName("PLAYPAL")), "mod palette");
  TPakStream sys("sys.txt", pmFileName, nullptr, "");
  EXPECT_EQ(ReadAll(sys), "system pak text");
  D_IdentifyGameMode();
  // Only E1M1 is present, so the mode becomes 0, whatever the external main WAD had set before.
  EXPECT_EQ(gamemode, 0);
  EXPECT_TRUE(modifiedgame);
}

// The pak is part of the program: found nowhere, the start-up ends with the
// places named in the data search's order; found in a search folder, it is
// mounted from there.
TEST_F(DataFiles, TheSystemPakIsFoundByTheDataSearchOrEndsTheStartUp) {
  // The message gives the working folder as a full path with backslashes and a closing separator.
  // canonical resolves links in the temporary folder's path so that the two texts can be compared.
  std::string working = std::filesystem::canonical(folder_.Path()).string() + "/";
  std::replace(working.begin(), working.end(), '/', '\\');
  setenv("ZETHWADDIR", "first", 1);
  // The empty entry must not show up in the message, and "third/" must be listed with one
  // separator.
  setenv("ZETHWADPATH", "second;;third/", 1);
  additionalwadpaths = "paks";
  // Caught by hand rather than with EXPECT_THROW, because the text and the exit code are checked
  // as well.
  try {
    D_AddSystemWAD();
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "D_AddSystemWAD(): System WAD \"Quarn.pk3\" not found. Looked for in: " + working +
                               ", first\\, second\\, third\\, paks\\");
    EXPECT_EQ(e.ExitCode(), 1);
  }
  folder_.WriteFile("sys.txt", "in a search folder");
  // Packed into paks, the last place in the search, and the loose copy is removed so that the text
  // can only come from the pak.
  ASSERT_EQ(RunTool("mkdir -p paks && zip -q -X paks/Quarn.pk3 sys.txt && rm sys.txt"), 0);
  D_AddSystemWAD();
  PAK_InitFileSystem();
  PAK_AddPendingFiles();
  TPakStream sys("sys.txt", pmFileName, nullptr, "");
  EXPECT_EQ(ReadAll(sys), "in a search folder");
}

TEST_F(DataFiles, WithoutAPaletteTheFallbacksAreTried) {
  folder_.WriteFile("nopal.wad", WadImage({{"THINGS", "t"}}));
  folder_.WriteFile("fallback/QUARN1.WAD", WadImage({{"PLAYPAL", "p"}}));
  folder_.WriteFile("QUARN2.WAD", WadImage({{"PLAYPAL", "not tried"}}));
  additionalwadpaths = "fallback";
  D_AddFile("nopal.wad");
  PAK_InitFileSystem();
  D_FindMainData();
  EXPECT_EQ(StartupFiles(), (std::vector<std::string>{"nopal.wad", "fallback\\QUARN1.WAD"}));
  EXPECT_EQ(LumpBytes(W_CheckNumForName("PLAYPAL")), "p");
}

// With no startup files the folder itself is searched. aa.wad would sort first but is a directory,
// so it is passed over; mm.WAD comes before zz.wad, and the case of its extension does not matter.
TEST_F(DataFiles, TheFirstWadOfTheFolderIsTheLastResort) {
  folder_.WriteFile("zz.wad", WadImage({{"ZZ", "z"}}));
  folder_.WriteFile("mm.WAD", WadImage({{"MM", "m"}}));
  std::filesystem::create_directories("aa.wad");
  PAK_InitFileSystem();
  D_FindMainData();
  EXPECT_TRUE(PrintedHas("Loading unspecified wad file: mm.WAD\r\n"));
  EXPECT_EQ(LumpNames(), std::vector<std::string>{"MM"});
}

TEST_F(DataFiles, NothingToMountIsFatal) {
  PAK_InitFileSystem();
  EXPECT_THROW(D_FindMainData(), TFatalError);
  EXPECT_TRUE(PrintedHas("W_InitMultipleFiles(): no files found"));
}

TEST_F(DataFiles, TheGameModeFollowsTheEpisodesPresent) {
  struct Case {
    std::vector<lump_t> lumps;
    int32_t mode;
  };
  // The highest episode present decides: E4M1 gives 2, E3M1 gives 1, and E1M1 alone gives 0.
  // Neither the order of the lumps nor their case matters.
  const Case cases[] = {
      {{{"E1M1", ""}, {"E4M1", ""}}, 2},
      {{{"E3M1", ""}, {"E1M1", ""}}, 1},
      {{{"e1m1", ""}}, 0},
  };
  for (const Case& c : cases) {
    folder_.WriteFile("m.wad", WadImage(c.lumps));
    // The streams are reached through the list, so they are freed before it is cleared. The call
    // after the loop does the same for the last row.
    W_FreeFileStreams(*wadfiles);
    wadfiles->Clear();
    D_AddFile("m.wad");
    W_InitMultipleFiles(*wadfiles);
    // No row expects 3, so a mode left unchanged would fail the comparison.
    gamemode = 3;
    D_IdentifyGameMode();
    EXPECT_EQ(gamemode, c.mode);
  }
  W_FreeFileStreams(*wadfiles);
}

TEST_F(DataFiles, NoEpisodeIsFatal) {
  // MAP01 follows the other naming scheme for maps and belongs to no episode.
  folder_.WriteFile("m.wad", WadImage({{"MAP01", ""}}));
  D_AddFile("m.wad");
  W_InitMultipleFiles(*wadfiles);
  EXPECT_THROW(D_IdentifyGameMode(), TFatalError);
}

TEST_F(DataFiles, GameDirectoriesComeFromTheStartupFiles) {
  D_AddFile("QUARNB.VOZ");
  D_AddFile("maps\\MYMAP.WAD");
  D_AddFile("other/extra.pk3.wad");
  D_IdentifyGameDirectories();
  std::vector<std::string> dirs;
  for (int32_t i = 0; i < gamedirectories->Count(); ++i) dirs.push_back(gamedirectories->Get(i));
  EXPECT_EQ(dirs, (std::vector<std::string>{"MYMAP\\", "EXTRA\\", "QUARN\\", "QUARNB\\", "QUARN1\\"}));
  EXPECT_TRUE(PrintedHas(" MYMAP\\\r\n EXTRA\\\r\n QUARN\\\r\n QUARNB\\\r\n QUARN1\\\r\n"));
}

TEST_F(DataFiles, AutoloadLumpsNameTheirPaks) {
  folder_.WriteFile("one.txt", "1");
  folder_.WriteFile("two.txt", "2");
  folder_.WriteFile("three.txt", "3");
  ASSERT_EQ(RunTool("zip -q -X first.pk3 one.txt && mkdir -p sub && zip -q -X 'sub/second one.pk3' two.txt && "
                    "zip -q -X third.pk3 three.txt && rm one.txt two.txt three.txt"),
            0);
  // Both WADs carry an AUTOLOAD lump and both are read, not just the later one. Quotes keep the
  // name with a space in one piece.
  folder_.WriteFile("a.wad", WadImage({{"AUTOLOAD", "first.pk3\r\n\"sub/second one.pk3\"\r\n"}}));
  folder_.WriteFile("b.wad", WadImage({{"AUTOLOAD", "third.pk3 ../outside_quarn_test.pk3 \\etc\\passwd c:\\x.pk3 sub\\..\\..\\up.pk3"}}));
  D_AddFile("a.wad");
  D_AddFile("b.wad");
  PAK_InitFileSystem();
  W_InitMultipleFiles(*wadfiles);
  // Needs the pak file system running and the WADs mounted, since it reads lumps and adds paks.
  // The entries are there right after the call.
  W_AutoLoadPakFiles();
  std::vector<std::string> names;
  PAK_ForEachEntryName([&](const std::string& n) { names.push_back(n); });
  EXPECT_EQ(names, (std::vector<std::string>{"ONE.TXT", "TWO.TXT", "THREE.TXT"}));
  for (const char* refused : {"../outside_quarn_test.pk3", "\\etc\\passwd", "c:\\x.pk3", "sub\\..\\..\\up.pk3"})
    EXPECT_TRUE(PrintedHas(std::string("W_AutoLoadPakFiles(): ") + refused + " is not a name inside the data folders"))
        << refused << "\n" << Printed();
}

// Covers which sounds get a lump. The two pistol files share DSPISTOL, carhorn goes in under its
// plain name, and enginesnd, with nine letters too long for a lump name, gets none. presnt already
// has DSPRESNT in base.wad, and readme.txt is no sound.
TEST_F(DataFiles, LooseSoundFilesGetPlaceholderLumps) {
  folder_.WriteFile("snd/sounds/dspistol.wav", "RIFF pistol");
  folder_.WriteFile("snd/sounds/pistol.ogg", "OggS pistol again");
  folder_.WriteFile("snd/sounds/carhorn.wav", "RIFF horn");
  folder_.WriteFile("snd/sounds/enginesnd.ogg", "OggS engine");
  folder_.WriteFile("snd/sounds/dsbang.flac", "fLaC bang");
  folder_.WriteFile("snd/sounds/presnt.voc", "Creative");
  folder_.WriteFile("snd/sounds/readme.txt", "not a sound");
  ASSERT_EQ(RunTool("cd snd && zip -q -X -r ../sounds.pk3 sounds"), 0);
  folder_.WriteFile("base.wad", WadImage({{"DSPRESNT", "lump"}, {"PLAYPAL", "p"}}));
  D_AddFile("base.wad");
  PAK_AddFile("sounds.pk3");
  PAK_InitFileSystem();
  PAK_AddPendingFiles();
  W_InitMultipleFiles(*wadfiles);
  // Has to come before W_InitPK3Sounds, which writes its WAD into the temporary folder.
  I_InitTempFiles();
  W_InitPK3Sounds();
  std::vector<std::string> names = LumpNames();
  // Drops the two lumps of base.wad, which was mounted first. Sorting keeps the check independent
  // of the order inside the pak.
  names.erase(names.begin(), names.begin() + 2);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CARHORN", "DSBANG", "DSPISTOL"}));
  // The placeholder: format 3, 11025 Hz, 142 samples of silence.
  const std::string lump = LumpBytes(W_CheckNumForName("CARHORN"));
  // The header is little-endian: 11 2B reads as 0x2B11 = 11025 and 8E as 142. Its length is given
  // as 8 because the literal contains zero bytes, and 0x80 is the middle level of unsigned 8-bit
  // sound.
  EXPECT_EQ(lump, std::string("\3\0\x11\x2B\x8E\0\0\0", 8) + std::string(142, '\x80'));
  // Named after the digest of its bytes, below DATA\TMP, gone at exit.
  const auto files = Sys_ListFolder("DATA\\TMP\\*.wad");
  ASSERT_EQ(files.size(), 1u);
  const std::string& file = files[0].name;
  ASSERT_EQ(file.rfind("pk3sounds_", 0), 0u) << file;
  // The prefix takes 10 characters and ".wad" takes 4, so the digest is the name's length less 14.
  const std::string digest = file.substr(10, file.size() - 14);
  EXPECT_EQ(file.substr(file.size() - 4), ".wad");
  EXPECT_GE(digest.size(), 20u);
  EXPECT_LE(digest.size(), 40u);
  EXPECT_EQ(digest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos) << digest;
  // The generated WAD is still mounted, so the lump system is shut down before the temporary files
  // are deleted.
  W_ShutDown();
  I_ShutDownTempFiles();
  EXPECT_TRUE(Sys_ListFolder("DATA\\TMP\\*.wad").empty());
}

// pistol.wav belongs to the DSPISTOL lump that is already there, so no placeholder is needed. The
// lump count stays the same and the temporary folder is not even created.
TEST_F(DataFiles, WithoutLooseSoundsNothingIsWritten) {
  folder_.WriteFile("base.wad", WadImage({{"DSPISTOL", "lump"}}));
  folder_.WriteFile("snd/sounds/pistol.wav", "RIFF");
  ASSERT_EQ(RunTool("cd snd && zip -q -X -r ../s.pk3 sounds"), 0);
  D_AddFile("base.wad");
  PAK_AddFile("s.pk3");
  PAK_InitFileSystem();
  PAK_AddPendingFiles();
  W_InitMultipleFiles(*wadfiles);
  const int32_t before = numlumps;
  W_InitPK3Sounds();
  EXPECT_EQ(numlumps, before);
  EXPECT_FALSE(std::filesystem::exists("DATA/TMP"));
}

}  // namespace

}  // namespace quarn
