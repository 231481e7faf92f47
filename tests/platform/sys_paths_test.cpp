#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/sys_files.h"
#include "support/test_support.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// A tree with mixed-case names below the current folder, and an install
// folder that drive-letter names map to.
class SysPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::current_path().string();
    tmp_.WriteFile("Data/Saves/Game1.SAV", "save");
    tmp_.WriteFile("Data/Mix.txt", "a");
    tmp_.WriteFile("Data/MIX.TXT", "b");
    tmp_.WriteFile("Data/\xC9t\xE9.txt", "accented");
    tmp_.WriteFile("Install/Quarn.ini", "ini");
    tmp_.WriteFile("Install/Maps/e1.wad", "wad");
    tmp_.WriteFile("Install/quarn/deep.txt", "deep");
    Sys_SetBaseFolder("Install");
  }
  void TearDown() override { Sys_SetBaseFolder(""); }

  std::string Under(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }

  test::TTempFolder tmp_;
  std::string root_;
};

TEST_F(SysPaths, ResolvesProgramNamesToHostPaths) {
  struct Case {
    std::string name;
    std::string want;  // below the current folder
  };
  const Case cases[] = {
      // Separators: both kinds, runs of them, a final one.
      {"DATA\\SAVES\\GAME1.SAV", "Data/Saves/Game1.SAV"},
      {"data/saves/game1.sav", "Data/Saves/Game1.SAV"},
      {"Data\\\\Saves//\\Game1.SAV", "Data/Saves/Game1.SAV"},
      {"DATA\\SAVES\\", "Data/Saves"},
      // Missing components keep the given case inside the resolved folders.
      {"DATA\\SAVES\\NEW.SAV", "Data/Saves/NEW.SAV"},
      {"data\\NewDir\\Sub\\x.Txt", "Data/NewDir/Sub/x.Txt"},
      // "." and ".." by text.
      {".\\DATA\\.\\SAVES\\..\\SAVES\\GAME1.SAV", "Data/Saves/Game1.SAV"},
      {"data\\missing\\..\\saves\\game1.sav", "Data/Saves/Game1.SAV"},
      // The exact name wins; else the first case-folded match in byte order.
      {"Data\\Mix.txt", "Data/Mix.txt"},
      {"Data\\MIX.TXT", "Data/MIX.TXT"},
      {"data\\mix.txt", "Data/MIX.TXT"},
      // Folding touches ASCII letters only.
      {"DATA\\\xC9T\xE9.TXT", "Data/\xC9t\xE9.txt"},
      {"DATA\\\xE9T\xE9.TXT", "Data/\xE9T\xE9.TXT"},
      // Drive letters: the install folder, or the drive's root, is the base.
      {"c:\\quarn\\QUARN.INI", "Install/Quarn.ini"},
      {"D:/QUARN/maps/E1.WAD", "Install/Maps/e1.wad"},
      {"C:\\Maps\\e1.wad", "Install/Maps/e1.wad"},
      {"c:\\quarn\\quarn\\deep.txt", "Install/quarn/deep.txt"},
      {"c:\\quarn", "Install"},
      {"c:", "Install"},
      {"z:quarn.ini", "Install/Quarn.ini"},
      {"c:\\temp\\a.png", "Install/temp/a.png"},
      // ".." never leaves the base folder in a drive-letter name.
      {"c:\\quarn\\..\\..\\..\\Quarn.ini", "Install/Quarn.ini"},
      {"c:\\..\\Data", "Install/Data"},
      // A drive letter needs a letter.
      {"1:\\quarn", "1:/quarn"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sys_NativePath(c.name), Under(c.want)) << c.name;
}

TEST_F(SysPaths, AbsoluteAndParentNames) {
  std::string folder = fs::path(root_).filename().string();
  EXPECT_EQ(Sys_NativePath("..\\" + folder + "\\data\\saves"), Under("Data/Saves"));
  EXPECT_EQ(Sys_NativePath(Sys_ToProgramPath(root_) + "\\DATA\\saves"), Under("Data/Saves"));
  EXPECT_EQ(Sys_NativePath(root_ + "/install/MAPS"), Under("Install/Maps"));
  EXPECT_EQ(Sys_NativePath("\\"), "/");
  EXPECT_EQ(Sys_NativePath("/.."), "/");
}

TEST_F(SysPaths, NamesThatNameNothing) {
  EXPECT_EQ(Sys_NativePath(""), "");
  EXPECT_EQ(Sys_NativePath(std::string("Data\0x", 6)), "");
  EXPECT_FALSE(Sys_FileIsPresent(std::string("Install/Quarn.ini\0.txt", 22)));
}

TEST_F(SysPaths, FullPathRoundTrips) {
  std::string full = Sys_FullPathOf("data/SAVES/game1.sav");
  EXPECT_EQ(full, Sys_ToProgramPath(Under("Data/Saves/Game1.SAV")));
  EXPECT_EQ(full.find('/'), std::string::npos);
  EXPECT_EQ(Sys_NativePath(full), Under("Data/Saves/Game1.SAV"));
  EXPECT_TRUE(Sys_FileIsPresent(full));
}

TEST_F(SysPaths, BaseFolderDefaultsToTheCurrentFolder) {
  Sys_SetBaseFolder("");
  EXPECT_EQ(Sys_BaseFolder(), root_);
  EXPECT_EQ(Sys_NativePath("c:\\quarn\\data\\mix.txt"), Under("Data/MIX.TXT"));
  // A base folder given by a relative name stays where it was set.
  Sys_SetBaseFolder("install");
  ASSERT_TRUE(Sys_SetCurrentFolder("Data"));
  EXPECT_EQ(Sys_BaseFolder(), Under("Install"));
  EXPECT_EQ(Sys_NativePath("c:\\QUARN.INI"), Under("Install/Quarn.ini"));
}

}  // namespace

}  // namespace quarn
