/*
 * Mounts small containers made on the spot and checks what can be opened from them, by which name
 * and in which order of preference. A test writes files to a scratch folder, hands them to
 * PAK_AddFile and reads entries back through TPakStream. The mounted entries sit in one shared
 * manager, pakmanager, which the fixture sets up before each test. Entries are numbered in
 * mounting order and a later one can hide an earlier one of the same name, so the order of the
 * PAK_AddFile calls matters. Messages are checked through the captured output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "datafiles_fixture.h"

namespace quarn {

namespace {

using test::lump_t;
using test::Printed;
using test::PackImage;
using test::RunTool;
using test::WadImage;

// Gives each test a running pak file system, with helpers that build a zip and read an entry
// whole.
class PakFileSystem : public test::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    PAK_InitFileSystem();
  }
  // The bytes a stream opens to, or "<none>".
  static std::string Open(const std::string& name, uint8_t mode, const std::string& dirlist = "",
                          const std::string& folder = "") {
    std::unique_ptr<TPakStream> s = TPakStream::CreateDirText(name, mode, dirlist, folder);
    if (!s->Opened()) {
      // A stream that finds nothing must also report an error, so each failed lookup made through
      // this helper checks the code too.
      EXPECT_EQ(s->IOResult(), 1);
      return "<none>";
    }
    return ReadAll(*s);
  }
  // A zip of files given as name, bytes, made by Info-ZIP in its own folder.
  void Zip(const std::string& archive, const std::vector<lump_t>& files) {
    const std::string dir = "zipsrc_" + archive;
    std::string names;
    for (const lump_t& f : files) {
      folder_.WriteFile(dir + "/" + f.name, f.bytes);
      names += " " + f.name;
    }
    // Runs inside the source folder so that members carry just the relative names given, and puts
    // the archive one level up, where the tests mount it. The names reach the shell unquoted, so
    // they must not hold spaces. A failed assertion here leaves only this helper; the test goes
    // on.
    ASSERT_EQ(RunTool("cd " + dir + " && zip -q -X -9 ../" + archive + names), 0);
  }
};

TEST_F(PakFileSystem, EveryContainerKindServesItsEntries) {
  Zip("a.pk3", {{"sounds/engine.wav", "pk3 engine"}, {"Models/Car.md2", "pk3 car"}});
  Zip("b.pk4", {{"textures/b.tga", "pk4 texture"}});
  Zip("c.zip", {{"scripts/c.txt", "zip script"}});
  folder_.WriteFile("d.pak", PackImage({{"maps/d.txt", "pack text"}, {"e.dat", "pack data"}}));
  folder_.WriteFile("f.wad2", test::Wad2Image({{"WALL1", "wad2 wall"}}));
  folder_.WriteFile("g.wad3", test::Wad2Image({{"wall2", "wad3 wall"}}, "WAD3"));
  for (const char* c : {"a.pk3", "b.pk4", "c.zip", "d.pak", "f.wad2", "g.wad3"}) {
    EXPECT_TRUE(PAK_AddFile(c)) << c;
    EXPECT_TRUE(PrintedHas(std::string(" adding ") + c + "\r\n")) << c;
  }
  // Apart from WALL1 these names differ from the stored ones in letter case or slash, since
  // lookups ignore both.
  const struct {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"SOUNDS\\ENGINE.WAV", "pk3 engine"}, {"models/car.md2", "pk3 car"},   {"TEXTURES/B.TGA", "pk4 texture"},
      {"scripts\\c.txt", "zip script"},     {"MAPS\\D.TXT", "pack text"},    {"E.DAT", "pack data"},
      {"WALL1", "wad2 wall"},               {"WALL2", "wad3 wall"},
  };
  for (const auto& c : cases) EXPECT_EQ(Open(c.name, pmFullName), c.bytes) << c.name;
  EXPECT_EQ(pakmanager->EntryCount(), 8);
  // Only the whole name opens by full name.
  EXPECT_EQ(Open("ENGINE.WAV", pmFullName), "<none>");
  EXPECT_EQ(Open("ENGINE.WAV", pmFileName), "pk3 engine");
}

TEST_F(PakFileSystem, AFolderAddsItsContainersInMaskOrder) {
  Zip("zeta.pk3", {{"z.txt", "z"}});
  folder_.WriteFile("mods/alpha.pak", PackImage({{"a.txt", "a"}}));
  ASSERT_EQ(RunTool("mv zeta.pk3 mods/ && cp mods/zeta.pk3 mods/beta.PK3"), 0);
  folder_.WriteFile("mods/lumps.wad", WadImage({{"PK3ENTRY", "L=w.txt"}, {"L", "w"}}));
  folder_.WriteFile("mods/readme.txt", "not a container");
  EXPECT_TRUE(PAK_AddFile("mods"));
  EXPECT_TRUE(PrintedHas(" adding directory mods\r\n"));
  const std::string order[] = {"mods\\alpha.pak", "mods\\beta.PK3", "mods\\zeta.pk3", "mods\\lumps.wad"};
  // Starting at 0 works because the line about the directory is printed first, so no container's
  // line can sit at position 0.
  size_t last = 0;
  for (const std::string& o : order) {
    const size_t at = Printed().find(" adding " + o + "\r\n");
    ASSERT_NE(at, std::string::npos) << o << "\n" << Printed();
    EXPECT_GT(at, last) << o;
    last = at;
  }
  // One entry from alpha.pak, one from each copy of zeta.pk3 and w.txt out of lumps.wad. Both
  // copies hold z.txt, so entries of equal name are all kept; readme.txt adds none.
  EXPECT_EQ(pakmanager->EntryCount(), 4);
  EXPECT_EQ(Open("W.TXT", pmFileName), "w");
}

TEST_F(PakFileSystem, TheFiveOpenRules) {
  Zip("old.pk3", {{"models/car.md2", "old models car"}, {"sprites/car.md2", "old sprites car"}});
  Zip("new.pk3", {{"foo/car.md2", "new foo car"}, {"deep/models/car.md2", "deep models car"}});
  PAK_AddFile("old.pk3");
  PAK_AddFile("new.pk3");
  struct Case {
    const char* name;
    uint8_t mode;
    const char* dirlist;
    const char* folder;
    const char* want;
  };
  // The entries get indexes 0 to 3 in mounting order, so deep/models/car.md2 is the newest and
  // answers a plain file name search. With the list "models, sprites", the older models/car.md2
  // wins because it lies directly in the first folder; with the list turned round, sprites/car.md2
  // wins. In "zz models" the blank separates two folders, and the unknown one is passed over.
  const Case cases[] = {
      // Full name: only the exact folder, either separator, any case.
      {"models/car.md2", pmFullName, "", "", "old models car"},
      {"MODELS\\\\CAR.MD2", pmFullName, "", "", "old models car"},
      {"car.md2", pmFullName, "", "", "<none>"},
      // File name: the newest entry of that name, whatever its folder.
      {"car.md2", pmFileName, "", "", "deep models car"},
      {"any/where/CAR.MD2", pmFileName, "", "", "deep models car"},
      // Directory list: the first folder that holds it directly, then one
      // that holds it deeper, then the newest.
      {"car.md2", pmDirList, "models, sprites", "", "old models car"},
      {"car.md2", pmDirList, "sprites,models", "", "old sprites car"},
      {"car.md2", pmDirList, "zz models", "", "old models car"},
      {"car.md2", pmDirList, "nothing", "", "deep models car"},
      // Relative path with a folder: the folder's path is tried first, and it
      // needs a folder part; the folder part does not narrow the search.
      {"car.md2", pmFileName, "", "sprites", "deep models car"},
      {"car.md2", pmFullName, "", "sprites", "deep models car"},
      {"\\sprites\\car.md2", pmFullName, "", "", "deep models car"},
      {"nosuch.md2", pmFileName, "", "models", "<none>"},
      {"", pmFileName, "", "", "<none>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Open(c.name, c.mode, c.dirlist, c.folder), c.want)
        << c.name << " mode " << int(c.mode) << " list '" << c.dirlist << "' folder '" << c.folder << "'";
  // By index, entry 0 is the oldest.
  std::unique_ptr<TPakStream> first = TPakStream::CreateEntry(0);
  ASSERT_TRUE(first->Opened());
  EXPECT_EQ(ReadAll(*first), "old models car");
  // Index 3 is the last entry. An index outside the range still gives a stream object, but one
  // that is not open.
  EXPECT_FALSE(TPakStream::CreateEntry(4)->Opened());
  EXPECT_FALSE(TPakStream::CreateEntry(-1)->Opened());
}

// The look ahead answers as the streams do: a name it rules out never
// opens, and a plain name it lets through opens; names with a path and
// full-name searches are always let through.
TEST_F(PakFileSystem, MayOpenRulesOutOnlyWhatNoStreamOpens) {
  Zip("m.pk3", {{"models/car.md2", "pk3 car"}});
  PAK_AddFile("m.pk3");
  folder_.WriteFile("Here.Png", "disk here");
  folder_.WriteFile("textures/Deep.tga", "disk deep");
  // The first five are plain names. The last three hold a path, a trailing space or nothing, and
  // are let through in every case below.
  const std::vector<std::string> names = {"CAR.MD2", "here.png", "HERE.PNG", "DEEP.TGA", "NOSUCH.PNG",
                                          "textures\\deep.tga", "HERE.PNG ", ""};
  struct Case {
    uint8_t mode;
    const char* folder;
    std::vector<bool> want;
  };
  // DEEP.TGA lies in textures on disk, so it is ruled out with no folder and let through with
  // TEXTURES; HERE.PNG is the reverse. CAR.MD2 comes from a mounted container, so it is let
  // through even with a folder that does not exist.
  const Case cases[] = {
      {pmDirList, "", {true, true, true, false, false, true, true, true}},
      {pmFileName, "", {true, true, true, false, false, true, true, true}},
      {pmFileName, "TEXTURES", {true, false, false, true, false, true, true, true}},
      {pmFileName, "NOSUCHFOLDER", {true, false, false, false, false, true, true, true}},
      {pmFullName, "", std::vector<bool>(names.size(), true)},
  };
  for (const Case& c : cases) {
    const std::vector<bool> may = PAK_MayOpen(names, c.mode, c.folder);
    ASSERT_EQ(may.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string opened = Open(names[i], c.mode, "", c.folder);
      EXPECT_EQ(may[i], c.want[i]) << names[i] << " mode " << int(c.mode) << " folder " << c.folder;
      if (!may[i]) {
        EXPECT_EQ(opened, "<none>") << names[i] << " mode " << int(c.mode) << " folder " << c.folder;
      }
      // Being let through promises an open stream only for the five plain names outside full-name
      // mode. By full name CAR.MD2 is let through although just models\car.md2 is mounted, and the
      // empty name is let through without opening.
      if (may[i] && i < 5 && c.mode != pmFullName) {
        EXPECT_NE(opened, "<none>") << names[i] << " mode " << int(c.mode) << " folder " << c.folder;
      }
    }
  }
}

TEST_F(PakFileSystem, ADiskFileAlwaysWins) {
  Zip("m.pk3", {{"models/car.md2", "from the pk3"}});
  PAK_AddFile("m.pk3");
  folder_.WriteFile("MODELS/CAR.MD2", "from the disk");
  for (uint8_t mode : {pmFullName, pmFileName, pmDirList})
    EXPECT_EQ(Open("MODELS\\CAR.MD2", mode, "models"), "from the disk") << int(mode);
  EXPECT_EQ(Open("car.md2", pmFileName, "", "models"), "from the disk");
  // With no folder given, the disk file in MODELS is not at this path, so the search goes on to
  // the container.
  EXPECT_EQ(Open("car.md2", pmFileName), "from the pk3");
}

TEST_F(PakFileSystem, TheNewestOfEqualNamesWins) {
  Zip("one.pk3", {{"SOUNDS/ENGINE.WAV", "one"}});
  Zip("two.pk3", {{"sounds/engine.wav", "two"}});
  PAK_AddFile("one.pk3");
  PAK_AddFile("two.pk3");
  EXPECT_EQ(Open("sounds/engine.wav", pmFullName), "two");
  EXPECT_EQ(Open("engine.wav", pmFileName), "two");
  // The folder in the name and the letter case play no part here, and the list runs from oldest to
  // newest.
  std::unique_ptr<TDNumberList> found = PAK_FindEntries("x/ENGINE.wav");
  ASSERT_EQ(found->Count, 2);
  EXPECT_EQ(pakmanager->Entry(found->Get(0)).container, "ONE.PK3");
  EXPECT_EQ(pakmanager->Entry(found->Get(1)).container, "TWO.PK3");
  // Both texts are stored without a line end. Reading them as text ends the line with CR LF, and
  // PAK_ReadAllTexts puts an empty line after each entry, hence the doubled CR LF there.
  EXPECT_EQ(PAK_ReadNewestText("engine.wav"), "two\r\n");
  EXPECT_EQ(PAK_ReadAllTexts("engine.wav"), "one\r\n\r\ntwo\r\n\r\n");
  std::vector<std::string> texts;
  EXPECT_EQ(PAK_ForEachText("engine.wav", [&](const std::string& t) { texts.push_back(t); }), 2);
  EXPECT_EQ(texts, (std::vector<std::string>{"one\r\n", "two\r\n"}));
  std::vector<std::string> names;
  EXPECT_EQ(PAK_ForEachEntryName([&](const std::string& n) { names.push_back(n); }), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"SOUNDS\\ENGINE.WAV", "SOUNDS\\ENGINE.WAV"}));
  // A container is read once.
  EXPECT_FALSE(PAK_AddFile("ONE.pk3"));
  EXPECT_EQ(pakmanager->EntryCount(), 2);
}

TEST_F(PakFileSystem, WadLumpsArePublishedByPk3EntryAndHighResolutionMarkers) {
  // Just enough of a header to pass as PCX: the last column and row are 63, a 64 by 64 window,
  // with 8 bits in one plane.
  std::string pcx(128, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = 63;
  pcx[10] = 63;
  pcx[65] = 1;
  // A column picture 1 wide and 2 high: one post of two pixels.
  const std::string patch = test::Le16(1) + test::Le16(2) + test::Le16(0) + test::Le16(0) + test::Le32(12) +
                            std::string("\0\2\0\7\7\0\xFF", 7);
  // Lumps are published in two ways. PK3ENTRY maps lump names to file names line by line, with
  // comments and blank lines ignored; pictures between HI_START and HI_END get an extension chosen
  // by their bytes, not their lump name. Literals holding zero bytes need an explicit length, or
  // they would be cut short.
  folder_.WriteFile("pub.wad",
                    WadImage({{"PK3ENTRY", "ENGSND = sounds/engine.wav // the engine\r\n\r\n  // only a comment\r\n"},
                              {"ENGSND", "engine sound"},
                              {"HI_START", ""},
                              {"PICPNG", "\x89PNG\r\n\x1A\n rest"},
                              {"PICTGA", std::string("\0\0\2\0tga", 7)},
                              {"PICBMP", "BM bitmap"},
                              {"PICJPG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
                              {"PICPCX", pcx},
                              {"PICPAT", patch},
                              {"NOTAPIC", "plain words"},
                              {"HI_END", ""},
                              {"AFTER", "\x89PNG outside"}}));
  EXPECT_TRUE(PAK_AddFile("pub.wad"));
  EXPECT_EQ(Open("sounds/engine.wav", pmFullName), "engine sound");
  for (const char* name : {"PICPNG.PNG", "PICTGA.TGA", "PICBMP.BMP", "PICJPG.JPG", "PICPCX.PCX", "PICPAT.PATCH"})
    EXPECT_NE(Open(name, pmFullName), "<none>") << name;
  EXPECT_EQ(Open("PICTGA.TGA", pmFullName), std::string("\0\0\2\0tga", 7));
  // One from PK3ENTRY and six pictures. NOTAPIC is no known picture and AFTER stands behind
  // HI_END, so neither is counted.
  EXPECT_EQ(pakmanager->EntryCount(), 7);
}

TEST_F(PakFileSystem, StreamsReadSeekAndRefuseWrites) {
  folder_.WriteFile("s.pak", PackImage({{"ten.bin", "0123456789"}, {"hundred.bin", std::string(100, 'h')}}));
  Zip("s.pk3", {{"zipped.txt", "0123456789"}});
  PAK_AddFile("s.pak");
  PAK_AddFile("s.pk3");
  // The same steps run on a stored pack entry and on a zip member, since both must behave alike.
  for (const char* name : {"ten.bin", "zipped.txt"}) {
    TPakStream s(name, pmFileName, nullptr, "");
    ASSERT_TRUE(s.Opened()) << name;
    char buf[100];
    EXPECT_EQ(s.Read(buf, 100), 10) << name;
    EXPECT_EQ(s.Read(buf, 100), 0) << name;
    EXPECT_EQ(s.Seek(3, sFromBeginning), 3);
    EXPECT_EQ(s.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "34");
    EXPECT_EQ(s.Seek(1, sFromCurrent), 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.IOResult(), 0);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(s.IOResult(), 1);
  }
  EXPECT_TRUE(PrintedHas("TPakStream::Write(): Pak managment is read-only\r\n"));
  TPakStream h("hundred.bin", pmFileName, nullptr, "");
  EXPECT_EQ(h.Size(), 100);
  // An offset from the end is subtracted: 100 - 16 = 84. A positive offset therefore moves back
  // into the entry.
  EXPECT_EQ(h.Seek(16, sFromEnd), 84);
  EXPECT_EQ(h.Position(), 84);
  // A stored entry keeps to its own bytes: a position before it or past its
  // end is refused and the stream stays where it was, so no read reaches the
  // entry stored before it.
  EXPECT_EQ(h.IOResult(), 0);
  // From position 84 in 100 bytes these aim at -5, 101, -20 and -16, all outside the entry.
  for (const auto& [offset, origin] : {std::pair{-5, sFromBeginning}, std::pair{101, sFromBeginning},
                                       std::pair{120, sFromEnd}, std::pair{-100, sFromCurrent}}) {
    h.Seek(offset, origin);
    EXPECT_EQ(h.IOResult(), 1) << offset << " from " << origin;
    EXPECT_EQ(h.Position(), 84) << offset << " from " << origin;
  }
  char tail[100];
  EXPECT_EQ(std::string(tail, static_cast<size_t>(h.Read(tail, 100))), std::string(16, 'h'));
  // An inflated member refuses a position past its end.
  TPakStream z("zipped.txt", pmFileName, nullptr, "");
  z.Seek(11, sFromBeginning);
  EXPECT_EQ(z.IOResult(), 1);
  EXPECT_EQ(z.Position(), 0);
}

TEST_F(PakFileSystem, DamagedContainersAreReportedAndTheRestMounts) {
  struct Case {
    const char* file;
    std::string bytes;
    // True when the container mounts, even if an entry had to be skipped; false when its directory
    // cannot be used or its bytes are no container.
    bool added;
    const char* warning;
  };
  const std::string pack = PackImage({{"good.txt", "good"}, {"bad.txt", "bad!"}});
  std::string badentry = pack;
  // The place is made up of the 12-byte header, 8 bytes of file data, the 64-byte directory record
  // of good.txt and the 56-byte name in the second record. The new position, 1 << 24, lies far
  // past the end of the file.
  badentry.replace(12 + 8 + 64 + 56, 4, test::Le32(1 << 24));  // bad.txt's position
  const Case cases[] = {
      {"offset.pak", "PACK" + test::Le32(5000) + test::Le32(64) + std::string(64, '\0'), false,
       "TPakManager::AddFile(): offset.pak has its directory outside the file"},
      {"length.pak", "PACK" + test::Le32(12) + test::Le32(-64), false,
       "TPakManager::AddFile(): length.pak has its directory outside the file"},
      {"entry.pak", badentry, true, "TPakManager::AddFile(): entry.pak: entry BAD.TXT lies outside the file, skipped"},
      {"count.wad", "PWAD" + test::Le32(-1) + test::Le32(12), false,
       "TPakManager::AddFile(): count.wad has a bad directory (-1 lumps at 12)"},
      {"packed.wad2", test::Wad2Image({{"PLAIN", "p"}, {"SQUEEZED", "s"}}, "WAD2", {0, 1}), true,
       "TPakManager::AddFile(): packed.wad2: entry SQUEEZED is compressed, skipped"},
      {"short.pk3", "PK", false, nullptr},
      {"other.bin", "ELF binary", false, nullptr},
  };
  Zip("fine.pk3", {{"fine.txt", "fine"}});
  for (const Case& c : cases) {
    folder_.WriteFile(c.file, c.bytes);
    // Emptied for each case, so that a message from an earlier file cannot satisfy the check.
    test::Printed().clear();
    EXPECT_EQ(PAK_AddFile(c.file), c.added) << c.file;
    if (c.warning != nullptr) {
      EXPECT_TRUE(PrintedHas(c.warning)) << c.file << "\n" << test::Printed();
    }
  }
  EXPECT_TRUE(PAK_AddFile("fine.pk3"));
  EXPECT_EQ(Open("fine.txt", pmFileName), "fine");
  EXPECT_EQ(Open("good.txt", pmFileName), "good");
  EXPECT_EQ(Open("bad.txt", pmFileName), "<none>");
  EXPECT_EQ(Open("plain", pmFileName), "p");
  EXPECT_EQ(Open("squeezed", pmFileName), "<none>");
}

TEST_F(PakFileSystem, ABrokenZipMemberDoesNotOpen) {
  Zip("z.pk3", {{"a.txt", std::string(3000, 'a') + "end"}});
  std::string bytes = test::FileBytes("z.pk3");
  // The local zip header takes 30 bytes and the name a.txt 5, so with no extra field (-X) the
  // packed data starts at 35 and byte 40 lies inside it. The directory at the end of the archive
  // stays whole, so the file still mounts and the damage shows only when the member is read.
  bytes[40] = static_cast<char>(bytes[40] ^ 0x55);
  folder_.WriteFile("z.pk3", bytes);
  PAK_AddFile("z.pk3");
  EXPECT_EQ(Open("a.txt", pmFileName), "<none>");
  EXPECT_TRUE(PrintedHas("TZipFile::ReadByIndex(): z.pk3: member A.TXT is damaged"));
}

TEST_F(PakFileSystem, NamesGivenEarlyAreQueued) {
  PAK_ShutDown();
  Zip("early.pk3", {{"early.txt", "early"}});
  folder_.WriteFile("container.bin", "....registered bytes....");
  // The file exists, yet the answer is false because the name is only queued at this point.
  EXPECT_FALSE(PAK_AddFile("early.pk3"));
  // Ten bytes from offset 4 skip the leading dots and cover the word "registered".
  PAK_RegisterEntry(4, 10, "data/registered.txt", "container.bin");
  TPakStream before("early.txt", pmFileName, nullptr, "");
  EXPECT_FALSE(before.Opened());
  PAK_InitFileSystem();
  EXPECT_EQ(Open("data/registered.txt", pmFullName), "registered");
  // Starting the file system brings in registered entries but not queued containers, which wait
  // for PAK_AddPendingFiles.
  EXPECT_EQ(Open("early.txt", pmFileName), "<none>");
  PAK_AddPendingFiles();
  EXPECT_EQ(Open("early.txt", pmFileName), "early");
  PAK_RegisterEntry(0, 4, "late.txt", "container.bin");
  EXPECT_EQ(Open("late.txt", pmFileName), "....");
}

TEST_F(PakFileSystem, OpenStreamsOutliveTheManager) {
  Zip("z.pk3", {{"a.txt", "zipped"}});
  folder_.WriteFile("p.pak", PackImage({{"b.txt", "packed"}}));
  PAK_AddFile("z.pk3");
  PAK_AddFile("p.pak");
  // Both are opened while the manager exists and read after it is gone, so a stream may not lean
  // on the manager once open. One covers a zip member, the other bytes inside a pack file.
  TPakStream a("a.txt", pmFileName, nullptr, "");
  TPakStream b("b.txt", pmFileName, nullptr, "");
  PAK_ShutDown();
  EXPECT_EQ(ReadAll(a), "zipped");
  EXPECT_EQ(ReadAll(b), "packed");
}

TEST_F(PakFileSystem, WadsInsideContainersReachTheLumpDirectory) {
  TWadWriter w;
  w.AddString("INPK3", "from the pk3 wad");
  w.SaveToFile("inner.wad");
  folder_.WriteFile("outer.wad", WadImage({{"OUTER", "o"}}));
  folder_.WriteFile("holder/maps/inner.wad", test::FileBytes("inner.wad"));
  ASSERT_EQ(RunTool("cd holder && zip -q -X ../maps.pk3 maps/inner.wad"), 0);
  TWadWriter p;
  p.AddString("INPACK", "from the pack wad");
  p.SaveToFile("packed.wad");
  folder_.WriteFile("maps.pak", PackImage({{"maps/packed.wad", test::FileBytes("packed.wad")}}));
  // The loose wads are removed so that their lumps can come only from the containers.
  ASSERT_EQ(RunTool("rm inner.wad packed.wad && rm -r holder"), 0);
  PAK_AddFile("maps.pk3");
  PAK_AddFile("maps.pak");
  TDStringList list;
  list.Add("outer.wad");
  EXPECT_EQ(W_InitMultipleFiles(list), 1);
  // OUTER, INPK3 and INPACK: the list names just outer.wad, and the other two come from wads
  // inside the mounted containers.
  EXPECT_EQ(numlumps, 3);
  EXPECT_EQ(LumpBytes(W_CheckNumForName("INPK3")), "from the pk3 wad");
  EXPECT_EQ(LumpBytes(W_CheckNumForName("INPACK")), "from the pack wad");
  // A second build from scratch mounts them again.
  EXPECT_EQ(W_InitMultipleFiles(list), 1);
  EXPECT_EQ(numlumps, 3);
  EXPECT_EQ(LumpBytes(W_CheckNumForName("INPACK")), "from the pack wad");
  W_FreeFileStreams(list);
}

TEST_F(PakFileSystem, DirectoryListsAndNameHashes) {
  // The empty item between the two commas is dropped, slashes become backslashes, letters become
  // capitals, and each folder ends in one backslash whether or not it was given with one.
  std::unique_ptr<TDStringList> list = PAK_ParseDirList(" models, sprites\\ ,,quarn/sub  ");
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Get(0), "MODELS\\");
  EXPECT_EQ(list->Get(1), "SPRITES\\");
  EXPECT_EQ(list->Get(2), "QUARN\\SUB\\");
  // h = rotl7(h) + byte.
  EXPECT_EQ(PAK_NameHash(""), 0);
  EXPECT_EQ(PAK_NameHash("A"), 65);
  // Rotating 65 left by 7 bits multiplies it by 128, as no bit wraps round yet, and adding 66 for
  // B gives 8386.
  EXPECT_EQ(PAK_NameHash("AB"), 65 * 128 + 66);
  // A hash may be negative but a bucket may not. INT32_MIN has no positive counterpart in 32 bits,
  // so merely negating it would not do. For -8193 the answer is 1, where masking the low 13 bits
  // would give 8191.
  EXPECT_EQ(TPakManager::Bucket(INT32_MIN), 0);
  EXPECT_EQ(TPakManager::Bucket(-8193), 1);
}

}  // namespace

}  // namespace quarn
