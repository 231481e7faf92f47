/*
 * Runs the file streams, the string list's loading and saving, and the path and folder helpers
 * against real files in a temporary folder. Each test that touches the disk builds a TTempFolder
 * first, since the relative names used afterwards land inside it. File streams that write sit in
 * inner scopes, so the file is closed before its bytes are compared or it is opened again. Where a
 * result is hard to write down by hand, a second path supplies it: a plain file for the cached
 * one, a split in memory for loading from disk.
 */
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_morvel.h"
#include "platform/sys_files.h"
#include "support/test_support.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ItemsOf(const TDStrings& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

// Read may return fewer bytes than asked for, so the string is cut to the returned count: asking
// for 100 bytes of an 11-byte file gives 11 characters. The count must not be negative, because it
// becomes the string's size.
std::string ReadAll(TDStream& s, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  out.resize(static_cast<size_t>(s.Read(out.data(), count)));
  return out;
}

// The hooks take no argument, so their counters live here. diskcalls counts transfers begun;
// diskdepth rises before and falls after a transfer, so 0 at the end shows that every BeforeDisk
// had its AfterDisk.
int32_t diskcalls = 0;
int32_t diskdepth = 0;
void BeforeDisk() { ++diskcalls, ++diskdepth; }
void AfterDisk() { --diskdepth; }

}  // namespace

TEST(File, CreateReadAndReadWrite) {
  test::TTempFolder folder;
  fs::create_directory("Data");
  {
    TFile f("DATA\\New.bin", fCreate);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Size(), 11);
    // From the end the offset counts backwards: 11 - 5 = 6, where "world" starts. The read leaves
    // the position at 11, so -3 from there gives 8, and -20 from 8 is clamped to 0.
    EXPECT_EQ(f.Seek(5, sFromEnd), 6);
    EXPECT_EQ(ReadAll(f, 10), "world");
    EXPECT_EQ(f.Seek(-3, sFromCurrent), 8);
    EXPECT_EQ(f.Seek(-20, sFromCurrent), 0);
    EXPECT_EQ(f.Seek(4, 9), 0);
    EXPECT_EQ(ReadAll(f, 5), "hello");
  }
  EXPECT_EQ(folder.ReadFile("Data/New.bin"), "hello world");
  {
    TFile f("data/new.BIN", fOpenRead);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Write("X", 1), 0);  // read-only
    EXPECT_EQ(ReadAll(f, 100), "hello world");
    EXPECT_EQ(f.Read(nullptr, 0), 0);
  }
  {
    TFile f("Data\\new.bin", fOpenReadWrite);
    f.Seek(6, sFromBeginning);
    EXPECT_EQ(f.Write("W", 1), 1);
    EXPECT_EQ(f.Size(), 11);
    f.Seek(0, sFromBeginning);
    EXPECT_EQ(ReadAll(f, 100), "hello World");
  }
  {
    TFile f("Data\\new.bin", fCreate);  // truncates
    EXPECT_EQ(f.Size(), 0);
  }
  // A file that could not be opened moves nothing.
  for (int32_t mode : {fOpenRead, fOpenReadWrite, 3}) {
    TFile f("missing.bin", mode);
    EXPECT_FALSE(f.IsOpen());
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.Write(&c, 1), 0);
    EXPECT_EQ(f.Size(), 0);
  }
  EXPECT_FALSE(FileIsPresent("missing.bin"));
}

TEST(File, DiskHooksSurroundEveryTransfer) {
  test::TTempFolder folder;
  folder.WriteFile("a.bin", std::string(1000, 'a'));
  diskcalls = 0;
  {
    TFile f("a.bin", fOpenReadWrite);
    f.BeforeIO = BeforeDisk;
    f.AfterIO = AfterDisk;
    char buf[10];
    f.Read(buf, 10);
    f.Write(buf, 10);
    EXPECT_EQ(diskcalls, 2);
    EXPECT_EQ(diskdepth, 0);
  }
  diskcalls = 0;
  {
    // The cache reaches the disk once for many small reads.
    TCachedFile f("a.bin", 256, fOpenRead);
    f.BeforeIO = BeforeDisk;
    f.AfterIO = AfterDisk;
    char buf[16];
    // 16 reads of 16 bytes take exactly the 256 bytes the cache holds, so one fill serves them
    // all.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(f.Read(buf, 16), 16);
    EXPECT_EQ(diskcalls, 1);
    // Starting inside the cached span but ending beyond it refills from
    // the read's start.
    f.Seek(250, sFromBeginning);
    EXPECT_EQ(f.Read(buf, 10), 10);
    EXPECT_EQ(diskcalls, 2);
    f.Seek(260, sFromBeginning);
    EXPECT_EQ(f.Read(buf, 16), 16);
    EXPECT_EQ(diskcalls, 2);
    EXPECT_EQ(diskdepth, 0);
  }
}

TEST(CachedFile, ReturnsTheSameBytesAsAPlainFile) {
  test::TTempFolder folder;
  std::mt19937 rnd(1234);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(rnd());
  folder.WriteFile("big.bin", bytes);

  TFile plain("big.bin", fOpenRead);
  TCachedFile cached("big.bin", 65536, fOpenRead);
  EXPECT_EQ(cached.BufferSize(), 65536);
  EXPECT_EQ(cached.Size(), 1 << 20);
  for (int i = 0; i < 3000; ++i) {
    // One random number makes several choices: its lowest two bits pick the size class, the bits
    // from 8 up decide on a seek, and those from 12 up pick the origin.
    const uint32_t r = rnd();
    int32_t count;
    switch (r % 4) {
      case 0: count = static_cast<int32_t>(rnd() % 16); break;          // tiny
      case 1: count = static_cast<int32_t>(rnd() % 4096); break;        // typical
      case 2: count = static_cast<int32_t>(rnd() % 140000); break;      // past the cache
      default: count = static_cast<int32_t>(rnd() % 65537); break;      // around its size
    }
    if ((r >> 8) % 3 != 0) {  // a seek before most reads
      int32_t offset = static_cast<int32_t>(rnd() % ((1 << 20) + 2000));
      uint16_t origin = static_cast<uint16_t>((r >> 12) % 3);
      // Half the file size is taken off so that relative seeks go both ways, from -524288 to
      // 526287. From the end the distance stays below 70000, a little more than the 65536-byte
      // cache.
      if (origin == sFromCurrent) offset -= 1 << 19;
      if (origin == sFromEnd) offset %= 70000;
      ASSERT_EQ(cached.Seek(offset, origin), plain.Seek(offset, origin)) << i;
    }
    // The two buffers start with different fillers, so bytes that one stream counts as read but
    // never writes show up as a difference.
    std::string a(static_cast<size_t>(count), 'p'), b(static_cast<size_t>(count), 'c');
    const int32_t na = plain.Read(a.data(), count);
    const int32_t nb = cached.Read(b.data(), count);
    ASSERT_EQ(nb, na) << i;
    ASSERT_EQ(b.substr(0, static_cast<size_t>(nb)), a.substr(0, static_cast<size_t>(na))) << i;
    ASSERT_EQ(cached.Position(), plain.Position()) << i;
  }
}

TEST(CachedFile, SmallFilesEmptyFilesAndWrites) {
  test::TTempFolder folder;
  folder.WriteFile("small.bin", "0123456789");
  folder.WriteFile("empty.bin", "");
  {
    TCachedFile f("small.bin", 65536, fOpenReadWrite);
    // The buffer is no larger than the file: 65536 bytes are asked for, 10 are used, and the empty
    // file below gets none.
    EXPECT_EQ(f.BufferSize(), 10);
    EXPECT_EQ(ReadAll(f, 4), "0123");
    EXPECT_EQ(f.Seek(7, 9), 4);  // another origin keeps the position
    EXPECT_EQ(f.Seek(3, sFromEnd), 7);
    EXPECT_EQ(ReadAll(f, 20), "789");
    EXPECT_EQ(f.Read(nullptr, -5), 0);
    // A write reaches the disk and the next read sees it.
    f.Seek(2, sFromBeginning);
    EXPECT_EQ(f.Write("AB", 2), 2);
    // Position 12 lies two bytes past the end, so the write makes the file 13 bytes long with zero
    // bytes at 10 and 11. The expected text needs its explicit length because of these NULs.
    f.Seek(12, sFromBeginning);
    EXPECT_EQ(f.Write("Z", 1), 1);
    EXPECT_EQ(f.Seek(0, sFromEnd), 13);
    f.Seek(0, sFromBeginning);
    EXPECT_EQ(ReadAll(f, 20), std::string("01AB456789\0\0Z", 13));
  }
  {
    TCachedFile f("empty.bin", 4096, fOpenRead);
    EXPECT_EQ(f.BufferSize(), 0);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.Position(), 0);
  }
  // Text writers put the bytes, no line break.
  {
    TFile log("log.txt", fCreate);
    StreamWriteText(&log, "a");
    StreamWriteFormatted(&log, "%d-%s\r\n", 5, "x");
    FileWriteFormatted(log.FileRecord(), "%.2f", 1.5);
    StreamWriteText(nullptr, "nothing");
  }
  EXPECT_EQ(folder.ReadFile("log.txt"), "a5-x\r\n1.50");
}

TEST(StringListFiles, LoadsEveryLineEndAndUTF16AndSavesCRLF) {
  test::TTempFolder folder;
  struct Case { const char* name; std::string bytes; std::vector<std::string> want; };
  const Case cases[] = {
      {"cr.txt", "a\rb\r", {"a", "b"}},
      {"lf.txt", "a\nb", {"a", "b"}},
      {"crlf.txt", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"utf16.txt", std::string("\xFF\xFE" "A\0B\0\r\0\n\0C\0", 12), {"AB", "C"}},
      {"odd16.txt", std::string("\xFF\xFE" "A\0B", 5), {"A"}},
      {"empty.txt", "", {}},
  };
  for (const Case& c : cases) {
    folder.WriteFile(c.name, c.bytes);
    TDStringList list;
    // The old item must be gone after loading, also for the empty file, which leaves an empty
    // list. The upper-case name must still find the lower-case file.
    list.Add("old");
    EXPECT_TRUE(list.LoadFromFile(UpperCaseAscii(c.name))) << c.name;
    EXPECT_EQ(ItemsOf(list), c.want) << c.name;
  }
  TDStringList list;
  list.Add("kept");
  EXPECT_FALSE(list.LoadFromFile("absent.txt"));
  EXPECT_EQ(ItemsOf(list), std::vector<std::string>{"kept"});

  // Saving replaces a longer file completely.
  folder.WriteFile("out.txt", std::string(100, 'z'));
  TDStringList xy;
  xy.Add("x");
  xy.Add("y");
  EXPECT_TRUE(xy.SaveToFile("out.txt"));
  EXPECT_EQ(folder.ReadFile("out.txt"), "x\r\ny\r\n");
  // A UTF-16 file becomes an 8-bit file.
  TDStringList wide;
  wide.LoadFromFile("utf16.txt");
  EXPECT_TRUE(wide.SaveToFile("utf16.txt"));
  EXPECT_EQ(folder.ReadFile("utf16.txt"), "AB\r\nC\r\n");
  EXPECT_FALSE(xy.SaveToFile("nofolder\\out.txt"));
}

TEST(StringListFiles, LargeFilesReadInPiecesGiveTheSameLines) {
  // Files far larger than one read, with line ends, NULs and UTF-16 code
  // units falling on every kind of boundary, against the same bytes split
  // in memory.
  test::TTempFolder folder;
  std::mt19937 rnd(99);
  const char chars[] = {'\r', '\n', 'a', 'b', ' ', '\xE9', 'c', 'd', 'e', 'f'};
  for (int round = 0; round < 4; ++round) {
    std::string text(140000 + rnd() % 3, 'x');
    for (char& c : text) c = chars[rnd() % 10];
    // CR at the end of the first piece and LF at the start of the next.
    text[65535] = '\r';
    text[65536] = '\n';
    if (round >= 2) text[100000 + round] = '\0';
    std::string bytes = text;
    if (round % 2 == 1) {
      bytes = "\xFF\xFE";
      for (char c : text) {
        bytes += c;
        bytes += static_cast<char>(rnd() % 3);  // high bytes are dropped
      }
      if (round == 3) bytes += 'Q';  // a final odd byte is dropped
    }
    folder.WriteFile("big.txt", bytes);
    TDStringList fromfile, frommemory;
    ASSERT_TRUE(fromfile.LoadFromFile("big.txt"));
    // The reference is split from the 8-bit text, not from the file's bytes, so in the odd rounds
    // it also shows that the UTF-16 marker, the high bytes and a final odd byte leave no trace.
    frommemory.SetTextStr(text);
    ASSERT_EQ(ItemsOf(fromfile), ItemsOf(frommemory)) << round;
    TDMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    TDStringList fromstream;
    // Write left the stream at its end, so equal lines also show that loading starts at the first
    // byte rather than at the current position.
    fromstream.LoadFromStream(stream);
    ASSERT_EQ(ItemsOf(fromstream), ItemsOf(frommemory)) << round;
    EXPECT_GT(fromfile.GetCount(), 10000);
  }
}

TEST(FilesAndPaths, NameParts) {
  struct Case { const char* path; const char* ext; const char* name; const char* last; };
  const Case cases[] = {
      {"DATA\\WADS\\map01.wad", ".wad", "map01.wad", "map01.wad"},
      {"c:readme", "", "readme", "c:readme"},
      {"a.b\\c", "", "c", "c"},
      {"dir/file.tar.gz", ".gz", "dir/file.tar.gz", "file.tar.gz"},
      {".hidden", ".hidden", ".hidden", ".hidden"},
      {"folder\\", "", "", ""},
      {"", "", "", ""},
  };
  // FileNameOf cuts after a backslash or a colon but not a slash, while LastPathComponent cuts
  // after either slash but not a colon; "c:readme" and "dir/file.tar.gz" tell them apart. An
  // extension counts only after the last separator, so "a.b\c" has none.
  for (const Case& c : cases) {
    EXPECT_EQ(FileExtOf(c.path), c.ext) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(LastPathComponent(c.path), c.last) << c.path;
  }
  EXPECT_EQ(ForwardToBackslashes("a/b//c\\d"), "a\\b\\\\c\\d");
  EXPECT_EQ(NormalizeBackslashes("a/b//c\\\\\\d/"), "a\\b\\c\\d\\");
  EXPECT_EQ(DefaultMask(""), "*.*");
  EXPECT_EQ(DefaultMask("*.wad"), "*.wad");
}

TEST(FilesAndPaths, FoldersListingsAndSizes) {
  test::TTempFolder folder;
  folder.WriteFile("b.wad", "bb");
  folder.WriteFile("A.WAD", "a");
  folder.WriteFile("c.txt", "ccc");
  fs::create_directory("Sub.wad");

  // A folder matches the mask too, and the order ignores case: by byte values Sub.wad would come
  // before b.wad.
  EXPECT_EQ(ItemsOf(*FilesMatching("*.wad")), (std::vector<std::string>{"A.WAD", "b.wad", "Sub.wad"}));
  EXPECT_EQ(FirstFileMatching("*.WAD"), "A.WAD");
  EXPECT_EQ(FirstFileMatching("*.pk3"), "");
  EXPECT_EQ(FilesMatching("nofolder\\*.*")->GetCount(), 0);
  EXPECT_EQ(FileSizeByName("C.TXT"), 3);
  EXPECT_EQ(FileSizeByName("none.txt"), 0);
  EXPECT_EQ(FileSizeByName("Sub.wad"), 0);

  EXPECT_TRUE(FileIsPresent("b.WAD"));
  EXPECT_FALSE(FileIsPresent("Sub.wad"));
  EXPECT_TRUE(FolderIsPresent("SUB.WAD"));
  DeleteFileIfPresent("B.wad");
  DeleteFileIfPresent("B.wad");
  EXPECT_FALSE(FileIsPresent("b.wad"));

  EXPECT_TRUE(MakeFolder("One"));
  EXPECT_FALSE(MakeFolder("one"));
  // MakeFolder makes one level only and reports failure for an existing folder, whatever the case
  // of the name; MakeFolderPath makes the missing parents and may be repeated.
  EXPECT_FALSE(MakeFolder("two\\three"));
  MakeFolderPath("two\\three\\four");
  EXPECT_TRUE(FolderIsPresent("two/three/four"));
  MakeFolderPath("two\\three\\four");

  const std::string full = FullPathOf("sub.wad");
  EXPECT_EQ(full.find('/'), std::string::npos);
  // The result carries the spelling on disk, Sub.wad, not the one passed in; the last 8 characters
  // are the backslash and that name.
  EXPECT_EQ(full.substr(full.size() - 8), "\\Sub.wad");
  EXPECT_EQ(Sys_NativePath(full), folder.Path() + "/Sub.wad");
}

}  // namespace quarn
