/*
 * Replaces files on a real disk and checks what is left behind. The tests work in a temporary
 * folder that relative names resolve against, write through names in other case or with
 * backslashes, and then list the folder with the standard library, so a forgotten temporary file
 * shows up as an extra entry. A replacement goes through Begin, writing to File and Commit;
 * destroying the object, abandoning it or beginning again before the commit must drop the
 * temporary file and leave the old one alone.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys_files.h"
#include "support/test_support.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Every entry of a folder, as stored.
std::vector<std::string> EntriesOf(const std::string& folder) {
  // The iterator's order is unspecified, so the names are sorted to be comparable. The sort is by
  // byte: "Settings.ini" comes before "empty.dat" because capitals precede small letters.
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SysAtomicWrite, ReplacesAndCreatesWithoutLeavingATemporary) {
  test::TTempFolder tmp;
  tmp.WriteFile("Data/Settings.ini", "old settings");
  EXPECT_TRUE(Sys_WriteFileAtomic("DATA\\SETTINGS.INI", "new"));
  // The length is passed because the literal alone would end at its zero byte and store just "a".
  EXPECT_TRUE(Sys_WriteFileAtomic("data\\Scores.dat", std::string("a\0b", 3)));
  EXPECT_TRUE(Sys_WriteFileAtomic("data\\empty.dat", ""));
  // The existing file keeps its name; the new ones take the given case.
  EXPECT_EQ(EntriesOf("Data"), (std::vector<std::string>{"Scores.dat", "Settings.ini", "empty.dat"}));
  EXPECT_EQ(tmp.ReadFile("Data/Settings.ini"), "new");
  EXPECT_EQ(tmp.ReadFile("Data/Scores.dat"), std::string("a\0b", 3));
  EXPECT_EQ(fs::file_size("Data/empty.dat"), 0u);
}

TEST(SysAtomicWrite, RefusedTargetsLoseNothing) {
  test::TTempFolder tmp;
  fs::create_directories("Data/Saves");
  tmp.WriteFile("Data/Saves/keep.sav", "k");
  EXPECT_FALSE(Sys_WriteFileAtomic("missing\\file.ini", "x"));
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_FALSE(Sys_WriteFileAtomic("data\\saves", "x"));
  EXPECT_TRUE(fs::is_directory("Data/Saves"));
  EXPECT_FALSE(Sys_WriteFileAtomic("", "x"));
  // Both levels are listed, since a leftover could lie beside the refused folder or inside it.
  EXPECT_EQ(EntriesOf("Data"), std::vector<std::string>{"Saves"});
  EXPECT_EQ(EntriesOf("Data/Saves"), std::vector<std::string>{"keep.sav"});
}

TEST(SysAtomicWrite, KeepsThePermissionsOfTheOldFile) {
  test::TTempFolder tmp;
  tmp.WriteFile("secret.ini", "old");
  fs::permissions("secret.ini", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(Sys_WriteFileAtomic("secret.ini", "new"));
  // The mask leaves just the nine read, write and execute bits to compare.
  EXPECT_EQ(fs::status("secret.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SysAtomicWrite, WritesThroughALink) {
  test::TTempFolder tmp;
  tmp.WriteFile("Real/quarn.ini", "old");
  fs::create_symlink("Real/quarn.ini", "link.ini");
  ASSERT_TRUE(Sys_WriteFileAtomic("LINK.INI", "new"));
  // Renaming a new file over the link itself would turn it into a plain file and leave the real
  // one old.
  EXPECT_TRUE(fs::is_symlink("link.ini"));
  EXPECT_EQ(tmp.ReadFile("Real/quarn.ini"), "new");
  EXPECT_EQ(EntriesOf("Real"), std::vector<std::string>{"quarn.ini"});
}

TEST(SysAtomicFile, AbandonedReplacementKeepsTheOldFile) {
  test::TTempFolder tmp;
  tmp.WriteFile("game.sav", "old save");
  {
    TSysAtomicFile out;
    ASSERT_TRUE(out.Begin("GAME.SAV"));
    EXPECT_EQ(out.File().Write("half", 4), 4);
    EXPECT_TRUE(fs::exists(out.TempPath()));
    // The temporary file has to share the target's folder: a rename replaces atomically within one
    // file system only.
    EXPECT_EQ(fs::path(out.TempPath()).parent_path(), fs::path(tmp.Path()));
    EXPECT_EQ(tmp.ReadFile("game.sav"), "old save");
  }
  EXPECT_EQ(tmp.ReadFile("game.sav"), "old save");
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"game.sav"});

  // Beginning again drops the first temporary file.
  TSysAtomicFile out;
  ASSERT_TRUE(out.Begin("game.sav"));
  std::string first = out.TempPath();
  ASSERT_TRUE(out.Begin("game.sav"));
  EXPECT_FALSE(fs::exists(first));
  out.Abandon();
  // With the replacement abandoned there is nothing left to publish, so a commit must report
  // failure.
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"game.sav"});
}

TEST(SysAtomicFile, FailedCommitLeavesNoTemporary) {
  test::TTempFolder tmp;
  tmp.WriteFile("game.sav", "old save");
  TSysAtomicFile out;
  ASSERT_TRUE(out.Begin("game.sav"));
  EXPECT_EQ(out.File().Write("new save", 8), 8);
  // Something else takes the name meanwhile: a folder that cannot be replaced.
  fs::remove("game.sav");
  tmp.WriteFile("game.sav/inside.txt", "i");
  EXPECT_FALSE(out.Commit());
  EXPECT_NE(out.Error(), 0);
  // The object is still alive here, so the failed commit itself has removed the temporary file,
  // not the destructor.
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"game.sav"});
  EXPECT_EQ(tmp.ReadFile("game.sav/inside.txt"), "i");
}

TEST(SysAtomicWrite, ReadersSeeTheOldOrTheNewContent) {
  test::TTempFolder tmp;
  const std::string a(3000, 'a');
  const std::string b(5000, 'b');
  ASSERT_TRUE(Sys_WriteFileAtomic("records.dat", a));
  std::atomic<bool> stop{false};
  std::atomic<int32_t> torn{0};
  std::atomic<int32_t> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      TSysFile file;
      if (!file.Open("records.dat", SYS_OPEN_READ)) {
        torn.fetch_add(1);  // the name must never be missing
        continue;
      }
      // Larger than both contents (3000 and 5000 bytes), so a cut, mixed or overlong file would
      // equal neither of them.
      std::string bytes(6000, '\0');
      bytes.resize(static_cast<size_t>(file.Read(bytes.data(), 6000)));
      if (bytes != a && bytes != b) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  // Even rounds write b and odd ones a; the last, round 39, leaves a.
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(Sys_WriteFileAtomic("records.dat", i % 2 == 0 ? b : a));
  // Let the reader see the final content at least once.
  int32_t seen = reads.load();
  while (reads.load() < seen + 2) std::this_thread::yield();
  // Two more reads were awaited because the first may have opened the file before the last write;
  // the second cannot have.
  stop.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(tmp.ReadFile("records.dat"), a);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"records.dat"});
}

}  // namespace

}  // namespace quarn
