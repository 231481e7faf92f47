/*
 * Checks file and folder calls against a real disk, with the standard library as the independent
 * witness. Calls under test get names in other case or with backslashes and must find the stored
 * entry, while the checks use exact spellings, so the temporary folder has to lie on a
 * case-sensitive file system. Refused calls are followed by a look at the disk where they might
 * have created, replaced or removed something.
 */
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys_files.h"
#include "support/test_support.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Reads from the start wherever the position was. The file must be open, since Size gives -1
// otherwise, and small enough for a 32-bit count.
std::string ReadAll(TSysFile& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  file.Seek(0);
  bytes.resize(static_cast<size_t>(file.Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
  return bytes;
}

TEST(SysFile, OpenModes) {
  struct Case {
    const char* what;
    bool present;       // "old content" is there before the open
    int32_t mode;
    bool opens;
    int64_t sizeatopen;
    const char* after;  // the file after writing "new" at the start; nullptr: no file
  };
  // Writing "new" over the first three bytes of "old content" gives "new content", which tells a
  // kept file from a truncated one. A size of -1 stands for a file that did not open, and unknown
  // modes must fail without touching what is there.
  const Case cases[] = {
      {"create truncates", true, SYS_OPEN_CREATE, true, 0, "new"},
      {"create makes the file", false, SYS_OPEN_CREATE, true, 0, "new"},
      {"read-only refuses writes", true, SYS_OPEN_READ, true, 11, "old content"},
      {"read-only needs the file", false, SYS_OPEN_READ, false, -1, nullptr},
      {"read-write keeps the content", true, SYS_OPEN_READWRITE, true, 11, "new content"},
      {"read-write needs the file", false, SYS_OPEN_READWRITE, false, -1, nullptr},
      {"unknown mode", true, 3, false, -1, "old content"},
      {"negative mode", false, -1, false, -1, nullptr},
  };
  for (const Case& c : cases) {
    test::TTempFolder tmp;
    if (c.present) tmp.WriteFile("f.dat", "old content");
    TSysFile file;
    EXPECT_EQ(file.Open("F.DAT", c.mode), c.opens) << c.what;
    EXPECT_EQ(file.Size(), c.sizeatopen) << c.what;
    if (c.opens) {
      int32_t wrote = file.Write("new", 3);
      EXPECT_EQ(wrote, c.mode == SYS_OPEN_READ ? 0 : 3) << c.what;
      if (c.mode == SYS_OPEN_READ) {
        EXPECT_NE(file.Error(), 0) << c.what;
      }
      // Closing succeeds even after the write refused in read-only mode.
      EXPECT_TRUE(file.Close()) << c.what;
    } else {
      EXPECT_NE(file.Error(), 0) << c.what;
    }
    // Created with the given case when missing, the existing file otherwise.
    const char* onDisk = c.present ? "f.dat" : "F.DAT";
    EXPECT_EQ(fs::exists(tmp.Path() + "/" + onDisk), c.after != nullptr) << c.what;
    // Both spellings together would mean that the open made a second file instead of finding the
    // first.
    EXPECT_EQ(fs::exists(tmp.Path() + "/F.DAT") && fs::exists(tmp.Path() + "/f.dat"), false) << c.what;
    if (c.after != nullptr) {
      EXPECT_EQ(tmp.ReadFile(onDisk), c.after) << c.what;
    }
  }
}

TEST(SysFile, FoldersNeverOpenAsFiles) {
  test::TTempFolder tmp;
  fs::create_directory("Maps");
  // Creating is included: it must neither truncate nor replace a folder of that name.
  for (int32_t mode : {SYS_OPEN_CREATE, SYS_OPEN_READ, SYS_OPEN_READWRITE}) {
    TSysFile file;
    EXPECT_FALSE(file.Open("maps", mode)) << mode;
    EXPECT_FALSE(file.IsOpen()) << mode;
  }
  TSysFile file;
  EXPECT_FALSE(file.Open("", SYS_OPEN_CREATE));
  EXPECT_FALSE(file.Open("NoSuchFolder\\x.dat", SYS_OPEN_CREATE));
}

TEST(SysFile, ShortReadsAtTheEnd) {
  test::TTempFolder tmp;
  tmp.WriteFile("ten.bin", "0123456789");
  TSysFile file;
  ASSERT_TRUE(file.Open("TEN.BIN", SYS_OPEN_READWRITE));
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.Position(), 4);
  // Ten bytes are asked for and six are left: the count is short, but this is no failure.
  EXPECT_EQ(file.Read(buffer, 10), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.Position(), 10);
  EXPECT_EQ(file.Read(buffer, 5), 0);
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_EQ(file.Read(buffer, -3), 0);
  // The end of the file and counts of zero or less also return 0, so Error is what tells them from
  // a failed read.
  EXPECT_EQ(file.Error(), 0);
  // Beyond the end: nothing to read, and a write there grows the file.
  EXPECT_EQ(file.Seek(20), 20);
  EXPECT_EQ(file.Read(buffer, 5), 0);
  EXPECT_EQ(file.Write("x", 1), 1);
  EXPECT_EQ(file.Size(), 21);
  EXPECT_EQ(file.Position(), 21);
  // A negative position is refused and moves nothing.
  EXPECT_EQ(file.Seek(-1), -1);
  EXPECT_EQ(file.Position(), 21);
  // The object stays usable after the refused seek.
  EXPECT_EQ(file.Seek(2), 2);
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
}

TEST(SysFile, PositionsBeyondTwoGigabytes) {
  test::TTempFolder tmp;
  TSysFile file;
  ASSERT_TRUE(file.Open("big.bin", SYS_OPEN_CREATE));
  // Widened before the shift, which would overflow a 32-bit int. The position, 5368709127, is also
  // above 4 GiB, so one cut to 32 bits would come out as 1073741831 and fail the checks.
  const int64_t far = (int64_t{5} << 30) + 7;
  EXPECT_EQ(file.Seek(far), far);
  EXPECT_EQ(file.Write("z", 1), 1);
  EXPECT_EQ(file.Size(), far + 1);
  EXPECT_EQ(file.Position(), far + 1);
  EXPECT_EQ(Sys_FileSize("BIG.BIN"), far + 1);
}

// Without an open file, transfers report 0 bytes and positions and sizes -1, so a caller can tell
// a closed file from an empty one by its size.
TEST(SysFile, ClosedObjectsMoveNothing) {
  TSysFile file;
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 4), 0);
  EXPECT_EQ(file.Write(buffer, 4), 0);
  EXPECT_EQ(file.Seek(0), -1);
  EXPECT_EQ(file.Size(), -1);
  EXPECT_EQ(file.Position(), -1);
  EXPECT_FALSE(file.Close());
}

TEST(SysFile, MovedObjectKeepsTheFileOpen) {
  test::TTempFolder tmp;
  tmp.WriteFile("a.txt", "abc");
  TSysFile first;
  ASSERT_TRUE(first.Open("a.txt", SYS_OPEN_READ));
  TSysFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(ReadAll(second), "abc");
  TSysFile third;
  ASSERT_TRUE(third.Open("a.txt", SYS_OPEN_READ));
  // The target already has a file open here, unlike in the construction above, and must take over
  // the other one.
  third = std::move(second);
  EXPECT_EQ(ReadAll(third), "abc");
}

TEST(SysFiles, PresenceAndSize) {
  test::TTempFolder tmp;
  tmp.WriteFile("Data/Quarn.ini", "12345");
  tmp.WriteFile("Data/empty.txt", "");
  struct Case {
    const char* name;
    bool file;
    bool folder;
    int64_t size;
  };
  // An empty file has size 0, while folders and missing names give -1. A trailing backslash still
  // finds the folder.
  const Case cases[] = {
      {"data\\QUARN.INI", true, false, 5},  {"DATA/empty.TXT", true, false, 0},
      {"DATA", false, true, -1},            {"data\\", false, true, -1},
      {"data\\missing.ini", false, false, -1}, {"missing\\quarn.ini", false, false, -1},
      {"", false, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_FileIsPresent(c.name), c.file) << c.name;
    EXPECT_EQ(Sys_FolderIsPresent(c.name), c.folder) << c.name;
    EXPECT_EQ(Sys_FileSize(c.name), c.size) << c.name;
  }
}

TEST(SysFiles, DeleteTakesFilesOnly) {
  test::TTempFolder tmp;
  tmp.WriteFile("Data/Old.sav", "x");
  EXPECT_FALSE(Sys_DeleteFile("data"));
  EXPECT_TRUE(fs::is_directory("Data"));
  EXPECT_TRUE(Sys_DeleteFile("DATA\\OLD.SAV"));
  EXPECT_FALSE(fs::exists("Data/Old.sav"));
  // The file is gone by now, so deleting it again reports failure.
  EXPECT_FALSE(Sys_DeleteFile("DATA\\OLD.SAV"));
  EXPECT_TRUE(Sys_RemoveFolder("data"));
  EXPECT_FALSE(fs::exists("Data"));
}

TEST(SysFiles, RenameNeverReplacesAnotherEntry) {
  test::TTempFolder tmp;
  tmp.WriteFile("one.txt", "1");
  tmp.WriteFile("Two.txt", "2");
  tmp.WriteFile("Saves/keep.txt", "k");
  // The target matches "Two.txt" without regard to case. A plain rename would succeed and leave
  // two names that differ in case only.
  EXPECT_FALSE(Sys_RenameFile("ONE.TXT", "two.txt"));
  EXPECT_EQ(tmp.ReadFile("one.txt"), "1");
  EXPECT_EQ(tmp.ReadFile("Two.txt"), "2");
  EXPECT_FALSE(Sys_RenameFile("missing.txt", "three.txt"));
  EXPECT_FALSE(fs::exists("three.txt"));
  // A change of case only, and a move into a folder found without case.
  EXPECT_TRUE(Sys_RenameFile("one.txt", "ONE.TXT"));
  EXPECT_TRUE(fs::exists("ONE.TXT"));
  EXPECT_FALSE(fs::exists("one.txt"));
  // The old spelling still finds the file, now stored as "ONE.TXT".
  EXPECT_TRUE(Sys_RenameFile("one.txt", "SAVES\\First.txt"));
  EXPECT_EQ(tmp.ReadFile("Saves/First.txt"), "1");
  EXPECT_TRUE(Sys_RenameFile("saves", "Games"));
  EXPECT_TRUE(fs::is_directory("Games"));
}

TEST(SysFiles, FoldersAreMadeInsideTheResolvedParents) {
  test::TTempFolder tmp;
  fs::create_directories("Data/Saves");
  tmp.WriteFile("Data/file.txt", "x");
  EXPECT_TRUE(Sys_MakeFolder("DATA\\Logs"));
  EXPECT_TRUE(fs::is_directory("Data/Logs"));
  // An existing folder is a failure for this call, whereas the path version below accepts one.
  EXPECT_FALSE(Sys_MakeFolder("data\\logs"));
  EXPECT_FALSE(Sys_MakeFolder("data\\none\\sub"));
  EXPECT_FALSE(fs::exists("Data/none"));

  // Two levels are missing here and both are made, below the stored "Data/Saves"; the trailing
  // backslash adds no further level.
  EXPECT_TRUE(Sys_MakeFolderPath("data\\saves\\Slot1\\Shots\\"));
  EXPECT_TRUE(fs::is_directory("Data/Saves/Slot1/Shots"));
  EXPECT_TRUE(Sys_MakeFolderPath("DATA\\SAVES"));
  EXPECT_FALSE(Sys_MakeFolderPath("data\\FILE.TXT"));
  // A file in the middle of the path cannot hold folders, so the call fails.
  EXPECT_FALSE(Sys_MakeFolderPath("data\\file.txt\\sub"));
  // This spelling would exist if one of the calls had made its own parent instead of using "Data".
  EXPECT_FALSE(fs::exists("data"));
}

TEST(SysFiles, EnvironmentAndFolders) {
  test::TTempFolder tmp;
  ASSERT_EQ(setenv("QUARN_PLATFORM_TEST_VAR", "  spaced value ", 1), 0);
  EXPECT_EQ(Sys_GetEnv("QUARN_PLATFORM_TEST_VAR"), "  spaced value ");
  unsetenv("QUARN_PLATFORM_TEST_VAR");
  // An unset variable and an empty name both read as an empty string.
  EXPECT_EQ(Sys_GetEnv("QUARN_PLATFORM_TEST_VAR"), "");
  EXPECT_EQ(Sys_GetEnv(""), "");

  EXPECT_EQ(Sys_CurrentFolder(), fs::current_path().string());
  fs::create_directory("Sub");
  EXPECT_TRUE(Sys_SetCurrentFolder("SUB"));
  EXPECT_EQ(fs::current_path().filename(), "Sub");
  EXPECT_FALSE(Sys_SetCurrentFolder("missing"));

  std::string exe = Sys_ExecutablePath();
  // Ties the test to its program: it passes only in an executable of this name. The path must be
  // absolute although the current folder has changed since the start.
  EXPECT_EQ(fs::path(exe).filename(), "test_platform");
  EXPECT_TRUE(fs::path(exe).is_absolute());
}

}  // namespace

}  // namespace quarn
